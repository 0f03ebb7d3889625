#pragma once
// Shared by the metafile tests: an owning metafile handle and one scene drawn through the
// public calls, used both directly and through recording and playback.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "platform/gdi/Gdi.h"
#include "platform/gdi/RenderTargets.h"
#include "platform/gdi/emf/EmfCodec.h"
#include "platform/gdi/emf/EnhMetaFile.h"

struct EmfDeleter {
  void operator()(emf::EnhMetaFile* mf) const { DeleteEnhMetaFile(mf); }
};
using EmfHandle = std::unique_ptr<emf::EnhMetaFile, EmfDeleter>;

// The scene's logical space is 1000 x 750 units mapped onto viewportW x viewportH device pixels
// (MM_ANISOTROPIC, as page canvases map page units). withText: the text calls, which need the
// fonts; withBitmap: a small DIB.
// DrawSampleShapes draws in whatever mapping the context has; its shapes lie in 1000 x 750.
inline void DrawSampleShapes(HDC dc, bool withText = true) {
  SetBkMode(dc, TRANSPARENT);

  HBRUSH yellow = CreateSolidBrush(RGB(255, 220, 0));
  HPEN thin = CreatePen(PS_SOLID, 0, RGB(0, 0, 0));
  HGDIOBJ oldBrush = SelectObject(dc, yellow);
  HGDIOBJ oldPen = SelectObject(dc, thin);
  Rectangle(dc, 50, 40, 450, 300);

  HPEN red = CreatePen(PS_SOLID, 10, RGB(220, 0, 0));
  SelectObject(dc, red);
  SelectObject(dc, GetStockObject(NULL_BRUSH));
  Ellipse(dc, 500, 50, 950, 350);
  RoundRect(dc, 520, 400, 950, 700, 120, 90);

  HPEN blue = CreatePen(PS_SOLID, 6, RGB(0, 0, 200));
  SelectObject(dc, blue);
  const POINT zig[] = {{60, 400}, {150, 650}, {240, 420}, {330, 690}, {420, 430}};
  Polyline(dc, zig, 5);
  MoveToEx(dc, 60, 720, nullptr);
  LineTo(dc, 460, 720);

  HBRUSH green = CreateSolidBrush(RGB(0, 160, 60));
  SelectObject(dc, green);
  SelectObject(dc, GetStockObject(NULL_PEN));
  const POINT tri[] = {{600, 120}, {860, 120}, {730, 320}};
  Polygon(dc, tri, 3);

  HBRUSH grey = CreateSolidBrush(RGB(90, 90, 140));
  const RECT fill{80, 320, 200, 380};
  FillRect(dc, &fill, grey);

  // A 4 x 2 bottom-up 24-bit bitmap, stretched.
  BITMAPINFO bi{};
  bi.bmiHeader.biWidth = 4;
  bi.bmiHeader.biHeight = 2;
  bi.bmiHeader.biBitCount = 24;
  const BYTE px[2][12] = {{0, 0, 255, 0, 255, 0, 255, 0, 0, 0, 0, 0},
                          {255, 255, 255, 0, 0, 0, 0, 255, 255, 255, 0, 255}};
  StretchDIBits(dc, 260, 320, 160, 80, 0, 0, 4, 2, px, &bi, DIB_RGB_COLORS, SRCCOPY);

  SaveDC(dc);
  IntersectClipRect(dc, 0, 0, 1000, 375);
  SelectObject(dc, yellow);
  Ellipse(dc, 650, 330, 850, 430);  // its lower half is clipped away
  RestoreDC(dc, -1);

  if (withText) {
    LOGFONTW lf{};
    lf.lfHeight = -60;
    lf.lfWeight = FW_BOLD;
    const char16_t face[] = u"Arial";
    std::copy(std::begin(face), std::end(face), lf.lfFaceName);
    HFONT font = CreateFontIndirectW(&lf);
    HGDIOBJ oldFont = SelectObject(dc, font);
    SetTextColor(dc, RGB(0, 0, 120));
    TextOutW(dc, 80, 100, u"Harbor 123", 10);
    LOGFONTW jp{};
    jp.lfHeight = -70;
    const char16_t jface[] = u"ＭＳ ゴシック";
    std::copy(std::begin(jface), std::end(jface), jp.lfFaceName);
    HFONT jfont = CreateFontIndirectW(&jp);
    SelectObject(dc, jfont);
    SetTextAlign(dc, TA_BASELINE | TA_LEFT);
    const int dx[] = {80, 80, 80, 80};
    ExtTextOutW(dc, 80, 260, 0, nullptr, u"請求書Ａ", 4, dx);
    SetTextAlign(dc, TA_TOP | TA_LEFT);
    SelectObject(dc, oldFont);
    DeleteObject(font);
    DeleteObject(jfont);
  }

  SelectObject(dc, oldBrush);
  SelectObject(dc, oldPen);
  for (HGDIOBJ o : std::vector<HGDIOBJ>{yellow, thin, red, blue, green, grey}) DeleteObject(o);
}

