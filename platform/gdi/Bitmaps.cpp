// Device-independent bitmaps onto a context. The header is checked against the sizes before a
// byte of the colour table or the bits is read; only the part of the bitmap that the source
// rectangle covers is converted.
//
// This decoding stays apart from the picture decoder (pictures/Dib, DecodeDibToArgb32) on purpose.
// That one builds the whole bitmap (a copy of the bits, then a whole premultiplied image) and
// reads what only files carry (core headers, RLE, JPEG/PNG bits, alpha masks); drawing here
// converts just the covered rows and columns straight from the caller's bytes (a 200 x 150 part
// of a 4000 x 3000 scan: 0.3 ms here, 90 ms to decode it there). The checks here are stricter:
// whole rows with their padding, a complete colour table, the exact sizes a metafile record
// gives. And for SRCCOPY the fourth byte of a 32-bit pixel is padding, where the picture decoder
// may take it for alpha.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <vector>

#include "platform/gdi/Gdi.h"
#include "platform/gdi/detail/Dib.h"
#include "platform/gdi/detail/Mapping.h"
#include "platform/gdi/detail/Paint.h"

static_assert(sizeof(BITMAPINFOHEADER) == 40, "BITMAPINFOHEADER must have its file layout");
static_assert(sizeof(RGBQUAD) == 4, "RGBQUAD must have its file layout");

namespace {

// Bigger bitmaps are refused: 1 GiB of rows (a picture at the decoders' limit fits).
constexpr std::uint64_t kMaxBitsBytes = std::uint64_t{1} << 30;
constexpr int kMaxDibSide = 1 << 17;  // far beyond any scan of a sheet
// What one converted image may hold: Cairo's side limit, and 512 MB. A bitmap beyond either is
// converted by its visible part, in blocks if need be (PlanConversion), not refused.
constexpr int kMaxSide = 32767;
constexpr std::uint64_t kMaxConvertedPixels = std::uint64_t{1} << 27;

DWORD ReadDword(const unsigned char* p) {
  return static_cast<DWORD>(p[0]) | (static_cast<DWORD>(p[1]) << 8) | (static_cast<DWORD>(p[2]) << 16) |
         (static_cast<DWORD>(p[3]) << 24);
}

struct Channel {
  DWORD Mask = 0;
  int Shift = 0;
  int Bits = 0;
  std::uint32_t Extract(DWORD px) const {
    if (Bits == 0) return 0;
    const std::uint32_t max = static_cast<std::uint32_t>((std::uint64_t{1} << Bits) - 1);
    const std::uint32_t v = (px >> Shift) & max;
    if (Bits >= 8) return v >> (Bits - 8);
    return (v * 255 + max / 2) / max;
  }
};

Channel MakeChannel(DWORD mask) {
  Channel c;
  c.Mask = mask;
  if (mask == 0) return c;
  c.Shift = std::countr_zero(mask);
  // A mask with holes is read as its lowest run of bits.
  c.Bits = std::countr_one(mask >> c.Shift);
  return c;
}

}  // namespace

