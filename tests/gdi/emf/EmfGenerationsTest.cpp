// One scene a drawing call: drawn directly, recorded and played, and played into a second
// recording and played from there. All three give the same pixels.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "EmfTestUtil.h"
#include "platform/gdi/detail/Dib.h"

namespace {

constexpr int kW = 120, kH = 90;

void Background(HDC dc) {
  // Stripes of colour, so that operations that combine with what is there show.
  for (int i = 0; i < 6; ++i) {
    // The values stay within a byte across the loop: the last stripe, i = 5, is RGB(200, 50, 215).
    HBRUSH b = CreateSolidBrush(RGB(static_cast<BYTE>(40 * i), static_cast<BYTE>(200 - 30 * i), static_cast<BYTE>(90 + 25 * i)));
    // Six stripes of 20 pixels fill the width of 120 exactly.
    const RECT r{20 * i, 0, 20 * i + 20, kH};
    FillRect(dc, &r, b);
    DeleteObject(b);
  }
}

struct Scene {
  const char* Name;
  // Runs unchanged on an image's DC and on a recording DC. It may leave clip, modes and selected
  // objects behind, as the test draws nothing more on that DC.
  std::function<void(HDC)> Draw;
};

const std::vector<Scene>& Scenes() {
  static const std::vector<Scene> scenes = {
      {"rectangle", [](HDC dc) { Rectangle(dc, 10, 10, 70, 50); }},
      {"ellipse", [](HDC dc) {
         HPEN p = CreatePen(PS_SOLID, 3, RGB(200, 0, 0));
         HGDIOBJ old = SelectObject(dc, p);
         Ellipse(dc, 10, 10, 100, 70);
         // The old pen goes back in before the delete, since an object should not be deleted while
         // a DC has it selected.
         SelectObject(dc, old);
         DeleteObject(p);
       }},
      {"round rectangle", [](HDC dc) { RoundRect(dc, 10, 10, 100, 70, 20, 16); }},
      {"lines", [](HDC dc) {
         const POINT pts[] = {{5, 5}, {60, 80}, {110, 10}};
         Polyline(dc, pts, 3);
         MoveToEx(dc, 5, 60, nullptr);
         LineTo(dc, 115, 60);
       }},
      {"dotted pen", [](HDC dc) {
         HPEN p = CreatePen(PS_DOT, 0, RGB(0, 0, 160));
         HGDIOBJ old = SelectObject(dc, p);
         MoveToEx(dc, 5, 40, nullptr);
         LineTo(dc, 115, 40);
         SelectObject(dc, old);
         DeleteObject(p);
       }},
      {"polygon, winding", [](HDC dc) {
         // The outline crosses itself, so the fill mode shows: WINDING fills the pentagon in the
         // middle, while ALTERNATE would leave it open.
         const POINT star[] = {{60, 5}, {88, 85}, {15, 35}, {105, 35}, {32, 85}};
         SetPolyFillMode(dc, WINDING);
         SelectObject(dc, GetStockObject(GRAY_BRUSH));
         Polygon(dc, star, 5);
       }},
      {"fill and frame", [](HDC dc) {
         HBRUSH b = CreateSolidBrush(RGB(0, 120, 0));
         const RECT r{10, 10, 60, 40}, f{50, 30, 110, 80};
         FillRect(dc, &r, b);
         FrameRect(dc, &f, b);
         DeleteObject(b);
       }},
      {"pattern blits", [](HDC dc) {
         HBRUSH b = CreateSolidBrush(RGB(0x96, 0x5A, 0xF0));
         HGDIOBJ old = SelectObject(dc, b);
         PatBlt(dc, 10, 10, 40, 40, DSTINVERT);
         // Overlaps the first blit from x 40 to 50 and y 30 to 50, so there the XOR works on
         // pixels that are already inverted.
         PatBlt(dc, 40, 30, 60, 40, PATINVERT);
         SelectObject(dc, old);
         DeleteObject(b);
       }},
      {"bitmap, raster operations", [](HDC dc) {
         BITMAPINFO bi{};
         bi.bmiHeader.biWidth = 2;
         bi.bmiHeader.biHeight = 2;
         bi.bmiHeader.biBitCount = 24;
         // Two 24-bit pixels take 6 bytes, padded to 8. The height is positive, so the first row,
         // red and green, is the bottom one.
         const BYTE px[2][8] = {{0, 0, 255, 0, 255, 0, 0, 0}, {255, 0, 0, 0x7E, 0x18, 0xC3, 0, 0}};
         // The four targets don't overlap, so each raster operation combines with the stripes
         // alone.
         StretchDIBits(dc, 5, 5, 50, 40, 0, 0, 2, 2, px, &bi, DIB_RGB_COLORS, SRCCOPY);
         StretchDIBits(dc, 60, 5, 50, 40, 0, 0, 2, 2, px, &bi, DIB_RGB_COLORS, SRCAND);
         StretchDIBits(dc, 5, 48, 50, 40, 0, 0, 2, 2, px, &bi, DIB_RGB_COLORS, SRCINVERT);
         StretchDIBits(dc, 60, 48, 50, 40, 0, 0, 2, 2, px, &bi, DIB_RGB_COLORS, SRCPAINT);
       }},
      {"alpha blend", [](HDC dc) {
         BITMAPINFO bi{};
         bi.bmiHeader.biWidth = 2;
         // A negative height means that the rows run from the top down.
         bi.bmiHeader.biHeight = -1;
         bi.bmiHeader.biBitCount = 32;
         // Alpha is in the top byte and the colours are already multiplied by it, so no colour
         // byte exceeds its alpha: half-covering red, then quarter-covering green.
         const std::uint32_t px[] = {0x80800000, 0x40004000};
         GdiAlphaBlend(dc, 10, 10, 100, 60, px, &bi, 0, 0, 2, 1);
       }},
      {"XOR and NOT-XOR", [](HDC dc) {
         // Without a pen there is no outline to be combined by the raster operation as well.
         SelectObject(dc, GetStockObject(NULL_PEN));
         HBRUSH b = CreateSolidBrush(RGB(200, 40, 90));
         HGDIOBJ old = SelectObject(dc, b);
         SetROP2(dc, R2_XORPEN);
         const POINT tri[] = {{5, 5}, {110, 20}, {30, 85}};
         Polygon(dc, tri, 3);
         SetROP2(dc, R2_NOTXORPEN);
         // Covers part of the triangle, so NOT-XOR also works on pixels that the XOR has changed.
         Rectangle(dc, 60, 40, 115, 85);
         SetROP2(dc, R2_COPYPEN);
         SelectObject(dc, old);
         DeleteObject(b);
       }},
      {"clip rectangle", [](HDC dc) {
         IntersectClipRect(dc, 20, 20, 80, 60);
         SelectObject(dc, GetStockObject(BLACK_BRUSH));
         // Asks for the whole image; what stays unpainted is due to the clip.
         Rectangle(dc, 0, 0, kW, kH);
       }},
      {"clip polygons", [](HDC dc) {
         SelectClipPolygons(dc, {{{60, 5}, {88, 85}, {15, 35}, {105, 35}, {32, 85}}}, ALTERNATE, RGN_COPY);
         // ALTERNATE leaves the star's middle open below y = 35. This square starts at y = 30, so
         // it also cuts into the top arm, and the subtraction shows.
         SelectClipPolygons(dc, {{{50, 30}, {70, 30}, {70, 50}, {50, 50}}}, ALTERNATE, RGN_DIFF);
         SelectObject(dc, GetStockObject(BLACK_BRUSH));
         Rectangle(dc, 0, 0, kW, kH);
       }},
      {"pattern brushes", [](HDC dc) {
         // A 3 x 2 colour tile from the brush origin (2, 1), and an 8 x 2 monochrome one in the
         // text and background colours, through a shape, a fill and a pattern blit.
         std::vector<BYTE> bmi, bits;
         MakeDib(3, 2, {0xC00000, 0x00A000, 0x0000E0, 0xF0F000, 0x101010, 0x00F0F0}, bmi, bits);
         // CreateDIBPatternBrushPt takes a single pointer, so the bits must follow the header
         // directly.
         std::vector<BYTE> packed = bmi;
         packed.insert(packed.end(), bits.begin(), bits.end());
         HBRUSH colour = CreateDIBPatternBrushPt(packed.data(), DIB_RGB_COLORS);
         BITMAPINFOHEADER mh;
         mh.biWidth = 8, mh.biHeight = 2, mh.biBitCount = 1;
         // A 40-byte header and two palette entries of 4 bytes. The first stays black; the second,
         // at 44, is made white below.
         std::vector<BYTE> info(48, 0);
         std::memcpy(info.data(), &mh, 40);
         info[44] = info[45] = info[46] = 255;
         // A row of 8 one-bit pixels is one byte, padded to four.
         const BYTE monoBits[8] = {0xC3, 0, 0, 0, 0x5A, 0, 0, 0};
         HBRUSH mono = detail::CreatePatternBrushChecked(reinterpret_cast<const BITMAPINFO*>(info.data()), info.size(),
                                                         monoBits, sizeof monoBits, DIB_RGB_COLORS, true);
         SetBrushOrgEx(dc, 2, 1, nullptr);
         HGDIOBJ old = SelectObject(dc, colour);
         Rectangle(dc, 5, 5, 60, 45);
         // Set before the monochrome brush is used, as such a brush takes its colours from the DC
         // at the time of drawing.
         SetTextColor(dc, RGB(200, 0, 0));
         SetBkColor(dc, RGB(0, 0, 190));
         const RECT r{65, 5, 115, 45};
         FillRect(dc, &r, mono);
         // The same brush is now tiled from another origin, so the blit shows whether a change of
         // origin is recorded between two uses.
         SetBrushOrgEx(dc, 0, 0, nullptr);
         SelectObject(dc, mono);
         PatBlt(dc, 10, 50, 100, 35, PATCOPY);
         SelectObject(dc, old);
         DeleteObject(colour);
         DeleteObject(mono);
       }},
      {"clip union and exclusive or", [](HDC dc) {
         SelectClipPolygons(dc, {{{10, 10}, {50, 10}, {50, 50}, {10, 50}}}, ALTERNATE, RGN_COPY);
         SelectClipPolygons(dc, {{{60, 5}, {88, 85}, {15, 35}, {105, 35}, {32, 85}}}, WINDING, RGN_OR);
         // Takes out what the rectangle shares with the region so far and adds the rest of it. The
         // result depends on the order of the three calls.
         SelectClipPolygons(dc, {{{40, 40}, {115, 40}, {115, 85}, {40, 85}}}, ALTERNATE, RGN_XOR);
         SelectObject(dc, GetStockObject(BLACK_BRUSH));
         Rectangle(dc, 0, 0, kW, kH);
       }},
      {"text", [](HDC dc) {
         LOGFONTW lf{};
         // A negative height asks for the height of the characters, a positive one for that of the
         // whole cell.
         lf.lfHeight = -20;
         const char16_t face[] = u"Arial";
         // The end of the array lies behind the terminator, so the zero is copied too.
         std::copy(std::begin(face), std::end(face), lf.lfFaceName);
         HFONT f = CreateFontIndirectW(&lf);
         HGDIOBJ old = SelectObject(dc, f);
         SetBkMode(dc, TRANSPARENT);
         TextOutW(dc, 8, 30, u"Harbor", 6);
         SelectObject(dc, old);
         DeleteObject(f);
       }},
  };
  return scenes;
}

// Goes row by row from the top, so equal indices in two results mean the same pixel.
std::vector<std::uint32_t> Pixels(const gdi::ImageTarget& t) {
  std::vector<std::uint32_t> out;
  for (int y = 0; y < t.Height(); ++y)
    for (int x = 0; x < t.Width(); ++x) out.push_back(t.Pixel(x, y));
  return out;
}

long Differing(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b) {
  long n = 0;
  // Runs over the length of a, so b must be at least as long. Here both come from images of 120 x
  // 90 pixels.
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i]) ++n;
  return n;
}

