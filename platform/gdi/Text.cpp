// The text calls: measuring (text metrics, character widths, extents, kerning pairs) and drawing
// (TextOutW, ExtTextOutW, DrawTextW) on surfaces and recording contexts.
//
// Fonts are realised at a whole number of device pixels, measured in integer device units and
// reported in logical units, the way the system's layout code expects. Text is laid out in a
// frame in device units (x along the baseline, y down) placed at the reference point, turned by
// the escapement; glyphs stay upright under the map mode, as in the compatible graphics mode.
#include <algorithm>
#include <cairo.h>
#include <climits>
#include <cmath>
#include <mutex>
#include <numbers>
#include <optional>
#include <vector>

#include "platform/base/Rounding.h"
#include "platform/gdi/Gdi.h"
#include "platform/gdi/detail/Paint.h"
#include "platform/gdi/detail/Surface.h"
#include "platform/gdi/fonts/FontFace.h"
#include "platform/gdi/detail/TextLayout.h"
#include "platform/gdi/fonts/detail/CairoText.h"

namespace {

using detail::GlyphItem;
using detail::MatchedFont;
using detail::SizedFont;

// tmPitchAndFamily bits: "fixed pitch" is set for variable-pitch fonts, as the platform has it.
constexpr BYTE kTmpfVariablePitch = 0x01, kTmpfVector = 0x02, kTmpfTrueType = 0x04;

const gdi::GdiFont& SelectedFont(const gdi::DeviceContext& dc) {
  static const gdi::GdiFont systemFont{LOGFONTW{}};
  const HFONT f = dc.State().Font;
  return f ? *f : systemFont;
}

// What a font object carries once the text code has used it: its match, and the last size it
// was realised at (measuring calls come by the thousand with the same mapping).
struct RealizedFont {
  std::shared_ptr<const MatchedFont> Match;
  double UnitsX = 0, UnitsY = 0;
  int DpiY = 0;
  std::optional<SizedFont> Sized;
};

// Guards every font object's realisation: fonts are shared between contexts and threads.
std::mutex& RealizeLock() {
  static std::mutex lock;
  return lock;
}

// The lock for one font object: none for an object private to this thread (made by a page
// played on a worker), which no other thread can reach.
std::unique_lock<std::mutex> LockRealized(const gdi::GdiFont& f) {
  if (f.Owner() != std::thread::id() && f.Owner() == std::this_thread::get_id()) return {};
  return std::unique_lock<std::mutex>(RealizeLock());
}

// LockRealized held.
RealizedFont& Realized(const gdi::GdiFont& f) {
  if (!f.Realized) {
    auto r = std::make_shared<RealizedFont>();
    r->Match = detail::MatchFont(f.Log);
    f.Realized = r;
  }
  return *static_cast<RealizedFont*>(f.Realized.get());
}

std::shared_ptr<const MatchedFont> Matched(const gdi::GdiFont& f) {
  const std::unique_lock<std::mutex> g = LockRealized(f);
  return Realized(f).Match;
}

// How logical units relate to the text frame.
struct TextSpace {
  gdi::Affine ToDevice;                // logical -> device
  double UnitsX = 1, UnitsY = 1;  // device units per logical unit, along x and y
  gdi::Affine Frame;  // frame axes -> device axes: identity unless a world transform turns or shears
};

TextSpace SpaceOf(const gdi::DeviceContext& dc) {
  TextSpace ts;
  const XFORM& w = dc.State().World;
  ts.ToDevice = dc.PageToDevice() * gdi::Affine{w.eM11, w.eM12, w.eM21, w.eM22, w.eDx, w.eDy};
  const gdi::Affine& d = ts.ToDevice;
  const bool axisAligned = d.yx == 0 && d.xy == 0;
  ts.UnitsX = axisAligned ? std::fabs(d.xx) : std::hypot(d.xx, d.yx);
  ts.UnitsY = axisAligned ? std::fabs(d.yy) : std::hypot(d.xy, d.yy);
  if (!(ts.UnitsX > 0) || !std::isfinite(ts.UnitsX)) ts.UnitsX = 1;
  if (!(ts.UnitsY > 0) || !std::isfinite(ts.UnitsY)) ts.UnitsY = 1;
  if (std::fabs(d.yx) > 1e-9 * ts.UnitsX || std::fabs(d.xy) > 1e-9 * ts.UnitsY) {
    ts.Frame = gdi::Affine{d.xx / ts.UnitsX, d.yx / ts.UnitsX, d.xy / ts.UnitsY, d.yy / ts.UnitsY, 0, 0};
    if (ts.Frame.xx * ts.Frame.yy - ts.Frame.xy * ts.Frame.yx < 0) {  // never mirrored
      ts.Frame.xy = -ts.Frame.xy;
      ts.Frame.yy = -ts.Frame.yy;
    }
  }
  return ts;
}

SizedFont SizedFor(const gdi::DeviceContext& dc, const TextSpace& ts) {
  const gdi::GdiFont& f = SelectedFont(dc);
  const int dpi = dc.Caps().LogPixelsY;
  const std::unique_lock<std::mutex> g = LockRealized(f);
  RealizedFont& r = Realized(f);
  if (!r.Sized || r.UnitsX != ts.UnitsX || r.UnitsY != ts.UnitsY || r.DpiY != dpi) {
    r.Sized = SizedFont::FromLogFont(r.Match, f.Log, ts.UnitsX, ts.UnitsY, dpi);
    r.UnitsX = ts.UnitsX;
    r.UnitsY = ts.UnitsY;
    r.DpiY = dpi;
  }
  return *r.Sized;
}

int ToLogical(double device, double units) { return Roundoff(device / units); }

bool Invert(const gdi::Affine& a, gdi::Affine& inv) {
  const double det = a.xx * a.yy - a.xy * a.yx;
  if (det == 0 || !std::isfinite(det)) return false;
  inv = gdi::Affine{a.yy / det, -a.yx / det, -a.xy / det, a.xx / det, 0, 0};
  inv.x0 = -(inv.xx * a.x0 + inv.xy * a.y0);
  inv.y0 = -(inv.yx * a.x0 + inv.yy * a.y0);
  return true;
}

cairo_matrix_t ToCairo(const gdi::Affine& a) {
  cairo_matrix_t m;
  cairo_matrix_init(&m, a.xx, a.yx, a.xy, a.yy, a.x0, a.y0);
  return m;
}

double EscapementRadians(const LOGFONTW& lf) { return (lf.lfEscapement % 3600) * std::numbers::pi / 1800.0; }

// Laid-out text for one output call.
struct Run {
  std::u16string_view Text;
  std::vector<GlyphItem> Items;
  std::vector<double> Pen;      // device units along the baseline; Pen[n] = the whole advance
  std::vector<int> Advances;    // logical units, one per code unit (what a recorder gets)
};

// Device advances as laid out, plus the character extra; logical advances rounded on the
// running sum, so that their total stays within half a unit of the device width.
void Measure(const SizedFont& font, const TextSpace& ts, int extra, std::u16string_view text, bool glyphIndices,
             Run& run) {
  run.Text = text;
  font.Layout(text, run.Items, glyphIndices);
  const std::size_t n = text.size();
  run.Pen.assign(n + 1, 0.0);
  run.Advances.assign(n, 0);
  const int extraDevice = extra ? Roundoff(extra * ts.UnitsX) : 0;
  double pos = 0;
  int logicalPos = 0;
  for (std::size_t i = 0; i < n; ++i) {
    run.Pen[i] = pos;
    if (!run.Items[i].Continuation) pos += run.Items[i].Advance + extraDevice;
    const int next = ToLogical(pos, ts.UnitsX);
    run.Advances[i] = next - logicalPos;
    logicalPos = next;
  }
  run.Pen[n] = pos;
}

// Caller-given advances (logical): the character extra is theirs to include.
void PlaceByAdvances(const TextSpace& ts, const int* dx, Run& run) {
  const std::size_t n = run.Items.size();
  double sum = 0;
  for (std::size_t i = 0; i < n; ++i) {
    run.Pen[i] = sum * ts.UnitsX;
    run.Advances[i] = dx[i];
    sum += dx[i];
  }
  run.Pen[n] = sum * ts.UnitsX;
  // A surrogate pair's glyph sits at its high half.
  for (std::size_t i = 0; i + 1 < n; ++i)
    if (run.Items[i + 1].Continuation) run.Pen[i + 1] = run.Pen[i];
}

// The frame of a run: device units, origin at the reference point, x along the baseline.
gdi::Affine FrameAt(const TextSpace& ts, const LOGFONTW& lf, POINT ref) {
  double x = ref.X, y = ref.Y;
  ts.ToDevice.Apply(x, y);
  const double a = -EscapementRadians(lf);
  const gdi::Affine turn{std::cos(a), std::sin(a), -std::sin(a), std::cos(a), 0, 0};
  return gdi::Affine::Translate(x, y) * ts.Frame * turn;
}

// Where the run starts along its baseline and where the baseline is, for the alignment.
void Anchor(const SizedFont& font, UINT align, double width, double& startX, double& baselineY) {
  switch (align & TA_CENTER) {
    case TA_CENTER: startX = -width / 2; break;
    case TA_RIGHT: startX = -width; break;
    default: startX = 0; break;
  }
  switch (align & TA_BASELINE) {
    case TA_BASELINE: baselineY = 0; break;
    case TA_BOTTOM: baselineY = -font.Descent(); break;
    default: baselineY = font.Ascent(); break;
  }
}

void PathLogicalRect(cairo_t* cr, const TextSpace& ts, const RECT& r) {
  const double xs[4] = {double(r.Left), double(r.Right), double(r.Right), double(r.Left)};
  const double ys[4] = {double(r.Top), double(r.Top), double(r.Bottom), double(r.Bottom)};
  cairo_new_path(cr);
  for (int i = 0; i < 4; ++i) {
    double x = xs[i], y = ys[i];
    ts.ToDevice.Apply(x, y);
    if (i == 0)
      cairo_move_to(cr, x, y);
    else
      cairo_line_to(cr, x, y);
  }
  cairo_close_path(cr);
}

// The corners on the surface of the rectangle PathLogicalRect makes, through the same
// arithmetic; false when it is not upright there (the mapping or the context's matrix turns).
bool UprightBox(cairo_t* cr, const TextSpace& ts, const RECT& r, detail::ClipBox& box) {
  cairo_matrix_t m;
  cairo_get_matrix(cr, &m);
  if (m.xy != 0 || m.yx != 0 || ts.ToDevice.xy != 0 || ts.ToDevice.yx != 0) return false;
  double x0 = r.Left, y0 = r.Top, x1 = r.Right, y1 = r.Bottom;
  ts.ToDevice.Apply(x0, y0);
  ts.ToDevice.Apply(x1, y1);
  cairo_user_to_device(cr, &x0, &y0);
  cairo_user_to_device(cr, &x1, &y1);
  box = {x0, y0, x1, y1};
  return true;
}

// Glyphs are not drawn beyond these sizes on the surface: an em of more than 16384 pixels
// along any direction, or a glyph squeezed more than a thousandfold between its two axes. No
// page has such text, and the glyph renderer chokes on it: it leaks, and beyond an em of about
// 65000 pixels it leaves the face drawing nothing for later text. Measuring is not affected.
constexpr double kMaxGlyphEm = 16384;
constexpr double kMaxGlyphSqueeze = 1000;

// toSurface: frame units -> surface pixels (its linear part is what counts).
bool GlyphsDrawable(const gdi::Affine& toSurface, const SizedFont& font) {
  // The em square as drawn: em * xScale along the baseline, em across it.
  const double em = font.Em(), k = font.XScale();
  const double a = toSurface.xx * em * k, b = toSurface.xy * em, c = toSurface.yx * em * k, d = toSurface.yy * em;
  // Its largest and smallest extent (the singular values of [a b; c d]).
  const double sum = a * a + b * b + c * c + d * d, det = std::fabs(a * d - b * c);
  if (!std::isfinite(sum) || !std::isfinite(det) || det == 0) return false;
  const double largest = std::sqrt((sum + std::sqrt(std::max(0.0, sum * sum - 4 * det * det))) / 2);
  const double smallest = det / largest;
  return largest <= kMaxGlyphEm && largest <= kMaxGlyphSqueeze * smallest;
}

// Draws a measured run on the context's surface.
void Paint(gdi::DeviceContext& dc, const TextSpace& ts, const SizedFont& font, POINT ref, UINT options, const RECT* rect,
           const Run& run, UINT align) {
  detail::PaintScope scope(dc);  // the context's clip, surface-pixel user space
  if (!scope.Active()) return;
  cairo_t* cr = scope.Cr();
  const bool vector = dc.Surface()->IsVector();
  const gdi::DcState& s = dc.State();
  cairo_matrix_t playback = ToCairo(s.Playback);
  cairo_transform(cr, &playback);
  detail::ClipBox clipped{};
  if (rect && (options & (ETO_OPAQUE | ETO_CLIPPED))) {
    PathLogicalRect(cr, ts, *rect);
    if (options & ETO_OPAQUE) {
      detail::SetSourceColor(cr, s.BkColor);
      cairo_fill_preserve(cr);
    }
    if (options & ETO_CLIPPED) {
      cairo_clip(cr);
      scope.Narrow(UprightBox(cr, ts, *rect, clipped) ? &clipped : nullptr);
    } else {
      cairo_new_path(cr);
    }
  }
  const std::size_t n = run.Items.size();
  if (n > 0) {
    const LOGFONTW& lf = SelectedFont(dc).Log;
    const double width = run.Pen[n];
    double startX = 0, baselineY = 0;
    Anchor(font, align, width, startX, baselineY);
    const gdi::Affine frameAt = FrameAt(ts, lf, ref);
    // The run's background, glyphs and lines are all the font's size: none of them is drawn.
    if (!GlyphsDrawable(s.Playback * frameAt, font)) return;
    cairo_matrix_t frame = ToCairo(frameAt);
    cairo_transform(cr, &frame);
    cairo_translate(cr, startX, baselineY);
    if (s.BkMode == OPAQUE && width != 0) {
      detail::SetSourceColor(cr, s.BkColor);
      cairo_rectangle(cr, std::min(0.0, width), -font.Ascent(), std::fabs(width), font.Height());
      cairo_fill(cr);
    }
    detail::SetSourceColor(cr, s.TextColor);
    detail::ShowGlyphItems(cr, font, (options & ETO_GLYPH_INDEX) ? std::u16string_view() : run.Text,
                           run.Items.data(), run.Pen.data(), n, vector, scope.Box());
    const detail::MatchedFont& mf = font.Font();
    const detail::FontFace& face = font.Face();
    const double scale = font.Scale();
    if (mf.Underline) {
      const double t = std::max(1.0, face.UnderlineThickness() * scale);
      cairo_rectangle(cr, std::min(0.0, width), -face.UnderlinePosition() * scale - t / 2, std::fabs(width), t);
      cairo_fill(cr);
    }
    if (mf.StrikeOut) {
      const double t = std::max(1.0, face.StrikeoutSize() * scale);
      cairo_rectangle(cr, std::min(0.0, width), -face.StrikeoutPosition() * scale, std::fabs(width), t);
      cairo_fill(cr);
    }
  }
}

// The new current position after a run: the far end of the text from where it was anchored.
void UpdateCurrentPos(gdi::DeviceContext& dc, const TextSpace& ts, const LOGFONTW& lf, POINT ref, UINT align,
                      double width) {
  double along = 0;
  switch (align & TA_CENTER) {
    case TA_CENTER: return;
    case TA_RIGHT: along = -width; break;
    default: along = width; break;
  }
  const gdi::Affine frame = FrameAt(ts, lf, ref);
  double x = along, y = 0;
  frame.Apply(x, y);
  gdi::Affine inv;
  if (!Invert(ts.ToDevice, inv)) return;
  inv.Apply(x, y);
  dc.State().CurrentPos = POINT{Roundoff(x), Roundoff(y)};
}

// ExtTextOutW with the alignment given: DrawTextW lays its lines out top-left.
BOOL TextOutCore(gdi::DeviceContext& dc, int x, int y, UINT options, const RECT* rect, std::u16string_view text,
                 const int* dx, UINT align) {
  const bool updateCp = (align & TA_UPDATECP) != 0;
  // A target that draws lays the run out itself: nothing is measured twice.
  if (gdi::GdiRecorder* rec = dc.Recorder(); rec && rec->DrawsOnDevice() && !updateCp && !dc.Surface()) {
    rec->ExtTextOutW(x, y, options, rect, text.empty() ? nullptr : text.data(), static_cast<int>(text.size()),
                     text.empty() ? nullptr : dx);
    return TRUE;
  }
  const TextSpace ts = SpaceOf(dc);
  const SizedFont font = SizedFor(dc, ts);
  const POINT ref = updateCp ? dc.State().CurrentPos : POINT{x, y};
  Run run;
  Measure(font, ts, dc.State().TextCharacterExtra, text, (options & ETO_GLYPH_INDEX) != 0, run);
  if (dx) PlaceByAdvances(ts, dx, run);
  // A recording gets the advances in logical units; a target that draws gets the caller's
  // (none: it lays the run out in device units itself, as a surface does).
  if (gdi::GdiRecorder* rec = dc.Recorder())
    rec->ExtTextOutW(ref.X, ref.Y, options, rect, text.empty() ? nullptr : text.data(), static_cast<int>(text.size()),
                     text.empty() ? nullptr : rec->DrawsOnDevice() ? dx : run.Advances.data());
  if (dc.Surface()) Paint(dc, ts, font, ref, options, rect, run, align);
  if (updateCp) UpdateCurrentPos(dc, ts, SelectedFont(dc).Log, ref, align, run.Pen[text.size()]);
  return TRUE;
}

void FillMetrics(const gdi::DeviceContext& dc, const TextSpace& ts, const SizedFont& font, TEXTMETRICW& tm) {
  const MatchedFont& m = font.Font();
  const detail::FontFace& face = font.Face();
  tm = TEXTMETRICW{};
  tm.tmAscent = ToLogical(font.Ascent(), ts.UnitsY);
  tm.tmDescent = ToLogical(font.Descent(), ts.UnitsY);
  tm.tmHeight = tm.tmAscent + tm.tmDescent;
  tm.tmInternalLeading = tm.tmHeight - ToLogical(Roundoff(font.Em()), ts.UnitsY);
  tm.tmExternalLeading = ToLogical(font.ExternalLeading(), ts.UnitsY);
  tm.tmAveCharWidth = ToLogical(font.AveCharWidth(), ts.UnitsX);
  tm.tmMaxCharWidth = ToLogical(font.MaxCharWidth(), ts.UnitsX);
  tm.tmWeight = m.Weight >= FW_SEMIBOLD ? m.Weight : face.WeightClass();
  tm.tmOverhang = 0;  // TrueType faces have none
  tm.tmDigitizedAspectX = dc.Caps().LogPixelsX;
  tm.tmDigitizedAspectY = dc.Caps().LogPixelsY;
  tm.tmFirstChar = face.FirstChar();
  tm.tmLastChar = face.LastChar();
  tm.tmDefaultChar = face.FirstChar() > 0x1F ? face.FirstChar() : char16_t{0x1F};
  tm.tmBreakChar = u' ';
  tm.tmItalic = m.Italic ? 255 : 0;
  tm.tmUnderlined = m.Underline ? 255 : 0;
  tm.tmStruckOut = m.StrikeOut ? 255 : 0;
  const BYTE family = face.IsFixedPitch() ? FF_MODERN : face.IsSerif() ? FF_ROMAN : FF_SWISS;
  tm.tmPitchAndFamily = static_cast<BYTE>(family | kTmpfVector | kTmpfTrueType |
                                          (face.IsFixedPitch() ? 0 : kTmpfVariablePitch));
  tm.tmCharSet = m.CharSet != DEFAULT_CHARSET ? m.CharSet
                 : face.CoversJapanese()       ? BYTE{SHIFTJIS_CHARSET}
                                               : BYTE{ANSI_CHARSET};
}

std::u16string_view View(const WCHAR* text, int count) {
  if (!text) return {};
  if (count < 0) return std::u16string_view(text);
  return std::u16string_view(text, static_cast<std::size_t>(count));
}

}  // namespace