namespace detail {

bool GetDibLayout(const BITMAPINFO* info, std::size_t infoSize, std::size_t bitsSize, UINT usage,
                  DibLayout& out) {
  if (info == nullptr || infoSize < sizeof(BITMAPINFOHEADER)) return false;
  if (usage != DIB_RGB_COLORS) return false;  // palette-index tables need a palette we do not keep
  BITMAPINFOHEADER h;
  std::memcpy(static_cast<void*>(&h), info, sizeof h);  // the caller's block may be unaligned
  if (h.biSize < 40 || h.biSize > 124 || h.biSize > infoSize) return false;
  if (h.biPlanes != 1 || h.biWidth <= 0 || h.biHeight == 0 || h.biHeight == INT32_MIN) return false;
  if (h.biWidth > kMaxDibSide || h.biHeight > kMaxDibSide || h.biHeight < -kMaxDibSide) return false;
  const int bits = h.biBitCount;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return false;
  if (h.biCompression != BI_RGB && !(h.biCompression == BI_BITFIELDS && (bits == 16 || bits == 32)))
    return false;

  DibLayout d;
  d.Width = h.biWidth;
  d.Height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
  d.TopDown = h.biHeight < 0;
  d.BitCount = bits;
  const std::uint64_t stride = (static_cast<std::uint64_t>(d.Width) * static_cast<std::uint64_t>(bits) + 31) / 32 * 4;
  if (stride > kMaxBitsBytes) return false;  // before multiplying: no overflow below
  const std::uint64_t total = stride * static_cast<std::uint64_t>(d.Height);
  if (total > kMaxBitsBytes) return false;
  if (bitsSize == kUnknownSize) {
    if (h.biSizeImage != 0 && h.biSizeImage < total) return false;
  } else if (total > bitsSize) {
    return false;
  }
  d.Stride = static_cast<std::size_t>(stride);
  d.BitsBytes = static_cast<std::size_t>(total);

  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(info);
  std::size_t tableOffset = h.biSize;
  if (h.biCompression == BI_BITFIELDS) {
    // The three masks follow a 40-byte header, and are its next fields in the longer ones.
    if (infoSize < 52) return false;
    for (int i = 0; i < 3; ++i) d.Masks[i] = ReadDword(bytes + 40 + 4 * i);
    if ((d.Masks[0] | d.Masks[1] | d.Masks[2]) == 0) return false;
    if (h.biSize == 40) tableOffset = 52;
  } else if (bits == 16) {
    d.Masks[0] = 0x7C00, d.Masks[1] = 0x03E0, d.Masks[2] = 0x001F;
  } else if (bits == 32) {
    d.Masks[0] = 0x00FF0000, d.Masks[1] = 0x0000FF00, d.Masks[2] = 0x000000FF;
  }
  if (bits <= 8) {
    const std::size_t full = std::size_t{1} << bits;
    if (h.biClrUsed > full) return false;
    d.ColorCount = h.biClrUsed != 0 ? h.biClrUsed : full;
  }
  d.ColorTableOffset = tableOffset;
  d.InfoBytes = tableOffset + d.ColorCount * 4;
  if (d.InfoBytes > infoSize) return false;
  out = d;
  return true;
}

}  // namespace detail

namespace {

using detail::DibLayout;

// What of the source part is converted: the rows and columns the clip lets show, one image
// pixel per Fx x Fy block of them. Blocks are 1 x 1 unless the visible part is more than one
// image can hold (a large scan on a large sheet); then they are the smallest that fit.
struct Conversion {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  int Fx = 1, Fy = 1;
  int Width() const { return (x1 - x0 + Fx - 1) / Fx; }
  int Height() const { return (y1 - y0 + Fy - 1) / Fy; }
};

// Reads pixel x of a source row as 0xAARRGGBB: opaque colours through the palette or masks, or
// (Premultiplied) the 32-bit pixel with its fourth byte as alpha, colours cut to it.
struct PixelReader {
  const DibLayout& d;
  std::uint32_t palette[256] = {};
  Channel red, green, blue;
  bool Premultiplied = false;

  PixelReader(const DibLayout& layout, const BITMAPINFO* info, bool premultiplied)
      : d(layout), red(MakeChannel(layout.Masks[0])), green(MakeChannel(layout.Masks[1])),
        blue(MakeChannel(layout.Masks[2])), Premultiplied(premultiplied) {
    if (info == nullptr) return;
    const unsigned char* table = reinterpret_cast<const unsigned char*>(info) + d.ColorTableOffset;
    for (std::size_t i = 0; i < d.ColorCount; ++i) {
      const unsigned char* q = table + 4 * i;  // blue, green, red, reserved
      palette[i] = (static_cast<std::uint32_t>(q[2]) << 16) | (static_cast<std::uint32_t>(q[1]) << 8) | q[0];
    }
  }