// A recording on a reference device of the target's size, framed to exactly its pixels.
HDC StartRecording(const gdi::ImageTarget& reference) {
  // The device size in whole millimetres may be rounded, but the frame is made from the same
  // numbers. The rounding cancels out, and the frame covers exactly the device's pixels, which
  // lets playback into a rectangle of that size run without scaling.
  const RECT frame{0, 0, GetDeviceCaps(reference.DC(), HORZSIZE) * 100, GetDeviceCaps(reference.DC(), VERTSIZE) * 100};
  return CreateEnhMetaFileW(reference.DC(), nullptr, &frame, nullptr);
}

TEST(EmfGenerations, EveryCallDrawsTheSameDirectlyRecordedAndRecordedAgain) {
  for (const Scene& s : Scenes()) {
    SCOPED_TRACE(s.Name);
    gdi::ImageTarget direct(kW, kH);
    Background(direct.DC());
    SaveDC(direct.DC());
    s.Draw(direct.DC());
    RestoreDC(direct.DC(), -1);

    // Supplies the device measurements for both recordings; nothing is drawn on it.
    gdi::ImageTarget reference(kW, kH);
    HDC rec = StartRecording(reference);
    // The background is recorded too, because the images used for playback get their stripes from
    // the metafile alone.
    Background(rec);
    s.Draw(rec);
    EmfHandle first(CloseEnhMetaFile(rec));
    ASSERT_TRUE(first);
    const RECT all{0, 0, kW, kH};
    gdi::ImageTarget played(kW, kH);
    ASSERT_TRUE(PlayEnhMetaFile(played.DC(), first.get(), &all));

    HDC rec2 = StartRecording(reference);
    // Playing into a recording turns the records back into drawing calls and those into new
    // records, so a loss in either direction shows up in the second metafile.
    ASSERT_TRUE(PlayEnhMetaFile(rec2, first.get(), &all));
    EmfHandle second(CloseEnhMetaFile(rec2));
    ASSERT_TRUE(second);
    gdi::ImageTarget again(kW, kH);
    ASSERT_TRUE(PlayEnhMetaFile(again.DC(), second.get(), &all));

    const std::vector<std::uint32_t> d = Pixels(direct);
    gdi::ImageTarget bare(kW, kH);
    Background(bare.DC());
    // Guards the two comparisons below: a scene that drew nothing would give equal images without
    // testing anything.
    EXPECT_GT(Differing(d, Pixels(bare)), 50) << "the scene draws";
    EXPECT_EQ(Differing(d, Pixels(played)), 0) << "played";
    EXPECT_EQ(Differing(d, Pixels(again)), 0) << "second generation";
  }
}

}  // namespace
