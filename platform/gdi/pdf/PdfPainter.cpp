/*
 * Turns GDI drawing calls into PDF content stream text. Most drawing methods sync, let ApplyClip
 * bring the clip up to date, map their points through the device to the surface, then append path,
 * text or image operators to FOut. FState remembers what the stream has already set, so colours,
 * line settings and fonts are written when they change; code that writes such an operator directly
 * must correct FState too. Fonts, glyphs, images and patterns get numbers local to the part, and
 * PutRef marks where the document's numbers go later. TakeMetafile and TakePage cut the output
 * into parts, kept as futures in drawing order, so a metafile can be played on a worker while
 * drawing goes on here.
 */
#include "platform/gdi/pdf/PdfPainter.h"

#include <algorithm>
#include <cmath>

#include "platform/gdi/Gdi.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/gdi/detail/Dib.h"
#include "platform/gdi/detail/Mapping.h"
#include "platform/gdi/detail/TextLayout.h"
#include "platform/gdi/emf/EnhMetaFile.h"
#include "platform/gdi/fonts/FontFace.h"

namespace detail::pdf {

namespace {

using Pt = Painter::Pt;

// Apply changes the coordinates in place, so the point comes in by value and the caller's stays as
// it was.
Pt Map(const gdi::Affine& m, Pt p) {
  m.Apply(p.x, p.y);
  return p;
}
// The point at fractions s and t along the sides u and v of a parallelogram with corner o. With o
// (10, 20), u (100, 0), v (0, 50), s 0.5 and t 1 it is (60, 70).
Pt At(Pt o, Pt u, Pt v, double s, double t) { return {o.x + s * u.x + t * v.x, o.y + s * u.y + t * v.y}; }
// Square root of the area factor, one figure for the scale in both directions: 2 across and 8 down
// give 4, and a pure rotation gives 1.
double Scale(const gdi::Affine& m) { return std::sqrt(std::fabs(m.xx * m.yy - m.xy * m.yx)); }
// Quarter turns count as aligned too: they swap the axes but keep rectangles upright.
bool AxisAligned(const gdi::Affine& m) { return (m.xy == 0 && m.yx == 0) || (m.xx == 0 && m.yy == 0); }
// The middle of the pixel that holds v: 3.0 and 3.9 both give 3.5, and -0.2 gives -0.5.
double Centre(double v) { return std::floor(v) + 0.5; }
// Relies on the dashed styles having consecutive values, with PS_SOLID before and PS_NULL after
// them.
bool IsDashed(UINT style) { return style >= PS_DASH && style <= PS_DASHDOTDOT; }

// A context whose pen is not a valid pen object draws with the black stock pen, so callers can use
// the reference without a check.
const gdi::GdiPen& PenOf(const gdi::DcState& s) {
  if (IsValidGdiObject(s.Pen, OBJ_PEN)) return *s.Pen;
  return *static_cast<const gdi::GdiPen*>(GetStockObject(BLACK_PEN));
}
const gdi::GdiBrush& BrushOf(const gdi::DcState& s) {
  if (IsValidGdiObject(s.Brush, OBJ_BRUSH)) return *s.Brush;
  return *static_cast<const gdi::GdiBrush*>(GetStockObject(WHITE_BRUSH));
}

// Whether pixel (x, y) of the 8 by 8 hatch cell is inked, x from the left and y from the top, both
// 0 to 7. An unknown hatch inks nothing.
bool HatchBit(int hatch, int x, int y) {
  switch (hatch) {
    case HS_HORIZONTAL: return y == 0;
    case HS_VERTICAL: return x == 0;
    case HS_FDIAGONAL: return x == y;
    case HS_BDIAGONAL: return x + y == 7;
    case HS_CROSS: return x == 0 || y == 0;
    case HS_DIAGCROSS: return x == y || x + y == 7;
    default: return false;
  }
}

// Writes the three components as 0 to 1 with three decimals (128 becomes 0.502). The operator is
// left to the caller, as the same numbers serve fills, strokes and pattern cells.
void AppendColor(std::string& out, COLORREF c) {
  AppendNumber(out, GetRValue(c) / 255.0, 3);
  out += ' ';
  AppendNumber(out, GetGValue(c) / 255.0, 3);
  out += ' ';
  AppendNumber(out, GetBValue(c) / 255.0, 3);
}

// Surface rectangle of a device rectangle under the playback transform.
void SurfaceRect(const gdi::Affine& playback, const RECT& r, double out[4]) {
  // A playback transform that mirrors an axis swaps the corners; the minima and maxima put them
  // back in order as left, top, right, bottom.
  Pt a = Map(playback, {double(r.Left), double(r.Top)}), b = Map(playback, {double(r.Right), double(r.Bottom)});
  out[0] = std::min(a.x, b.x), out[1] = std::min(a.y, b.y), out[2] = std::max(a.x, b.x), out[3] = std::max(a.y, b.y);
}

// Clip figures beyond the clip rectangle (regions, paths): each one more clip path, in
// surface pixels.
void AppendClipShapes(const gdi::DcState& s, std::string& out) {
  {
    // The figures of one shape make up one path and are clipped by its fill rule together, while
    // each shape ends with its own W, so that successive shapes intersect.
    for (const gdi::ClipShape& shape : s.ClipShapes) {
      for (const auto& figure : shape.Figures) {
        for (std::size_t i = 0; i < figure.size(); ++i) {
          AppendNumber(out, figure[i].X);
          out += ' ';
          AppendNumber(out, figure[i].Y);
          out += i == 0 ? " m\n" : " l\n";
        }
        // A figure without points has written nothing, so there is no subpath to close.
        if (!figure.empty()) out += "h\n";
      }
      out += shape.Winding ? "W n\n" : "W* n\n";
    }
  }
}

bool WindingFill(const gdi::DcState& s) { return s.PolyFillMode == WINDING; }

}  // namespace

// The selected pen reduced to what stroking needs. Width is in surface pixels and DeviceWidth in
// device pixels; both are 1 for a cosmetic pen, which is one drawn a single pixel wide.
struct Painter::PenSpec {
  bool Visible = false;
  bool Cosmetic = true;
  double Width = 1, DeviceWidth = 1;
  UINT Style = PS_SOLID;
  COLORREF Color = 0;
  bool Geometric = false;
};

Painter::Painter(Document& doc, const double base[6]) : FDoc(&doc), FText(std::make_unique<TextOnSurface>()) {
  Init(base);
}

// The painter a worker task makes for itself in TakeMetafile: it gets the base matrix but no
// document to post to.
Painter::Painter(const double base[6]) : FText(std::make_unique<TextOnSurface>()) { Init(base); }

void Painter::Init(const double base[6]) {
  std::copy(base, base + 6, FBase);
  // base[0] is points per surface pixel, so this picks one decimal from about 600 dpi up: 72 / 600
  // is 0.12, below the limit of 0.1202, while 300 dpi gives 0.24 and keeps two. The 599 leaves
  // room for rounding in the matrix.
  FDecimals = std::fabs(base[0]) <= 72.0 / 599 ? 1 : 2;
}

Painter::~Painter() = default;

// Leaves the stream as a part must end and the painter as a part must begin. Settings remembered
// from this part would be wrong for the next, which would then leave out operators it needs.
void Painter::EndPart() {
  // Pairs the Save that ApplyClip made for the clip still in force. It has to come before the
  // tracked state is thrown away.
  if (FClipOpen) Restore();
  FClipOpen = false;
  FClipNone = true;
  FClipShapes.clear();
  FState = State{};
  FSaved.clear();
  // Zero stands for no text object to carry on, so the next run opens one of its own.
  FTextEnd = 0;
  FLineValid = false;
}

// Hands over the content with its references and resources and starts an empty part. EndPart goes
// first, because closing the clip may still append to FOut.
Part Painter::TakePart() {
  EndPart();
  Part part = std::move(FPart);
  part.Content = std::move(FOut);
  FPart = Part{};
  // A moved-from string may hold anything, and FOut must be empty for the tests that ask whether
  // something was drawn.
  FOut.clear();
  // These tables index the resources just handed over. Left as they were, the next part would
  // refer to fonts and glyphs that its own lists do not have.
  FGlyphIndex.clear();
  FSlots.clear();
  FKnown.clear();
  return part;
}

// Ends the page: its base matrix becomes a cm prefix with five decimals, and whatever was drawn
// since the last metafile becomes the last part. A page with nothing drawn has no parts.
PageContent Painter::TakePage() {
  PageContent page;
  for (double v : FBase) {
    AppendNumber(page.Prefix, v, 5);
    page.Prefix.push_back(' ');
  }
  page.Prefix += "cm\n";
  std::copy(FBase, FBase + 6, page.Base);
  if (!FOut.empty()) {
    // A promise fulfilled on the spot lets a finished part stand in the same ordered list as those
    // still being made on workers.
    std::promise<Part> done;
    done.set_value(TakePart());
    FParts.push_back(done.get_future());
  }
  page.Parts = std::move(FParts);
  FParts.clear();
  return page;
}

// The metafile goes to a worker with what it is played into: the context's mapping, clip and
// playback transform (the player starts the records from a fresh context's objects and
// attributes whatever the context holds, so its objects stay here). The worker plays it onto
// a private context of the same device.
bool Painter::TakeMetafile(HENHMETAFILE mf, const RECT& rect) {
  // Without a document there is no worker to post to, and false tells the caller that the metafile
  // was not taken.
  if (!FDoc) return false;
  // What was drawn before the metafile becomes a part ahead of it, which keeps the painting order.
  if (!FOut.empty()) {
    std::promise<Part> done;
    done.set_value(TakePart());
    FParts.push_back(done.get_future());
  }
  gdi::DcState state = FDC->State();
  state.Pen = nullptr;
  state.Brush = nullptr;
  state.Font = nullptr;
  const gdi::DeviceCaps caps = FDC->Caps();
  // The task plays a handle of its own and deletes that one, not the caller's.
  const HENHMETAFILE shared = emf::RegisterEnhMetaFile(mf->Share());
  // An array member cannot be captured by value on its own; the local copy keeps the task from
  // reaching back into this painter, which goes on drawing meanwhile.
  double base[6];
  std::copy(FBase, FBase + 6, base);
  // A packaged_task can only be moved, while the std::function that Post takes must be copyable,
  // hence the shared pointer.
  auto task = std::make_shared<std::packaged_task<Part()>>([state = std::move(state), caps, shared, rect, base]() mutable {
    // Deletes the handle however the task ends, an exception included. Declared first, it is
    // destroyed last, after the context and the painter that play from it.
    struct Release {
      HENHMETAFILE Mf;
      ~Release() { DeleteEnhMetaFile(Mf); }
    } release{shared};
    Painter painter(base);
    gdi::DeviceContext dc(caps, nullptr, &painter, gdi::DeviceContext::Sharing::PrivateToThread);
    painter.Attach(&dc);
    // The private context's own objects fill the places emptied above. This must precede the
    // assignment below, which overwrites the context's state and would leave it with null objects.
    state.Pen = dc.State().Pen;
    state.Brush = dc.State().Brush;
    state.Font = dc.State().Font;
    dc.State() = std::move(state);
    PlayEnhMetaFile(&dc, shared, &rect);
    return painter.TakePart();
  });
  // The future takes its place among the parts now, so the order on the page does not depend on
  // when the worker finishes.
  FParts.push_back(task->get_future());
  FDoc->Post([task] { (*task)(); });
  return true;
}

// What a thread's painters have read of a face's glyphs (faces live as long as the process):
// flat tables, so that a glyph costs an index, not a lookup under the face's lock.
struct FaceGlyphs {
  std::vector<float> Width;  // 1/1000 em; < 0: not read yet
  std::vector<FontFace::Box> Box;
  // A flag apart from the box, since an empty box, such as that of a space, is a valid reading and
  // cannot mark one not read yet.
  std::vector<std::uint8_t> HasBox;
};

namespace {
// One table per thread, so no lock is needed. References into an unordered_map survive its growth,
// which lets LocalFont keep pointers to the entries; a painter holding such pointers has to stay
// on its thread.
FaceGlyphs& Known(const FontFace* face) {
  thread_local std::unordered_map<const FontFace*, FaceGlyphs> known;
  return known[face];
}
// Reads a glyph's box on first use and keeps it. The reference holds until a later call grows the
// same face's table, so use it before asking for another glyph.
const FontFace::Box& BoxOf(FaceGlyphs& k, const FontFace& face, std::uint32_t glyph) {
  // Glyph numbers beyond 16 bits get an empty box instead of a table grown to reach them.
  if (glyph > 0xFFFF) {
    thread_local FontFace::Box none;
    return none;
  }
  if (k.Box.size() <= glyph) k.Box.resize(glyph + 1), k.HasBox.resize(glyph + 1, 0);
  if (!k.HasBox[glyph]) k.Box[glyph] = face.GlyphBox(glyph), k.HasBox[glyph] = 1;
  return k.Box[glyph];
}
}  // namespace

// Finds or adds a font in the part's list. Fonts, FSlots and FKnown grow together, so that one
// index serves all three.
int Painter::LocalFont(const FontFace* face, bool bold, bool italic) {
  std::vector<PartResources::Font>& fonts = FPart.Res.Fonts;
  for (std::size_t i = 0; i < fonts.size(); ++i)
    if (fonts[i].Face == face && fonts[i].Bold == bold && fonts[i].Italic == italic) return static_cast<int>(i);
  fonts.push_back({face, bold, italic});
  FSlots.emplace_back();
  FKnown.push_back(&Known(face));
  return static_cast<int>(fonts.size() - 1);
}

// Returns the glyph's index in the part's list, adding it on first use. A slot holds that index
// plus one, so that 0 can mean not seen: the first glyph of a part finds 0, stores 1 and returns
// 0.
int Painter::LocalGlyph(int font, std::uint32_t glyph, std::u16string_view text) {
  int* slot = nullptr;
  if (glyph <= 0xFFFF) {
    std::vector<int>& slots = FSlots[static_cast<std::size_t>(font)];
    if (slots.size() <= glyph) slots.resize(glyph + 1, 0);
    slot = &slots[glyph];
  } else {
    // Numbers beyond 16 bits would blow up the flat table, so they go to a map keyed by font in
    // the upper and glyph in the lower half.
    slot = &FGlyphIndex[(static_cast<std::uint64_t>(font) << 32) | glyph];
  }
  if (*slot == 0) {
    FPart.Res.Glyphs.push_back({font, glyph, std::u16string(text)});
    *slot = static_cast<int>(FPart.Res.Glyphs.size());
  } else if (!text.empty()) {
    // A glyph first drawn without known characters takes them from a later use; characters once
    // known are kept.
    std::u16string& known = FPart.Res.Glyphs[static_cast<std::size_t>(*slot - 1)].Text;
    if (known.empty()) known = std::u16string(text);
  }
  return *slot - 1;
}

// Glyph width as the font's /W array gives it (1/1000 em).
double Painter::GlyphWidth(int font, std::uint32_t glyph) {
  // Glyphs beyond 16 bits count as having no width.
  if (glyph > 0xFFFF) return 0;
  FaceGlyphs& k = *FKnown[static_cast<std::size_t>(font)];
  if (k.Width.size() <= glyph) k.Width.resize(glyph + 1, -1.0f);
  float& w = k.Width[glyph];
  // First use: the advance is scaled and rounded to a whole thousandth of an em, so 1139 units of
  // 2048 become 556. Glyphs relies on this being the width the reader advances by.
  if (w < 0) {
    const FontFace& face = *FPart.Res.Fonts[static_cast<std::size_t>(font)].Face;
    w = static_cast<float>(std::round(face.GlyphAdvance(glyph) * 1000.0 / face.UnitsPerEm()));
  }
  return w;
}

// Brings the clip in the stream in line with the context's; false means that the clip is empty and
// nothing need be drawn. ink, when given, is the left, top, right and bottom of all that will be
// drawn, in surface pixels, and may allow going without a clip.
bool Painter::ApplyClip(const double* ink) {
  const gdi::DcState& s = FDC->State();
  double want[4] = {0, 0, 0, 0};
  bool none = true;
  if (s.Clip) {
    SurfaceRect(s.Playback, *s.Clip, want);
    none = false;
  }
  if (s.SurfaceClip) {
    // This rectangle is in surface pixels already, unlike the context's clip, which goes through
    // the playback transform. With both set, their intersection counts.
    const RECT& c = *s.SurfaceClip;
    if (none) {
      want[0] = c.Left, want[1] = c.Top, want[2] = c.Right, want[3] = c.Bottom;
      none = false;
    } else {
      want[0] = std::max(want[0], double(c.Left)), want[1] = std::max(want[1], double(c.Top));
      want[2] = std::min(want[2], double(c.Right)), want[3] = std::min(want[3], double(c.Bottom));
    }
  }
  // Clips that do not overlap leave a right edge at or before the left one, such as 50 to 40.
  if (!none && (want[2] <= want[0] || want[3] <= want[1])) return false;
  std::string shapes;
  AppendClipShapes(s, shapes);
  const auto holds = [ink](const double* r) {
    return ink[0] >= r[0] && ink[1] >= r[1] && ink[2] <= r[2] && ink[3] <= r[3];
  };
  if (ink && !none && shapes.empty() && holds(want)) {
    // The clip cuts nothing of what is drawn: any clip that holds it does as well, the one
    // set already or none at all. Text in its box, most of a form, then needs no clip of its own.
    if (FClipNone || (FClipShapes.empty() && holds(FClip))) return true;
    // The clip now in force would cut the ink, though the wanted one does not. Going back to none
    // is enough.
    if (FClipOpen) Restore();
    FClipOpen = false;
    FClipNone = true;
    FClipShapes.clear();
    return true;
  }
  // The same clip again costs nothing. Without a rectangle on either side the numbers in FClip
  // mean nothing and are not compared; the shapes are compared as the text they were written as.
  if (none == FClipNone && (none || std::equal(want, want + 4, FClip)) && shapes == FClipShapes) return true;
  // A PDF clip can only be narrowed, so the old one is dropped with the state saved around it
  // before the new one is set inside a fresh Save.
  if (FClipOpen) Restore();
  FClipOpen = false;
  FClipNone = none;
  std::copy(want, want + 4, FClip);
  FClipShapes = shapes;
  if (!none || !shapes.empty()) {
    Save();
    if (!none) {
      Num(want[0]);
      Num(want[1]);
      Num(want[2] - want[0]);
      Num(want[3] - want[1]);
      FOut += "re W n\n";
    }
    FOut += shapes;
    // Records that a Restore is owed, here on the next change of clip or in EndPart.
    FClipOpen = true;
  }
  return true;
}

// Writes the colour only when it differs from the last one. The mask drops the top byte, so a
// colour cannot equal the -1 that SetBrush leaves for a pattern.
void Painter::FillColor(COLORREF c) {
  c &= 0xFFFFFF;
  if (FState.Fill == static_cast<long long>(c)) return;
  FState.Fill = c;
  AppendColor(FOut, c);
  FOut += " rg\n";
}

void Painter::StrokeColor(COLORREF c) {
  c &= 0xFFFFFF;
  if (FState.Stroke == static_cast<long long>(c)) return;
  FState.Stroke = c;
  AppendColor(FOut, c);
  FOut += " RG\n";
}

// Applies the pen and brush raster operation to a colour about to be used; false means nothing is
// to be painted. The inverting operations open a saved state with the Difference blend, which
// EndRop must close after painting.
bool Painter::Rop(COLORREF& color) {
  switch (FDC->State().Rop2) {
    case R2_NOP: return false;
    case R2_BLACK: color = RGB(0, 0, 0); break;
    case R2_WHITE: color = RGB(255, 255, 255); break;
    // White under Difference gives one minus what is there, an exact inversion, whatever the pen's
    // own colour.
    case R2_NOT: color = RGB(255, 255, 255); [[fallthrough]];
    case R2_XORPEN:  // exact for black and white, the only colours it is used with
      // With the blend already open, a second Save would be left without its Restore.
      if (!FDifference) {
        Save();
        FOut += UseBlend(0);
        FDifference = true;
      }
      break;
    default: break;
  }
  return true;
}

// Does nothing when no blend is open, so callers need not know which raster operation was in
// force.
void Painter::EndRop() {
  if (!FDifference) return;
  Restore();
  FDifference = false;
}

// Makes the brush the current fill, a plain colour or a tiling pattern; false when there is
// nothing to fill with. After true the caller writes its path, paints it and calls EndRop, unless
// it has set R2_COPYPEN, which opens no blend.
bool Painter::SetBrush(const gdi::GdiBrush& object) {
  const LOGBRUSH& brush = object.Log;
  if (brush.lbStyle == BS_NULL) return false;
  COLORREF color = brush.lbColor;
  if (!Rop(color)) return false;
  const gdi::BrushPattern* tile = object.Pattern.get();
  // Any style that is neither hatched nor has a tile is filled with its plain colour.
  if (brush.lbStyle != BS_HATCHED && !tile) {
    FillColor(color);
    return true;
  }
  const gdi::DcState& s = FDC->State();
  std::string cell;
  int w = 8, h = 8;
  if (tile) {
    // The tile as an image of whole pixels, in its own colours (a monochrome one's: the text
    // and background colours now).
    w = tile->Width, h = tile->Height;
    // An image fills the unit square with its first row at y = 1. For a 16 by 16 tile the matrix
    // 16 0 0 -16 0 16 takes that edge to y = 0, the top where y runs down.
    cell += "q ";
    AppendInteger(cell, w);
    cell += " 0 0 ";
    AppendInteger(cell, -h);
    cell += " 0 ";
    AppendInteger(cell, h);
    cell += " cm BI /W ";
    AppendInteger(cell, w);
    cell += " /H ";
    AppendInteger(cell, h);
    cell += " /CS /RGB /BPC 8 ID ";
    for (const std::uint32_t p : tile->Pixels) {
      // In a monochrome tile nonzero pixels take the background colour and zero ones the text
      // colour; in others the bytes are unpacked from 0xRRGGBB.
      const COLORREF c = tile->Mono ? (p ? s.BkColor : s.TextColor) : RGB(p >> 16 & 0xFF, p >> 8 & 0xFF, p & 0xFF);
      cell.push_back(static_cast<char>(GetRValue(c)));
      cell.push_back(static_cast<char>(GetGValue(c)));
      cell.push_back(static_cast<char>(GetBValue(c)));
    }
    cell += " EI Q\n";
  } else {
    // An opaque background is painted over the whole cell first; otherwise the gaps between the
    // lines stay unpainted and show the page.
    if (s.BkMode == OPAQUE) {
      COLORREF bk = s.BkColor;
      AppendColor(cell, bk);
      cell += " rg 0 0 8 8 re f\n";
    }
    // The cell as a stencil of whole pixels, as the platform's brushes are.
    AppendColor(cell, color);
    // The decode array makes 1 bits the painted ones. Rows are one byte with the leftmost pixel in
    // the top bit, so HS_FDIAGONAL runs from 0x80 in the first row to 0x01 in the last.
    cell += " rg q 8 0 0 -8 0 8 cm BI /IM true /W 8 /H 8 /BPC 1 /D [1 0] ID ";
    for (int y = 0; y < 8; ++y) {
      unsigned char row = 0;
      for (int x = 0; x < 8; ++x)
        if (HatchBit(static_cast<int>(brush.lbHatch), x, y)) row = static_cast<unsigned char>(row | (0x80 >> x));
      cell.push_back(static_cast<char>(row));
    }
    cell += " EI Q\n";
  }
  // Tiles start at the brush origin (surface pixels).
  PartResources::Pattern pattern{std::move(cell), {}, w, h};
  // A pattern matrix starts from the page's default space, not from the matrix in force, so the
  // base is put in and moved by the brush origin. With base 0.12 0 0 -0.12 0 842 and origin (10,
  // 5) the offsets become 1.2 and 841.4.
  std::copy(FBase, FBase + 6, pattern.Base);
  pattern.Base[4] += FBase[0] * s.BrushOrg.X + FBase[2] * s.BrushOrg.Y;
  pattern.Base[5] += FBase[1] * s.BrushOrg.X + FBase[3] * s.BrushOrg.Y;
  std::vector<PartResources::Pattern>& patterns = FPart.Res.Patterns;
  // Cells are compared byte for byte, colours included, so a monochrome tile drawn under new text
  // colours becomes another pattern.
  auto at = std::find_if(patterns.begin(), patterns.end(), [&](const PartResources::Pattern& q) {
    return q.Cell == pattern.Cell && q.Width == pattern.Width && q.Height == pattern.Height &&
           std::equal(q.Base, q.Base + 6, pattern.Base);
  });
  if (at == patterns.end()) at = patterns.insert(patterns.end(), std::move(pattern));
  FOut += "/Pattern cs /P";
  PutRef(Ref::Pattern, static_cast<std::size_t>(at - patterns.begin()));
  FOut += " scn\n";
  // No plain colour is in force now, so the next FillColor has to write its operator even for the
  // colour used before the pattern.
  FState.Fill = -1;
  return true;
}

// Works out how the selected pen comes out on the surface. A pen of width 3 under a mapping scale
// of 2 and a playback scale of 0.1 is 6 device pixels but 0.6 surface pixels wide, so it becomes
// cosmetic, one pixel wide.
Painter::PenSpec Painter::ResolvePen() const {
  const gdi::DcState& s = FDC->State();
  const gdi::GdiPen& object = PenOf(s);
  PenSpec pen;
  pen.Style = object.Log.lopnStyle & PS_STYLE_MASK;
  pen.Color = object.Log.lopnColor;
  pen.Visible = pen.Style != PS_NULL && s.Rop2 != R2_NOP;
  const double device = object.Log.lopnWidth.X * Scale(detail::LogicalToDeviceAffine(*FDC));
  const double surface = device * Scale(s.Playback);
  pen.Cosmetic = object.Log.lopnWidth.X == 0 || device < 1 || surface < 1;
  pen.Geometric = object.Geometric;
  // Dashes on pens that are not geometric exist only at one pixel: up to that width the pen is
  // made cosmetic and keeps its style, beyond it the line is solid.
  if (IsDashed(pen.Style) && !object.Geometric) {
    if (pen.Cosmetic || surface <= 1)
      pen.Cosmetic = true;
    else
      pen.Style = PS_SOLID;
  }
  pen.Width = pen.Cosmetic ? 1.0 : surface;
  pen.DeviceWidth = pen.Cosmetic ? 1.0 : device;
  return pen;
}

// Strokes the path written since `from` in FOut.
void Painter::Stroke(const PenSpec& pen) {
  if (FState.Width != pen.Width) {
    FState.Width = pen.Width;
    Num(pen.Width);
    FOut += "w\n";
  }
  const bool dashed = IsDashed(pen.Style);
  // Butt caps (0) keep one-pixel lines to the ends worked out for them and stop dashes growing
  // into their gaps. Wide solid pens get round caps (1).
  const int cap = pen.Cosmetic || dashed ? 0 : 1;
  // Mitred joins (0) keep the corners of inside frames square; other wide pens get round ones (1).
  const int join = pen.Cosmetic || pen.Style == PS_INSIDEFRAME ? 0 : 1;
  if (cap != FState.Cap) {
    FState.Cap = cap;
    AppendInteger(FOut, cap);
    FOut += " J\n";
  }
  if (join != FState.Join) {
    FState.Join = join;
    AppendInteger(FOut, join);
    // Square corners mitred, sharper ones bevelled: no spikes on one-pixel lines.
    FOut += pen.Cosmetic ? " j 1.5 M\n" : " j 10 M\n";
  }
  std::string dash;
  if (!dashed) {
    dash.append("[] 0 d\n");
  } else {
    // One-pixel pens have the platform's fixed pixel pattern; geometric ones scale with the width.
    const bool fixed = pen.Cosmetic && !pen.Geometric;
    std::vector<double> d;
    switch (pen.Style) {
      case PS_DASH: d = fixed ? std::vector<double>{18, 6} : std::vector<double>{3, 1}; break;
      case PS_DOT: d = fixed ? std::vector<double>{3, 3} : std::vector<double>{1, 1}; break;
      case PS_DASHDOT: d = fixed ? std::vector<double>{9, 6, 3, 6} : std::vector<double>{3, 1, 1, 1}; break;
      default: d = fixed ? std::vector<double>{9, 3, 3, 3, 3, 3} : std::vector<double>{3, 1, 1, 1, 1, 1}; break;
    }
    dash.push_back('[');
    for (double v : d) {
      // A geometric dash with a width of 4 comes out as [12 4], while the fixed patterns are
      // already in pixels.
      AppendNumber(dash, fixed ? v : v * pen.Width);
      dash += ' ';
    }
    dash += "] 0 d\n";
  }
  // An empty Dash means that none has been written in this state, which PDF starts solid; a solid
  // line then needs no operator, and only a dashed one writes its pattern.
  if (FState.Dash.empty() ? dashed : dash != FState.Dash) {
    FState.Dash = dash;
    FOut += dash;
  }
  COLORREF color = pen.Color;
  if (!Rop(color)) {
    // The path is already in the stream, so it has to be ended even when nothing is painted.
    FOut += "n\n";
    return;
  }
  StrokeColor(color);
  FOut += "S\n";
  EndRop();
}

// Writes the closed path only; the caller paints it. At least one point is needed.
void Painter::Polygon(const std::vector<Pt>& pts) {
  // Upright rectangles, most of what a form has, in one operator.
  if (pts.size() == 4 && ((pts[0].y == pts[1].y && pts[1].x == pts[2].x && pts[2].y == pts[3].y && pts[3].x == pts[0].x) ||
                          (pts[0].x == pts[1].x && pts[1].y == pts[2].y && pts[2].x == pts[3].x && pts[3].y == pts[0].y))) {
    // Width and height may be negative, which re allows. Corners (10, 10), (10, 40), (60, 40),
    // (60, 10) give 10 10 50 30, whichever way round they came, so the direction of the outline is
    // not kept.
    Point(pts[0]);
    Num(pts[2].x - pts[0].x);
    Num(pts[2].y - pts[0].y);
    FOut += "re\n";
    return;
  }
  MoveTo(pts[0]);
  for (std::size_t i = 1; i < pts.size(); ++i) LineToPt(pts[i]);
  FOut += "h\n";
}

// Strokes lines through whole device points, which stand for pixels: half a pixel is added to
// reach their centres. A cosmetic pen's points are then moved to the centres of surface pixels.
// The list must not be empty.
void Painter::StrokeDevicePoints(const std::vector<POINT>& device, bool closed) {
  const PenSpec pen = ResolvePen();
  if (!pen.Visible) return;
  const gdi::DcState& s = FDC->State();
  const std::size_t start = FOut.size();
  std::vector<Pt> pts;
  for (const POINT& p : device) {
    Pt q = Map(s.Playback, {p.X + 0.5, p.Y + 0.5});
    if (pen.Cosmetic) q = {Centre(q.x), Centre(q.y)};
    pts.push_back(q);
  }
  if (!pen.Cosmetic) {
    MoveTo(pts[0]);
    for (std::size_t i = 1; i < pts.size(); ++i) LineToPt(pts[i]);
    if (closed) FOut += "h\n";
  } else {
    // One-pixel lines cover their first pixel and stop before their last, as the platform
    // draws them: every vertex inked once. Solid ones segment by segment, styled ones in one
    // path so that the pattern runs on across the vertices.
    pts.erase(std::unique(pts.begin(), pts.end(), [](Pt a, Pt b) { return a.x == b.x && a.y == b.y; }), pts.end());
    // A closed figure that repeats its first point at the end would get a closing segment of no
    // length. The closing segment is added once, below.
    if (closed && pts.size() > 1 && pts.front().x == pts.back().x && pts.front().y == pts.back().y) pts.pop_back();
    // All vertices fell on one pixel, so there is no direction to draw in and nothing is drawn.
    if (pts.size() < 2) return;
    if (closed) pts.push_back(pts.front());
    // Half a pixel along the segment from a to b. Moving both ends back by it takes a line from
    // 2.5 to 6.5 to 2 to 6, which covers pixels 2 to 5 and leaves pixel 6 to the next segment.
    const auto back = [](Pt a, Pt b) {
      const double len = std::hypot(b.x - a.x, b.y - a.y);
      return len > 0 ? Pt{0.5 * (b.x - a.x) / len, 0.5 * (b.y - a.y) / len} : Pt{0, 0};
    };
    if (!IsDashed(pen.Style)) {
      for (std::size_t i = 0; i + 1 < pts.size(); ++i) {
        const Pt b = back(pts[i], pts[i + 1]);
        MoveTo({pts[i].x - b.x, pts[i].y - b.y});
        LineToPt({pts[i + 1].x - b.x, pts[i + 1].y - b.y});
      }
    } else {
      if (!closed) {
        // Both shifts are worked out before either end moves, because with two points they come
        // from the same segment.
        const Pt b0 = back(pts[0], pts[1]), b1 = back(pts[pts.size() - 2], pts.back());
        pts.front() = {pts.front().x - b0.x, pts.front().y - b0.y};
        pts.back() = {pts.back().x - b1.x, pts.back().y - b1.y};
      }
      MoveTo(pts[0]);
      for (std::size_t i = 1; i < pts.size(); ++i) LineToPt(pts[i]);
      if (closed) FOut += "h\n";
    }
  }
  if (IsDashed(pen.Style) && s.BkMode == OPAQUE) {
    // The gaps of a styled pen are background.
    const std::string path = FOut.substr(start);
    // The first stroke uses up the path, so its text was copied beforehand and is written again
    // for the pen itself.
    PenSpec bk = pen;
    bk.Style = PS_SOLID;
    bk.Color = s.BkColor;
    Stroke(bk);
    FOut += path;
  }
  Stroke(pen);
}

void Painter::LineTo(int x, int y) {
  const POINT from = FPos;
  Sync();
  if (!ApplyClip()) return;
  // Both ends are turned into whole device points first, which is what the pixel rules in
  // StrokeDevicePoints start from.
  StrokeDevicePoints({detail::LogicalToDevice(*FDC, from.X, from.Y), detail::LogicalToDevice(*FDC, x, y)}, false);
}

void Painter::Polyline(const POINT* points, int count) {
  Sync();
  if (count < 2 || !ApplyClip()) return;
  std::vector<POINT> device;
  for (int i = 0; i < count; ++i) device.push_back(detail::LogicalToDevice(*FDC, points[i].X, points[i].Y));
  StrokeDevicePoints(device, false);
}

void Painter::Polygon(const POINT* points, int count) {
  Sync();
  if (count < 2 || !ApplyClip()) return;
  const gdi::DcState& s = FDC->State();
  std::vector<POINT> device;
  for (int i = 0; i < count; ++i) device.push_back(detail::LogicalToDevice(*FDC, points[i].X, points[i].Y));
  // Two points enclose nothing and get only the outline.
  if (count >= 3 && SetBrush(BrushOf(s))) {
    std::vector<Pt> edges;
    // The fill takes device points as pixel corners, without the half pixel that the outline adds
    // to run through pixel centres.
    for (const POINT& p : device) edges.push_back(Map(s.Playback, {double(p.X), double(p.Y)}));
    Polygon(edges);
    FOut += WindingFill(s) ? "f\n" : "f*\n";
    EndRop();
  }
  StrokeDevicePoints(device, true);
}

// kind: 0 rectangle, 1 ellipse, 2 rounded rectangle.
void Painter::Figure(int left, int top, int right, int bottom, int kind, int cornerW, int cornerH) {
  Sync();
  if (!ApplyClip()) return;
  const gdi::DcState& s = FDC->State();
  const PenSpec pen = ResolvePen();
  const gdi::GdiBrush& brush = BrushOf(s);
  // In the advanced graphics mode the right and bottom edges belong to the figure, which makes it
  // a device pixel larger each way.
  const bool inclusive = s.GraphicsMode == GM_ADVANCED;
  // An origin and two side vectors, so that one path routine serves upright and turned or slanted
  // figures alike.
  struct Box {
    Pt O, U, V;
  } fill{}, outline{};
  double rsFill = 0, rtFill = 0, rsLine = 0, rtLine = 0;
  // An upright figure is rounded to device pixels and adjusted by whole and half pixels; any other
  // is mapped as a parallelogram without rounding.
  if (detail::WorldIsIdentity(s) && AxisAligned(s.Playback)) {
    const RECT d = detail::LogicalRectToDevice(*FDC, RECT{left, top, right, bottom});
    const double L = d.Left, T = d.Top, R = d.Right + (inclusive ? 1 : 0), B = d.Bottom + (inclusive ? 1 : 0);
    if (R - L < 1 || B - T < 1) return;
    const gdi::Affine toDevice = detail::LogicalToDeviceAffine(*FDC);
    const double pw = std::fabs(cornerW * toDevice.xx), ph = std::fabs(cornerH * toDevice.yy);
    // Puts the corners in order after mapping, so that the sides point right and down even when
    // playback mirrors.
    const auto box = [&](double x0, double y0, double x1, double y1, bool snap) {
      Pt a = Map(s.Playback, {x0, y0}), b = Map(s.Playback, {x1, y1});
      if (snap) a = {Centre(a.x), Centre(a.y)}, b = {Centre(b.x), Centre(b.y)};
      const Pt lo{std::min(a.x, b.x), std::min(a.y, b.y)}, hi{std::max(a.x, b.x), std::max(a.y, b.y)};
      return Box{lo, {hi.x - lo.x, 0}, {0, hi.y - lo.y}};
    };
    // For device edges 10 and 20 the fill runs from 10 to 19 and a one-pixel outline through the
    // centres 10.5 and 19.5, so the outline has the last pixel to itself.
    fill = box(L, T, R - 1, B - 1, false);
    // An inside frame pen is moved in by half its width: at 4 pixels the line runs 2 pixels inside
    // the edge and its outer side lies on it.
    const double inset = pen.Style == PS_INSIDEFRAME && !pen.Cosmetic ? std::max(0.5, pen.DeviceWidth / 2) : 0.5;
    outline = box(L + inset, T + inset, R - inset, B - inset, pen.Cosmetic);
    // Corner radii as fractions of the side: a corner ellipse 20 wide on a side of 100 gives 0.1.
    // A side of no length leaves the fraction at 0, which the path below draws with square
    // corners.
    if (R - L - 1 > 0) rsFill = pw / 2 / (R - L - 1);
    if (B - T - 1 > 0) rtFill = ph / 2 / (B - T - 1);
    if (R - L - 2 * inset > 0) rsLine = pw / 2 / (R - L - 2 * inset);
    if (B - T - 2 * inset > 0) rtLine = ph / 2 / (B - T - 2 * inset);
  } else {
    const gdi::Affine toDevice = detail::LogicalToDeviceAffine(*FDC);
    const gdi::Affine edges = s.Playback * toDevice;
    // The half pixel is added in device space, between the mapping and the playback, so it follows
    // the turn and scale of the playback.
    const gdi::Affine centres = s.Playback * gdi::Affine::Translate(0.5, 0.5) * toDevice;
    const double w = right - left, h = bottom - top;
    if (w == 0 || h == 0) return;
    const Pt o = Map(edges, {double(left), double(top)});
    // The columns of the matrix times the size; a negative size just makes the side point the
    // other way.
    const Pt u = {edges.xx * w, edges.yx * w}, v = {edges.xy * h, edges.yy * h};
    fill = Box{o, u, v};
    outline = Box{Map(centres, {double(left), double(top)}), u, v};
    rsFill = rsLine = std::fabs(cornerW / 2.0 / w);
    rtFill = rtLine = std::fabs(cornerH / 2.0 / h);
  }
  const auto path = [&](const Box& f, double rs, double rt) {
    if (kind == 0 || (kind == 2 && (rs <= 0 || rt <= 0))) {
      Polygon({At(f.O, f.U, f.V, 0, 0), At(f.O, f.U, f.V, 1, 0), At(f.O, f.U, f.V, 1, 1), At(f.O, f.U, f.V, 0, 1)});
      return;
    }
    // An ellipse is a rounded rectangle whose corners each take half of both sides, leaving
    // straight pieces of no length.
    if (kind == 1) rs = rt = 0.5;
    // Radii beyond half a side would make opposite corners overlap.
    rs = std::min(rs, 0.5), rt = std::min(rt, 0.5);
    const Pt a{rs * f.U.x, rs * f.U.y}, b{rt * f.V.x, rt * f.V.y};
    const double k = 0.5522847498307936;  // quarter ellipse as one Bezier segment
    // A quarter ellipse about c from c + from to c + to. Each control point lies off its end by k
    // times the other half axis, which also holds when the axes are slanted.
    const auto arc = [&](Pt c, Pt from, Pt to) {
      const Pt p0{c.x + from.x, c.y + from.y}, p3{c.x + to.x, c.y + to.y};
      CurveTo({p0.x + k * to.x, p0.y + k * to.y}, {p3.x + k * from.x, p3.y + k * from.y}, p3);
    };
    const Pt na{-a.x, -a.y}, nb{-b.x, -b.y};
    MoveTo(At(f.O, f.U, f.V, rs, 0));
    LineToPt(At(f.O, f.U, f.V, 1 - rs, 0));
    arc(At(f.O, f.U, f.V, 1 - rs, rt), nb, a);
    LineToPt(At(f.O, f.U, f.V, 1, 1 - rt));
    arc(At(f.O, f.U, f.V, 1 - rs, 1 - rt), a, b);
    LineToPt(At(f.O, f.U, f.V, rs, 1));
    arc(At(f.O, f.U, f.V, rs, 1 - rt), b, na);
    LineToPt(At(f.O, f.U, f.V, 0, rt));
    arc(At(f.O, f.U, f.V, rs, rt), na, nb);
    FOut += "h\n";
  };
  if (SetBrush(brush)) {
    path(fill, rsFill, rtFill);
    FOut += "f\n";
    EndRop();
  }
  if (pen.Visible) {
    const std::size_t start = FOut.size();
    path(outline, rsLine, rtLine);
    if (IsDashed(pen.Style) && s.BkMode == OPAQUE) {
      const std::string p = FOut.substr(start);
      PenSpec bk = pen;
      bk.Style = PS_SOLID;
      bk.Color = s.BkColor;
      Stroke(bk);
      FOut += p;
    }
    Stroke(pen);
  }
}

void Painter::Rectangle(int left, int top, int right, int bottom) { Figure(left, top, right, bottom, 0, 0, 0); }
void Painter::RoundRect(int left, int top, int right, int bottom, int width, int height) {
  Figure(left, top, right, bottom, 2, width, height);
}
void Painter::Ellipse(int left, int top, int right, int bottom) { Figure(left, top, right, bottom, 1, 0, 0); }

namespace {
// A logical rectangle's corners on the surface (FillRect, FrameRect); empty when it is empty.
std::vector<Pt> RectCorners(const gdi::DeviceContext& dc, const RECT& r) {
  const gdi::DcState& s = dc.State();
  // Without a world transform the edges are rounded to device pixels, so rectangles that share a
  // logical edge meet exactly. The corners go round from the top left; FrameRect relies on the
  // second and fourth being the neighbours of the first.
  if (detail::WorldIsIdentity(s)) {
    const RECT d = detail::LogicalRectToDevice(dc, r);
    if (d.IsEmpty()) return {};
    const double L = d.Left, T = d.Top, R = d.Right, B = d.Bottom;
    return {Map(s.Playback, {L, T}), Map(s.Playback, {R, T}), Map(s.Playback, {R, B}), Map(s.Playback, {L, B})};
  }
  // Only a side of no length makes it empty here; a reversed rectangle is still drawn.
  if (r.Left == r.Right || r.Top == r.Bottom) return {};
  const gdi::Affine m = s.Playback * detail::LogicalToDeviceAffine(dc);
  const double L = r.Left, T = r.Top, R = r.Right, B = r.Bottom;
  return {Map(m, {L, T}), Map(m, {R, T}), Map(m, {R, B}), Map(m, {L, B})};
}
}  // namespace

void Painter::FillRect(const RECT& rect, HBRUSH brush) {
  Sync();
  if (!ApplyClip()) return;
  const std::vector<Pt> pts = RectCorners(*FDC, rect);
  if (pts.empty()) return;
  // FillRect ignores the context's ROP2.
  gdi::DcState& s = FDC->State();
  const int rop = s.Rop2;
  // SetBrush reads the operation from the state, so it is changed for the call and put back
  // afterwards. With R2_COPYPEN no blend is opened, hence no EndRop.
  s.Rop2 = R2_COPYPEN;
  if (SetBrush(*brush)) {
    Polygon(pts);
    FOut += "f\n";
  }
  s.Rop2 = rop;
}

// Fills the border as the area between two rectangles. Like FillRect it works with R2_COPYPEN and
// puts the context's operation back.
void Painter::FrameRect(const RECT& rect, HBRUSH brush) {
  Sync();
  if (!ApplyClip()) return;
  const std::vector<Pt> pts = RectCorners(*FDC, rect);
  if (pts.empty()) return;
  gdi::DcState& s = FDC->State();
  const int rop = s.Rop2;
  s.Rop2 = R2_COPYPEN;
  if (SetBrush(*brush)) {
    Polygon(pts);
    // The border is a device pixel wide (at least a surface pixel), one logical unit where that is more.
    const gdi::Affine toDevice = detail::LogicalToDeviceAffine(*FDC);
    const double px = std::max(1.0, Scale(s.Playback));
    const Pt u{pts[1].x - pts[0].x, pts[1].y - pts[0].y}, v{pts[3].x - pts[0].x, pts[3].y - pts[0].y};
    const double w = std::hypot(u.x, u.y), h = std::hypot(v.x, v.y);
    // With a playback scale of 1, a mapping of 3 pixels per unit gives a border of 3, and one of
    // 0.2 gives 1.
    const double bx = std::max(px, std::fabs(toDevice.xx) * Scale(s.Playback)),
                 by = std::max(px, std::fabs(toDevice.yy) * Scale(s.Playback));
    // Where the borders would meet, no hole is cut and the whole rectangle is filled: a width of 5
    // does not exceed twice a border of 3.
    if (w > 2 * bx && h > 2 * by) {
      const double s0 = bx / w, s1 = 1 - s0, t0 = by / h, t1 = 1 - t0;
      Polygon({At(pts[0], u, v, s0, t0), At(pts[0], u, v, s0, t1), At(pts[0], u, v, s1, t1), At(pts[0], u, v, s1, t0)});
    }
    // Even-odd, because upright rectangles both come out as re and lose their opposite directions;
    // the nonzero rule could then fill the hole.
    FOut += "f*\n";
  }
  s.Rop2 = rop;
}

// The surface box of a plain run's outlines (upright glyphs on a baseline, no synthetic style,
// no lines), half a pixel more all round; false for any other run.
bool Painter::InkBox(const TextOnSurface& t, double box[4]) {
  if (!t.Font || !t.Drawable || t.Items.empty()) return false;
  const SizedFont& font = *t.Font;
  const MatchedFont& mf = font.Font();
  if (mf.SyntheticBold || mf.SyntheticItalic || mf.Underline || mf.StrikeOut) return false;
  const gdi::Affine& F = t.Frame;
  if (F.xy != 0 || F.yx != 0) return false;
  const double em = font.Em(), k = font.XScale();
  // Starts inside out, so that a run in which no item has a face ends with lo above hi and is
  // reported as having no box.
  double lo[2] = {1e300, 1e300}, hi[2] = {-1e300, -1e300};
  const FontFace* face = nullptr;
  FaceGlyphs* known = nullptr;
  for (std::size_t i = 0; i < t.Items.size(); ++i) {
    const GlyphItem& it = t.Items[i];
    if (!it.Face) continue;
    if (it.Upright) return false;
    if (it.Face != face) face = it.Face, known = &Known(face);
    const FontFace::Box& b = BoxOf(*known, *face, it.Glyph);
    const double u = em / it.Face->UnitsPerEm();
    const double x = t.Pen[i] + it.OffsetX, y = it.OffsetY;
    // Glyph boxes have y upwards and the frame has it downwards, so YMax gives the top. At 2048
    // units and an em of 40, a YMax of 1466 lies about 28.6 above the baseline.
    for (Pt c : {Pt{x + b.XMin * u * k, y - b.YMax * u}, Pt{x + b.XMax * u * k, y - b.YMin * u}}) {
      const Pt p = Map(F, c);
      lo[0] = std::min(lo[0], p.x), lo[1] = std::min(lo[1], p.y);
      hi[0] = std::max(hi[0], p.x), hi[1] = std::max(hi[1], p.y);
    }
  }
  if (lo[0] > hi[0]) return false;
  box[0] = lo[0] - 0.5, box[1] = lo[1] - 0.5, box[2] = hi[0] + 0.5, box[3] = hi[1] + 0.5;
  return true;
}

// Writes a laid-out run as text operators, one array for each stretch of glyphs that can share a
// font and a matrix. The layout must have a font and a pen position for every item.
void Painter::Glyphs(const TextOnSurface& t, std::u16string_view text, bool glyphIndices) {
  const SizedFont& font = *t.Font;
  const MatchedFont& mf = font.Font();
  const double em = font.Em(), k = font.XScale();
  const std::size_t n = t.Items.size();
  // Items and UTF-16 units go side by side, so the characters are known only when there are at
  // least as many units as items and the text does not consist of glyph numbers.
  const bool hasText = !glyphIndices && text.size() >= n;
  const gdi::Affine& F = t.Frame;
  // Synthetic styles as the glyph renderer makes them: an oblique shear, an outline stroke.
  const double shear = mf.SyntheticItalic ? 0.2126 : 0.0;
  if (mf.SyntheticBold) StrokeColor(FDC->State().TextColor);
  // Runs one after another share a text object (only a fill colour may come between them),
  // and a line placed like the last one is moved from it.
  bool resume = false;
  // Looks at what came after the last text object: nothing, or one short line that sets a fill
  // colour, lets it go on. A clip change, a path or the stroke colour of a synthetic bold starts a
  // new one.
  if (FTextEnd != 0 && FTextEnd <= FOut.size()) {
    const std::string_view since = std::string_view(FOut).substr(FTextEnd);
    resume = since.empty() ||
             (since.size() < 40 && since.ends_with(" rg\n") && std::count(since.begin(), since.end(), '\n') == 1);
  }
  if (resume) {
    // With the end operator cut out, a colour line that followed it now stands inside the text
    // object, where colours are allowed, and the last line position still holds.
    FOut.erase(FTextEnd - 3, 3);  // its "ET\n"
  } else {
    FOut += "BT\n";
    FLineValid = false;
  }
  if (mf.SyntheticBold) {
    FOut += "2 Tr ";
    Num(em * Scale(F) / 24);
    FOut += "w\n";
    // The width was written past the tracked state, so the next Stroke must write its own.
    FState.Width = -1;
  }
  std::size_t i = 0;
  while (i < n) {
    const GlyphItem& it = t.Items[i];
    if (!it.Face) {
      ++i;
      continue;
    }
    const int f = LocalFont(it.Face, mf.SyntheticBold, mf.SyntheticItalic);
    // Glyph matrix in frame units: em across, em * k along, y up in glyph space.
    gdi::Affine g = it.Upright ? gdi::Affine{0, -em, -em * k, 0, 0, 0} : gdi::Affine{em * k, 0, 0, -em, 0, 0};
    // Slants in glyph space, before the frame turns or scales the glyph: x moves by 0.2126 of the
    // height above the baseline.
    g = g * gdi::Affine{1, 0, shear, 1, 0, 0};
    const gdi::Affine m = F * gdi::Affine::Translate(t.Pen[i] + it.OffsetX, it.OffsetY) * g;
    // Upright text, nearly all of it, as a font size and a horizontal scaling under a plain
    // text matrix; the rest with the whole glyph matrix in the text matrix.
    const bool plain = m.yx == 0 && m.xy == 0 && m.xx > 0 && m.yy < 0;
    // With 40 down and 36 across, the font size is 40 and the horizontal scaling 90 percent. Any
    // other matrix goes in whole, at size 1 and 100 percent.
    const double size = plain ? std::round(-m.yy * 1000) / 1000 : 1;
    const double scaling = plain ? std::round(m.xx / size * 100 * 1000) / 1000 : 100;
    if (f != FState.Font || size != FState.FontSize) {
      FOut += "/F";
      PutRef(Ref::Font, static_cast<std::size_t>(f));
      FOut += ' ';
      Num(size, 3);
      FOut += "Tf\n";
      FState.Font = f;
      FState.FontSize = size;
    }
    if (scaling != FState.Scaling) {
      Num(scaling, 3);
      FOut += "Tz\n";
      FState.Scaling = scaling;
    }
    // The glyphs that go in one array with this one: plain horizontal glyphs of one face.
    std::size_t end = i + 1;
    // Items without a face may lie inside the stretch, where the loops pass over them; those at
    // its end are cut off again.
    if (!it.Upright && it.OffsetX == 0 && it.OffsetY == 0)
      while (end < n && (!t.Items[end].Face || (t.Items[end].Face == it.Face && !t.Items[end].Upright &&
                                                 t.Items[end].OffsetX == 0 && t.Items[end].OffsetY == 0)))
        ++end;
    while (end > i + 1 && !t.Items[end - 1].Face) --end;
    // Laid-out advances against the widths the reader uses (1/1000 em): the usual difference
    // becomes the character spacing, so that most glyphs need no correction of their own.
    const double along = em * k;
    const double origin = t.Pen[i];
    double spacing = 0;
    {
      int best = 0, bestCount = 0;
      std::vector<std::pair<int, int>>& counts = FCounts;
      counts.clear();
      std::size_t prev = i;
      for (std::size_t j = i + 1; j < end; ++j) {
        if (!t.Items[j].Face) continue;
        // How much further the layout moves than the font's width, in thousandths of an em. A step
        // of 22.3 at 40 per em is 557.5; against a width of 556 that leaves 1.5, counted under key
        // 150.
        const double delta = (t.Pen[j] - t.Pen[prev]) / along * 1000 - GlyphWidth(f, t.Items[prev].Glyph);
        const int key = static_cast<int>(std::lround(delta * 100));
        auto at = std::find_if(counts.begin(), counts.end(), [key](const auto& c) { return c.first == key; });
        if (at == counts.end()) at = counts.insert(counts.end(), {key, 0});
        if (++at->second > bestCount) best = key, bestCount = at->second;
        prev = j;
      }
      // Used when it occurs at least twice and is no more than 3 thousandths of an em. Key 150
      // gives 0.0015 em, or 0.06 at size 40; larger differences stay as corrections in the array.
      if (bestCount >= 2 && std::abs(best) <= 300) spacing = best / 100000.0;
    }
    // Tc is in text space units, not scaled by the font size.
    const double charSpace = std::round(spacing * size * 100000) / 100000;
    if (charSpace != FState.CharSpace) {
      Num(charSpace, 5);
      FOut += "Tc\n";
      FState.CharSpace = charSpace;
    }
    // Positions are rounded before differences are taken from them, so that rounding errors do not
    // add up from line to line.
    const double scale = FDecimals == 1 ? 10.0 : 100.0;
    const double x0 = std::round(m.x0 * scale) / scale, y0 = std::round(m.y0 * scale) / scale;
    if (plain && FLineValid) {
      // From the start of the last line: y in text space is up.
      Num(x0 - FLineX);
      // From a line at y 200 to one at y 248 on the surface the move is -48, as the text matrix
      // turns y over.
      Num(FLineY - y0);
      FOut += "Td [(";
    } else {
      if (plain)
        FOut += "1 0 0 -1 ";
      else
        for (double v : {m.xx, m.yx, m.xy, m.yy}) Num(v, 3);
      Num(x0);
      Num(y0);
      FOut += "Tm [(";
    }
    // Td moves within the matrix last set, so after a slanted or turned one the next line must set
    // its matrix in full.
    FLineValid = plain;
    FLineX = x0;
    FLineY = y0;
    double cur = 0;  // text space units from the array's start, as the reader advances
    for (std::size_t j = i; j < end; ++j) {
      const GlyphItem& gi = t.Items[j];
      if (!gi.Face) continue;
      if (j != i) {
        // Corrections in whole thousandths of an em; what they leave is carried to the next.
        const double target = (t.Pen[j] - origin) / along;
        // Numbers in the array move the pen back. With the reader at 0.556 and the glyph due at
        // 0.540 the correction is 16, and cur becomes 0.540.
        const long long adjust = std::llround((cur - target) * 1000.0);
        if (adjust != 0) {
          FOut += ")";
          AppendInteger(FOut, adjust);
          FOut += "(";
          cur -= static_cast<double>(adjust) / 1000.0;
        }
      }
      char16_t buf[2];
      std::u16string_view chars;
      if (hasText) {
        // When the next item only continues this one, as the second half of a surrogate pair does,
        // both units belong to this glyph.
        std::size_t units = (j + 1 < n && t.Items[j + 1].Continuation) ? 2 : 1;
        units = std::min(units, text.size() - j);
        for (std::size_t u = 0; u < units; ++u) buf[u] = text[j + u];
        chars = std::u16string_view(buf, units);
      }
      // The glyph's code is the document's: it goes in when the page is numbered.
      PutRef(Ref::Glyph, static_cast<std::size_t>(LocalGlyph(f, gi.Glyph, chars)));
      // Advances by the rounded width and the spacing as written, not as laid out, so that cur
      // stays where the reader will be.
      cur += GlyphWidth(f, gi.Glyph) / 1000.0 + charSpace / size;
    }
    i = end;
    FOut += ")] TJ\n";
  }
  // The rendering mode is graphics state: it outlives the text object.
  if (mf.SyntheticBold) FOut += "0 Tr\n";
  FOut += "ET\n";
  // Marks the place just after the end operator, where the next run looks whether it can carry on.
  FTextEnd = FOut.size();
}

void Painter::ExtTextOutW(int x, int y, UINT options, const RECT* rect, const WCHAR* text, int count, const int* dx) {
  Sync();
  const gdi::DcState& s = FDC->State();
  // Null text or a negative count gives an empty view. The call still goes on, since an opaque
  // rectangle can be drawn without text.
  const std::u16string_view view = text ? std::u16string_view(text, static_cast<std::size_t>(std::max(0, count)))
                                        : std::u16string_view();
  TextOnSurface& t = *FText;
  // The layout object is kept between calls, and no layout runs for empty text, so an earlier run
  // must be cleared out.
  t.Items.clear();
  t.Pen.clear();
  if (!view.empty()) detail::LayOutTextOnSurface(*FDC, x, y, options, view, dx, t);
  // The outlines' box, for runs that a clip would cut nothing of (what else is drawn here, the
  // background of the run or of the rectangle, needs the clip).
  double ink[4];
  // ink is filled in only when this comes out true, so it must not be read otherwise.
  const bool bare = !(rect && (options & ETO_OPAQUE)) && s.BkMode != OPAQUE && InkBox(t, ink);
  if (!ApplyClip(bare ? ink : nullptr)) return;
  bool local = false;
  bool clipped = !FClipNone;
  double textClip[4] = {FClip[0], FClip[1], FClip[2], FClip[3]};
  if (rect && (options & (ETO_OPAQUE | ETO_CLIPPED))) {
    const gdi::Affine m = FDC->LogicalToSurface();
    std::vector<Pt> corners;
    for (Pt p : {Pt{double(rect->Left), double(rect->Top)}, Pt{double(rect->Right), double(rect->Top)},
                 Pt{double(rect->Right), double(rect->Bottom)}, Pt{double(rect->Left), double(rect->Bottom)}})
      corners.push_back(Map(m, p));
    if (options & ETO_OPAQUE) {
      FillColor(s.BkColor);
      Polygon(corners);
      FOut += "f\n";
    }
    if (options & ETO_CLIPPED) {
      // What the rectangle leaves of the clip.
      double lo[2] = {corners[0].x, corners[0].y}, hi[2] = {corners[0].x, corners[0].y};
      for (const Pt& c : corners) {
        lo[0] = std::min(lo[0], c.x), lo[1] = std::min(lo[1], c.y);
        hi[0] = std::max(hi[0], c.x), hi[1] = std::max(hi[1], c.y);
      }
      // An upright rectangle that holds the run's outlines cuts nothing of it.
      const bool upright = corners[0].y == corners[1].y && corners[1].x == corners[2].x;
      // When the clip is written it sits in its own saved state, and local remembers the Restore
      // owed at the end.
      if (!(bare && upright && ink[0] >= lo[0] && ink[1] >= lo[1] && ink[2] <= hi[0] && ink[3] <= hi[1])) {
        Save();
        Polygon(corners);
        FOut += "W n\n";
        local = true;
      }
      // The visibility test below needs the narrowed bounds even when no clip was written for the
      // rectangle.
      if (FClipNone) {
        textClip[0] = lo[0], textClip[1] = lo[1], textClip[2] = hi[0], textClip[3] = hi[1];
      } else {
        textClip[0] = std::max(FClip[0], lo[0]), textClip[1] = std::max(FClip[1], lo[1]);
        textClip[2] = std::min(FClip[2], hi[0]), textClip[3] = std::min(FClip[3], hi[1]);
      }
      clipped = true;
    }
  }
  const std::size_t n = t.Items.size();
  bool visible = n > 0 && t.Drawable;
  if (visible && clipped) {
    // A run wholly outside the clip is left out, as Cairo leaves it out: it would still be
    // found by text extraction and search though nobody can see it.
    const SizedFont& font = *t.Font;
    // A generous box about the run: an em more at either end and a font height more above and
    // below, so that outlines reaching past their advances are not lost. The total advance may be
    // negative.
    const double w = t.Pen[n], top = -font.Ascent() - font.Height(), bottom = font.Descent() + font.Height();
    double lo[2] = {1e300, 1e300}, hi[2] = {-1e300, -1e300};
    for (Pt c : {Pt{std::min(0.0, w) - font.Em(), top}, Pt{std::max(0.0, w) + font.Em(), top},
                 Pt{std::min(0.0, w) - font.Em(), bottom}, Pt{std::max(0.0, w) + font.Em(), bottom}}) {
      const Pt p = Map(t.Frame, c);
      lo[0] = std::min(lo[0], p.x), lo[1] = std::min(lo[1], p.y);
      hi[0] = std::max(hi[0], p.x), hi[1] = std::max(hi[1], p.y);
    }
    // A box that merely touches the edge of the clip counts as outside.
    visible = hi[0] > textClip[0] && lo[0] < textClip[2] && hi[1] > textClip[1] && lo[1] < textClip[3];
  }
  if (visible) {
    const SizedFont& font = *t.Font;
    const double width = t.Pen[n];
    // A bar as long as the run, for the background and the lines. It goes through the frame, so it
    // turns with the text, and it allows for a run that advances backwards.
    const auto band = [&](double y0, double h) {
      const double x0 = std::min(0.0, width), w = std::fabs(width);
      Polygon({Map(t.Frame, {x0, y0}), Map(t.Frame, {x0 + w, y0}), Map(t.Frame, {x0 + w, y0 + h}),
               Map(t.Frame, {x0, y0 + h})});
      FOut += "f\n";
    };
    if (s.BkMode == OPAQUE && width != 0) {
      FillColor(s.BkColor);
      band(-font.Ascent(), font.Height());
    }
    // Set after the background and before the glyphs. It stays in force for the underline and
    // strikeout bars, which set no colour.
    FillColor(s.TextColor);
    Glyphs(t, view, (options & ETO_GLYPH_INDEX) != 0);
    const MatchedFont& mf = font.Font();
    const FontFace& face = font.Face();
    const double scale = font.Scale();
    if (mf.Underline) {
      // At least one pixel thick and centred on the font's position. With position -200, thickness
      // 100 and scale 0.02 the bar is 2 thick and lies 3 to 5 below the baseline.
      const double th = std::max(1.0, face.UnderlineThickness() * scale);
      band(-face.UnderlinePosition() * scale - th / 2, th);
    }
    if (mf.StrikeOut) band(-face.StrikeoutPosition() * scale, std::max(1.0, face.StrikeoutSize() * scale));
  }
  if (local) Restore();
}

void Painter::Image(const DibOnSurface& dib, bool alpha) {
  if (dib.Width <= 0 || dib.Height <= 0) return;
  std::vector<PartResources::Image>& images = FPart.Res.Images;
  // A picture drawn again in the same part is stored once. Sizes are compared before pixels, so
  // most different pictures are told apart cheaply.
  auto at = std::find_if(images.begin(), images.end(), [&](const PartResources::Image& i) {
    return i.Width == dib.Width && i.Height == dib.Height && i.Alpha == alpha && i.Pixels == dib.Pixels;
  });
  if (at == images.end()) at = images.insert(images.end(), {dib.Width, dib.Height, alpha, dib.Pixels});
  // The image's unit square, its first row on top, onto the part's pixel grid.
  const gdi::Affine m = dib.ToSurface * gdi::Affine{double(dib.Width), 0, 0, -double(dib.Height), 0, double(dib.Height)};
  // Written directly instead of through Save and Restore: only the matrix changes in between,
  // which FState has no need to follow.
  FOut += "q ";
  for (double v : {m.xx, m.yx, m.xy, m.yy, m.x0, m.y0}) Num(v);
  FOut += "cm /Im";
  PutRef(Ref::Image, static_cast<std::size_t>(at - images.begin()));
  FOut += " Do Q\n";
}

void Painter::StretchDIBits(int xDest, int yDest, int destWidth, int destHeight, int xSrc, int ySrc, int srcWidth,
                            int srcHeight, const void* bits, const BITMAPINFO* info, UINT usage, DWORD rop) {
  Sync();
  if (!ApplyClip()) return;
  DibOnSurface dib;
  if (!detail::LayOutDibOnSurface(*FDC, xDest, yDest, destWidth, destHeight, xSrc, ySrc, srcWidth, srcHeight, bits,
                                  info, usage, false, dib))
    return;
  // The raster operations pictures are drawn with, as blend modes; NOTSRCCOPY inverts the
  // pixels themselves; the rest are drawn as a copy.
  const char* blend = rop == SRCAND     ? UseBlend(1)
                      : rop == SRCPAINT ? UseBlend(2)
                      : rop == SRCINVERT ? UseBlend(0)
                                         : nullptr;
  if (blend) {
    // Keeps the blend mode to this picture; without the Restore it would go on to whatever is
    // drawn next.
    Save();
    FOut += blend;
    Image(dib, false);
    Restore();
    return;
  }
  if (rop == 0x00330008) {  // NOTSRCCOPY
    // Turns over the colour bits and makes the pixel opaque: 0xFF102030 becomes 0xFFEFDFCF.
    for (std::uint32_t& px : dib.Pixels) px = 0xFF000000u | (~px & 0xFFFFFFu);
    Image(dib, false);
    return;
  }
  // These ignore the pixels; only the area the picture would cover is used.
  if (rop == BLACKNESS || rop == WHITENESS) {
    FillColor(rop == BLACKNESS ? RGB(0, 0, 0) : RGB(255, 255, 255));
    const double w = dib.Width, h = dib.Height;
    Polygon({Map(dib.ToSurface, {0, 0}), Map(dib.ToSurface, {w, 0}), Map(dib.ToSurface, {w, h}),
             Map(dib.ToSurface, {0, h})});
    FOut += "f\n";
    return;
  }
  Image(dib, false);
}

// Nothing is written here: the next drawing call's ApplyClip reads the clip from the context's
// state.
void Painter::SelectClipPolygons(const std::vector<std::vector<POINT>>&, int, int) { Sync(); }
// The fill mode is likewise read from the context when a polygon is filled.
void Painter::SetPolyFillMode(int) { Sync(); }

// PatBlt's pattern operations: the brush (PATCOPY), black, white, the inversions as the
// Difference blend; the rest as PATCOPY.
void Painter::PatBlt(int x, int y, int width, int height, DWORD rop) {
  Sync();
  if (!ApplyClip()) return;
  const gdi::DcState& s = FDC->State();
  // The operation proper is in bits 16 to 23: PATCOPY, 0x00F00021, gives 0xF0.
  const unsigned rop3 = (rop >> 16) & 0xFF;
  std::vector<Pt> corners;
  if (detail::WorldIsIdentity(s)) {
    const POINT a = detail::LogicalToDevice(*FDC, x, y);
    // Added in 64 bits and clamped, because x + width may not fit an int.
    const POINT b = detail::LogicalToDevice(*FDC, detail::ClampToInt(std::int64_t{x} + width),
                                            detail::ClampToInt(std::int64_t{y} + height));
    for (Pt p : {Pt{double(a.X), double(a.Y)}, Pt{double(b.X), double(a.Y)}, Pt{double(b.X), double(b.Y)},
                 Pt{double(a.X), double(b.Y)}})
      corners.push_back(Map(s.Playback, p));
  } else {
    const gdi::Affine m = s.Playback * detail::LogicalToDeviceAffine(*FDC);
    const double x1 = x + static_cast<double>(width), y1 = y + static_cast<double>(height);
    for (Pt p : {Pt{double(x), double(y)}, Pt{x1, double(y)}, Pt{x1, y1}, Pt{double(x), y1}}) corners.push_back(Map(m, p));
  }
  const bool invert = rop3 == 0x55 || rop3 == 0x5A;  // DSTINVERT, PATINVERT
  if (invert) {
    Save();
    // Must come before the colour is set, so that the Restore at the end takes back both together.
    // White then inverts the page, while PATINVERT lays the brush over it with the same blend.
    FOut += UseBlend(0);
  }
  bool fill = true;
  if (rop3 == 0x00)
    FillColor(RGB(0, 0, 0));
  else if (rop3 == 0xFF || rop3 == 0x55)
    FillColor(RGB(255, 255, 255));
  else {
    gdi::DcState& state = FDC->State();
    const int rop2 = state.Rop2;
    // The brush is taken as a plain copy: the context's own operation must not open a second blend
    // or suppress the fill.
    state.Rop2 = R2_COPYPEN;
    fill = SetBrush(BrushOf(state));
    state.Rop2 = rop2;
  }
  // A null brush paints nothing, but a state saved for the blend is still restored below.
  if (fill) {
    Polygon(corners);
    FOut += "f\n";
  }
  if (invert) Restore();
}

void Painter::GdiAlphaBlend(int xDest, int yDest, int destWidth, int destHeight, const void* bits,
                            const BITMAPINFO* info, int xSrc, int ySrc, int srcWidth, int srcHeight) {
  Sync();
  if (!ApplyClip()) return;
  DibOnSurface dib;
  if (!detail::LayOutDibOnSurface(*FDC, xDest, yDest, destWidth, destHeight, xSrc, ySrc, srcWidth, srcHeight, bits,
                                  info, DIB_RGB_COLORS, true, dib))
    return;
  // The picture is stored with its alpha, so Image keeps it apart from an opaque one with the same
  // pixels.
  Image(dib, true);
}

}  // namespace detail::pdf