  std::uint32_t operator()(const unsigned char* src, int x) const {
    if (Premultiplied) {
      const unsigned char* q = src + 4 * static_cast<std::size_t>(x);  // blue, green, red, alpha
      const std::uint32_t a = q[3];
      const std::uint32_t r = std::min<std::uint32_t>(q[2], a), g = std::min<std::uint32_t>(q[1], a),
                          b = std::min<std::uint32_t>(q[0], a);
      return (a << 24) | (r << 16) | (g << 8) | b;
    }
    std::uint32_t px = 0;
    switch (d.BitCount) {
      case 1:
        px = palette[(src[x >> 3] >> (7 - (x & 7))) & 1];
        break;
      case 4:
        px = palette[(src[x >> 1] >> ((x & 1) ? 0 : 4)) & 0x0F];
        break;
      case 8:
        px = palette[src[x]];
        break;
      case 16: {
        const DWORD v = static_cast<DWORD>(src[2 * x]) | (static_cast<DWORD>(src[2 * x + 1]) << 8);
        px = (red.Extract(v) << 16) | (green.Extract(v) << 8) | blue.Extract(v);
        break;
      }
      case 24: {
        const unsigned char* q = src + 3 * static_cast<std::size_t>(x);
        px = (static_cast<std::uint32_t>(q[2]) << 16) | (static_cast<std::uint32_t>(q[1]) << 8) | q[0];
        break;
      }
      default: {
        const DWORD v = ReadDword(src + 4 * static_cast<std::size_t>(x));
        px = (red.Extract(v) << 16) | (green.Extract(v) << 8) | blue.Extract(v);
        break;
      }
    }
    return 0xFF000000u | px;  // indexes beyond a short table are black (palette is zeroed)
  }
};

// Converts the part c names (top-down) to an image, each image pixel the mean of its block.
// The reserved byte of 32-bit pixels is not alpha for SRCCOPY: the platform ignores it there.
cairo_surface_t* Convert(const DibLayout& d, const BITMAPINFO* info, const unsigned char* bits, const Conversion& c,
                         bool premultiplied) {
  const int w = c.Width(), h = c.Height();
  cairo_surface_t* image = cairo_image_surface_create(premultiplied ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24, w, h);
  if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(image);
    return nullptr;
  }
  cairo_surface_flush(image);
  unsigned char* out = cairo_image_surface_get_data(image);
  const int outStride = cairo_image_surface_get_stride(image);
  const PixelReader read(d, premultiplied ? nullptr : info, premultiplied);
  auto sourceRow = [&](int y) {
    const int row = d.TopDown ? y : d.Height - 1 - y;
    return bits + static_cast<std::size_t>(row) * d.Stride;
  };
  if (c.Fx == 1 && c.Fy == 1) {
    for (int y = c.y0; y < c.y1; ++y) {
      const unsigned char* src = sourceRow(y);
      std::uint32_t* dst =
          reinterpret_cast<std::uint32_t*>(out + static_cast<std::size_t>(y - c.y0) * static_cast<std::size_t>(outStride));
      for (int x = c.x0; x < c.x1; ++x) dst[x - c.x0] = read(src, x);
    }
  } else {
    std::vector<std::uint64_t> sums(static_cast<std::size_t>(w) * 5);
    for (int j = 0; j < h; ++j) {
      std::fill(sums.begin(), sums.end(), 0);
      const int ya = c.y0 + j * c.Fy, yb = std::min(c.y1, ya + c.Fy);
      for (int y = ya; y < yb; ++y) {
        const unsigned char* src = sourceRow(y);
        for (int x = c.x0; x < c.x1; ++x) {
          const std::uint32_t p = read(src, x);
          std::uint64_t* s = sums.data() + static_cast<std::size_t>((x - c.x0) / c.Fx) * 5;
          s[0] += p & 0xFF, s[1] += (p >> 8) & 0xFF, s[2] += (p >> 16) & 0xFF, s[3] += p >> 24, s[4] += 1;
        }
      }
      std::uint32_t* dst = reinterpret_cast<std::uint32_t*>(out + static_cast<std::size_t>(j) * static_cast<std::size_t>(outStride));
      for (int i = 0; i < w; ++i) {
        const std::uint64_t* s = sums.data() + static_cast<std::size_t>(i) * 5;
        const std::uint64_t n = std::max<std::uint64_t>(s[4], 1), half = n / 2;
        dst[i] = static_cast<std::uint32_t>(((s[3] + half) / n) << 24 | ((s[2] + half) / n) << 16 |
                                            ((s[1] + half) / n) << 8 | (s[0] + half) / n);
      }
    }
  }
  cairo_surface_mark_dirty(image);
  return image;
}

cairo_matrix_t ToCairo(const gdi::Affine& a) {
  cairo_matrix_t m;
  cairo_matrix_init(&m, a.xx, a.yx, a.xy, a.yy, a.x0, a.y0);
  return m;
}

// Source pixel coordinates (top-down, continuous) -> device pixels.
bool SourceToDevice(const gdi::DeviceContext& dc, int xDest, int yDest, int destWidth, int destHeight, int xSrc,
                    int vTop, int srcWidth, int srcHeight, gdi::Affine& out) {
  const double sx0 = xSrc, sy0 = vTop;
  if (detail::WorldIsIdentity(dc.State())) {
    // The corners land where LPtoDP puts them.
    const POINT a = detail::LogicalToDevice(dc, xDest, yDest);
    const POINT b = detail::LogicalToDevice(dc, detail::ClampToInt(std::int64_t{xDest} + destWidth),
                                            detail::ClampToInt(std::int64_t{yDest} + destHeight));
    // In double: corners at the ends of the int range are more than an int apart.
    const double kx = (static_cast<double>(b.X) - a.X) / srcWidth, ky = (static_cast<double>(b.Y) - a.Y) / srcHeight;
    if (kx == 0 || ky == 0) return false;
    out = gdi::Affine::Translate(a.X, a.Y) * gdi::Affine::Scale(kx, ky) * gdi::Affine::Translate(-sx0, -sy0);
    return true;
  }
  const gdi::Affine toLogical = gdi::Affine::Translate(xDest, yDest) *
                           gdi::Affine::Scale(static_cast<double>(destWidth) / srcWidth,
                                         static_cast<double>(destHeight) / srcHeight) *
                           gdi::Affine::Translate(-sx0, -sy0);
  out = detail::LogicalToDeviceAffine(dc) * toLogical;
  return true;
}