inline void DrawSampleScene(HDC dc, int viewportW = 400, int viewportH = 300, bool withText = true) {
  SetMapMode(dc, MM_ANISOTROPIC);
  SetWindowExtEx(dc, 1000, 750, nullptr);
  SetViewportExtEx(dc, viewportW, viewportH, nullptr);
  DrawSampleShapes(dc, withText);
}

// The share of pixels of a that have no pixel within `radius` in b (seen through `where`, which
// maps a's coordinates into b's) closer than `tolerance` on every channel, taken both ways.
// Playback at another scale rounds to other pixels; a radius of one pixel absorbs that while a
// missing or misplaced shape still counts.
inline double MismatchShare(const gdi::ImageTarget& a, const gdi::ImageTarget& b, int radius, int tolerance,
                            std::function<void(int&, int&)> where = nullptr) {
  const int w = a.Width(), h = a.Height();
  auto close = [&](std::uint32_t p, std::uint32_t q) {
    for (int shift = 0; shift <= 16; shift += 8)
      if (std::abs(static_cast<int>((p >> shift) & 0xFF) - static_cast<int>((q >> shift) & 0xFF)) > tolerance)
        return false;
    return true;
  };
  std::vector<std::uint32_t> pb(static_cast<std::size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      int bx = x, by = y;
      if (where) where(bx, by);
      pb[static_cast<std::size_t>(y) * w + x] = b.Pixel(bx, by);
    }
  auto pa = [&](int x, int y) { return a.Pixel(x, y); };
  auto pbAt = [&](int x, int y) { return pb[static_cast<std::size_t>(y) * w + x]; };
  auto missing = [&](auto&& from, auto&& to) {
    long bad = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const std::uint32_t p = from(x, y);
        bool found = false;
        for (int dy = -radius; dy <= radius && !found; ++dy)
          for (int dx = -radius; dx <= radius && !found; ++dx) {
            const int u = x + dx, v = y + dy;
            if (u >= 0 && v >= 0 && u < w && v < h && close(p, to(u, v))) found = true;
          }
        if (!found) ++bad;
      }
    return bad;
  };
  const long bad = std::max(missing(pa, pbAt), missing(pbAt, pa));
  return static_cast<double>(bad) / (static_cast<double>(w) * h);
}

// Pixels that are not white: a check that a picture has anything in it at all.
inline long InkedPixels(const gdi::ImageTarget& t) {
  long n = 0;
  for (int y = 0; y < t.Height(); ++y)
    for (int x = 0; x < t.Width(); ++x)
      if (t.Pixel(x, y) != 0xFFFFFF) ++n;
  return n;
}

// --- Files built record by record, as other programs write them ---

