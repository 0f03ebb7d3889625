// PNG through libpng. libpng reports errors by longjmp: each function that calls into libpng
// sets the jump point itself, owns no objects with destructors, and keeps its results in
// objects owned by its caller, so a jump leaks nothing and skips no destructor.
#include <png.h>

#include <csetjmp>
#include <cstring>
#include <fstream>
#include <new>

#include "platform/gdi/pictures/DibFormat.h"
#include "platform/gdi/pictures/Pictures.h"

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

// Every colour type comes out as 8-bit B G R A (the DIB's 32-bit layout), top row first.
bool ReadPng(png_structp png, png_infop info, Dib& dib, std::vector<png_bytep>& rows, bool& alpha) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_info(png, info);
  png_uint_32 w = 0, h = 0;
  int depth = 0, colorType = 0;
  png_get_IHDR(png, info, &w, &h, &depth, &colorType, nullptr, nullptr, nullptr);
  CheckDimensions(w, h);
  const bool trns = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
  alpha = (colorType & PNG_COLOR_MASK_ALPHA) != 0 || trns;
  if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (colorType == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
  if (trns) png_set_tRNS_to_alpha(png);
  if (depth == 16) png_set_scale_16(png);
  if ((colorType & PNG_COLOR_MASK_COLOR) == 0) png_set_gray_to_rgb(png);
  png_set_bgr(png);
  if (!alpha) png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  if (png_get_rowbytes(png, info) != static_cast<png_size_t>(w) * 4) png_error(png, "unexpected row layout");
  dib = Dib(static_cast<int>(w), static_cast<int>(h), 32, true);
  rows.resize(h);
  for (png_uint_32 y = 0; y < h; ++y) rows[y] = dib.Row(static_cast<int>(y));
  png_read_image(png, rows.data());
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

Dib DecodePng(std::span<const std::uint8_t> bytes) {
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
  Dib dib;
  std::vector<png_bytep> rows;
  bool alpha = false;
  if (!ReadPng(g.Png, g.Info, dib, rows, alpha))
    throw EInvalidGraphic("PNG picture is damaged: " + std::string(io.Message));
  dib.SetAlphaDefined(alpha);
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