void FillDestination(cairo_t* cr, const gdi::Affine& toSurface, double u0, double v0, double u1, double v1) {
  double x[4] = {u0, u1, u1, u0}, y[4] = {v0, v0, v1, v1};
  for (int i = 0; i < 4; ++i) {
    toSurface.Apply(x[i], y[i]);
    x[i] = std::isfinite(x[i]) ? std::clamp(x[i], -4.0e6, 4.0e6) : 0.0;  // cairo's fixed-point range
    y[i] = std::isfinite(y[i]) ? std::clamp(y[i], -4.0e6, 4.0e6) : 0.0;
  }
  cairo_move_to(cr, x[0], y[0]);
  for (int i = 1; i < 4; ++i) cairo_line_to(cr, x[i], y[i]);
  cairo_close_path(cr);
  cairo_fill(cr);
}

// The part [x0, x1) x [y0, y1) of the bitmap (top-down) that the source rectangle covers,
// vTop being its top row counted from the bitmap's top. False when nothing is covered or the
// part is too big to convert.
struct SourcePart {
  std::int64_t ua = 0, ub = 0, va = 0, vb = 0;  // the source rectangle as given
  int x0 = 0, x1 = 0, y0 = 0, y1 = 0;
};

bool GetSourcePart(const DibLayout& d, int xSrc, std::int64_t vTop, int srcWidth, int srcHeight, SourcePart& p) {
  p.ua = xSrc, p.ub = std::int64_t{xSrc} + srcWidth;
  p.va = vTop, p.vb = vTop + srcHeight;
  p.x0 = static_cast<int>(std::clamp<std::int64_t>(std::min(p.ua, p.ub), 0, d.Width));
  p.x1 = static_cast<int>(std::clamp<std::int64_t>(std::max(p.ua, p.ub), 0, d.Width));
  p.y0 = static_cast<int>(std::clamp<std::int64_t>(std::min(p.va, p.vb), 0, d.Height));
  p.y1 = static_cast<int>(std::clamp<std::int64_t>(std::max(p.va, p.vb), 0, d.Height));
  return p.x1 > p.x0 && p.y1 > p.y0;
}

// The conversion of part p as drawn through toSurface: false when the clip shows none of it.
bool PlanConversion(cairo_t* cr, const gdi::Affine& toSurface, const SourcePart& p, Conversion& c) {
  c.x0 = p.x0, c.x1 = p.x1, c.y0 = p.y0, c.y1 = p.y1;
  gdi::Affine surfaceToSource;
  if (detail::Invert(toSurface, surfaceToSource)) {
    double cx0 = 0, cy0 = 0, cx1 = 0, cy1 = 0;
    cairo_clip_extents(cr, &cx0, &cy0, &cx1, &cy1);
    double xs[4] = {cx0, cx1, cx1, cx0}, ys[4] = {cy0, cy0, cy1, cy1};
    double minX = HUGE_VAL, minY = HUGE_VAL, maxX = -HUGE_VAL, maxY = -HUGE_VAL;
    for (int i = 0; i < 4; ++i) {
      surfaceToSource.Apply(xs[i], ys[i]);
      minX = std::min(minX, xs[i]), maxX = std::max(maxX, xs[i]);
      minY = std::min(minY, ys[i]), maxY = std::max(maxY, ys[i]);
    }
    // A pixel beyond the visible edge on each side, for the filter.
    auto toInt = [](double v) { return std::isfinite(v) ? static_cast<std::int64_t>(std::clamp(v, -4.0e9, 4.0e9)) : 0; };
    if (std::isfinite(minX) && std::isfinite(maxX) && std::isfinite(minY) && std::isfinite(maxY)) {
      // Kept within the part before narrowing to int: a clip far beyond the bitmap on the
      // other side must give an empty part, not a wrapped-around one.
      const auto within = [](std::int64_t v, int lo, int hi) { return static_cast<int>(std::clamp<std::int64_t>(v, lo, hi)); };
      c.x0 = within(toInt(std::floor(minX)) - 1, p.x0, p.x1);
      c.x1 = within(toInt(std::ceil(maxX)) + 1, p.x0, p.x1);
      c.y0 = within(toInt(std::floor(minY)) - 1, p.y0, p.y1);
      c.y1 = within(toInt(std::ceil(maxY)) + 1, p.y0, p.y1);
    }
  }
  if (c.x1 <= c.x0 || c.y1 <= c.y0) return false;
  const std::int64_t w = c.x1 - c.x0, h = c.y1 - c.y0;
  c.Fx = static_cast<int>(std::max<std::int64_t>(1, (w + kMaxSide - 1) / kMaxSide));
  c.Fy = static_cast<int>(std::max<std::int64_t>(1, (h + kMaxSide - 1) / kMaxSide));
  while (static_cast<std::uint64_t>(c.Width()) * static_cast<std::uint64_t>(c.Height()) > kMaxConvertedPixels) {
    if (c.Width() >= c.Height()) ++c.Fx; else ++c.Fy;
  }
  return true;
}