BOOL ExtTextOutW(HDC dc, int x, int y, UINT options, const RECT* rect, const WCHAR* text, UINT count,
                 const int* dx) {
  if (!IsValidDC(dc) || count > static_cast<UINT>(INT_MAX) || (count > 0 && !text)) return FALSE;
  return TextOutCore(*dc, x, y, options, rect, std::u16string_view(text ? text : u"", count), dx,
                     dc->State().TextAlign);
}

BOOL TextOutW(HDC dc, int x, int y, const WCHAR* text, int count) {
  if (count < 0) return FALSE;
  return ExtTextOutW(dc, x, y, 0, nullptr, text, static_cast<UINT>(count), nullptr);
}

BOOL GetTextMetricsW(HDC dc, TEXTMETRICW* tm) {
  if (!IsValidDC(dc) || !tm) return FALSE;
  const TextSpace ts = SpaceOf(*dc);
  FillMetrics(*dc, ts, SizedFor(*dc, ts), *tm);
  return TRUE;
}

BOOL GetCharWidth32W(HDC dc, UINT first, UINT last, int* widths) {
  if (!IsValidDC(dc) || !widths || last < first || last > 0x10FFFF) return FALSE;
  const TextSpace ts = SpaceOf(*dc);
  const SizedFont font = SizedFor(*dc, ts);
  font.CharAdvances(first, last, widths);
  if (ts.UnitsX != 1.0)
    for (UINT i = 0; i <= last - first; ++i) widths[i] = ToLogical(widths[i], ts.UnitsX);
  return TRUE;
}