// Appends records and counts them; File() puts the header and EMR_EOF around them.
class EmfBuilder {
 public:
  template <DWORD T> EmfBuilder& Add(const emf::Rec<T>& rec) {
    emf::WriteRecord(FBody, rec, &FMaxHandle);
    ++FRecords;
    return *this;
  }
  EmfBuilder& Raw(std::vector<BYTE> record) {
    FBody.insert(FBody.end(), record.begin(), record.end());
    ++FRecords;
    return *this;
  }
  std::vector<BYTE> File(SIZE devicePx = {1000, 1000}, SIZE mm = {100, 100}) const {
    std::vector<BYTE> tail = FBody;
    emf::WriteRecord(tail, emf::Rec<EMR_EOF>{});
    emf::Rec<EMR_HEADER> h;
    h.Frame = {0, 0, mm.cx * 100, mm.cy * 100};
    h.Bounds = {0, 0, devicePx.cx - 1, devicePx.cy - 1};
    h.Device = devicePx;
    h.Millimeters = mm;
    h.Handles = static_cast<WORD>(FMaxHandle);
    h.Records = FRecords + 2;
    std::vector<BYTE> head;
    emf::WriteRecord(head, h);
    h.Bytes = static_cast<DWORD>(head.size() + tail.size());
    head.clear();
    emf::WriteRecord(head, h);
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
  }
  std::size_t BodySize() const { return FBody.size(); }

 private:
  std::vector<BYTE> FBody;
  DWORD FRecords = 0;
  DWORD FMaxHandle = 1;
};

inline constexpr DWORD Stock(int index) { return 0x80000000u | static_cast<DWORD>(index); }

// A DIB of w x h 24-bit pixels, bottom-up, given top row first as 0x00RRGGBB.
inline void MakeDib(int w, int h, const std::vector<std::uint32_t>& topDown, std::vector<BYTE>& bmi,
                    std::vector<BYTE>& bits) {
  BITMAPINFOHEADER ih;
  ih.biWidth = w;
  ih.biHeight = h;
  ih.biBitCount = 24;
  bmi.assign(40, 0);
  std::memcpy(bmi.data(), &ih, 40);
  const int stride = (w * 3 + 3) / 4 * 4;
  bits.assign(static_cast<std::size_t>(stride) * h, 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const std::uint32_t c = topDown[static_cast<std::size_t>(y) * w + x];
      BYTE* p = &bits[static_cast<std::size_t>(h - 1 - y) * stride + 3 * x];
      p[0] = static_cast<BYTE>(c), p[1] = static_cast<BYTE>(c >> 8), p[2] = static_cast<BYTE>(c >> 16);
    }
}