const gdi::GdiBrush* SelectedBrush(const gdi::DcState& s) {
  return IsValidGdiObject(s.Brush, OBJ_BRUSH) ? static_cast<const gdi::GdiBrush*>(s.Brush) : nullptr;
}

// The colour a blit's pattern has in the operations that combine it bit by bit: the selected
// brush's (a hatch counts as its colour, a pattern brush as its tile's mean colour). False for
// a hollow brush, which gives no pattern.
bool BrushColor(const gdi::DeviceContext& dc, COLORREF& color) {
  const gdi::DcState& s = dc.State();
  const gdi::GdiBrush* brush = SelectedBrush(s);
  if (!brush || brush->Log.lbStyle == BS_NULL) return false;
  color = brush->Log.lbColor & 0x00FFFFFF;
  if (const gdi::BrushPattern* tile = brush->Pattern.get(); tile && !tile->Pixels.empty()) {
    std::uint64_t sum[3] = {0, 0, 0};
    for (const std::uint32_t p : tile->Pixels) {
      const COLORREF c = tile->Mono ? (p ? s.BkColor : s.TextColor) : RGB(p >> 16 & 0xFF, p >> 8 & 0xFF, p & 0xFF);
      sum[0] += GetRValue(c), sum[1] += GetGValue(c), sum[2] += GetBValue(c);
    }
    const std::uint64_t n = tile->Pixels.size();
    color = RGB(static_cast<BYTE>(sum[0] / n), static_cast<BYTE>(sum[1] / n), static_cast<BYTE>(sum[2] / n));
  }
  return true;
}

// A raster operation that reads no source over the area fill draws.
void PaintPattern(cairo_t* cr, const gdi::DeviceContext& dc, std::uint8_t rop3, const std::function<void(cairo_t*)>& fill) {
  COLORREF pattern = 0;
  if (detail::Rop3UsesPattern(rop3) && !BrushColor(dc, pattern)) return;
  const bool readsDest = ((rop3 >> 1) & 0x55) != (rop3 & 0x55);
  if (!readsDest) {
    const gdi::GdiBrush* brush = SelectedBrush(dc.State());
    if (rop3 == 0xF0 && brush && brush->Pattern) {
      // The pattern itself: its tile, whatever the context's binary raster operation.
      gdi::DcState plain = dc.State();
      plain.Rop2 = R2_COPYPEN;
      if (detail::SetBrushSource(cr, *brush, plain)) fill(cr);
      return;
    }
    // A plain fill: black, white, the pattern or its inverse.
    COLORREF c = (rop3 & 0x0F) ? RGB(255, 255, 255) : RGB(0, 0, 0);
    if (rop3 == 0xF0) c = pattern;
    if (rop3 == 0x0F) c = RGB(255 - GetRValue(pattern), 255 - GetGValue(pattern), 255 - GetBValue(pattern));
    detail::SetSourceColor(cr, c);
    fill(cr);
    return;
  }
  if (detail::PaintRop3(cr, rop3, pattern, fill)) return;
  // No pixels: the inversions as differences, exact on black and white.
  if (rop3 == 0x55 || rop3 == 0x5A) {
    cairo_set_operator(cr, CAIRO_OPERATOR_DIFFERENCE);
    detail::SetSourceColor(cr, rop3 == 0x55 ? RGB(255, 255, 255) : pattern);
    fill(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
  }
}

// Paints image (bitmap pixels [x0, x1) x [y0, y1)) through toSurface with the current operator.
void PaintImage(cairo_t* cr, const gdi::DeviceContext& dc, const gdi::Affine& toSurface, cairo_surface_t* image,
                const Conversion& p) {
  // Pattern pixel (0, 0) is bitmap pixel (x0, y0); one pattern pixel is a block.
  const gdi::Affine patternToSurface = toSurface * gdi::Affine::Translate(p.x0, p.y0) * gdi::Affine::Scale(p.Fx, p.Fy);
  gdi::Affine surfaceToPattern;
  if (!detail::Invert(patternToSurface, surfaceToPattern)) return;
  cairo_pattern_t* pattern = cairo_pattern_create_for_surface(image);
  const cairo_matrix_t m = ToCairo(surfaceToPattern);
  cairo_pattern_set_matrix(pattern, &m);
  cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
  cairo_pattern_set_filter(pattern, dc.State().StretchBltMode == HALFTONE ? CAIRO_FILTER_GOOD : CAIRO_FILTER_NEAREST);
  cairo_set_source(cr, pattern);
  FillDestination(cr, toSurface, p.x0, p.y0, p.x1, p.y1);
  cairo_pattern_destroy(pattern);
}

}  // namespace

