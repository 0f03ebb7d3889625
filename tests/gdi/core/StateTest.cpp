/*
 * Exercises what a device context carries (mapping, clip, selected objects, text attributes, save
 * stack), then the lifetime of GDI objects and the calls a recording context passes on. State is
 * set through the free functions and read back through their getters; where it governs drawing,
 * the pixels of an ImageTarget are checked as well. Lifetime tests follow a handle through select,
 * delete, save and restore, asking IsValidGdiObject after each release. For recording, a
 * LogRecorder handed to a DeviceContext turns forwarded calls into lines of text, and the whole
 * log is compared in order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "Pixels.h"
#include "platform/gdi/Gdi.h"
#include "tests/gdi/RecorderAdapter.h"
#include "platform/gdi/RenderTargets.h"

using namespace coretest;

namespace {

// The downcast from the generic handle is unchecked, so the index has to name a stock brush, not a
// pen or a font.
HBRUSH Stock(int index) { return static_cast<HBRUSH>(GetStockObject(index)); }

// Gives the box in the logical units of the current mapping, so the same clip reads differently
// after a mapping change. The region kind that GetClipBox returns is dropped here; a test that has
// to tell an empty clip apart calls GetClipBox itself.
RECT ClipBox(HDC dc) {
  RECT r;
  GetClipBox(dc, &r);
  return r;
}

// Logs what a recording context forwards, with the logical arguments.
class LogRecorder : public gditest::RecorderAdapter {
 public:
  // One entry per forwarded call, in call order: the name, then each argument in decimal after a
  // space.
  std::vector<std::string> Log;
  void SetMapMode(int m) override { Add("SetMapMode", m); }
  void SetWindowExtEx(int x, int y) override { Add("SetWindowExtEx", x, y); }
  void SetViewportOrgEx(int x, int y) override { Add("SetViewportOrgEx", x, y); }
  void IntersectClipRect(int l, int t, int r, int b) override { Add("IntersectClipRect", l, t, r, b); }
  void ResetClip() override { Add("ResetClip"); }
  void SaveDC() override { Add("SaveDC"); }
  void RestoreDC(int level) override { Add("RestoreDC", level); }
  // Handles are pointers whose values differ from run to run, so only the name is logged here, in
  // DeleteObject and for the brush of FillRect. That keeps the log comparable with fixed strings.
  void SelectObject(HGDIOBJ) override { Add("SelectObject"); }
  void DeleteObject(HGDIOBJ) override { Add("DeleteObject"); }
  void SetTextColor(COLORREF c) override { Add("SetTextColor", static_cast<int>(c)); }
  void SetBkMode(int m) override { Add("SetBkMode", m); }
  void MoveToEx(int x, int y) override { Add("MoveToEx", x, y); }
  void LineTo(int x, int y) override { Add("LineTo", x, y); }
  void Rectangle(int l, int t, int r, int b) override { Add("Rectangle", l, t, r, b); }
  void FillRect(const RECT& r, HBRUSH) override { Add("FillRect", r.Left, r.Top, r.Right, r.Bottom); }
  // Only the destination rectangle and the raster operation are logged; the source rectangle, the
  // bits and the header are left out.
  void StretchDIBits(int x, int y, int w, int h, int, int, int, int, const void*, const BITMAPINFO*, UINT, DWORD rop) override {
    Add("StretchDIBits", x, y, w, h, static_cast<int>(rop));
  }

 private:
  // The fold over the comma operator appends the arguments from left to right, so Add("RestoreDC",
  // -1) logs "RestoreDC -1". With no arguments the fold is empty and the bare name is logged. The
  // arguments must be numbers that std::to_string accepts, which is why colours are cast to int
  // first.
  template <typename... A>
  void Add(const char* name, A... args) {
    std::string s = name;
    ((s += " " + std::to_string(args)), ...);
    Log.push_back(s);
  }
};

}  // namespace

// Everything set before the save is given another value before the restore, so no expectation can
// be met by state that was merely left alone.
TEST(State, RestoreDcBringsBackMappingClipObjectsAndAttributes) {
  gdi::ImageTarget target(100, 100);
  HDC dc = target.DC();
  HPEN red = CreatePen(PS_SOLID, 0, RGB(255, 0, 0));
  HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
  // Ten window units span twenty viewport units, so one logical unit is two device pixels and the
  // clip 1..4 becomes 2..8.
  SetMapMode(dc, MM_ANISOTROPIC);
  SetWindowExtEx(dc, 10, 10, nullptr);
  SetViewportExtEx(dc, 20, 20, nullptr);
  IntersectClipRect(dc, 1, 1, 4, 4);  // device 2..8
  SelectObject(dc, red);
  SelectObject(dc, blue);
  SetTextColor(dc, RGB(1, 2, 3));
  SetBkMode(dc, TRANSPARENT);
  // SaveDC returns the level of the new save, counted from 1.
  ASSERT_EQ(SaveDC(dc), 1);

  SetMapMode(dc, MM_TEXT);
  // A null region takes the clip away altogether, so the clip seen after the restore can only come
  // from the saved state.
  SelectClipRgn(dc, nullptr);
  SelectObject(dc, GetStockObject(BLACK_PEN));
  SelectObject(dc, GetStockObject(NULL_BRUSH));
  SetTextColor(dc, RGB(9, 9, 9));
  SetBkMode(dc, OPAQUE);
  ASSERT_TRUE(RestoreDC(dc, -1));

  EXPECT_EQ(GetMapMode(dc), MM_ANISOTROPIC);
  SIZE v;
  GetViewportExtEx(dc, &v);
  EXPECT_EQ(v, (SIZE{20, 20}));
  EXPECT_EQ(ClipBox(dc), (RECT{1, 1, 4, 4}));
  EXPECT_EQ(GetCurrentObject(dc, OBJ_PEN), red);
  EXPECT_EQ(GetCurrentObject(dc, OBJ_BRUSH), blue);
  EXPECT_EQ(GetTextColor(dc), RGB(1, 2, 3));
  EXPECT_EQ(GetBkMode(dc), TRANSPARENT);
  // The restored clip is in force for drawing, too.
  RECT all{0, 0, 50, 50};
  // Under the restored mapping 0..50 covers device 0..100, the whole target, so only the clip can
  // keep a pixel white. Pixel 2 is the first inside, 8 the first past the far edge and 1 the last
  // before the near edge.
  FillRect(dc, &all, Stock(BLACK_BRUSH));
  EXPECT_EQ(target.Pixel(2, 2), kBlack);
  EXPECT_EQ(target.Pixel(8, 8), kWhite);
  EXPECT_EQ(target.Pixel(1, 5), kWhite);
  EXPECT_FALSE(RestoreDC(dc, -1)) << "nothing left to restore";
  // Both objects are replaced in the context before they are deleted. A deleted object that is
  // still selected lives on until its holder lets go of it.
  SelectObject(dc, GetStockObject(BLACK_PEN));
  SelectObject(dc, GetStockObject(WHITE_BRUSH));
  DeleteObject(red);
  DeleteObject(blue);
}

// A positive level names a save counted from the bottom, a negative one counts back from the
// newest. Restoring a save also drops it and those made after it, so the next SaveDC reuses its
// number.
TEST(State, RestoreDcLevelsAbsoluteAndRelative) {
  auto ref = CreateReferenceContext(gdi::ScreenCaps());
  HDC dc = ref.get();
  // Colour k is current when save k is made.
  for (int k = 1; k <= 4; ++k) {
    SetTextColor(dc, static_cast<COLORREF>(k));
    ASSERT_EQ(SaveDC(dc), k);
  }
  SetTextColor(dc, 99);
  // With four saves on the stack, 0 names none, 5 lies above the top and -5 below the bottom. All
  // three are refused.
  EXPECT_FALSE(RestoreDC(dc, 0));
  EXPECT_FALSE(RestoreDC(dc, 5));
  EXPECT_FALSE(RestoreDC(dc, -5));
  EXPECT_EQ(GetTextColor(dc), 99u) << "a refused restore changes nothing";
  // Counting back from four saves, -1 is save 4 and -2 is save 3. Both go, leaving two, hence the
  // 3 returned by the next SaveDC.
  ASSERT_TRUE(RestoreDC(dc, -2));  // the last but one: save 3
  EXPECT_EQ(GetTextColor(dc), 3u);
  EXPECT_EQ(SaveDC(dc), 3) << "saves 3 and 4 are gone";
  // Restoring the first save empties the stack, so even the relative restore after it has nothing
  // to take.
  ASSERT_TRUE(RestoreDC(dc, 1));
  EXPECT_EQ(GetTextColor(dc), 1u);
  EXPECT_FALSE(RestoreDC(dc, -1));
}

// Each save holds its own number as the text colour, so the colour read after a restore tells
// which save it came from.
TEST(State, SaveStackIsBoundedAndStaysUsableAtItsBound) {
  auto ref = CreateReferenceContext(gdi::ScreenCaps());
  HDC dc = ref.get();
  const int bound = static_cast<int>(gdi::MaxSavedStates);
  for (int k = 1; k <= bound; ++k) {
    SetTextColor(dc, static_cast<COLORREF>(k));
    ASSERT_EQ(SaveDC(dc), k);
  }
  SetTextColor(dc, 0xABCDEF);
  // 0 is never a valid level, so it can stand for failure. The restore that follows brings back
  // the colour of save number bound, which shows that the refused save pushed nothing onto the
  // stack.
  EXPECT_EQ(SaveDC(dc), 0) << "one save beyond the bound";
  EXPECT_EQ(GetTextColor(dc), 0xABCDEFu) << "a refused save changes nothing";
  ASSERT_TRUE(RestoreDC(dc, -1));
  EXPECT_EQ(GetTextColor(dc), static_cast<COLORREF>(bound));
  EXPECT_EQ(SaveDC(dc), bound) << "room again after a restore";
  ASSERT_TRUE(RestoreDC(dc, 1));
  EXPECT_EQ(GetTextColor(dc), 1u);
}

// The clip is converted to device pixels when it is set and kept in that form. Drawing and later
// intersections work on the stored pixels, whatever the mapping has become since.
TEST(State, ClipIsFixedInDevicePixelsAndAnEmptyClipDrawsNothing) {
  gdi::ImageTarget target(40, 40);
  HDC dc = target.DC();
  SetMapMode(dc, MM_ANISOTROPIC);
  SetWindowExtEx(dc, 1, 1, nullptr);
  SetViewportExtEx(dc, 2, 2, nullptr);
  EXPECT_EQ(IntersectClipRect(dc, 5, 5, 10, 10), SIMPLEREGION);  // device 10..20
  // A later mapping change does not move it; GetClipBox reports it in the new units.
  SetViewportExtEx(dc, 1, 1, nullptr);
  // The clip was set as 5..10 at two pixels a unit, which is device 10..20. At one pixel a unit
  // the same pixels read as 10..20.
  EXPECT_EQ(ClipBox(dc), (RECT{10, 10, 20, 20}));
  // Only the left edge lies inside the existing clip, so x shrinks to 15..20 while y stays 10..20.
  EXPECT_EQ(IntersectClipRect(dc, 15, 0, 40, 40), SIMPLEREGION);
  EXPECT_EQ(ClipBox(dc), (RECT{15, 10, 20, 20}));
  RECT all{0, 0, 40, 40};
  FillRect(dc, &all, Stock(BLACK_BRUSH));
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 40; ++x)
      ASSERT_EQ(target.Pixel(x, y), (x >= 15 && x < 20 && y >= 10 && y < 20) ? kBlack : kWhite) << x << "," << y;

  // 30..35 does not meet 15..20, so nothing is left. An empty clip still counts as a clip and
  // shuts out all drawing, unlike having no clip, which lets drawing reach the whole surface.
  EXPECT_EQ(IntersectClipRect(dc, 30, 30, 35, 35), NULLREGION);
  RECT box;
  EXPECT_EQ(GetClipBox(dc, &box), NULLREGION);
  // The pixel checked below was painted black earlier, so a grey fill that got through would show
  // there.
  FillRect(dc, &all, Stock(GRAY_BRUSH));
  MoveToEx(dc, 0, 12, nullptr);
  LineTo(dc, 40, 12);
  EXPECT_EQ(target.Pixel(16, 12), kBlack) << "nothing drawn through an empty clip";

  // Without a clip the reported box is the whole 40 x 40 surface, and the kind is a simple region
  // rather than an empty one.
  EXPECT_EQ(SelectClipRgn(dc, nullptr), SIMPLEREGION);
  FillRect(dc, &all, Stock(GRAY_BRUSH));
  EXPECT_EQ(target.Pixel(0, 0), 0x808080u);
  EXPECT_EQ(ClipBox(dc), (RECT{0, 0, 40, 40}));
}

// A clip mapped from extreme page coordinates reaches the ends of the int range: its far edges
// are pulled in, its near edges stay exact, and nothing overflows on the way to the surface.
TEST(State, ClipFromExtremeMappingKeepsItsNearEdgesAndOverflowsNothing) {
  // With a window extent of 1, one logical unit is 2^30 device pixels. Two units already give
  // 2^31, one more than the largest int, so the corners used below land far outside the range.
  constexpr int kHuge = 1 << 30;
  struct Case {
    const char* name;
    SIZE viewportExt;
    // The device position of logical (0, 0), and so the exact near edge in the cases that have one
    // on the surface. With origin 20 and clip -5..0, the right edge is 20 and the left one is
    // about -5 * 2^30, which leaves pixels 0..20.
    POINT viewportOrg;
    RECT clip;         // logical
    // Multiplies device positions on the way to the surface. The near edge at 20 lands on 10 at
    // scale 0.5, and the corner (10, 15) on (20, 30) at scale 2.
    double playback;   // device -> surface scale
    RECT black;        // surface pixels a fill of everything reaches
  } cases[] = {
      {"both ends beyond the int range", {kHuge, kHuge}, {0, 0}, {-10, -10, 10, 10}, 1, {0, 0, 40, 40}},
      {"far corner beyond, near corner on the surface", {kHuge, kHuge}, {20, 20}, {-5, -5, 0, 0}, 1, {0, 0, 20, 20}},
      {"y growing upwards", {kHuge, -kHuge}, {20, 10}, {0, 0, 5, 5}, 1, {20, 0, 40, 10}},
      {"through a playback scale", {kHuge, kHuge}, {20, 20}, {-5, -5, 0, 0}, 0.5, {0, 0, 10, 10}},
      {"through a playback enlargement", {kHuge, kHuge}, {10, 15}, {0, 0, 5, 5}, 2, {20, 30, 40, 40}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gdi::ImageTarget target(40, 40);
    HDC dc = target.DC();
    SetMapMode(dc, MM_ANISOTROPIC);
    SetWindowExtEx(dc, 1, 1, nullptr);
    SetViewportExtEx(dc, c.viewportExt.cx, c.viewportExt.cy, nullptr);
    SetViewportOrgEx(dc, c.viewportOrg.X, c.viewportOrg.Y, nullptr);
    EXPECT_EQ(IntersectClipRect(dc, c.clip.Left, c.clip.Top, c.clip.Right, c.clip.Bottom), SIMPLEREGION);
    // The mapping is brought back to one pixel a unit with its origin at zero, so that the fill
    // below is given in plain device pixels. The origin needs its own call.
    SetMapMode(dc, MM_TEXT);  // the clip stays where it is in device pixels
    SetViewportOrgEx(dc, 0, 0, nullptr);
    // Set only after the clip, so the clip is recorded in unscaled device pixels and the scale
    // comes into play when drawing.
    dc->State().Playback = gdi::Affine::Scale(c.playback, c.playback);
    // 200 is wide enough for every case: at scale 0.5 it still reaches 100, past the 40 pixel
    // surface, so the clip alone bounds the black area.
    RECT all{0, 0, 200, 200};
    FillRect(dc, &all, Stock(BLACK_BRUSH));
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 40; ++x) {
        const bool in = x >= c.black.Left && x < c.black.Right && y >= c.black.Top && y < c.black.Bottom;
        ASSERT_EQ(target.Pixel(x, y), in ? kBlack : kWhite) << x << "," << y;
      }
  }
}

// Deleting a held object only condemns it. The handle stays valid while a current state, a saved
// state or a context holds it, cannot be selected again meanwhile, and is freed with the last
// hold.
TEST(Objects, DeletedObjectLivesUntilNoContextOrSavedStateHoldsIt) {
  auto a = CreateReferenceContext(gdi::ScreenCaps());
  auto b = CreateReferenceContext(gdi::ScreenCaps());
  HGDIOBJ black = GetStockObject(BLACK_PEN);

  // Held by the current state: freed when replaced.
  HPEN pen = CreatePen(PS_SOLID, 1, 0);
  SelectObject(a.get(), pen);
  EXPECT_TRUE(DeleteObject(pen));
  EXPECT_TRUE(IsValidGdiObject(pen)) << "still selected";
  EXPECT_EQ(SelectObject(b.get(), pen), nullptr) << "a deleted object is not selected anew";
  EXPECT_FALSE(DeleteObject(pen)) << "deleted twice";
  // This call gives up the last hold, so the pen is already freed when its handle comes back. The
  // returned pointer is good for comparing only.
  EXPECT_EQ(SelectObject(a.get(), black), pen);
  EXPECT_FALSE(IsValidGdiObject(pen));

  // Held by a saved state: alive through the restore, freed when replaced after it.
  HBRUSH brush = CreateSolidBrush(RGB(1, 2, 3));
  SelectObject(a.get(), brush);
  // The save takes a hold of its own, so after the white brush is selected the saved state alone
  // keeps the brush alive. The restore passes that hold back to the current state.
  SaveDC(a.get());
  SelectObject(a.get(), GetStockObject(WHITE_BRUSH));
  EXPECT_TRUE(DeleteObject(brush));
  EXPECT_TRUE(IsValidGdiObject(brush));
  RestoreDC(a.get(), -1);
  EXPECT_EQ(GetCurrentObject(a.get(), OBJ_BRUSH), brush);
  LOGBRUSH lb;
  // A condemned object can still be read in full while something holds it.
  EXPECT_EQ(GetObjectW(brush, sizeof lb, &lb), static_cast<int>(sizeof lb));
  EXPECT_EQ(lb.lbColor, RGB(1, 2, 3));
  SelectObject(a.get(), GetStockObject(WHITE_BRUSH));
  EXPECT_FALSE(IsValidGdiObject(brush));

  // Held by a context that goes away.
  HPEN other = CreatePen(PS_DASH, 0, 0);
  SelectObject(b.get(), other);
  DeleteObject(other);
  EXPECT_TRUE(IsValidGdiObject(other));
  // Destroying the context drops its holds, which frees the pen that was deleted while selected
  // there.
  b.reset();
  EXPECT_FALSE(IsValidGdiObject(other));

  // Not held at all: freed at once. Stock objects are never freed.
  HPEN loose = CreatePen(PS_SOLID, 0, 0);
  EXPECT_TRUE(DeleteObject(loose));
  EXPECT_FALSE(IsValidGdiObject(loose));
  // Deleting a stock object reports success and has no effect, so code may delete whatever it
  // selected without asking where it came from.
  EXPECT_TRUE(DeleteObject(black));
  EXPECT_TRUE(IsValidGdiObject(black, OBJ_PEN));
}

TEST(Objects, SelectObjectRefusesForeignHandlesAndReturnsThePreviousOfItsType) {
  auto ref = CreateReferenceContext(gdi::ScreenCaps());
  HDC dc = ref.get();
  // A new context: white brush, black pen, a font with the default face and size.
  EXPECT_EQ(GetCurrentObject(dc, OBJ_BRUSH), GetStockObject(WHITE_BRUSH));
  EXPECT_EQ(GetCurrentObject(dc, OBJ_PEN), GetStockObject(BLACK_PEN));
  LOGFONTW font;
  // Height and face start with values a default font does not have, so the zeros expected below
  // prove that GetObjectW wrote the structure.
  font.lfHeight = 77;
  font.lfFaceName[0] = u'x';
  ASSERT_EQ(GetObjectW(GetCurrentObject(dc, OBJ_FONT), sizeof font, &font), static_cast<int>(sizeof font));
  EXPECT_EQ(font.lfHeight, 0);
  EXPECT_EQ(font.lfFaceName[0], 0);

  // A real pen object whose address was not handed out by a Create function. Selecting it is
  // refused, its type reads as 0, and the selected pen stays as it was.
  gdi::GdiPen forged(LOGPEN{PS_SOLID, {0, 0}, 0});  // never registered
  EXPECT_EQ(SelectObject(dc, &forged), nullptr);
  EXPECT_EQ(SelectObject(dc, nullptr), nullptr);
  EXPECT_EQ(GetObjectType(&forged), 0u);
  EXPECT_EQ(GetCurrentObject(dc, OBJ_PEN), GetStockObject(BLACK_PEN));

  HBRUSH hatch = CreateHatchBrush(HS_CROSS, RGB(0, 0, 255));
  HPEN dash = CreatePen(PS_DASH, 3, RGB(9, 9, 9));
  // Brush and pen have separate slots: selecting the pen in between does not disturb the brush,
  // and each call returns the earlier object of its own type.
  EXPECT_EQ(SelectObject(dc, hatch), GetStockObject(WHITE_BRUSH));
  EXPECT_EQ(SelectObject(dc, dash), GetStockObject(BLACK_PEN));
  EXPECT_EQ(SelectObject(dc, GetStockObject(NULL_BRUSH)), hatch);
  EXPECT_EQ(GetObjectType(hatch), static_cast<DWORD>(OBJ_BRUSH));
  EXPECT_EQ(GetObjectType(dash), static_cast<DWORD>(OBJ_PEN));
  LOGPEN lp;
  ASSERT_EQ(GetObjectW(dash, sizeof lp, &lp), static_cast<int>(sizeof lp));
  EXPECT_EQ(lp.lopnStyle, static_cast<UINT>(PS_DASH));
  EXPECT_EQ(lp.lopnWidth.X, 3);
  // With a null buffer nothing is copied and the size needed is returned, so a caller can ask
  // before allocating.
  EXPECT_EQ(GetObjectW(dash, 0, nullptr), static_cast<int>(sizeof(LOGPEN))) << "size asked for";

  // Windows hatch styles run from 0 to 5, so 6 is the first one refused. A creation that is
  // refused gives a null handle.
  EXPECT_EQ(CreateHatchBrush(6, 0), nullptr);
  EXPECT_EQ(CreatePen(7, 0, 0), nullptr);
  const LOGBRUSH pattern{3, 0, 0};  // BS_PATTERN
  EXPECT_EQ(CreateBrushIndirect(&pattern), nullptr);
  SelectObject(dc, GetStockObject(BLACK_PEN));
  DeleteObject(hatch);
  DeleteObject(dash);
}

TEST(Objects, FontFaceIsCutTo31CodeUnitsAndTerminated) {
  LOGFONTW in;
  // All 32 code units are filled, so the stored copy has to give up the last one for its
  // terminator. Building the string from the array below relies on that terminator to stop.
  for (WCHAR& c : in.lfFaceName) c = u'あ';  // no terminator at all
  in.lfHeight = -35;
  HFONT f = CreateFontIndirectW(&in);
  ASSERT_NE(f, nullptr);
  LOGFONTW out;
  ASSERT_EQ(GetObjectW(f, sizeof out, &out), static_cast<int>(sizeof out));
  EXPECT_EQ(std::u16string(out.lfFaceName), std::u16string(31, u'あ'));
  EXPECT_EQ(out.lfFaceName[31], 0);
  EXPECT_EQ(out.lfHeight, -35);
  EXPECT_EQ(GetObjectType(f), static_cast<DWORD>(OBJ_FONT));
  DeleteObject(f);
}

// One field changed at a time makes another font; what lies after the face's terminator does not.
TEST(Objects, SameLogFontComparesEveryFieldAndTheFaceUpToItsEnd) {
  // The value initialisation zeroes the rest of the face array, so the name is terminated and the
  // units behind it are defined.
  LOGFONTW base{};
  base.lfHeight = -35;
  base.lfWeight = FW_BOLD;
  const std::u16string face = u"ＭＳ 明朝";
  std::copy(face.begin(), face.end(), base.lfFaceName);
  const std::function<void(LOGFONTW&)> changes[] = {
      [](LOGFONTW& f) { f.lfHeight = 35; },         [](LOGFONTW& f) { f.lfWidth = 1; },
      [](LOGFONTW& f) { f.lfEscapement = 900; },    [](LOGFONTW& f) { f.lfOrientation = 900; },
      [](LOGFONTW& f) { f.lfWeight = FW_NORMAL; },  [](LOGFONTW& f) { f.lfItalic = 1; },
      [](LOGFONTW& f) { f.lfUnderline = 1; },       [](LOGFONTW& f) { f.lfStrikeOut = 1; },
      [](LOGFONTW& f) { f.lfCharSet = SHIFTJIS_CHARSET; }, [](LOGFONTW& f) { f.lfOutPrecision = 3; },
      [](LOGFONTW& f) { f.lfClipPrecision = 2; },   [](LOGFONTW& f) { f.lfQuality = 4; },
      [](LOGFONTW& f) { f.lfPitchAndFamily = 1; },  [](LOGFONTW& f) { f.lfFaceName[1] = u'Ｐ'; },
      [](LOGFONTW& f) { f.lfFaceName[4] = u'体'; },  // one longer
  };
  EXPECT_TRUE(SameLogFont(base, base));
  for (std::size_t i = 0; i < std::size(changes); ++i) {
    // Starting from a fresh copy each time keeps the difference to one change. Both argument
    // orders are tried, since the comparison has to be symmetric.
    LOGFONTW other = base;
    changes[i](other);
    EXPECT_FALSE(SameLogFont(base, other)) << i;
    EXPECT_FALSE(SameLogFont(other, base)) << i;
  }
  LOGFONTW tail = base;
  // Index 10 lies beyond the five-unit name and its terminator, in a part of the array that does
  // not belong to the name.
  tail.lfFaceName[10] = u'x';  // after the terminator
  EXPECT_TRUE(SameLogFont(base, tail));
}

TEST(Recording, EveryCallIsForwardedWithLogicalArgumentsAndStateStillChanges) {
  // The context keeps a plain pointer to the recorder, so the recorder is declared first and
  // outlives it.
  LogRecorder rec;
  gdi::DeviceContext dc(gdi::ScreenCaps(), nullptr, &rec);
  HDC h = &dc;
  SetMapMode(h, MM_ANISOTROPIC);
  SetWindowExtEx(h, 2099, 2969, nullptr);
  SetViewportOrgEx(h, 5, 6, nullptr);
  // The mapping set above is not applied to what is forwarded: 10 20 30 40 is logged just as it
  // was passed.
  IntersectClipRect(h, 10, 20, 30, 40);
  SaveDC(h);
  SetTextColor(h, 0x123456);
  SetBkMode(h, TRANSPARENT);
  // Creating a pen involves no context and leaves no entry. DeleteObject takes no context either,
  // yet the recorder in which the pen was selected is told of it.
  HPEN pen = CreatePen(PS_SOLID, 0, 0);
  SelectObject(h, pen);
  MoveToEx(h, 100, 200, nullptr);
  LineTo(h, 300, 400);
  Rectangle(h, 1, 2, 3, 4);
  RECT r{7, 8, 9, 10};
  FillRect(h, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  EXPECT_EQ(GetTextColor(h), 0x123456u) << "a recording context keeps its state";
  EXPECT_EQ(GetCurrentObject(h, OBJ_PEN), pen);
  SelectObject(h, GetStockObject(BLACK_PEN));
  DeleteObject(pen);
  RestoreDC(h, -1);
  SelectClipRgn(h, nullptr);

  // Queries leave no entry, and SelectClipRgn with a null region appears as ResetClip. Numbers are
  // decimal: the colour 0x123456 is logged as 1193046.
  const std::vector<std::string> expected = {
      "SetMapMode 8",       "SetWindowExtEx 2099 2969", "SetViewportOrgEx 5 6", "IntersectClipRect 10 20 30 40",
      "SaveDC",             "SetTextColor 1193046",     "SetBkMode 1",          "SelectObject",
      "MoveToEx 100 200",   "LineTo 300 400",           "Rectangle 1 2 3 4",    "FillRect 7 8 9 10",
      "SelectObject",       "DeleteObject",             "RestoreDC -1",         "ResetClip"};
  EXPECT_EQ(rec.Log, expected);
  // The colour was set after SaveDC, so the restore brings back the default black.
  EXPECT_EQ(GetTextColor(h), 0u) << "restored with the rest of the state";
}

// Drawing calls on a context without a surface still report success and still move the current
// position.
TEST(Recording, ReferenceContextDrawsNothingButKeepsItsState) {
  auto ref = CreateReferenceContext(gdi::ScreenCaps());
  HDC dc = ref.get();
  EXPECT_TRUE(MoveToEx(dc, 3, 4, nullptr));
  EXPECT_TRUE(LineTo(dc, 30, 40));
  EXPECT_TRUE(Rectangle(dc, 0, 0, 10, 10));
  EXPECT_TRUE(Ellipse(dc, 0, 0, 10, 10));
  const POINT pts[] = {{0, 0}, {5, 5}, {0, 5}};
  EXPECT_TRUE(Polygon(dc, pts, 3));
  // One point makes no polygon, so the call fails although the context is valid.
  EXPECT_FALSE(Polygon(dc, pts, 1));
  POINT cp;
  // LineTo left the position at (30, 40), and the rectangle, ellipse and polygon after it did not
  // move it. MoveToEx hands back the old position.
  MoveToEx(dc, 0, 0, &cp);
  EXPECT_EQ(cp, (POINT{30, 40}));
  EXPECT_FALSE(LineTo(nullptr, 1, 1));
}
