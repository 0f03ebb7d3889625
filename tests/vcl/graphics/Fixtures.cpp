/*
 * Builds small image files in memory for the graphics tests and writes fixtures to a temporary
 * folder. BMP and ICO are put together byte by byte with the little-endian helpers, PNG goes
 * through the gdi encoder, and JPEG and GIF through libjpeg and giflib. Pixel lists run row by row
 * from the top and must hold at least width * height entries, since the builders do not check.
 * TempDir owns its folder and deletes it with everything in it.
 */
#include "tests/vcl/graphics/Fixtures.h"

#include <gif_lib.h>
#include <jpeglib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include "platform/gdi/pictures/Pictures.h"

namespace {

// Low byte first whatever the host's byte order: 0x1234 is stored as 34 12.
void Put16(Bytes& b, std::uint32_t v) {
  b.push_back(static_cast<std::uint8_t>(v));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}
void Put32(Bytes& b, std::uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}

// Writes the 40-byte header shared by BMP and ICO: 16 bytes of fields, then six zero words. The
// first zero means uncompressed pixels, and a positive height means the rows follow from the
// bottom up.
void InfoHeader(Bytes& b, int width, int height, int bits) {
  Put32(b, 40);
  Put32(b, static_cast<std::uint32_t>(width));
  Put32(b, static_cast<std::uint32_t>(height));
  Put16(b, 1);
  Put16(b, static_cast<std::uint32_t>(bits));
  for (int i = 0; i < 6; ++i) Put32(b, 0);
}

// Straight 0xAARRGGBB -> premultiplied, as Dib::FromArgb32 takes it.
std::uint32_t Premultiplied(std::uint32_t p) {
  // Adding 127 rounds the division to nearest. For 0x80FF0000 the red channel is (255 * 128 + 127)
  // / 255 = 128, which gives 0x80800000.
  const std::uint32_t a = p >> 24;
  const auto ch = [&](int shift) { return (((p >> shift) & 0xFF) * a + 127) / 255; };
  return (a << 24) | (ch(16) << 16) | (ch(8) << 8) | ch(0);
}

// Output callback for giflib. UserData is the Bytes pointer handed to EGifOpen, and returning n
// reports the whole block as written.
int GifWrite(GifFileType* gif, const GifByteType* data, int n) {
  auto* out = static_cast<Bytes*>(gif->UserData);
  out->insert(out->end(), data, data + n);
  return n;
}

}  // namespace

Bytes BmpFile24(int width, int height, const std::vector<std::uint32_t>& rgb) {
  // BMP rows are padded to a multiple of four bytes: a width of 3 needs 9 bytes and takes 12.
  const int stride = (width * 3 + 3) / 4 * 4;
  Bytes b{'B', 'M'};
  Put32(b, static_cast<std::uint32_t>(14 + 40 + stride * height));
  Put32(b, 0);
  Put32(b, 14 + 40);
  InfoHeader(b, width, height, 24);
  for (int y = height - 1; y >= 0; --y) {  // bottom-up
    for (int x = 0; x < width; ++x) {
      const std::uint32_t p = rgb[static_cast<std::size_t>(y * width + x)];
      // The format stores blue, green, red, so the lowest byte goes first.
      b.push_back(static_cast<std::uint8_t>(p));
      b.push_back(static_cast<std::uint8_t>(p >> 8));
      b.push_back(static_cast<std::uint8_t>(p >> 16));
    }
    for (int i = width * 3; i < stride; ++i) b.push_back(0);
  }
  return b;
}

Bytes IcoFile32(int width, int height, const std::vector<std::uint32_t>& argb) {
  Bytes image;
  InfoHeader(image, width, height * 2, 32);  // XOR image and AND mask stacked
  for (int y = height - 1; y >= 0; --y)
    for (int x = 0; x < width; ++x) Put32(image, argb[static_cast<std::size_t>(y * width + x)]);
  // The mask has one bit per pixel in rows padded to 32 bits, so a width of 33 takes 8 bytes. Zero
  // bits mask nothing out and leave transparency to the alpha channel.
  const int maskStride = (width + 31) / 32 * 4;
  image.insert(image.end(), static_cast<std::size_t>(maskStride * height), 0);
  Bytes b;
  Put16(b, 0);
  Put16(b, 1);  // icon
  Put16(b, 1);  // one image
  // The directory has one byte for each dimension. A size of 256 wraps to 0, which is how the
  // format writes 256; larger sizes do not fit.
  b.push_back(static_cast<std::uint8_t>(width));
  b.push_back(static_cast<std::uint8_t>(height));
  b.push_back(0);
  b.push_back(0);
  Put16(b, 1);
  Put16(b, 32);
  Put32(b, static_cast<std::uint32_t>(image.size()));
  // Offset of the image data: right after the 6-byte header and the single 16-byte entry.
  Put32(b, 6 + 16);
  b.insert(b.end(), image.begin(), image.end());
  return b;
}