namespace detail {

const std::vector<COLORREF>& DefaultPalette() {
  static const std::vector<COLORREF> palette = {
      RGB(0, 0, 0),       RGB(128, 0, 0),     RGB(0, 128, 0),     RGB(128, 128, 0),   RGB(0, 0, 128),
      RGB(128, 0, 128),   RGB(0, 128, 128),   RGB(192, 192, 192), RGB(192, 220, 192), RGB(166, 202, 240),
      RGB(255, 251, 240), RGB(160, 160, 164), RGB(128, 128, 128), RGB(255, 0, 0),     RGB(0, 255, 0),
      RGB(255, 255, 0),   RGB(0, 0, 255),     RGB(255, 0, 255),   RGB(0, 255, 255),   RGB(255, 255, 255)};
  return palette;
}

bool PaletteIndexesToColors(const BYTE* info, std::size_t infoSize, const std::vector<COLORREF>& palette,
                            std::vector<BYTE>& out) {
  if (info == nullptr || infoSize < sizeof(BITMAPINFOHEADER) || palette.empty()) return false;
  BITMAPINFOHEADER h;
  std::memcpy(static_cast<void*>(&h), info, sizeof h);
  if (h.biSize < 40 || h.biSize > infoSize) return false;
  std::size_t head = h.biSize;
  if (h.biCompression == BI_BITFIELDS && h.biSize == 40) head = 52;
  if (head > infoSize) return false;
  out.assign(info, info + head);
  if (h.biBitCount > 8) return true;
  const std::size_t full = std::size_t{1} << h.biBitCount;
  const std::size_t n = h.biClrUsed != 0 && h.biClrUsed < full ? h.biClrUsed : full;
  if (infoSize - head < 2 * n) return false;
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t index = info[head + 2 * i] | static_cast<std::size_t>(info[head + 2 * i + 1]) << 8;
    const COLORREF c = palette[index < palette.size() ? index : 0];
    out.insert(out.end(), {GetBValue(c), GetGValue(c), GetRValue(c), BYTE{0}});
  }
  return true;
}

