// PNG through libpng. libpng reports errors by longjmp: each function that calls into libpng
// sets the jump point itself, owns no objects with destructors, and keeps its results in
// objects owned by its caller, so a jump leaks nothing and skips no destructor.
#include <png.h>

#include <csetjmp>
#include <cstring>
#include <fstream>
#include <new>
#include <optional>

#include "platform/gdi/pictures/DibFormat.h"
#include "platform/gdi/pictures/Pictures.h"

namespace gdi {

using namespace detail;

namespace {

struct PngIo {
  const std::uint8_t* Data = nullptr;
  std::size_t Size = 0, Pos = 0;
  std::vector<std::uint8_t>* Out = nullptr;
  char Message[200] = {};
};

void OnPngError(png_structp png, png_const_charp message) {
  auto* io = static_cast<PngIo*>(png_get_error_ptr(png));
  std::strncpy(io->Message, message ? message : "unknown error", sizeof io->Message - 1);
  png_longjmp(png, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

void ReadFromMemory(png_structp png, png_bytep out, png_size_t n) {
  auto* io = static_cast<PngIo*>(png_get_io_ptr(png));
  if (io->Size - io->Pos < n) png_error(png, "data is cut short");
  std::memcpy(out, io->Data + io->Pos, n);
  io->Pos += n;
}

void WriteToMemory(png_structp png, png_bytep data, png_size_t n) {
  auto* io = static_cast<PngIo*>(png_get_io_ptr(png));
  bool ok = true;
  try {
    io->Out->insert(io->Out->end(), data, data + n);
  } catch (const std::bad_alloc&) {
    ok = false;
  }
  if (!ok) png_error(png, "out of memory");
}

void FlushNothing(png_structp) {}

struct ReadGuard {
  png_structp Png = nullptr;
  png_infop Info = nullptr;
  ~ReadGuard() { png_destroy_read_struct(&Png, Info ? &Info : nullptr, nullptr); }
};

struct WriteGuard {
  png_structp Png = nullptr;
  png_infop Info = nullptr;
  ~WriteGuard() { png_destroy_write_struct(&Png, Info ? &Info : nullptr); }
};

// zlib cannot expand its input more than about 1032 times: image data shorter than that share
// of the rows it claims cannot be there, whatever the header says.
constexpr std::uint64_t kMaxInflation = 1032;

// The bytes of all IDAT chunks, from the chunk list as it stands (damage there is libpng's to
// report).
std::uint64_t ImageDataBytes(std::span<const std::uint8_t> b) {
  std::uint64_t total = 0;
  std::size_t pos = 8;
  while (b.size() - pos >= 12) {
    const std::uint64_t len = (std::uint64_t{b[pos]} << 24) | (std::uint64_t{b[pos + 1]} << 16) |
                              (std::uint64_t{b[pos + 2]} << 8) | b[pos + 3];
    if (std::memcmp(b.data() + pos + 4, "IDAT", 4) == 0) total += len;
    if (std::memcmp(b.data() + pos + 4, "IEND", 4) == 0 || len > b.size() - pos - 12) break;
    pos += static_cast<std::size_t>(len) + 12;
  }
  return total;
}

// What the reading keeps, owned outside the function that holds the jump point.
struct PngRead {
  std::uint64_t ImageData = 0;
  PictureFit Fit;
  std::optional<RowSink> Sink;
  std::vector<std::uint8_t> Row, Whole;
  std::vector<png_bytep> Rows;
  bool Alpha = false;
};

// Every colour type comes out as 8-bit B G R A (the DIB's 32-bit layout) when the picture has
// alpha, as B G R (24 bits) when it has none, top row first: an opaque picture is not drawn as
// one with alpha, and takes a quarter less memory.
bool ReadPng(png_structp png, png_infop info, PngRead& r) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_info(png, info);
  png_uint_32 w = 0, h = 0;
  int depth = 0, colorType = 0, interlace = 0;
  png_get_IHDR(png, info, &w, &h, &depth, &colorType, &interlace, nullptr, nullptr);
  CheckDimensions(w, h);
  const std::uint64_t raw = CheckedMul(CheckedAdd(png_get_rowbytes(png, info), 1), h);
  if (raw / kMaxInflation > r.ImageData) png_error(png, "image data is cut short");
  const bool trns = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
  r.Alpha = (colorType & PNG_COLOR_MASK_ALPHA) != 0 || trns;
  if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (colorType == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
  if (trns) png_set_tRNS_to_alpha(png);
  if (depth == 16) png_set_scale_16(png);
  if ((colorType & PNG_COLOR_MASK_COLOR) == 0) png_set_gray_to_rgb(png);
  png_set_bgr(png);
  const int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  const int channels = r.Alpha ? 4 : 3;
  const std::size_t rowBytes = static_cast<std::size_t>(w) * static_cast<std::size_t>(channels);
  if (png_get_rowbytes(png, info) != rowBytes) png_error(png, "unexpected row layout");
  int outW = 0, outH = 0;
  FitSize(r.Fit, static_cast<int>(w), static_cast<int>(h), outW, outH);
  r.Sink.emplace(static_cast<int>(w), static_cast<int>(h), channels, outW, outH, r.Alpha);
  if (passes == 1 && interlace == PNG_INTERLACE_NONE) {
    // Row by row: only what has been read is held.
    r.Row.resize(rowBytes);
    for (png_uint_32 y = 0; y < h; ++y) {
      png_read_row(png, r.Row.data(), nullptr);
      r.Sink->Add(r.Row.data());
    }
  } else {
    // Passes fill rows all over the picture: the whole of it is needed before any row is done.
    r.Whole.resize(rowBytes * h);
    r.Rows.resize(h);
    for (png_uint_32 y = 0; y < h; ++y) r.Rows[y] = r.Whole.data() + y * rowBytes;
    png_read_image(png, r.Rows.data());
    for (png_uint_32 y = 0; y < h; ++y) r.Sink->Add(r.Rows[y]);
    r.Whole = {};
  }
  png_read_end(png, nullptr);
  return true;
}

bool WritePng(png_structp png, png_infop info, png_uint_32 w, png_uint_32 h, bool alpha, png_bytepp rows) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_IHDR(png, info, w, h, 8, alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_write_image(png, rows);
  png_write_end(png, info);
  return true;
}

}  // namespace

Dib DecodePng(std::span<const std::uint8_t> bytes, const PictureFit& fit) {
  if (bytes.size() < 8 || png_sig_cmp(bytes.data(), 0, 8) != 0) FailPicture("Not a PNG picture");
  PngIo io;
  io.Data = bytes.data();
  io.Size = bytes.size();
  ReadGuard g;
  g.Png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &io, OnPngError, OnPngWarning);
  if (g.Png == nullptr) throw std::bad_alloc();
  g.Info = png_create_info_struct(g.Png);
  if (g.Info == nullptr) throw std::bad_alloc();
  png_set_read_fn(g.Png, &io, ReadFromMemory);
  PngRead r;
  r.ImageData = ImageDataBytes(bytes);
  r.Fit = fit;
  if (!ReadPng(g.Png, g.Info, r)) throw EInvalidGraphic("PNG picture is damaged: " + std::string(io.Message));
  Dib dib = r.Sink->Finish();
  dib.SetAlphaDefined(r.Alpha);
  return dib;
}

std::vector<std::uint8_t> EncodePng(const Dib& dib) {
  if (dib.Empty()) FailPicture("Cannot save an empty bitmap");
  const std::size_t w = static_cast<std::size_t>(dib.Width()), h = static_cast<std::size_t>(dib.Height());
  std::vector<std::uint32_t> argb(w * h);
  for (std::size_t y = 0; y < h; ++y) DibRowToArgb(dib, static_cast<int>(y), argb.data() + y * w);
  // RGBA only when some pixel is not opaque; alpha the DIB does not use counts as opaque.
  bool alpha = false;
  if (dib.UsesAlpha())
    for (std::uint32_t v : argb) alpha = alpha || (v >> 24) != 255;
  const std::size_t channels = alpha ? 4 : 3;
  std::vector<std::uint8_t> pixels(w * h * channels);
  std::vector<png_bytep> rows(h);
  for (std::size_t y = 0; y < h; ++y) {
    std::uint8_t* out = pixels.data() + y * w * channels;
    rows[y] = out;
    for (std::size_t x = 0; x < w; ++x, out += channels) {
      const std::uint32_t v = argb[y * w + x];
      out[0] = static_cast<std::uint8_t>(v >> 16);
      out[1] = static_cast<std::uint8_t>(v >> 8);
      out[2] = static_cast<std::uint8_t>(v);
      if (alpha) out[3] = static_cast<std::uint8_t>(v >> 24);
    }
  }
  std::vector<std::uint8_t> file;
  PngIo io;
  io.Out = &file;
  WriteGuard g;
  g.Png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &io, OnPngError, OnPngWarning);
  if (g.Png == nullptr) throw std::bad_alloc();
  g.Info = png_create_info_struct(g.Png);
  if (g.Info == nullptr) throw std::bad_alloc();
  png_set_write_fn(g.Png, &io, WriteToMemory, FlushNothing);
  if (!WritePng(g.Png, g.Info, static_cast<png_uint_32>(w), static_cast<png_uint_32>(h), alpha, rows.data()))
    throw EInvalidGraphic("Cannot encode PNG: " + std::string(io.Message));
  return file;
}

void SavePng(const Dib& dib, const String& fileName) {
  const std::vector<std::uint8_t> bytes = EncodePng(dib);
  std::ofstream out(StringToUtf8(fileName), std::ios::binary | std::ios::trunc);
  if (!out) throw EFCreateError(u"Cannot create file \"" + fileName + u"\"");
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) throw EWriteError(u"Cannot write file \"" + fileName + u"\"");
}

}  // namespace gdi