// Records our recorder never writes but other programs do, on a 1000 x 1000 pixel device of
// 100 x 100 mm; what each draws is listed with the checks in EmfPlayerTest.
inline std::vector<BYTE> ForeignRecordsFile() {
  using namespace emf;
  using emf::StoreU32;
  EmfBuilder b;
  b.Add(Rec<EMR_SETICMMODE>{1}).Add(Rec<EMR_SETMITERLIMIT>{10}).Add(Rec<EMR_SETPOLYFILLMODE>{1});
  b.Add(Rec<EMR_GDICOMMENT>{8, {'E', 'M', 'F', '+', 1, 2, 3, 4}});
  b.Raw({200, 0, 0, 0, 12, 0, 0, 0, 1, 2, 3, 4});  // a type we do not know

  // 1. A square with a square hole.
  b.Add(Rec<EMR_CREATEBRUSHINDIRECT>{1, BS_SOLID, RGB(255, 0, 0), 0});
  b.Add(Rec<EMR_SELECTOBJECT>{1}).Add(Rec<EMR_SELECTOBJECT>{Stock(NULL_PEN)});
  b.Add(Rec<EMR_POLYPOLYGON16>{{{}, {{{100, 100}, {400, 100}, {400, 400}, {100, 400}},
                                               {{200, 200}, {300, 200}, {300, 300}, {200, 300}}}}});
  // 2. A path with a curve, filled red and outlined by a wide blue geometric pen.
  Rec<EMR_EXTCREATEPEN> pen;
  pen.Index = 2;
  pen.Style = 0x00010000 | PS_SOLID;
  pen.Width = 20;
  pen.Color = RGB(0, 0, 255);
  b.Add(pen).Add(Rec<EMR_SELECTOBJECT>{2});
  b.Add(Rec<EMR_BEGINPATH>{}).Add(Rec<EMR_MOVETOEX>{{500, 100}});
  b.Add(Rec<EMR_POLYBEZIERTO16>{{{}, 3, {{600, 50}, {800, 150}, {900, 100}}}});
  b.Add(Rec<EMR_LINETO>{{900, 400}}).Add(Rec<EMR_LINETO>{{500, 400}});
  b.Add(Rec<EMR_CLOSEFIGURE>{}).Add(Rec<EMR_ENDPATH>{}).Add(Rec<EMR_STROKEANDFILLPATH>{});
  // 3. A metric mode, y growing upwards from the bottom edge: device (100..200, 700..800).
  b.Add(Rec<EMR_SAVEDC>{}).Add(Rec<EMR_SETMAPMODE>{MM_LOMETRIC}).Add(Rec<EMR_SETVIEWPORTORGEX>{{0, 1000}});
  b.Add(Rec<EMR_SELECTOBJECT>{Stock(BLACK_BRUSH)}).Add(Rec<EMR_SELECTOBJECT>{Stock(NULL_PEN)});
  b.Add(Rec<EMR_RECTANGLE>{{100, 300, 200, 200}}).Add(Rec<EMR_RESTOREDC>{-1});
  // 4. A world transform turning a quarter: the box (0,0)-(200,50) lands on (650..700, 500..700).
  b.Add(Rec<EMR_SAVEDC>{});
  b.Add(Rec<EMR_SETWORLDTRANSFORM>{XFORM{0, 1, -1, 0, 700, 500}});
  b.Add(Rec<EMR_MODIFYWORLDTRANSFORM>{XFORM{}, MWT_LEFTMULTIPLY});
  b.Add(Rec<EMR_SELECTOBJECT>{Stock(GRAY_BRUSH)}).Add(Rec<EMR_SELECTOBJECT>{Stock(NULL_PEN)});
  b.Add(Rec<EMR_RECTANGLE>{{0, 0, 200, 50}}).Add(Rec<EMR_RESTOREDC>{-1});
  // 5. A clip region (device 800..900, 600..700), then a pattern fill larger than it.
  std::vector<BYTE> rgn(48, 0);
  const DWORD rgnWords[] = {32, 1, 1, 16, 800, 600, 900, 700, 800, 600, 900, 700};
  for (int i = 0; i < 12; ++i) StoreU32(&rgn[4 * i], rgnWords[i]);
  b.Add(Rec<EMR_EXTSELECTCLIPRGN>{48, RGN_COPY, rgn});
  b.Add(Rec<EMR_SELECTOBJECT>{Stock(BLACK_BRUSH)});
  Rec<EMR_BITBLT> fill;
  fill.XDest = 750, fill.YDest = 550, fill.CxDest = 200, fill.CyDest = 200, fill.Rop = PATCOPY;
  b.Add(fill).Add(Rec<EMR_EXTSELECTCLIPRGN>{0, RGN_COPY, {}});
  // 6. A stretched blit of a 2 x 2 bitmap (red, white / blue, green) onto (100..200, 800..900).
  Rec<EMR_STRETCHBLT> blt;
  blt.Blt.XDest = 100, blt.Blt.YDest = 800, blt.Blt.CxDest = 100, blt.Blt.CyDest = 100, blt.Blt.Rop = SRCCOPY;
  blt.CxSrc = 2, blt.CySrc = 2;
  MakeDib(2, 2, {0xFF0000, 0xFFFFFF, 0x0000FF, 0x00FF00}, blt.Blt.Bmi, blt.Blt.Bits);
  b.Add(blt);
  // 7. A chord: the upper half of the ellipse in (300..500, 800..1000), black.
  b.Add(Rec<EMR_SELECTOBJECT>{Stock(BLACK_BRUSH)});
  b.Add(Rec<EMR_CHORD>{{{300, 800, 500, 1000}, {500, 900}, {300, 900}}});
  // 8. A pattern brush of one pixel: (550..650, 800..900) in its colour.
  Rec<EMR_CREATEDIBPATTERNBRUSHPT> pattern;
  pattern.Index = 3;
  MakeDib(1, 1, {0x123456}, pattern.Bmi, pattern.Bits);
  b.Add(pattern).Add(Rec<EMR_SELECTOBJECT>{3});
  b.Add(Rec<EMR_RECTANGLE>{{550, 800, 650, 900}});
  // 9. Isotropic: a window of 100 x 100 on a viewport of 200 x 100 keeps units square, so the
  //    box (0,0)-(50,50) from (900, 900) covers (900..950, 900..950), not 900..1000.
  b.Add(Rec<EMR_SAVEDC>{}).Add(Rec<EMR_SETMAPMODE>{MM_ISOTROPIC});
  b.Add(Rec<EMR_SETWINDOWEXTEX>{{100, 100}}).Add(Rec<EMR_SETVIEWPORTEXTEX>{{200, 100}});
  b.Add(Rec<EMR_SETVIEWPORTORGEX>{{900, 900}}).Add(Rec<EMR_SELECTOBJECT>{Stock(BLACK_BRUSH)});
  b.Add(Rec<EMR_RECTANGLE>{{0, 0, 50, 50}}).Add(Rec<EMR_RESTOREDC>{-1});
  // 10. Lines in every form: a 32-bit polyline, a polyline-to, two polylines at once.
  b.Add(Rec<EMR_SELECTOBJECT>{Stock(BLACK_PEN)});
  b.Add(Rec<EMR_POLYLINE>{{{}, 2, {{20, 20}, {980, 20}}}});
  b.Add(Rec<EMR_MOVETOEX>{{20, 40}}).Add(Rec<EMR_POLYLINETO16>{{{}, 1, {{980, 40}}}});
  b.Add(Rec<EMR_POLYPOLYLINE16>{{{}, {{{20, 60}, {980, 60}}, {{20, 80}, {980, 80}}}}});
  // 11. A monochrome brush of vertical stripes (bits 1 1 1 1 0 0 0 0, as a table of palette
  //     indexes) in green text and blue background colours, from the brush origin (2, 0):
  //     (420..590, 450..590); the pixel columns 2..5 of every 8 are blue, the others green.
  Rec<EMR_CREATEMONOBRUSH> mono;
  mono.Index = 4;
  mono.Usage = DIB_PAL_COLORS;
  BITMAPINFOHEADER mh;
  mh.biWidth = 8, mh.biHeight = 8, mh.biBitCount = 1;
  mono.Bmi.assign(44, 0);
  std::memcpy(mono.Bmi.data(), &mh, 40);
  mono.Bmi[42] = 1;  // indexes 0 and 1
  mono.Bits.assign(32, 0);
  for (int row = 0; row < 8; ++row) mono.Bits[4 * static_cast<std::size_t>(row)] = 0xF0;
  b.Add(mono).Add(Rec<EMR_SELECTOBJECT>{4}).Add(Rec<EMR_SELECTOBJECT>{Stock(NULL_PEN)});
  b.Add(Rec<EMR_SETTEXTCOLOR>{RGB(0, 128, 0)}).Add(Rec<EMR_SETBKCOLOR>{RGB(0, 0, 255)});
  b.Add(Rec<EMR_SETBRUSHORGEX>{{2, 0}}).Add(Rec<EMR_RECTANGLE>{{420, 450, 590, 590}});
  b.Add(Rec<EMR_SETTEXTCOLOR>{RGB(0, 0, 0)}).Add(Rec<EMR_SETBKCOLOR>{RGB(255, 255, 255)});
  b.Add(Rec<EMR_SELECTOBJECT>{Stock(WHITE_BRUSH)});
  b.Add(Rec<EMR_DELETEOBJECT>{1}).Add(Rec<EMR_DELETEOBJECT>{2}).Add(Rec<EMR_DELETEOBJECT>{3});
  b.Add(Rec<EMR_DELETEOBJECT>{4});
  return b.File();
}