BOOL GetCharWidthW(HDC dc, UINT first, UINT last, int* widths) { return GetCharWidth32W(dc, first, last, widths); }

BOOL GetTextExtentPoint32W(HDC dc, const WCHAR* text, int count, SIZE* size) {
  if (!IsValidDC(dc) || !size || count < 0 || (count > 0 && !text)) return FALSE;
  const TextSpace ts = SpaceOf(*dc);
  const SizedFont font = SizedFor(*dc, ts);
  Run run;
  Measure(font, ts, dc->State().TextCharacterExtra, std::u16string_view(text ? text : u"", count), false, run);
  TEXTMETRICW tm;
  FillMetrics(*dc, ts, font, tm);
  const double width = run.Pen[static_cast<std::size_t>(count)];
  size->cx = ToLogical(width, ts.UnitsX);
  size->cy = tm.tmHeight;
  return TRUE;
}

DWORD GetKerningPairsW(HDC dc, DWORD count, KERNINGPAIR* pairs) {
  if (!IsValidDC(dc)) return 0;
  const TextSpace ts = SpaceOf(*dc);
  std::vector<KERNINGPAIR> all = SizedFor(*dc, ts).KerningPairs();
  std::vector<KERNINGPAIR> logical;
  logical.reserve(all.size());
  for (KERNINGPAIR p : all) {
    p.iKernAmount = ToLogical(p.iKernAmount, ts.UnitsX);
    if (p.iKernAmount != 0) logical.push_back(p);
  }
  if (!pairs) return static_cast<DWORD>(logical.size());
  const std::size_t n = std::min<std::size_t>(count, logical.size());
  std::copy_n(logical.begin(), n, pairs);
  return static_cast<DWORD>(n);
}