Bytes PngFile(int width, int height, const std::vector<std::uint32_t>& argb) {
  std::vector<std::uint32_t> pre(argb.size());
  // FromArgb32 takes premultiplied pixels while the tests pass straight ones, so they are
  // converted first.
  for (std::size_t i = 0; i < argb.size(); ++i) pre[i] = Premultiplied(argb[i]);
  return gdi::EncodePng(gdi::Dib::FromArgb32(pre.data(), width, height));
}

Bytes JpegFile(int width, int height, std::uint32_t rgb) {
  jpeg_compress_struct c{};
  jpeg_error_mgr err{};
  // The standard handler ends the process on a fatal libjpeg error, so no error return is checked
  // below.
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  // libjpeg allocates the buffer itself. Pointer and size are final only after
  // jpeg_finish_compress, and the caller has to free the memory.
  jpeg_mem_dest(&c, &buffer, &size);
  c.image_width = static_cast<JDIMENSION>(width);
  c.image_height = static_cast<JDIMENSION>(height);
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  // The defaults depend on the input colour space, so that has to be set before this call.
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 95, TRUE);
  jpeg_start_compress(&c, TRUE);
  Bytes row;
  for (int x = 0; x < width; ++x) {
    row.push_back(static_cast<std::uint8_t>(rgb >> 16));
    row.push_back(static_cast<std::uint8_t>(rgb >> 8));
    row.push_back(static_cast<std::uint8_t>(rgb));
  }
  for (int y = 0; y < height; ++y) {
    // The image has a single colour, so the same row is passed for each line.
    JSAMPROW p = row.data();
    jpeg_write_scanlines(&c, &p, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  Bytes out(buffer, buffer + size);
  std::free(buffer);
  return out;
}

Bytes GifFile(int width, int height, const std::vector<std::uint32_t>& palette, const Bytes& indexes) {
  Bytes out;
  int error = 0;
  GifFileType* gif = EGifOpen(&out, GifWrite, &error);
  if (gif == nullptr) throw std::runtime_error("EGifOpen failed");
  std::vector<GifColorType> colors;
  for (std::uint32_t c : palette)
    colors.push_back(
        {static_cast<GifByteType>(c >> 16), static_cast<GifByteType>(c >> 8), static_cast<GifByteType>(c)});
  // giflib accepts only a power of two as the number of colours, so the palette needs 2, 4, 8 and
  // so on up to 256 entries.
  ColorMapObject* map = GifMakeMapObject(static_cast<int>(colors.size()), colors.data());
  bool ok = EGifPutScreenDesc(gif, width, height, 8, 0, map) == GIF_OK;
  ok = ok && EGifPutImageDesc(gif, 0, 0, width, height, false, nullptr) == GIF_OK;
  Bytes line;
  for (int y = 0; ok && y < height; ++y) {
    line.assign(indexes.begin() + y * width, indexes.begin() + (y + 1) * width);
    ok = EGifPutLine(gif, line.data(), width) == GIF_OK;
  }
  // Closing comes first in the expression so that it also runs after a failed step; it releases
  // the encoder and may itself fail.
  ok = EGifCloseFile(gif, &error) == GIF_OK && ok;
  GifFreeMapObject(map);
  if (!ok) throw std::runtime_error("writing the GIF fixture failed");
  return out;
}

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "vclgfx-XXXXXX").string();
  // mkdtemp replaces the X's inside the string, which then holds the real folder name.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  FDir = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(FDir, ec);
}

String TempDir::Path(const std::string& name) const { return Utf8ToString((FDir / name).string()); }

String TempDir::File(const std::string& name, const Bytes& content) const {
  std::ofstream out(FDir / name, std::ios::binary);
  out.write(reinterpret_cast<const char*>(content.data()), static_cast<std::streamsize>(content.size()));
  // A file that could not be opened also ends up here, because the stream stays in its failed
  // state through the write.
  if (!out) throw std::runtime_error("cannot write fixture " + name);
  return Path(name);
}

// Largest difference in any one colour channel, ignoring the top byte. 0x102030 against 0x112530
// differs by 1, 5 and 0, so the result is 5.
int ChannelDistance(std::uint32_t a, std::uint32_t b) {
  int d = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    const int ca = static_cast<int>((a >> shift) & 0xFF), cb = static_cast<int>((b >> shift) & 0xFF);
    d = std::max(d, ca > cb ? ca - cb : cb - ca);
  }
  return d;
}
