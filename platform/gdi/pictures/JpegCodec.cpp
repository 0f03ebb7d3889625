// JPEG through libjpeg. Its errors end in error_exit, which we turn into a longjmp back to
// the function that set the jump point (see PngCodec.cpp for the rules that keep this safe).
// Data that ends early is an error, not the grey fill libjpeg would otherwise invent.
#include <cstdio>  // jpeglib.h needs FILE and size_t first

#include <jpeglib.h>
#include <jerror.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <new>
#include <optional>

#include "platform/gdi/pictures/DibFormat.h"
#include "platform/gdi/pictures/Pictures.h"

namespace gdi {

using namespace detail;

namespace {

// Progressive files can ask for huge coefficient buffers and any number of scans; both are
// capped so a small hostile file cannot take the memory or the time.
constexpr long MaxJpegMemory = 768L << 20;
constexpr int MaxJpegScans = 1000;

struct JpegErrors {
  jpeg_error_mgr Pub;
  std::jmp_buf Jump;
  char Message[JMSG_LENGTH_MAX];
};

void OnJpegError(j_common_ptr cinfo) {
  auto* e = reinterpret_cast<JpegErrors*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, e->Message);
  std::longjmp(e->Jump, 1);
}

// Warnings stay quiet, except those that say the entropy-coded data is damaged: libjpeg would
// go on and paint grey or garbage where the picture should be.
void OnJpegMessage(j_common_ptr cinfo, int level) {
  if (level >= 0) return;
  switch (cinfo->err->msg_code) {
    case JWRN_HIT_MARKER:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_ARITH_BAD_CODE:
    case JWRN_MUST_RESYNC:
    case JWRN_JPEG_EOF:
      OnJpegError(cinfo);
      break;
    default:
      ++cinfo->err->num_warnings;
      break;
  }
}

void OnJpegProgress(j_common_ptr cinfo) {
  auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
  if (d->input_scan_number > MaxJpegScans) {
    auto* e = reinterpret_cast<JpegErrors*>(cinfo->err);
    std::strncpy(e->Message, "too many scans", sizeof e->Message - 1);
    std::longjmp(e->Jump, 1);
  }
}

// error_exit does not return: it jumps.
void FailEof(j_decompress_ptr cinfo) {
  cinfo->err->msg_code = JERR_INPUT_EOF;
  (*cinfo->err->error_exit)(reinterpret_cast<j_common_ptr>(cinfo));
}

void InitSource(j_decompress_ptr) {}
boolean FillInput(j_decompress_ptr cinfo) {
  FailEof(cinfo);
  return FALSE;
}
void SkipInput(j_decompress_ptr cinfo, long count) {
  if (count <= 0) return;
  jpeg_source_mgr* src = cinfo->src;
  if (static_cast<unsigned long>(count) > src->bytes_in_buffer) {
    FailEof(cinfo);
    return;
  }
  src->next_input_byte += count;
  src->bytes_in_buffer -= static_cast<std::size_t>(count);
}
void TermSource(j_decompress_ptr) {}

struct DecompressGuard {
  jpeg_decompress_struct Info{};
  bool Created = false;
  ~DecompressGuard() {
    if (Created) jpeg_destroy_decompress(&Info);
  }
};

std::uint8_t Mul255(unsigned a, unsigned b) { return static_cast<std::uint8_t>((a * b + 127) / 255); }

// What the reading keeps, owned outside the function that holds the jump point.
struct JpegRead {
  PictureFit Fit;
  std::optional<RowSink> Sink;
  std::vector<std::uint8_t> Line, Row;
};

bool ReadJpeg(jpeg_decompress_struct* cinfo, JpegErrors* errors, JpegRead& r) {
  if (setjmp(errors->Jump)) return false;
  jpeg_read_header(cinfo, TRUE);
  CheckDimensions(cinfo->image_width, cinfo->image_height);
  const bool cmyk = cinfo->jpeg_color_space == JCS_CMYK || cinfo->jpeg_color_space == JCS_YCCK;
  if (cinfo->jpeg_color_space == JCS_GRAYSCALE)
    cinfo->out_color_space = JCS_GRAYSCALE;
  else
    cinfo->out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
  // A picture needed smaller is decoded at the smallest of libjpeg's scales (n/8) that still
  // gives at least that size; the rest of the way the area filter goes.
  int outW = 0, outH = 0;
  FitSize(r.Fit, static_cast<int>(cinfo->image_width), static_cast<int>(cinfo->image_height), outW, outH);
  for (unsigned n = 1; n <= 8; ++n) {
    const std::uint64_t w = (std::uint64_t{cinfo->image_width} * n + 7) / 8;
    const std::uint64_t h = (std::uint64_t{cinfo->image_height} * n + 7) / 8;
    if (w >= static_cast<std::uint64_t>(outW) && h >= static_cast<std::uint64_t>(outH)) {
      cinfo->scale_num = n;
      cinfo->scale_denom = 8;
      break;
    }
  }
  jpeg_start_decompress(cinfo);
  const unsigned w = cinfo->output_width, n = static_cast<unsigned>(cinfo->output_components);
  const int ow = static_cast<int>(w), oh = static_cast<int>(cinfo->output_height);
  r.Sink.emplace(ow, oh, 3, std::min(outW, ow), std::min(outH, oh), false);
  r.Line.resize(static_cast<std::size_t>(w) * n);
  r.Row.resize(static_cast<std::size_t>(w) * 3);
  // Adobe's writers store CMYK inverted (0 = full ink); the marker says which one we have.
  const bool inverted = cinfo->saw_Adobe_marker != 0;
  while (cinfo->output_scanline < cinfo->output_height) {
    JSAMPROW row = r.Line.data();
    if (jpeg_read_scanlines(cinfo, &row, 1) != 1) FailEof(cinfo);
    std::uint8_t* dst = r.Row.data();
    const std::uint8_t* s = r.Line.data();
    for (unsigned x = 0; x < w; ++x, s += n, dst += 3) {
      if (n == 1) {
        dst[0] = dst[1] = dst[2] = s[0];
      } else if (n == 3) {
        dst[0] = s[2];
        dst[1] = s[1];
        dst[2] = s[0];
      } else {
        const unsigned c = inverted ? s[0] : 255u - s[0], m = inverted ? s[1] : 255u - s[1];
        const unsigned ye = inverted ? s[2] : 255u - s[2], k = inverted ? s[3] : 255u - s[3];
        dst[0] = Mul255(ye, k);
        dst[1] = Mul255(m, k);
        dst[2] = Mul255(c, k);
      }
    }
    r.Sink->Add(r.Row.data());
  }
  jpeg_finish_decompress(cinfo);
  return true;
}

}  // namespace