int GetTextFaceW(HDC dc, int count, WCHAR* face) {
  if (!IsValidDC(dc)) return 0;
  const auto m = Matched(SelectedFont(*dc));
  // A name that matched keeps its spelling (the system compares it); otherwise the face used.
  const String name = m->KnownName ? m->RequestedFace : Utf8ToString(m->Face->Family());
  const int needed = static_cast<int>(name.size()) + 1;
  if (!face) return needed;
  if (count <= 0) return 0;
  const int n = std::min(count - 1, needed - 1);
  std::copy_n(name.begin(), n, face);
  face[n] = 0;
  return n + 1;
}

int SetTextCharacterExtra(HDC dc, int extra) {
  if (!IsValidDC(dc)) return static_cast<int>(0x80000000u);
  const int old = dc->State().TextCharacterExtra;
  dc->State().TextCharacterExtra = extra;
  return old;
}

// --- DrawTextW ---

namespace {

struct Line {
  std::size_t Begin = 0, End = 0;  // into the display text
  int Width = 0;                   // logical
};

bool BreakBetween(char16_t before, char16_t after) {
  return before == u' ' || detail::IsWideChar(before) || detail::IsWideChar(after);
}

// Greedy wrapping of one paragraph at spaces and between wide characters; the spaces at a break
// belong to neither line.
void Wrap(std::u16string_view text, const std::vector<int>& adv, std::size_t begin, std::size_t end, int maxWidth,
          bool wordBreak, std::vector<Line>& lines) {
  auto width = [&](std::size_t b, std::size_t e) {
    long long w = 0;
    for (std::size_t i = b; i < e; ++i) w += adv[i];
    return static_cast<int>(std::clamp<long long>(w, INT_MIN, INT_MAX));
  };
  if (!wordBreak) {
    lines.push_back({begin, end, width(begin, end)});
    return;
  }
  std::size_t start = begin;
  while (true) {
    long long w = 0;
    std::size_t lastBreak = start, i = start;
    for (; i < end; ++i) {
      if (i > start && BreakBetween(text[i - 1], text[i])) lastBreak = i;
      w += adv[i];
      if (w > maxWidth && i > start && text[i] != u' ') break;
    }
    if (i >= end) {
      lines.push_back({start, end, width(start, end)});
      return;
    }
    std::size_t cut = lastBreak > start ? lastBreak : i;
    std::size_t lineEnd = cut;
    while (lineEnd > start && text[lineEnd - 1] == u' ') --lineEnd;
    lines.push_back({start, lineEnd, width(start, lineEnd)});
    start = cut;
    while (start < end && text[start] == u' ') ++start;
    if (start >= end) return;
  }
}

// Fills a logical rectangle with the text colour: the prefix underline. On a recording context
// it goes out as an opaque ExtTextOutW with the background colour set to the text colour.
void FillWithTextColor(gdi::DeviceContext& dc, const RECT& r) {
  gdi::DcState& s = dc.State();
  const COLORREF oldBk = s.BkColor;
  s.BkColor = s.TextColor;
  if (gdi::GdiRecorder* rec = dc.Recorder()) {
    rec->SetBkColor(s.BkColor);
    rec->ExtTextOutW(r.Left, r.Top, ETO_OPAQUE, &r, nullptr, 0, nullptr);
  }
  if (dc.Surface()) {
    const TextSpace ts = SpaceOf(dc);
    const SizedFont font = SizedFor(dc, ts);
    Run empty;
    Paint(dc, ts, font, POINT{r.Left, r.Top}, ETO_OPAQUE, &r, empty, TA_TOP | TA_LEFT);
  }
  s.BkColor = oldBk;
  if (gdi::GdiRecorder* rec = dc.Recorder()) rec->SetBkColor(oldBk);
}

}  // namespace

