/*
 * Builds picture files in memory for the tests. DIB, BMP and ICO data is laid down field by field
 * in little-endian order, with sizes and offsets worked out from the parts passed in, and values
 * are mostly not checked so that broken files can be made too. PNG, JPEG and GIF data comes from
 * libpng, libjpeg and giflib. The PNG and GIF writers hand the library a pointer to their own
 * output vector, which a callback appends to, and throw if the library reports an error; the JPEG
 * writer copies the result out of a buffer that libjpeg allocates.
 */
#include "Fixtures.h"

#include <png.h>
// clang-format off
#include <cstdio>
#include <jpeglib.h>
// clang-format on
#include <gif_lib.h>

#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

// Low byte first, and anything above 16 bits is dropped: 65536 is stored as 0.
void Put16(Bytes& b, std::uint32_t v) {
  b.push_back(static_cast<std::uint8_t>(v));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}

// Low byte first: 0x12345678 becomes 78 56 34 12. Negative values cast by the caller keep their
// two's complement bits.
void Put32(Bytes& b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// Overwrites four existing bytes and never grows the vector; at() throws if the field reaches past
// the end.
void Patch32(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.at(at + static_cast<std::size_t>(i)) = static_cast<std::uint8_t>(v >> (8 * i));
}

// Joins the parts with nothing in between, so padding has to be in them already.
Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Nothing is validated, because tests pass impossible sizes on purpose. A negative height marks a
// top-down DIB: -2 is stored as FE FF FF FF.
Bytes InfoHeader(std::int32_t width, std::int32_t height, int bitCount, std::uint32_t compression,
                 std::uint32_t clrUsed) {
  Bytes b;
  Put32(b, 40);
  Put32(b, static_cast<std::uint32_t>(width));
  Put32(b, static_cast<std::uint32_t>(height));
  Put16(b, 1);
  Put16(b, static_cast<std::uint32_t>(bitCount));
  Put32(b, compression);
  // The image size stays 0 even for RLE data, so a reader cannot take the length of the pixels
  // from it.
  Put32(b, 0);
  Put32(b, 2835);
  Put32(b, 2835);
  Put32(b, clrUsed);
  Put32(b, 0);
  return b;
}

// Extends the 40-byte header. The masks have to come directly after it, at bytes 40 to 55, in the
// order red, green, blue, alpha, and the size field is patched because InfoHeader wrote 40.
Bytes V5Header(std::int32_t width, std::int32_t height, int bitCount, std::uint32_t r, std::uint32_t g,
               std::uint32_t bl, std::uint32_t a) {
  Bytes b = InfoHeader(width, height, bitCount, 3);
  Patch32(b, 0, 124);
  for (std::uint32_t m : {r, g, bl, a}) Put32(b, m);
  Put32(b, 0x73524742);  // 'sRGB'
  // 40 + 16 + 4 = 60 bytes are written by now; the other 64 stay zero.
  b.resize(124, 0);
  return b;
}

// The low byte goes out first, so 0x123456 becomes 56 34 12, the blue, green, red order of a DIB,
// plus a zero byte unless core is set.
Bytes Table(std::initializer_list<std::uint32_t> rgb, bool core) {
  Bytes b;
  for (std::uint32_t c : rgb) {
    b.push_back(static_cast<std::uint8_t>(c));
    b.push_back(static_cast<std::uint8_t>(c >> 8));
    b.push_back(static_cast<std::uint8_t>(c >> 16));
    if (!core) b.push_back(0);
  }
  return b;
}

Bytes Rows(std::initializer_list<Bytes> rows) {
  Bytes b;
  for (const Bytes& r : rows) {
    b.insert(b.end(), r.begin(), r.end());
    // Rounding the total pads just this row, since the rows before it already end on a multiple of
    // 4. A row of 9 bytes grows to 12, and an empty row adds nothing.
    b.resize((b.size() + 3) / 4 * 4, 0);
  }
  return b;
}

// The pixel offset is 14 for the file header plus the whole info part, so info must already
// contain any masks and table. A 40-byte header with two table entries puts the pixels at 62.
Bytes BmpFile(const Bytes& info, const Bytes& bits) {
  Bytes b{'B', 'M'};
  Put32(b, static_cast<std::uint32_t>(14 + info.size() + bits.size()));
  Put32(b, 0);
  Put32(b, static_cast<std::uint32_t>(14 + info.size()));
  return Cat({b, info, bits});
}

// The directory comes first and the image data after it, in the same order. With two images the
// directory is 6 + 32 bytes, so the first image starts at 38 and the second at 38 plus the size of
// the first.
Bytes IcoFile(const std::vector<IconImage>& images) {
  Bytes b;
  Put16(b, 0);
  Put16(b, 1);
  Put16(b, static_cast<std::uint32_t>(images.size()));
  std::size_t offset = 6 + 16 * images.size();
  for (const IconImage& im : images) {
    // One byte per dimension: 256 wraps to 0, which is how an icon directory expresses 256.
    b.push_back(static_cast<std::uint8_t>(im.Width & 0xFF));
    b.push_back(static_cast<std::uint8_t>(im.Height & 0xFF));
    b.push_back(0);
    b.push_back(0);
    Put16(b, 1);
    Put16(b, static_cast<std::uint32_t>(im.BitCount));
    Put32(b, static_cast<std::uint32_t>(im.Data.size()));
    Put32(b, static_cast<std::uint32_t>(offset));
    offset += im.Data.size();
  }
  for (const IconImage& im : images) b.insert(b.end(), im.Data.begin(), im.Data.end());
  return b;
}

namespace {

// libpng does not allow its error handler to return, so this jumps back to the setjmp in
// WritePngCore. The message is dropped.
void PngFail(png_structp png, png_const_charp) { png_longjmp(png, 1); }

void PngWrite(png_structp png, png_bytep data, png_size_t n) {
  auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + n);
}

// There is nothing to flush, but a null pointer would make libpng fall back on its stdio flush,
// and the io pointer here is no FILE.
void PngFlush(png_structp) {}

// Kept apart from WritePng because longjmp runs no destructors: the vectors live in the caller and
// only plain pointers are handled here. Returns false when libpng reported an error.
bool WritePngCore(png_structp png, png_infop info, const PngFixture& s, png_bytepp rows, png_colorp palette,
                  png_color_16p trnsColor) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_IHDR(png, info, static_cast<png_uint_32>(s.Width), static_cast<png_uint_32>(s.Height), s.Depth,
               s.ColorType, s.Interlace ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (!s.Palette.empty()) png_set_PLTE(png, info, palette, static_cast<int>(s.Palette.size()));
  if (!s.Trns.empty()) {
    // A palette image takes one alpha value per entry, while the other colour types take a single
    // colour that counts as transparent.
    if (s.ColorType == PNG_COLOR_TYPE_PALETTE)
      png_set_tRNS(png, info, s.Trns.data(), static_cast<int>(s.Trns.size()), nullptr);
    else
      png_set_tRNS(png, info, nullptr, 0, trnsColor);
  }
  png_write_info(png, info);
  // Goes through the Adam7 passes itself when the image is interlaced, so the rows are passed once
  // in either case.
  png_write_image(png, rows);
  png_write_end(png, info);
  return true;
}

// Owns the buffer that jpeg_mem_dest allocates with malloc, hence free and not delete. Copying the
// struct would free the buffer twice.
struct JpegOut {
  unsigned char* Buffer = nullptr;
  unsigned long Size = 0;
  ~JpegOut() { std::free(Buffer); }
};

// giflib takes a count other than n as a write error, so the full count is returned.
int GifWrite(GifFileType* gif, const GifByteType* data, int n) {
  auto* out = static_cast<Bytes*>(gif->UserData);
  out->insert(out->end(), data, data + n);
  return n;
}

}  // namespace