Dib DecodeJpeg(std::span<const std::uint8_t> bytes, const PictureFit& fit) {
  if (bytes.size() < 3 || bytes[0] != 0xFF || bytes[1] != 0xD8) FailPicture("Not a JPEG picture");
  JpegErrors errors;
  std::memset(&errors, 0, sizeof errors);
  DecompressGuard g;
  g.Info.err = jpeg_std_error(&errors.Pub);
  errors.Pub.error_exit = OnJpegError;
  errors.Pub.emit_message = OnJpegMessage;
  jpeg_source_mgr source{};
  source.init_source = InitSource;
  source.fill_input_buffer = FillInput;
  source.skip_input_data = SkipInput;
  source.resync_to_restart = jpeg_resync_to_restart;
  source.term_source = TermSource;
  source.next_input_byte = bytes.data();
  source.bytes_in_buffer = bytes.size();
  jpeg_progress_mgr progress{};
  progress.progress_monitor = OnJpegProgress;
  if (setjmp(errors.Jump)) throw EInvalidGraphic("JPEG picture is damaged: " + std::string(errors.Message));
  jpeg_create_decompress(&g.Info);
  g.Created = true;
  g.Info.src = &source;
  g.Info.progress = &progress;
  g.Info.mem->max_memory_to_use = MaxJpegMemory;

  JpegRead r;
  r.Fit = fit;
  if (!ReadJpeg(&g.Info, &errors, r)) throw EInvalidGraphic("JPEG picture is damaged: " + std::string(errors.Message));
  return r.Sink->Finish();
}

}  // namespace gdi