int DrawTextW(HDC dc, const WCHAR* text, int count, RECT* rect, UINT format) {
  if (!IsValidDC(dc) || !rect || count < -1) return 0;
  const std::u16string_view source = View(text, count);
  gdi::DeviceContext& d = *dc;
  const TextSpace ts = SpaceOf(d);
  const SizedFont font = SizedFor(d, ts);
  TEXTMETRICW tm;
  FillMetrics(d, ts, font, tm);
  const bool single = (format & DT_SINGLELINE) != 0;

  // "&x" underlines x, "&&" is one "&"; in one-line text, line breaks are dropped.
  String shown;
  std::vector<bool> underlined;
  shown.reserve(source.size());
  const bool prefix = !(format & DT_NOPREFIX);
  for (std::size_t i = 0; i < source.size(); ++i) {
    char16_t c = source[i];
    bool mark = false;
    if (prefix && c == u'&') {
      if (i + 1 >= source.size()) break;
      c = source[++i];
      mark = c != u'&' && !(format & DT_HIDEPREFIX);
    }
    if (single && (c == u'\r' || c == u'\n')) continue;
    shown.push_back(c);
    underlined.push_back(mark);
  }

  Run measured;
  Measure(font, ts, d.State().TextCharacterExtra, shown, false, measured);
  std::vector<int>& adv = measured.Advances;
  if (format & DT_EXPANDTABS) {
    const int stop = std::max(1, 8 * tm.tmAveCharWidth);
    long long x = 0;
    for (std::size_t i = 0; i < shown.size(); ++i) {
      if (shown[i] == u'\r' || shown[i] == u'\n') x = 0;
      if (shown[i] == u'\t') adv[i] = static_cast<int>(stop - x % stop);
      x += adv[i];
    }
  }

  const int rectWidth = std::abs(rect->Right - rect->Left);
  std::vector<Line> lines;
  if (single) {
    Wrap(shown, adv, 0, shown.size(), rectWidth, false, lines);
  } else {
    std::size_t b = 0;
    for (std::size_t i = 0; i <= shown.size(); ++i) {
      if (i < shown.size() && shown[i] != u'\r' && shown[i] != u'\n') continue;
      Wrap(shown, adv, b, i, rectWidth, (format & DT_WORDBREAK) != 0, lines);
      if (i + 1 < shown.size() && shown[i] == u'\r' && shown[i + 1] == u'\n') ++i;
      b = i + 1;
    }
  }

  // Lines run down the page: towards larger y unless the map mode turns y upwards.
  const int ydir = ts.ToDevice.yy < 0 ? -1 : 1;
  const int lineHeight = tm.tmHeight;
  const long long textHeight = static_cast<long long>(lineHeight) * static_cast<long long>(lines.size());
  int top = rect->Top;
  if (single && (format & (DT_VCENTER | DT_BOTTOM))) {
    const int available = (rect->Bottom - rect->Top) * ydir;
    const int offset = (format & DT_BOTTOM) ? available - lineHeight : (available - lineHeight) / 2;
    top = rect->Top + offset * ydir;
  }
  const int height = static_cast<int>(std::clamp<long long>((top - rect->Top) * ydir + textHeight, INT_MIN, INT_MAX));
  int maxWidth = 0;
  for (const Line& l : lines) maxWidth = std::max(maxWidth, l.Width);

  if (format & DT_CALCRECT) {
    rect->Right = rect->Left + maxWidth;
    rect->Bottom = rect->Top + static_cast<int>(std::clamp<long long>(textHeight, 0, INT_MAX)) * ydir;
    return height;
  }

  gdi::DcState& s = d.State();
  const UINT oldAlign = s.TextAlign;
  constexpr UINT lineAlign = TA_TOP | TA_LEFT | TA_NOUPDATECP;
  if (oldAlign != lineAlign && d.Recorder()) {
    s.TextAlign = lineAlign;
    d.Recorder()->SetTextAlign(lineAlign);
  }
  const UINT options = (format & DT_NOCLIP) ? 0u : ETO_CLIPPED;
  const int left = std::min(rect->Left, rect->Right), right = std::max(rect->Left, rect->Right);
  for (std::size_t li = 0; li < lines.size(); ++li) {
    const Line& l = lines[li];
    int x = left;
    if (format & DT_CENTER)
      x = left + (right - left - l.Width) / 2;
    else if (format & DT_RIGHT)
      x = right - l.Width;
    const int y = top + static_cast<int>(li) * lineHeight * ydir;
    // Line breaks and tabs take room but draw nothing.
    String lineText(shown.begin() + static_cast<std::ptrdiff_t>(l.Begin), shown.begin() + static_cast<std::ptrdiff_t>(l.End));
    for (char16_t& c : lineText)
      if (c == u'\t' && (format & DT_EXPANDTABS)) c = u' ';
    TextOutCore(d, x, y, options, options ? rect : nullptr, lineText, adv.data() + l.Begin, lineAlign);
    int pos = x;
    for (std::size_t i = l.Begin; i < l.End; ++i) {
      if (underlined[i]) {
        const double scale = font.Scale();
        const int thick = std::max(1, ToLogical(std::max(1.0, font.Face().UnderlineThickness() * scale), ts.UnitsY));
        const int below = ToLogical(font.Ascent() - font.Face().UnderlinePosition() * scale, ts.UnitsY);
        RECT u{pos, y + below * ydir, pos + adv[i], y + (below + thick) * ydir};
        if (ydir < 0) std::swap(u.Top, u.Bottom);
        if (!(format & DT_NOCLIP)) {
          u.Left = std::max(u.Left, left);
          u.Right = std::min(u.Right, right);
          u.Top = std::max(u.Top, std::min(rect->Top, rect->Bottom));
          u.Bottom = std::min(u.Bottom, std::max(rect->Top, rect->Bottom));
        }
        if (u.Right > u.Left && u.Bottom > u.Top) FillWithTextColor(d, u);
      }
      pos += adv[i];
    }
  }
  if (s.TextAlign != oldAlign) {
    s.TextAlign = oldAlign;
    d.Recorder()->SetTextAlign(oldAlign);
  }
  return height;
}

void detail::LayOutTextOnSurface(const gdi::DeviceContext& dc, int x, int y, UINT options, std::u16string_view text,
                                 const int* dx, TextOnSurface& out) {
  const TextSpace ts = SpaceOf(dc);
  const SizedFont font = SizedFor(dc, ts);
  Run run;
  // The caller's vectors are reused: a page has hundreds of runs.
  run.Items.swap(out.Items);
  run.Pen.swap(out.Pen);
  Measure(font, ts, dc.State().TextCharacterExtra, text, (options & ETO_GLYPH_INDEX) != 0, run);
  if (dx) PlaceByAdvances(ts, dx, run);
  const std::size_t n = run.Items.size();
  double startX = 0, baselineY = 0;
  Anchor(font, dc.State().TextAlign, run.Pen[n], startX, baselineY);
  const gdi::Affine frameAt = FrameAt(ts, SelectedFont(dc).Log, POINT{x, y});
  out.Drawable = GlyphsDrawable(dc.State().Playback * frameAt, font);
  out.Frame = dc.State().Playback * frameAt * gdi::Affine::Translate(startX, baselineY);
  out.Font = font;
  out.Items.swap(run.Items);
  out.Pen.swap(run.Pen);
}