Bytes WritePng(const PngFixture& s) {
  Bytes out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngFail, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(png, &out, PngWrite, PngFlush);
  std::vector<png_bytep> rows;
  for (const Bytes& r : s.Rows) rows.push_back(const_cast<png_bytep>(r.data()));
  std::vector<png_color> palette;
  for (std::uint32_t c : s.Palette)
    palette.push_back(png_color{static_cast<png_byte>(c >> 16), static_cast<png_byte>(c >> 8), static_cast<png_byte>(c)});
  png_color_16 key{};
  // A palette image passes Trns on as it is; the others need it turned into a colour key. The
  // bytes 12 34 become the sample 0x1234, and at() throws if Trns is too short.
  if (!s.Trns.empty() && s.ColorType != PNG_COLOR_TYPE_PALETTE) {
    // Trns holds the key as 16-bit big-endian samples: grey, or red green blue.
    auto sample = [&](std::size_t i) { return static_cast<png_uint_16>((s.Trns.at(2 * i) << 8) | s.Trns.at(2 * i + 1)); };
    if (s.ColorType == PNG_COLOR_TYPE_GRAY) {
      key.gray = sample(0);
    } else {
      key.red = sample(0);
      key.green = sample(1);
      key.blue = sample(2);
    }
  }
  const bool ok = WritePngCore(png, info, s, rows.data(), palette.data(), &key);
  // Runs before the check below so that libpng's structures are released on failure too.
  png_destroy_write_struct(&png, &info);
  if (!ok) throw std::runtime_error("fixture PNG could not be written");
  return out;
}