int StretchDIBitsChecked(HDC dc, int xDest, int yDest, int destWidth, int destHeight, int xSrc, int ySrc,
                         int srcWidth, int srcHeight, const void* bits, std::size_t bitsSize,
                         const BITMAPINFO* info, std::size_t infoSize, UINT usage, DWORD rop) {
  if (!IsValidDC(dc)) return 0;
  const auto rop3 = static_cast<std::uint8_t>(rop >> 16);
  DibLayout d;
  if (!GetDibLayout(info, infoSize, bitsSize, usage, d)) return 0;
  if (bits == nullptr || destWidth == 0 || destHeight == 0 || srcWidth == 0 || srcHeight == 0) return 0;

  // Bottom-up bitmaps count the source rectangle's y from their bottom row.
  const std::int64_t vTop = d.TopDown ? std::int64_t{ySrc} : std::int64_t{d.Height} - ySrc - srcHeight;
  SourcePart part;
  if (!GetSourcePart(d, xSrc, vTop, srcWidth, srcHeight, part)) return 0;
  const int lines = part.y1 - part.y0;

  gdi::Affine toDevice;
  const bool visible =
      SourceToDevice(*dc, xDest, yDest, destWidth, destHeight, xSrc, detail::ClampToInt(vTop), srcWidth, srcHeight, toDevice);
  PaintScope scope(*dc);
  if (visible && scope.Active()) {
    cairo_t* cr = scope.Cr();
    const gdi::Affine toSurface = dc->State().Playback * toDevice;
    if (!Rop3UsesSource(rop3)) {
      const auto fill = [&](cairo_t* c) {
        FillDestination(c, toSurface, static_cast<double>(part.ua), static_cast<double>(part.va),
                        static_cast<double>(part.ub), static_cast<double>(part.vb));
      };
      PaintPattern(cr, *dc, rop3, fill);
    } else if (Conversion conv; PlanConversion(cr, toSurface, part, conv)) {
      if (cairo_surface_t* image = Convert(d, info, static_cast<const unsigned char*>(bits), conv, false)) {
        if (rop3 == 0xCC) {
          PaintImage(cr, *dc, toSurface, image, conv);
        } else {
          const auto area = [&](cairo_t* c) { FillDestination(c, toSurface, conv.x0, conv.y0, conv.x1, conv.y1); };
          const auto source = [&](cairo_t* c) { PaintImage(c, *dc, toSurface, image, conv); };
          COLORREF pattern = 0;
          const bool withPattern = !Rop3UsesPattern(rop3) || BrushColor(*dc, pattern);
          if (withPattern && !PaintRop3(cr, rop3, pattern, area, source)) {
            // No pixels to combine with: the blend that gives the same on black and white.
            switch (rop3) {
              case 0x88: cairo_set_operator(cr, CAIRO_OPERATOR_MULTIPLY); break;    // SRCAND
              case 0xEE: cairo_set_operator(cr, CAIRO_OPERATOR_LIGHTEN); break;     // SRCPAINT
              case 0x66: cairo_set_operator(cr, CAIRO_OPERATOR_DIFFERENCE); break;  // SRCINVERT
              default: break;
            }
            PaintImage(cr, *dc, toSurface, image, conv);
            cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
          }
        }
        cairo_surface_destroy(image);
      }
    }
  }
  if (gdi::GdiRecorder* r = dc->Recorder())
    r->StretchDIBits(xDest, yDest, destWidth, destHeight, xSrc, ySrc, srcWidth, srcHeight, bits, info, usage, rop);
  return lines;
}

BOOL GdiAlphaBlendChecked(HDC dc, int xDest, int yDest, int destWidth, int destHeight, const void* bits,
                          std::size_t bitsSize, const BITMAPINFO* info, std::size_t infoSize, int xSrc, int ySrc,
                          int srcWidth, int srcHeight) {
  if (!IsValidDC(dc)) return FALSE;
  DibLayout d;
  if (!GetDibLayout(info, infoSize, bitsSize, DIB_RGB_COLORS, d)) return FALSE;
  // Per-pixel alpha lives only in the fourth byte of plain 32-bit pixels.
  DWORD compression = 0;
  std::memcpy(&compression, reinterpret_cast<const unsigned char*>(info) + offsetof(BITMAPINFOHEADER, biCompression),
              sizeof compression);
  if (d.BitCount != 32 || compression != BI_RGB) return FALSE;
  // A mirrored destination is allowed (a page played into a turned rectangle); the source is not.
  if (bits == nullptr || destWidth == 0 || destHeight == 0 || srcWidth <= 0 || srcHeight <= 0) return FALSE;
  // The source must lie inside the bitmap, as the platform's blend asks.
  if (xSrc < 0 || ySrc < 0 || std::int64_t{xSrc} + srcWidth > d.Width || std::int64_t{ySrc} + srcHeight > d.Height)
    return FALSE;
  SourcePart part;
  if (!GetSourcePart(d, xSrc, ySrc, srcWidth, srcHeight, part)) return FALSE;

  gdi::Affine toDevice;
  const bool visible = SourceToDevice(*dc, xDest, yDest, destWidth, destHeight, xSrc, ySrc, srcWidth, srcHeight, toDevice);
  PaintScope scope(*dc);
  if (visible && scope.Active()) {
    cairo_t* cr = scope.Cr();
    const gdi::Affine toSurface = dc->State().Playback * toDevice;
    if (Conversion conv; PlanConversion(cr, toSurface, part, conv)) {
      if (cairo_surface_t* image = Convert(d, info, static_cast<const unsigned char*>(bits), conv, true)) {
        cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
        PaintImage(cr, *dc, toSurface, image, conv);
        cairo_surface_destroy(image);
      }
    }
  }
  if (gdi::GdiRecorder* r = dc->Recorder())
    r->GdiAlphaBlend(xDest, yDest, destWidth, destHeight, bits, info, xSrc, ySrc, srcWidth, srcHeight);
  return TRUE;
}

}  // namespace detail