// An 8-bit DIB of w x 1 pixels whose table holds palette indexes (DIB_PAL_COLORS): indexes[i]
// for colour i, pixel x of colour pixels[x].
inline void MakePaletteDib(const std::vector<WORD>& indexes, const std::vector<BYTE>& pixels, std::vector<BYTE>& bmi,
                           std::vector<BYTE>& bits) {
  BITMAPINFOHEADER ih;
  ih.biWidth = static_cast<LONG>(pixels.size());
  ih.biHeight = 1;
  ih.biBitCount = 8;
  ih.biClrUsed = static_cast<DWORD>(indexes.size());
  bmi.assign(40, 0);
  std::memcpy(bmi.data(), &ih, 40);
  for (WORD i : indexes) bmi.insert(bmi.end(), {static_cast<BYTE>(i), static_cast<BYTE>(i >> 8)});
  bits = pixels;
  bits.resize((pixels.size() + 3) / 4 * 4, 0);
}

// Bitmaps whose tables index the selected palette, on a 1000 x 1000 pixel device; what each
// draws is listed with the checks in EmfPlayerTest.
inline std::vector<BYTE> PaletteRecordsFile() {
  using namespace emf;
  EmfBuilder b;
  const auto entries = [](std::initializer_list<COLORREF> cs) {
    std::vector<BYTE> out;
    for (COLORREF c : cs) out.insert(out.end(), {GetRValue(c), GetGValue(c), GetBValue(c), BYTE{0}});
    return out;
  };
  const auto bitmap = [&](int x, const std::vector<WORD>& indexes) {
    Rec<EMR_STRETCHDIBITS> r;
    r.XDest = x, r.YDest = 0, r.CxDest = 200, r.CyDest = 100, r.CxSrc = 2, r.CySrc = 1;
    r.Usage = DIB_PAL_COLORS;
    MakePaletteDib(indexes, {0, 1}, r.Bmi, r.Bits);
    b.Add(r);
  };
  // 1. (0..200, 0..100): blue, then red, from the palette red, green, blue.
  b.Add(Rec<EMR_CREATEPALETTE>{1, 0x300, 3, entries({RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255)})});
  b.Add(Rec<EMR_SELECTPALETTE>{1}).Add(Rec<EMR_REALIZEPALETTE>{});
  bitmap(0, {2, 0});
  // 2. (300..500, 0..100): the same after its first entry became yellow: blue, yellow.
  b.Add(Rec<EMR_SETPALETTEENTRIES>{1, 0, 1, entries({RGB(255, 255, 0)})});
  bitmap(300, {2, 0});
  // 3. (600..800, 0..100): the default palette's red (13) and blue (16).
  b.Add(Rec<EMR_SAVEDC>{}).Add(Rec<EMR_SELECTPALETTE>{Stock(15)});
  bitmap(600, {13, 16});
  // 4. Restored, the palette is ours again; grown by one entry (black), index 3:
  //    (800..1000, 0..100) green, black.
  b.Add(Rec<EMR_RESTOREDC>{-1}).Add(Rec<EMR_RESIZEPALETTE>{1, 4});
  bitmap(800, {1, 3});
  // 5. A pattern brush through the palette: columns of green and blue over (0..300, 200..400).
  Rec<EMR_CREATEDIBPATTERNBRUSHPT> brush;
  brush.Index = 2;
  brush.Usage = DIB_PAL_COLORS;
  MakePaletteDib({1, 2}, {0, 1}, brush.Bmi, brush.Bits);
  b.Add(brush).Add(Rec<EMR_SELECTOBJECT>{2}).Add(Rec<EMR_SELECTOBJECT>{Stock(NULL_PEN)});
  b.Add(Rec<EMR_RECTANGLE>{{0, 200, 300, 400}});
  // 6. Blended opaque through the palette (yellow, green, blue, black): (400..600, 200..300)
  //    black, then yellow.
  Rec<EMR_ALPHABLEND> blend;
  blend.XDest = 400, blend.YDest = 200, blend.CxDest = 200, blend.CyDest = 100, blend.CxSrc = 2, blend.CySrc = 1;
  blend.Blend = 0x00FF0000;  // source over, constant alpha 255, no alpha of its own
  blend.UsageSrc = DIB_PAL_COLORS;
  MakePaletteDib({3, 0}, {0, 1}, blend.Bmi, blend.Bits);
  b.Add(blend);
  b.Add(Rec<EMR_SELECTOBJECT>{Stock(WHITE_BRUSH)}).Add(Rec<EMR_DELETEOBJECT>{2}).Add(Rec<EMR_DELETEOBJECT>{1});
  return b.File();
}