// Rows are read without padding, so pixels must hold width * height * components bytes; this is
// not checked.
Bytes WriteJpeg(int width, int height, int components, const Bytes& pixels, bool adobeMarker, bool progressive) {
  jpeg_compress_struct c{};
  jpeg_error_mgr err{};
  c.err = jpeg_std_error(&err);  // fixture errors end the test program, loudly
  jpeg_create_compress(&c);
  JpegOut out;
  jpeg_mem_dest(&c, &out.Buffer, &out.Size);
  c.image_width = static_cast<JDIMENSION>(width);
  c.image_height = static_cast<JDIMENSION>(height);
  c.input_components = components;
  c.in_color_space = components == 1 ? JCS_GRAYSCALE : components == 3 ? JCS_RGB : JCS_CMYK;
  // The defaults depend on in_color_space, so it is set before this call. Quality, marker and
  // progressive mode come after it, or they would be overwritten.
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 95, TRUE);
  // adobeMarker matters for four components only; the other formats keep what the defaults chose.
  if (components == 4) c.write_Adobe_marker = adobeMarker ? TRUE : FALSE;
  if (progressive) jpeg_simple_progression(&c);
  jpeg_start_compress(&c, TRUE);
  while (c.next_scanline < c.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(pixels.data() + static_cast<std::size_t>(c.next_scanline) * width * components);
    jpeg_write_scanlines(&c, &row, 1);
  }
  // Writes out what is still pending and sets the final buffer and size, so out is not read before
  // this.
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  return Bytes(out.Buffer, out.Buffer + out.Size);
}

Bytes WriteGif(const GifFixture& s) {
  Bytes out;
  int error = 0;
  GifFileType* gif = EGifOpen(&out, GifWrite, &error);
  if (gif == nullptr) throw std::runtime_error("fixture GIF could not be opened");
  std::vector<GifColorType> colors;
  for (std::uint32_t c : s.Palette)
    colors.push_back(GifColorType{static_cast<GifByteType>(c >> 16), static_cast<GifByteType>(c >> 8),
                                  static_cast<GifByteType>(c)});
  // giflib returns null unless the number of colours is a power of two. From here on ok carries
  // the first failure, and the later steps are skipped.
  ColorMapObject* map = GifMakeMapObject(static_cast<int>(colors.size()), colors.data());
  bool ok = map != nullptr;
  // Transparency needs the GIF89a extension, and the version is written together with the screen
  // descriptor, so it has to be chosen before that.
  if (s.Transparent >= 0) EGifSetGifVersion(gif, true);
  ok = ok && EGifPutScreenDesc(gif, s.ScreenWidth, s.ScreenHeight, 8, 0, map) == GIF_OK;
  // The graphics control block applies to the image after it, so it must precede the image
  // descriptor.
  if (ok && s.Transparent >= 0) {
    GraphicsControlBlock gcb{};
    gcb.TransparentColor = s.Transparent;
    GifByteType ext[4];
    const std::size_t n = EGifGCBToExtension(&gcb, ext);
    ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(n), ext) == GIF_OK;
  }
  ok = ok && EGifPutImageDesc(gif, s.Left, s.Top, s.Width, s.Height, s.Interlace, nullptr) == GIF_OK;
  // giflib writes lines in the order it gets them and only flags the image as interlaced. For a
  // height of 5 the passes give rows 0, 4, 2, 1, 3.
  std::vector<int> order;
  if (s.Interlace) {
    static constexpr int Start[4] = {0, 4, 2, 1}, Step[4] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass)
      for (int y = Start[pass]; y < s.Height; y += Step[pass]) order.push_back(y);
  } else {
    for (int y = 0; y < s.Height; ++y) order.push_back(y);
  }
  for (int y : order) {
    if (!ok) break;
    // A copy, because EGifPutLine takes a pointer to writable pixels and the fixture is const.
    Bytes line(s.Indexes.begin() + y * s.Width, s.Indexes.begin() + (y + 1) * s.Width);
    ok = EGifPutLine(gif, line.data(), s.Width) == GIF_OK;
  }
  // The close stands before ok in the condition so that it also runs after an earlier failure and
  // gif is released.
  ok = EGifCloseFile(gif, &error) == GIF_OK && ok;
  GifFreeMapObject(map);
  if (!ok) throw std::runtime_error("fixture GIF could not be written");
  return out;
}