BOOL PatBlt(HDC dc, int x, int y, int width, int height, DWORD rop) {
  if (!IsValidDC(dc)) return FALSE;
  const auto rop3 = static_cast<std::uint8_t>(rop >> 16);
  if (detail::Rop3UsesSource(rop3)) return FALSE;
  {
    detail::PaintScope scope(*dc);
    if (scope.Active()) {
      // Whole device pixels, as FillRect covers them.
      gdi::Affine toSurface = dc->State().Playback;
      double x0 = x, y0 = y, x1 = x + static_cast<double>(width), y1 = y + static_cast<double>(height);
      if (detail::WorldIsIdentity(dc->State())) {
        const POINT a = detail::LogicalToDevice(*dc, x, y);
        const POINT b = detail::LogicalToDevice(*dc, detail::ClampToInt(std::int64_t{x} + width),
                                                detail::ClampToInt(std::int64_t{y} + height));
        x0 = a.X, y0 = a.Y, x1 = b.X, y1 = b.Y;
      } else {
        toSurface = toSurface * detail::LogicalToDeviceAffine(*dc);
      }
      PaintPattern(scope.Cr(), *dc, rop3, [&](cairo_t* c) { FillDestination(c, toSurface, x0, y0, x1, y1); });
    }
  }
  if (gdi::GdiRecorder* r = dc->Recorder()) r->PatBlt(x, y, width, height, rop);
  return TRUE;
}

int StretchDIBits(HDC dc, int xDest, int yDest, int destWidth, int destHeight, int xSrc, int ySrc, int srcWidth,
                  int srcHeight, const void* bits, const BITMAPINFO* info, UINT usage, DWORD rop) {
  return detail::StretchDIBitsChecked(dc, xDest, yDest, destWidth, destHeight, xSrc, ySrc, srcWidth, srcHeight,
                                      bits, detail::kUnknownSize, info, detail::kUnknownSize, usage, rop);
}

BOOL GdiAlphaBlend(HDC dest, int xDest, int yDest, int wDest, int hDest, const void* bits, const BITMAPINFO* info,
                   int xSrc, int ySrc, int wSrc, int hSrc) {
  return detail::GdiAlphaBlendChecked(dest, xDest, yDest, wDest, hDest, bits, detail::kUnknownSize, info,
                                      detail::kUnknownSize, xSrc, ySrc, wSrc, hSrc);
}

bool detail::LayOutDibOnSurface(const gdi::DeviceContext& dc, int xDest, int yDest, int destWidth, int destHeight,
                                int xSrc, int ySrc, int srcWidth, int srcHeight, const void* bits,
                                const BITMAPINFO* info, UINT usage, bool alpha, DibOnSurface& out) {
  DibLayout d;
  if (!GetDibLayout(info, kUnknownSize, kUnknownSize, usage, d) || bits == nullptr) return false;
  const std::int64_t vTop =
      alpha || d.TopDown ? std::int64_t{ySrc} : std::int64_t{d.Height} - ySrc - srcHeight;
  SourcePart part;
  if (!GetSourcePart(d, xSrc, vTop, srcWidth, srcHeight, part)) return false;
  gdi::Affine toDevice;
  if (!SourceToDevice(dc, xDest, yDest, destWidth, destHeight, xSrc, ClampToInt(vTop), srcWidth, srcHeight, toDevice))
    return false;
  out.Width = part.x1 - part.x0;
  out.Height = part.y1 - part.y0;
  out.ToSurface = dc.State().Playback * toDevice * gdi::Affine::Translate(part.x0, part.y0);
  out.Pixels.resize(static_cast<std::size_t>(out.Width) * out.Height);
  const PixelReader read(d, info, alpha);
  const auto* base = static_cast<const unsigned char*>(bits);
  for (int y = 0; y < out.Height; ++y) {
    const int row = part.y0 + y;
    const unsigned char* src = base + d.Stride * static_cast<std::size_t>(d.TopDown ? row : d.Height - 1 - row);
    std::uint32_t* dst = out.Pixels.data() + static_cast<std::size_t>(y) * out.Width;
    for (int x = 0; x < out.Width; ++x) dst[x] = read(src, part.x0 + x);
  }
  return true;
}
