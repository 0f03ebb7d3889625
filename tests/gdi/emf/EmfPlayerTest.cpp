// Playback: a recorded drawing played into an image looks like the drawing done directly, at
// the same scale, at others and turned; playing into a recording keeps coordinates exact; the
// target's own state and clip survive playback.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/base/Rounding.h"
#include "platform/gdi/Gdi.h"
#include "platform/gdi/RenderTargets.h"
#include "platform/gdi/emf/EmfCodec.h"
#include "platform/gdi/emf/EnhMetaFile.h"
#include "tests/gdi/emf/EmfTestUtil.h"

namespace {

// The scene recorded against a 400 x 300 display at 96 dpi; the frame covers the whole device,
// so frame pixels are device pixels.
EmfHandle RecordScene(bool withText = true) {
  gdi::ImageTarget reference(400, 300);
  const RECT frame{0, 0, GetDeviceCaps(reference.DC(), HORZSIZE) * 100, GetDeviceCaps(reference.DC(), VERTSIZE) * 100};
  HDC dc = CreateEnhMetaFileW(reference.DC(), nullptr, &frame, nullptr);
  DrawSampleScene(dc, 400, 300, withText);
  return EmfHandle(CloseEnhMetaFile(dc));
}

TEST(EmfPlayback, FrameOfTheSceneIsTheReferenceDevice) {
  EmfHandle mf = RecordScene();
  ASSERT_TRUE(mf);
  EXPECT_EQ(emf::FramePixels(mf->Header()), (RECT{0, 0, 400, 300}));
}

struct ScaleCase {
  const char* Name;
  int Width, Height;
  bool WithText;
  double MaxMismatch;  // share of pixels without a close pixel nearby
};

TEST(EmfPlayback, PlayedLooksLikeDrawnDirectlyAtAnyScale) {
  // Tolerance: a pixel matches a pixel within one of it that differs by at most 80 of 255 on
  // every channel. At another scale the outlines of wide pens sit up to half a pixel apart
  // (pixel centres are those of the recording's device); a shape that is missing, shifted by
  // two pixels or of another colour still fails. Text is compared only where the glyphs keep
  // their proportions: stretched unevenly, played text stretches (as it must) while text drawn
  // directly keeps its natural width.
  const ScaleCase cases[] = {
      {"same scale", 400, 300, true, 0.0005},
      {"twice", 800, 600, true, 0.01},
      {"half", 200, 150, true, 0.005},
      {"two and a half", 1000, 750, true, 0.005},
      {"wider than tall", 700, 300, false, 0.005},
  };
  for (const ScaleCase& c : cases) {
    SCOPED_TRACE(c.Name);
    EmfHandle mf = RecordScene(c.WithText);
    ASSERT_TRUE(mf);
    gdi::ImageTarget direct(c.Width, c.Height), played(c.Width, c.Height);
    DrawSampleScene(direct.DC(), c.Width, c.Height, c.WithText);
    const RECT dest{0, 0, c.Width, c.Height};
    ASSERT_TRUE(PlayEnhMetaFile(played.DC(), mf.get(), &dest));
    EXPECT_GT(InkedPixels(played), c.Width * c.Height / 5);
    EXPECT_LE(MismatchShare(played, direct, 1, 80), c.MaxMismatch);
  }
}

TEST(EmfPlayback, RectangleGivenTheOtherWayRoundTurnsOrMirrors) {
  EmfHandle mf = RecordScene();
  ASSERT_TRUE(mf);
  gdi::ImageTarget direct(400, 300);
  DrawSampleScene(direct.DC(), 400, 300);
  struct Case {
    const char* Name;
    RECT Dest;
    bool FlipX, FlipY;
  } cases[] = {
      {"right-to-left and bottom-to-top: a half turn", {400, 300, 0, 0}, true, true},
      {"right-to-left only: a mirror", {400, 0, 0, 300}, true, false},
      {"bottom-to-top only: a mirror", {0, 300, 400, 0}, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    gdi::ImageTarget played(400, 300);
    ASSERT_TRUE(PlayEnhMetaFile(played.DC(), mf.get(), &c.Dest));
    const double share = MismatchShare(played, direct, 1, 48, [&](int& x, int& y) {
      if (c.FlipX) x = 399 - x;
      if (c.FlipY) y = 299 - y;
    });
    EXPECT_LE(share, 0.01);
    // And it really is turned: unflipped, the pictures differ.
    EXPECT_GT(MismatchShare(played, direct, 1, 48), 0.05);
  }
}

TEST(EmfPlayback, IntoAPartOfAMappedTarget) {
  // The preview plays a page into a rectangle of a bigger image whose own mapping is set.
  EmfHandle mf = RecordScene();
  ASSERT_TRUE(mf);
  gdi::ImageTarget direct(600, 500), played(600, 500);
  HDC d = direct.DC();
  SetViewportOrgEx(d, 100, 80, nullptr);
  DrawSampleScene(d, 400, 300);

  HDC p = played.DC();
  SetMapMode(p, MM_ANISOTROPIC);
  SetWindowExtEx(p, 10, 10, nullptr);
  SetViewportExtEx(p, 20, 20, nullptr);
  SetWindowOrgEx(p, -25, -20, nullptr);  // logical (0, 0) at device (50, 40)
  const RECT dest{25, 20, 225, 170};     // device (100, 80) to (500, 380)
  ASSERT_TRUE(PlayEnhMetaFile(p, mf.get(), &dest));
  EXPECT_LE(MismatchShare(played, direct, 1, 48), 0.0005);
}

TEST(EmfPlayback, TargetStateSurvivesAndItsClipLimitsThePicture) {
  EmfHandle mf = RecordScene(false);
  ASSERT_TRUE(mf);
  gdi::ImageTarget t(400, 300);
  HDC dc = t.DC();
  SetMapMode(dc, MM_ANISOTROPIC);
  SetWindowExtEx(dc, 400, 300, nullptr);
  SetViewportExtEx(dc, 400, 300, nullptr);
  HPEN pen = CreatePen(PS_DASH, 0, RGB(1, 2, 3));
  SelectObject(dc, pen);
  SetTextColor(dc, RGB(9, 8, 7));
  SetBkMode(dc, TRANSPARENT);
  IntersectClipRect(dc, 0, 0, 200, 300);  // the left half only
  const int levels = SaveDC(dc);
  RestoreDC(dc, -1);

  const RECT dest{0, 0, 400, 300};
  ASSERT_TRUE(PlayEnhMetaFile(dc, mf.get(), &dest));

  // The scene draws on both halves; only the left one may show it.
  long right = 0, left = 0;
  for (int y = 0; y < 300; ++y)
    for (int x = 0; x < 400; ++x)
      if (t.Pixel(x, y) != 0xFFFFFF) ++(x < 200 ? left : right);
  EXPECT_GT(left, 5000);
  EXPECT_EQ(right, 0);

  EXPECT_EQ(GetCurrentObject(dc, OBJ_PEN), pen);
  EXPECT_EQ(GetTextColor(dc), RGB(9, 8, 7));
  EXPECT_EQ(GetBkMode(dc), TRANSPARENT);
  SIZE ext;
  GetWindowExtEx(dc, &ext);
  EXPECT_EQ(ext, (SIZE{400, 300}));
  EXPECT_EQ(SaveDC(dc), levels);  // the save stack is as deep as before
  RestoreDC(dc, -1);
  RECT clip;
  GetClipBox(dc, &clip);
  EXPECT_EQ(clip, (RECT{0, 0, 200, 300}));
  EXPECT_TRUE(dc->State().Playback.IsIdentity());
  SelectObject(dc, GetStockObject(BLACK_PEN));
  DeleteObject(pen);
}

TEST(EmfPlayback, RecordsCannotClearTheTargetsClip) {
  // A metafile that resets its clip and fills everything still stays inside the target's clip.
  HDC rec = CreateEnhMetaFileW(nullptr, nullptr, nullptr, nullptr);
  IntersectClipRect(rec, 0, 0, 10, 10);
  SelectClipRgn(rec, nullptr);
  const RECT all{0, 0, 400, 300};
  FillRect(rec, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  EmfHandle mf(CloseEnhMetaFile(rec));
  ASSERT_TRUE(mf);
  ASSERT_NE(emf::DumpEnhMetaFile(mf.get()).find("EMR_EXTSELECTCLIPRGN size=16 mode=5"), std::string::npos);

  gdi::ImageTarget t(400, 300);
  IntersectClipRect(t.DC(), 100, 100, 300, 200);
  ASSERT_TRUE(PlayEnhMetaFile(t.DC(), mf.get(), &all));
  EXPECT_EQ(t.Pixel(150, 150), 0x000000u);
  EXPECT_EQ(t.Pixel(50, 50), 0xFFFFFFu);
  EXPECT_EQ(t.Pixel(350, 250), 0xFFFFFFu);
}

TEST(EmfPlayback, RefusesWhatIsNotThere) {
  EmfHandle mf = RecordScene(false);
  gdi::ImageTarget t(10, 10);
  const RECT r{0, 0, 10, 10};
  EXPECT_FALSE(PlayEnhMetaFile(nullptr, mf.get(), &r));
  EXPECT_FALSE(PlayEnhMetaFile(t.DC(), mf.get(), nullptr));
  const RECT empty{5, 5, 5, 10};
  EXPECT_FALSE(PlayEnhMetaFile(t.DC(), mf.get(), &empty));
  HENHMETAFILE stale = CopyEnhMetaFileW(mf.get(), nullptr);
  DeleteEnhMetaFile(stale);
  EXPECT_FALSE(PlayEnhMetaFile(t.DC(), stale, &r));
  EXPECT_EQ(InkedPixels(t), 0);
}

// --- Playing into a recording ---

gdi::DeviceCaps Printer600() {
  gdi::DeviceCaps c;
  c.Technology = DT_RASPRINTER;
  c.HorzRes = c.PhysicalWidth = 4960;
  c.VertRes = c.PhysicalHeight = 7015;
  c.LogPixelsX = c.LogPixelsY = 600;
  c.HorzSizeMM = 210;
  c.VertSizeMM = 297;
  return c;
}

// A page canvas as the system sets it up: 0.1 mm page units onto the reference's pixels.
HDC BeginPage(HDC printer) {
  const RECT frame{0, 0, 20990, 29690};
  HDC dc = CreateEnhMetaFileW(printer, nullptr, &frame, nullptr);
  SetMapMode(dc, MM_ANISOTROPIC);
  SetWindowExtEx(dc, 2099, 2969, nullptr);
  SetViewportExtEx(dc, 4958, 7013, nullptr);
  return dc;
}

// The records that say where ink goes, object indexes left out.
std::vector<std::string> DrawingLines(HENHMETAFILE mf) {
  static const char* kinds[] = {"EMR_RECTANGLE", "EMR_ELLIPSE", "EMR_ROUNDRECT", "EMR_POLYLINE16", "EMR_POLYGON16",
                                "EMR_MOVETOEX", "EMR_LINETO", "EMR_EXTTEXTOUTW", "EMR_STRETCHDIBITS", "EMR_BITBLT",
                                "EMR_INTERSECTCLIPRECT", "EMR_CREATEPEN", "EMR_CREATEBRUSHINDIRECT",
                                "EMR_EXTCREATEFONTINDIRECTW", "EMR_SETTEXTCOLOR", "EMR_SETBKMODE", "EMR_SETTEXTALIGN"};
  std::vector<std::string> out;
  std::istringstream in(emf::DumpEnhMetaFile(mf));
  for (std::string line; std::getline(in, line);) {
    const std::string kind = line.substr(0, line.find(' '));
    if (std::find(std::begin(kinds), std::end(kinds), kind) == std::end(kinds)) continue;
    const auto ih = line.find(" ih=");
    if (ih != std::string::npos) line.erase(ih, line.find(' ', ih + 1) - ih);
    out.push_back(line);
  }
  return out;
}

void DrawPageContent(HDC dc) {
  IntersectClipRect(dc, 50, 50, 2049, 2919);
  SetBkMode(dc, TRANSPARENT);
  DrawSampleShapes(dc);
  HPEN pen = CreatePen(PS_SOLID, 3, RGB(10, 20, 30));
  SelectObject(dc, pen);
  Rectangle(dc, 101, 203, 1999, 2777);
  LOGFONTW lf{};
  lf.lfHeight = -35;
  lf.lfEscapement = 900;
  const char16_t face[] = u"ＭＳ 明朝";
  std::copy(std::begin(face), std::end(face), lf.lfFaceName);
  HFONT font = CreateFontIndirectW(&lf);
  SelectObject(dc, font);
  TextOutW(dc, 1501, 2501, u"縦書き 123", 7);
  SelectObject(dc, GetStockObject(SYSTEM_FONT));
  SelectObject(dc, GetStockObject(BLACK_PEN));
  DeleteObject(font);
  DeleteObject(pen);
}

TEST(EmfPlaybackIntoRecording, PageReplayedWithTheSameMappingKeepsEveryCoordinate) {
  auto printer = CreateReferenceContext(Printer600());
  HDC first = BeginPage(printer.get());
  DrawPageContent(first);
  EmfHandle page(CloseEnhMetaFile(first));
  ASSERT_TRUE(page);

  HDC second = BeginPage(printer.get());
  const RECT whole{0, 0, 2099, 2969};
  ASSERT_TRUE(PlayEnhMetaFile(second, page.get(), &whole));
  EmfHandle copy(CloseEnhMetaFile(second));
  ASSERT_TRUE(copy);

  const std::vector<std::string> a = DrawingLines(page.get()), b = DrawingLines(copy.get());
  ASSERT_GT(a.size(), 20u);
  EXPECT_EQ(a, b);
  EXPECT_EQ(page->Header().rclBounds, copy->Header().rclBounds);
}

TEST(EmfPlaybackIntoRecording, ScaledReplayScalesCoordinatesPensFontsAndAdvances) {
  auto printer = CreateReferenceContext(Printer600());
  HDC first = BeginPage(printer.get());
  HPEN pen = CreatePen(PS_SOLID, 4, 0);
  SelectObject(first, pen);
  Rectangle(first, 100, 200, 300, 500);
  LOGFONTW lf{};
  lf.lfHeight = -40;
  HFONT font = CreateFontIndirectW(&lf);
  SelectObject(first, font);
  const int dx[] = {11, 11, 11};
  ExtTextOutW(first, 100, 100, 0, nullptr, u"abc", 3, dx);
  SelectObject(first, GetStockObject(BLACK_PEN));
  SelectObject(first, GetStockObject(SYSTEM_FONT));
  DeleteObject(pen);
  DeleteObject(font);
  EmfHandle page(CloseEnhMetaFile(first));

  // About half size, at an offset, turned half way round: x' = 2049 - x * 1049 / 2099 and
  // y' = 2484 - y * 1484 / 2969 (the page's own mapping cancels), rounded half away from zero.
  HDC second = BeginPage(printer.get());
  const RECT dest{2049, 2484, 1000, 1000};
  ASSERT_TRUE(PlayEnhMetaFile(second, page.get(), &dest));
  EmfHandle copy(CloseEnhMetaFile(second));
  const std::string dump = emf::DumpEnhMetaFile(copy.get());
  // The box (100, 200, 300, 500) goes there as (1899, 2234, 1999, 2384) and is recorded with
  // its right and bottom edges inclusive.
  EXPECT_NE(dump.find("EMR_RECTANGLE size=24 box=(1899,2234,1998,2383)"), std::string::npos) << dump;
  EXPECT_NE(dump.find("width=(2,0)"), std::string::npos) << dump;
  EXPECT_NE(dump.find("height=-20 width=0 escapement=1800 orientation=1800"), std::string::npos) << dump;
  EXPECT_NE(dump.find("ref=(1999,2434) text=\"abc\""), std::string::npos) << dump;
  // Placed from the running sums 11, 22, 33 (5.50, 10.99, 16.49): rounding each advance alone
  // would give 5, 5, 5.
  EXPECT_NE(dump.find("dx=[3]5,6,5"), std::string::npos) << dump;
}

// The drawing records, each with the height of the font or the width of the pen in effect
// when it was drawn (by the records' own selections; 0 for a stock object).
std::vector<std::string> DrawnWithSizes(HENHMETAFILE mf) {
  std::map<DWORD, LONG> fontHeight, penWidth;
  LONG font = 0, pen = 0;
  std::vector<std::string> out;
  for (std::size_t i = 1; i < mf->RecordCount(); ++i) {
    const emf::RecordView r = mf->Record(i);
    switch (r.Type) {
      case EMR_EXTCREATEFONTINDIRECTW: {
        emf::Rec<EMR_EXTCREATEFONTINDIRECTW> c;
        emf::ReadRecord(r, c);
        fontHeight[c.Index] = c.Font.lfHeight;
        penWidth.erase(c.Index);
        break;
      }
      case EMR_CREATEPEN: {
        emf::Rec<EMR_CREATEPEN> c;
        emf::ReadRecord(r, c);
        penWidth[c.Index] = c.Pen.lopnWidth.X;
        fontHeight.erase(c.Index);
        break;
      }
      case EMR_SELECTOBJECT: {
        emf::Rec<EMR_SELECTOBJECT> h;
        emf::ReadRecord(r, h);
        if (fontHeight.count(h.Index)) font = fontHeight[h.Index];
        if (penWidth.count(h.Index)) pen = penWidth[h.Index];
        if (h.Index & 0x80000000u) {
          const DWORD type = GetObjectType(GetStockObject(static_cast<int>(h.Index & 0x7FFFFFFFu)));
          if (type == OBJ_FONT) font = 0;
          if (type == OBJ_PEN) pen = 0;
        }
        break;
      }
      case EMR_EXTTEXTOUTW:
        out.push_back("font " + std::to_string(font) + " " + emf::DumpRecord(r));
        break;
      case EMR_RECTANGLE:
      case EMR_LINETO:
        out.push_back("pen " + std::to_string(pen) + " " + emf::DumpRecord(r));
        break;
      default:
        break;
    }
  }
  return out;
}

// A page whose font and pen were selected before its mapping was set (a canvas's default font
// is): replayed into a new page with the same mapping, every text keeps its font height and
// advances and every line its pen width, also after a SaveDC/RestoreDC around some of them.
TEST(EmfPlaybackIntoRecording, ObjectsSelectedBeforeThePageMappingKeepTheirSizes) {
  auto printer = CreateReferenceContext(Printer600());
  const RECT frame{0, 0, 20990, 29690};
  HDC first = CreateEnhMetaFileW(printer.get(), nullptr, &frame, nullptr);
  LOGFONTW lf{};
  lf.lfHeight = -35;
  const char16_t face[] = u"ＭＳ 明朝";
  std::copy(std::begin(face), std::end(face), lf.lfFaceName);
  HFONT font = CreateFontIndirectW(&lf);
  HPEN pen = CreatePen(PS_SOLID, 3, RGB(10, 20, 30));
  SelectObject(first, font);
  SelectObject(first, pen);
  SetMapMode(first, MM_ANISOTROPIC);
  SetWindowExtEx(first, 2099, 2969, nullptr);
  SetViewportExtEx(first, 4958, 7013, nullptr);
  SaveDC(first);
  TextOutW(first, 100, 100, u"請求書 No.1", 8);
  Rectangle(first, 100, 200, 500, 400);
  RestoreDC(first, -1);
  const int dx[] = {40, 40, 40};
  ExtTextOutW(first, 100, 500, 0, nullptr, u"合計額", 3, dx);
  MoveToEx(first, 100, 600, nullptr);
  LineTo(first, 900, 600);
  SelectObject(first, GetStockObject(SYSTEM_FONT));
  SelectObject(first, GetStockObject(BLACK_PEN));
  DeleteObject(font);
  DeleteObject(pen);
  EmfHandle page(CloseEnhMetaFile(first));
  ASSERT_TRUE(page);

  HDC second = BeginPage(printer.get());
  const RECT whole{0, 0, 2099, 2969};
  ASSERT_TRUE(PlayEnhMetaFile(second, page.get(), &whole));
  EmfHandle copy(CloseEnhMetaFile(second));
  ASSERT_TRUE(copy);

  const std::vector<std::string> a = DrawnWithSizes(page.get()), b = DrawnWithSizes(copy.get());
  ASSERT_EQ(a.size(), 4u);
  EXPECT_EQ(a[0].rfind("font -35 ", 0), 0u) << a[0];
  EXPECT_EQ(a[3].rfind("pen 3 ", 0), 0u) << a[3];
  EXPECT_EQ(a, b);
}

TEST(EmfPlaybackIntoRecording, PictureOnAPageLooksLikeThePictureDrawnDirectly) {
  // A picture drawn on a page (played into the page's recording), the page then shown: the same
  // as the picture played straight into the shown page at that place.
  EmfHandle picture = RecordScene();
  ASSERT_TRUE(picture);
  auto printer = CreateReferenceContext(Printer600());
  HDC page = BeginPage(printer.get());
  const RECT place{200, 300, 1400, 1200};  // page units
  ASSERT_TRUE(PlayEnhMetaFile(page, picture.get(), &place));
  EmfHandle pageImage(CloseEnhMetaFile(page));
  ASSERT_TRUE(pageImage);

  const int w = 700, h = 990;
  gdi::ImageTarget shown(w, h), direct(w, h);
  const RECT whole{0, 0, w, h};
  ASSERT_TRUE(PlayEnhMetaFile(shown.DC(), pageImage.get(), &whole));

  HDC d = direct.DC();
  SetMapMode(d, MM_ANISOTROPIC);
  SetWindowExtEx(d, 2099, 2969, nullptr);
  SetViewportExtEx(d, MulDiv(4958, w, 4958), MulDiv(7013, h, 7013), nullptr);
  ASSERT_TRUE(PlayEnhMetaFile(d, picture.get(), &place));
  EXPECT_GT(InkedPixels(direct), 20000);
  EXPECT_LE(MismatchShare(shown, direct, 1, 48), 0.01);
}

// --- Other programs' records ---

struct PixelCheck {
  const char* What;
  int X, Y;
  std::uint32_t Rgb;
};

// What ForeignRecordsFile draws, pixel by pixel.
const PixelCheck kForeignChecks[] = {
    {"polypolygon body", 150, 150, 0xFF0000},
    {"polypolygon hole", 250, 250, 0xFFFFFF},
    {"filled path", 700, 300, 0xFF0000},
    {"path outline, geometric pen", 500, 250, 0x0000FF},
    {"metric mode, y upwards", 150, 750, 0x000000},
    {"world transform", 675, 600, 0x808080},
    {"world transform, outside", 600, 600, 0xFFFFFF},
    {"clip region", 850, 650, 0x000000},
    {"outside the clip region", 770, 570, 0xFFFFFF},
    {"blit, top left", 125, 825, 0xFF0000},
    {"blit, top right", 175, 825, 0xFFFFFF},
    {"blit, bottom left", 125, 875, 0x0000FF},
    {"blit, bottom right", 175, 875, 0x00FF00},
    {"chord", 400, 850, 0x000000},
    {"below the chord", 400, 950, 0xFFFFFF},
    {"pattern brush, its one pixel tiled", 600, 850, 0x123456},
    {"isotropic box", 925, 925, 0x000000},
    {"isotropic keeps units square", 975, 925, 0xFFFFFF},
    {"32-bit polyline", 500, 20, 0x000000},
    {"polyline-to", 500, 40, 0x000000},
    {"polypolyline, first", 500, 60, 0x000000},
    {"polypolyline, second", 500, 80, 0x000000},
    {"monochrome brush, background columns", 452, 500, 0x0000FF},
    {"monochrome brush, background columns again", 580, 580, 0x0000FF},
    {"monochrome brush, text columns", 457, 500, 0x008000},
    {"monochrome brush, text columns before the origin", 425, 520, 0x008000},
};

void ExpectForeignDrawing(const gdi::ImageTarget& t) {
  for (const PixelCheck& c : kForeignChecks) EXPECT_EQ(t.Pixel(c.X, c.Y), c.Rgb) << c.What;
}

TEST(EmfForeign, BoxRecordsCoverTheirRightAndBottomEdges) {
  // Boxes as other programs write them: right and bottom inclusive. Each figure, black on a
  // black brush, covers the pixels 10..19 across and 30..49 down, no more.
  using namespace emf;
  struct Case {
    const char* Name;
    std::function<void(EmfBuilder&)> Add;
  };
  const RECT box{10, 30, 19, 49};
  const Case cases[] = {
      {"rectangle", [&](EmfBuilder& b) { b.Add(Rec<EMR_RECTANGLE>{box}); }},
      {"round rectangle", [&](EmfBuilder& b) { b.Add(Rec<EMR_ROUNDRECT>{{box, {4, 4}}}); }},
      {"ellipse", [&](EmfBuilder& b) { b.Add(Rec<EMR_ELLIPSE>{box}); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    EmfBuilder b;
    b.Add(Rec<EMR_SELECTOBJECT>{Stock(BLACK_BRUSH)});
    c.Add(b);
    const std::vector<BYTE> file = b.File({100, 100}, {100, 100});
    EmfHandle mf(SetEnhMetaFileBits(static_cast<UINT>(file.size()), file.data()));
    ASSERT_TRUE(mf);
    gdi::ImageTarget t(100, 100);
    const RECT dest{0, 0, 100, 100};
    ASSERT_TRUE(PlayEnhMetaFile(t.DC(), mf.get(), &dest));
    // The middle of each edge: on the box, and the pixel beyond it (curves are smoothed).
    const auto ink = [&](int x, int y) { return (t.Pixel(x, y) & 0xFF) < 100; };
    const auto paper = [&](int x, int y) { return (t.Pixel(x, y) & 0xFF) > 200; };
    EXPECT_TRUE(ink(10, 40) && ink(19, 40) && ink(15, 30) && ink(15, 49));
    EXPECT_TRUE(paper(9, 40) && paper(20, 40) && paper(15, 29) && paper(15, 50));
  }
}

// Darkest pixel of the 3 x 3 around (x, y): 0 white .. 255 black.
int InkNear(const gdi::ImageTarget& t, int x, int y) {
  int most = 0;
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx) most = std::max(most, 255 - static_cast<int>(t.Pixel(x + dx, y + dy) & 0xFF));
  return most;
}

TEST(EmfForeign, AngleArcDrawsALineToItsStartAndMovesTheCurrentPositionToItsEnd) {
  using namespace emf;
  EmfBuilder b;
  b.Add(Rec<EMR_MOVETOEX>{{20, 100}});
  b.Add(Rec<EMR_ANGLEARC>{{{100, 100}, 50, 0.0f, 90.0f}});  // (150, 100) up to (100, 50)
  b.Add(Rec<EMR_POLYLINETO16>{{{0, 0, 0, 0}, 1, {{180, 50}}}});
  const std::vector<BYTE> file = b.File({200, 200}, {20, 20});
  EmfHandle mf(SetEnhMetaFileBits(static_cast<UINT>(file.size()), file.data()));
  ASSERT_TRUE(mf);
  gdi::ImageTarget t(200, 200);
  const RECT dest{0, 0, 200, 200};
  ASSERT_TRUE(PlayEnhMetaFile(t.DC(), mf.get(), &dest));
  EXPECT_GT(InkNear(t, 60, 100), 200) << "the line from the current position to the arc's start";
  EXPECT_GT(InkNear(t, 135, 65), 100) << "the arc, half way";
  EXPECT_GT(InkNear(t, 140, 50), 200) << "the next line starts at the arc's end";
  EXPECT_EQ(InkNear(t, 100, 150), 0) << "a quarter turn, counter-clockwise: nothing below";
  EXPECT_EQ(InkNear(t, 60, 75), 0) << "no line from the old position";
}

TEST(EmfForeign, SetPixelSetsOneDevicePixelWhateverTheMapping) {
  using namespace emf;
  // Four device pixels a logical unit: the point (10, 20) is the pixel (40, 80) alone.
  EmfBuilder b;
  b.Add(Rec<EMR_SETMAPMODE>{MM_ANISOTROPIC});
  b.Add(Rec<EMR_SETWINDOWEXTEX>{{100, 100}});
  b.Add(Rec<EMR_SETVIEWPORTEXTEX>{{400, 400}});
  b.Add(Rec<EMR_SETPIXELV>{{{10, 20}, RGB(255, 0, 0)}});
  const std::vector<BYTE> file = b.File({200, 200}, {20, 20});
  EmfHandle mf(SetEnhMetaFileBits(static_cast<UINT>(file.size()), file.data()));
  ASSERT_TRUE(mf);
  for (int scale : {1, 2}) {
    SCOPED_TRACE(scale);
    gdi::ImageTarget t(200 * scale, 200 * scale);
    const RECT dest{0, 0, 200 * scale, 200 * scale};
    ASSERT_TRUE(PlayEnhMetaFile(t.DC(), mf.get(), &dest));
    int red = 0;
    for (int y = 0; y < t.Height(); ++y)
      for (int x = 0; x < t.Width(); ++x)
        if (t.Pixel(x, y) != 0xFFFFFFu) {
          EXPECT_EQ(t.Pixel(x, y), 0xFF0000u) << x << "," << y;
          EXPECT_EQ(x / scale, 40);
          EXPECT_EQ(y / scale, 80);
          ++red;
        }
    EXPECT_EQ(red, scale * scale);
  }
  // Replayed into a recording at twice the size: a fill of that pixel's 2 x 2 units.
  HDC rec = CreateEnhMetaFileW(nullptr, nullptr, nullptr, nullptr);
  const RECT twice{0, 0, 400, 400};
  ASSERT_TRUE(PlayEnhMetaFile(rec, mf.get(), &twice));
  EmfHandle copy(CloseEnhMetaFile(rec));
  const std::string dump = emf::DumpEnhMetaFile(copy.get());
  EXPECT_NE(dump.find("xdest=80 ydest=160 cxdest=2 cydest=2"), std::string::npos) << dump;
}

// Raster operations as other programs write them, on a 100 x 100 pixel device: strips of 10
// pixels, each on a background of kDest. Every expectation is the operation written out.
constexpr COLORREF kRopDest = RGB(0x3C, 0xA5, 0x0F), kRopPattern = RGB(0x96, 0x5A, 0xF0);
constexpr std::uint32_t kRopSource = 0xC3187E;
std::vector<BYTE> RasterOpsFile() {
  using namespace emf;
  EmfBuilder b;
  b.Add(Rec<EMR_CREATEBRUSHINDIRECT>{1, BS_SOLID, kRopDest, 0}).Add(Rec<EMR_SELECTOBJECT>{1});
  Rec<EMR_BITBLT> fill;
  fill.XDest = 0, fill.YDest = 0, fill.CxDest = 100, fill.CyDest = 100, fill.Rop = PATCOPY;
  b.Add(fill);
  b.Add(Rec<EMR_CREATEBRUSHINDIRECT>{2, BS_SOLID, kRopPattern, 0}).Add(Rec<EMR_SELECTOBJECT>{2});
  std::vector<BYTE> bmi, bits;
  MakeDib(2, 2, {kRopSource, kRopSource, kRopSource, kRopSource}, bmi, bits);
  const DWORD withSource[] = {SRCAND, SRCPAINT, SRCINVERT, SRCERASE};
  const DWORD withoutSource[] = {DSTINVERT, PATINVERT, PATCOPY};
  int x = 0;
  for (DWORD rop : withSource) {
    Rec<EMR_STRETCHBLT> r;
    r.Blt.XDest = x, r.Blt.YDest = 0, r.Blt.CxDest = 10, r.Blt.CyDest = 50, r.Blt.Rop = rop;
    r.Blt.Bmi = bmi, r.Blt.Bits = bits, r.CxSrc = 2, r.CySrc = 2;
    b.Add(r);
    x += 10;
  }
  for (DWORD rop : withoutSource) {
    Rec<EMR_BITBLT> r;
    r.XDest = x, r.YDest = 0, r.CxDest = 10, r.CyDest = 50, r.Rop = rop;
    b.Add(r);
    x += 10;
  }
  Rec<EMR_STRETCHDIBITS> d;
  d.XDest = x, d.YDest = 0, d.CxDest = 10, d.CyDest = 50, d.CxSrc = 2, d.CySrc = 2, d.Bmi = bmi, d.Bits = bits;
  d.Rop = SRCINVERT;
  b.Add(d);
  // Below: a brush and a pen in XOR and NOT-XOR.
  b.Add(Rec<EMR_SELECTOBJECT>{Stock(NULL_PEN)});
  b.Add(Rec<EMR_SETROP2>{R2_XORPEN}).Add(Rec<EMR_RECTANGLE>{{0, 60, 19, 79}});
  b.Add(Rec<EMR_SETROP2>{R2_NOTXORPEN}).Add(Rec<EMR_RECTANGLE>{{20, 60, 39, 79}});
  Rec<EMR_CREATEPEN> pen;
  pen.Index = 3;
  pen.Pen = LOGPEN{PS_SOLID, {0, 0}, kRopPattern};
  b.Add(pen).Add(Rec<EMR_SELECTOBJECT>{3}).Add(Rec<EMR_SETROP2>{R2_XORPEN});
  b.Add(Rec<EMR_MOVETOEX>{{50, 70}}).Add(Rec<EMR_LINETO>{{90, 70}});
  return b.File({100, 100}, {10, 10});
}

void ExpectRasterOps(const gdi::ImageTarget& t) {
  const auto rgb = [](COLORREF c) {
    return std::uint32_t{GetRValue(c)} << 16 | std::uint32_t{GetGValue(c)} << 8 | GetBValue(c);
  };
  const std::uint32_t d = rgb(kRopDest), p = rgb(kRopPattern), s = kRopSource, m = 0xFFFFFF;
  const std::uint32_t strips[] = {s & d, s | d, s ^ d, s & ~d & m, ~d & m, p ^ d, p, s ^ d};
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(t.Pixel(10 * i + 5, 25), strips[i]) << "strip " << i;
    EXPECT_EQ(t.Pixel(10 * i + 5, 55), d) << "below strip " << i;
  }
  EXPECT_EQ(t.Pixel(95, 25), d);
  EXPECT_EQ(t.Pixel(10, 70), p ^ d) << "brush in XOR";
  EXPECT_EQ(t.Pixel(30, 70), ~(p ^ d) & m) << "brush in NOT-XOR";
  EXPECT_EQ(t.Pixel(70, 70), p ^ d) << "pen in XOR";
  EXPECT_EQ(t.Pixel(70, 71), d);
}

TEST(EmfForeign, RasterOperationsCombineWithWhatIsThere) {
  const std::vector<BYTE> bytes = RasterOpsFile();
  EmfHandle mf(SetEnhMetaFileBits(static_cast<UINT>(bytes.size()), bytes.data()));
  ASSERT_TRUE(mf);
  gdi::ImageTarget t(100, 100);
  const RECT all{0, 0, 100, 100};
  ASSERT_TRUE(PlayEnhMetaFile(t.DC(), mf.get(), &all));
  ExpectRasterOps(t);
  // Played into a recording ten times its size and that played again: the same pixels.
  gdi::ImageTarget reference(1000, 1000);
  const int mm = GetDeviceCaps(reference.DC(), HORZSIZE);
  const RECT frame{0, 0, mm * 100, mm * 100}, big{0, 0, 1000, 1000};
  HDC rec = CreateEnhMetaFileW(reference.DC(), nullptr, &frame, nullptr);
  ASSERT_TRUE(PlayEnhMetaFile(rec, mf.get(), &big));
  EmfHandle copy(CloseEnhMetaFile(rec));
  ASSERT_TRUE(copy);
  gdi::ImageTarget again(100, 100);
  ASSERT_TRUE(PlayEnhMetaFile(again.DC(), copy.get(), &all));
  ExpectRasterOps(again);
}

// A region's data (RGNDATA) of the rectangles given.
std::vector<BYTE> RegionData(const std::vector<RECT>& rects) {
  std::vector<BYTE> d(32 + 16 * rects.size(), 0);
  RECT box = rects.front();
  for (const RECT& r : rects)
    box = {std::min(box.Left, r.Left), std::min(box.Top, r.Top), std::max(box.Right, r.Right), std::max(box.Bottom, r.Bottom)};
  const DWORD head[] = {32, 1, static_cast<DWORD>(rects.size()), static_cast<DWORD>(16 * rects.size())};
  for (int i = 0; i < 4; ++i) emf::StoreU32(&d[4 * i], head[i]);
  const auto put = [&](std::size_t at, const RECT& r) {
    const LONG v[] = {r.Left, r.Top, r.Right, r.Bottom};
    for (int i = 0; i < 4; ++i) emf::StoreU32(&d[at + 4 * i], static_cast<DWORD>(v[i]));
  };
  put(16, box);
  for (std::size_t i = 0; i < rects.size(); ++i) put(32 + 16 * i, rects[i]);
  return d;
}

// Clips of other shapes than one rectangle, and the fill modes, on a 100 x 100 pixel device:
// each case clips, then fills everything black; the pixels listed are black or white.
TEST(EmfForeign, ClipRegionsPathsAndFillModesAreExact) {
  using namespace emf;
  const std::vector<POINT> star = {{50, 5}, {78, 90}, {5, 37}, {95, 37}, {22, 90}};
  struct Case {
    const char* Name;
    std::function<void(EmfBuilder&)> Clip;
    std::vector<POINT> Black, White;
  };
  const auto path = [](EmfBuilder& b, const std::vector<POINT>& pts, DWORD mode) {
    b.Add(Rec<EMR_BEGINPATH>{}).Add(Rec<EMR_POLYGON16>{{{}, static_cast<DWORD>(pts.size()), pts}});
    b.Add(Rec<EMR_ENDPATH>{}).Add(Rec<EMR_SELECTCLIPPATH>{mode});
  };
  const std::vector<Case> cases = {
      {"region of two rectangles",
       [](EmfBuilder& b) {
         const std::vector<BYTE> rgn = RegionData({{10, 10, 40, 40}, {60, 60, 90, 90}});
         b.Add(Rec<EMR_EXTSELECTCLIPRGN>{static_cast<DWORD>(rgn.size()), RGN_COPY, rgn});
       },
       {{10, 10}, {39, 39}, {60, 60}, {89, 89}},
       {{50, 50}, {20, 75}, {75, 20}, {40, 40}, {9, 20}}},
      {"region cut out",
       [](EmfBuilder& b) {
         const std::vector<BYTE> rgn = RegionData({{20, 20, 80, 50}, {20, 50, 50, 80}});
         b.Add(Rec<EMR_EXTSELECTCLIPRGN>{static_cast<DWORD>(rgn.size()), RGN_DIFF, rgn});
       },
       {{10, 10}, {65, 65}, {90, 30}},
       {{30, 30}, {70, 40}, {30, 70}}},
      {"excluded rectangle", [](EmfBuilder& b) { b.Add(Rec<EMR_EXCLUDECLIPRECT>{{20, 20, 80, 80}}); },
       {{10, 10}, {19, 50}, {80, 50}}, {{20, 20}, {50, 50}, {79, 79}}},
      {"path", [&](EmfBuilder& b) { path(b, {{10, 10}, {90, 10}, {10, 90}}, RGN_COPY); },
       {{15, 15}, {45, 40}, {15, 80}}, {{60, 60}, {85, 85}, {80, 40}}},
      {"path, alternate", [&](EmfBuilder& b) { path(b, star, RGN_COPY); }, {{50, 15}}, {{50, 50}, {10, 80}}},
      {"path, winding",
       [&](EmfBuilder& b) {
         b.Add(Rec<EMR_SETPOLYFILLMODE>{WINDING});
         path(b, star, RGN_COPY);
       },
       {{50, 15}, {50, 50}}, {{10, 80}}},
      {"path and rectangle",
       [&](EmfBuilder& b) {
         b.Add(Rec<EMR_INTERSECTCLIPRECT>{{0, 0, 50, 100}});
         path(b, {{10, 10}, {90, 10}, {10, 90}}, RGN_AND);
       },
       {{15, 15}, {45, 40}}, {{55, 15}, {60, 60}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    EmfBuilder b;
    c.Clip(b);
    b.Add(Rec<EMR_SELECTOBJECT>{Stock(BLACK_BRUSH)});
    Rec<EMR_BITBLT> fill;
    fill.XDest = 0, fill.YDest = 0, fill.CxDest = 100, fill.CyDest = 100, fill.Rop = PATCOPY;
    b.Add(fill);
    const std::vector<BYTE> bytes = b.File({100, 100}, {10, 10});
    EmfHandle mf(SetEnhMetaFileBits(static_cast<UINT>(bytes.size()), bytes.data()));
    ASSERT_TRUE(mf);
    const RECT all{0, 0, 100, 100};
    const auto check = [&](const gdi::ImageTarget& t) {
      for (const POINT& p : c.Black) EXPECT_EQ(t.Pixel(p.X, p.Y), 0u) << p.X << "," << p.Y;
      for (const POINT& p : c.White) EXPECT_EQ(t.Pixel(p.X, p.Y), 0xFFFFFFu) << p.X << "," << p.Y;
    };
    gdi::ImageTarget t(100, 100);
    ASSERT_TRUE(PlayEnhMetaFile(t.DC(), mf.get(), &all));
    check(t);
    // Through a recording ten times the size, played again: the same.
    gdi::ImageTarget reference(1000, 1000);
    const int mm = GetDeviceCaps(reference.DC(), HORZSIZE);
    const RECT frame{0, 0, mm * 100, mm * 100}, big{0, 0, 1000, 1000};
    HDC rec = CreateEnhMetaFileW(reference.DC(), nullptr, &frame, nullptr);
    ASSERT_TRUE(PlayEnhMetaFile(rec, mf.get(), &big));
    EmfHandle copy(CloseEnhMetaFile(rec));
    ASSERT_TRUE(copy);
    gdi::ImageTarget again(100, 100);
    ASSERT_TRUE(PlayEnhMetaFile(again.DC(), copy.get(), &all));
    check(again);
  }
}

// Regions drawn: an L of two rectangles sharing an edge, (10..60, 10..40) and (10..40, 40..90),
// on a 100 x 100 pixel device, filled, framed, inverted and painted.
TEST(EmfForeign, RegionsAreFilledFramedInvertedAndPainted) {
  using namespace emf;
  const std::vector<BYTE> rgn = RegionData({{10, 10, 60, 40}, {10, 40, 40, 90}});
  const auto size = static_cast<DWORD>(rgn.size());
  constexpr std::uint32_t red = 0xFF0000, black = 0, white = 0xFFFFFF;
  struct Case {
    const char* Name;
    std::function<void(EmfBuilder&)> Draw;
    std::vector<std::pair<POINT, std::uint32_t>> Pixels;
  };
  const std::vector<Case> cases = {
      {"fill", [&](EmfBuilder& b) { b.Add(Rec<EMR_FILLRGN>{{{}, size, 1, rgn}}); },
       {{{10, 10}, red}, {{59, 39}, red}, {{39, 89}, red}, {{50, 60}, white}, {{60, 20}, white}, {{20, 90}, white}}},
      {"frame, two pixels",
       [&](EmfBuilder& b) {
         Rec<EMR_FRAMERGN> f;
         f.DataSize = size, f.Brush = 1, f.Width = 2, f.Height = 2, f.Data = rgn;
         b.Add(f);
       },
       {{{10, 20}, red}, {{11, 20}, red}, {{12, 20}, white}, {{58, 20}, red}, {{57, 20}, white},
        {{50, 38}, red}, {{50, 37}, white}, {{38, 60}, red}, {{37, 60}, white},
        {{20, 40}, white}, {{20, 25}, white}, {{39, 40}, red}}},
      {"frame of the same region given as 80 rows",
       [&](EmfBuilder& b) {
         std::vector<RECT> rows;
         for (LONG y = 10; y < 90; ++y) rows.push_back({10, y, y < 40 ? 60 : 40, y + 1});
         Rec<EMR_FRAMERGN> f;
         f.Data = RegionData(rows);
         f.DataSize = static_cast<DWORD>(f.Data.size()), f.Brush = 1, f.Width = 2, f.Height = 2;
         b.Add(f);
       },
       {{{10, 20}, red}, {{11, 20}, red}, {{12, 20}, white}, {{58, 20}, red}, {{57, 20}, white},
        {{50, 38}, red}, {{50, 37}, white}, {{38, 60}, red}, {{37, 60}, white},
        {{20, 40}, white}, {{20, 25}, white}, {{39, 40}, red}, {{20, 10}, red}, {{20, 12}, white}, {{20, 88}, red}}},
      {"invert", [&](EmfBuilder& b) { b.Add(Rec<EMR_INVERTRGN>{{{}, size, rgn}}); },
       {{{20, 20}, black}, {{20, 80}, black}, {{50, 60}, white}}},
      {"paint with the selected brush",
       [&](EmfBuilder& b) { b.Add(Rec<EMR_SELECTOBJECT>{1}).Add(Rec<EMR_PAINTRGN>{{{}, size, rgn}}); },
       {{{20, 20}, red}, {{20, 80}, red}, {{50, 60}, white}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    EmfBuilder b;
    b.Add(Rec<EMR_CREATEBRUSHINDIRECT>{1, BS_SOLID, RGB(255, 0, 0), 0});
    c.Draw(b);
    // The region's clip is gone afterwards.
    b.Add(Rec<EMR_SELECTOBJECT>{Stock(BLACK_BRUSH)});
    Rec<EMR_BITBLT> dot;
    dot.XDest = 95, dot.YDest = 95, dot.CxDest = 5, dot.CyDest = 5, dot.Rop = PATCOPY;
    b.Add(dot);
    const std::vector<BYTE> bytes = b.File({100, 100}, {10, 10});
    EmfHandle mf(SetEnhMetaFileBits(static_cast<UINT>(bytes.size()), bytes.data()));
    ASSERT_TRUE(mf);
    const RECT all{0, 0, 100, 100};
    const auto check = [&](const gdi::ImageTarget& t) {
      for (const auto& [p, want] : c.Pixels) EXPECT_EQ(t.Pixel(p.X, p.Y), want) << p.X << "," << p.Y;
      EXPECT_EQ(t.Pixel(97, 97), black);
    };
    gdi::ImageTarget t(100, 100);
    ASSERT_TRUE(PlayEnhMetaFile(t.DC(), mf.get(), &all));
    check(t);
    gdi::ImageTarget reference(1000, 1000);
    const int mm = GetDeviceCaps(reference.DC(), HORZSIZE);
    const RECT frame{0, 0, mm * 100, mm * 100}, big{0, 0, 1000, 1000};
    HDC rec = CreateEnhMetaFileW(reference.DC(), nullptr, &frame, nullptr);
    ASSERT_TRUE(PlayEnhMetaFile(rec, mf.get(), &big));
    EmfHandle copy(CloseEnhMetaFile(rec));
    ASSERT_TRUE(copy);
    gdi::ImageTarget again(100, 100);
    ASSERT_TRUE(PlayEnhMetaFile(again.DC(), copy.get(), &all));
    check(again);
  }
}

TEST(EmfForeign, PolygonsFillByTheRecordedFillMode) {
  using namespace emf;
  const std::vector<POINT> star = {{50, 5}, {78, 90}, {5, 37}, {95, 37}, {22, 90}};
  for (const DWORD mode : {DWORD{ALTERNATE}, DWORD{WINDING}}) {
    SCOPED_TRACE(mode);
    EmfBuilder b;
    b.Add(Rec<EMR_SETPOLYFILLMODE>{mode});
    b.Add(Rec<EMR_SELECTOBJECT>{Stock(BLACK_BRUSH)}).Add(Rec<EMR_SELECTOBJECT>{Stock(NULL_PEN)});
    b.Add(Rec<EMR_POLYGON16>{{{}, 5, star}});
    const std::vector<BYTE> bytes = b.File({100, 100}, {10, 10});
    EmfHandle mf(SetEnhMetaFileBits(static_cast<UINT>(bytes.size()), bytes.data()));
    ASSERT_TRUE(mf);
    gdi::ImageTarget t(100, 100);
    const RECT all{0, 0, 100, 100};
    ASSERT_TRUE(PlayEnhMetaFile(t.DC(), mf.get(), &all));
    EXPECT_EQ(t.Pixel(50, 15), 0u);
    EXPECT_EQ(t.Pixel(50, 50), mode == WINDING ? 0u : 0xFFFFFFu);
    // The target's own mode is its own again afterwards.
    gdi::ImageTarget after(100, 100);
    SetPolyFillMode(after.DC(), WINDING);
    ASSERT_TRUE(PlayEnhMetaFile(after.DC(), mf.get(), &all));
    EXPECT_EQ(GetPolyFillMode(after.DC()), WINDING);
  }
}

// EMF+ drawing travels in comments ("EMF+" and its records); files for readers without it
// carry the same drawing as ordinary records too. The comments are skipped: with fallback
// records those draw, without them nothing does and playing still succeeds.
TEST(EmfForeign, EmfPlusCommentsAreSkippedAndTheirFallbackDraws) {
  using namespace emf;
  // EmfPlusHeader, EmfPlusFillRects (solid red, one rectangle) and EmfPlusEndOfFile, as the
  // published format lays them out: type, flags, size, data size, data.
  const auto plus = [](std::vector<std::uint32_t> words) {
    std::vector<BYTE> d = {'E', 'M', 'F', '+'};
    for (std::uint32_t w : words)
      for (int i = 0; i < 4; ++i) d.push_back(static_cast<BYTE>(w >> (8 * i)));
    return Rec<EMR_GDICOMMENT>{static_cast<DWORD>(d.size()), d};
  };
  const auto emfPlusOnly = [&](EmfBuilder& b) {
    b.Add(plus({0x00014001, 28, 16, 0xDBC01002, 0, 96, 96}));
    b.Add(plus({0xFF00400A | 0x80000000u, 32, 20, 0xFFFF0000, 1, 0x000A000A, 0x00140014}));  // rect as 16-bit
    b.Add(plus({0x4002, 12, 0}));
  };
  {
    EmfBuilder b;
    emfPlusOnly(b);
    const std::vector<BYTE> bytes = b.File({100, 100}, {10, 10});
    EmfHandle mf(SetEnhMetaFileBits(static_cast<UINT>(bytes.size()), bytes.data()));
    ASSERT_TRUE(mf);
    gdi::ImageTarget t(100, 100);
    const RECT all{0, 0, 100, 100};
    EXPECT_TRUE(PlayEnhMetaFile(t.DC(), mf.get(), &all));
    EXPECT_EQ(InkedPixels(t), 0);
  }
  {
    EmfBuilder b;
    emfPlusOnly(b);
    b.Add(Rec<EMR_CREATEBRUSHINDIRECT>{1, BS_SOLID, RGB(255, 0, 0), 0}).Add(Rec<EMR_SELECTOBJECT>{1});
    b.Add(Rec<EMR_SELECTOBJECT>{Stock(NULL_PEN)}).Add(Rec<EMR_RECTANGLE>{{10, 10, 29, 29}});
    const std::vector<BYTE> bytes = b.File({100, 100}, {10, 10});
    EmfHandle mf(SetEnhMetaFileBits(static_cast<UINT>(bytes.size()), bytes.data()));
    ASSERT_TRUE(mf);
    gdi::ImageTarget t(100, 100);
    const RECT all{0, 0, 100, 100};
    ASSERT_TRUE(PlayEnhMetaFile(t.DC(), mf.get(), &all));
    EXPECT_EQ(t.Pixel(20, 20), 0xFF0000u);
    EXPECT_EQ(InkedPixels(t), 19 * 19) << "the box alone (without an outline its fill ends a pixel short)";
  }
}

// Plays a file onto a w x h image, directly or through a recording ten times its size played
// again (the second path every foreign record takes into a page).
void PlayForeign(const std::vector<BYTE>& bytes, gdi::ImageTarget& t, bool viaRecording) {
  EmfHandle mf(SetEnhMetaFileBits(static_cast<UINT>(bytes.size()), bytes.data()));
  ASSERT_TRUE(mf);
  const RECT all{0, 0, t.Width(), t.Height()};
  if (!viaRecording) {
    ASSERT_TRUE(PlayEnhMetaFile(t.DC(), mf.get(), &all));
    return;
  }
  gdi::ImageTarget reference(10 * t.Width(), 10 * t.Height());
  const RECT frame{0, 0, GetDeviceCaps(reference.DC(), HORZSIZE) * 100, GetDeviceCaps(reference.DC(), VERTSIZE) * 100};
  HDC rec = CreateEnhMetaFileW(reference.DC(), nullptr, &frame, nullptr);
  const RECT big{0, 0, 10 * t.Width(), 10 * t.Height()};
  ASSERT_TRUE(PlayEnhMetaFile(rec, mf.get(), &big));
  EmfHandle copy(CloseEnhMetaFile(rec));
  ASSERT_TRUE(copy);
  ASSERT_TRUE(PlayEnhMetaFile(t.DC(), copy.get(), &all));
}

bool Near(std::uint32_t got, std::uint32_t want, int tolerance) {
  for (int shift = 0; shift <= 16; shift += 8)
    if (std::abs(static_cast<int>((got >> shift) & 0xFF) - static_cast<int>((want >> shift) & 0xFF)) > tolerance)
      return false;
  return true;
}

// One vertex of a gradient: 32-bit x and y, 16-bit red, green, blue and alpha.
void PutVertex(std::vector<BYTE>& out, LONG x, LONG y, WORD red, WORD green, WORD blue) {
  const std::uint32_t words[] = {static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y),
                                 red | std::uint32_t{green} << 16, blue};
  for (std::uint32_t w : words)
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<BYTE>(w >> (8 * i)));
}

// Gradients on a 100 x 100 pixel device: across (0..100, 0..20) red to blue, down (0..20,
// 30..70) black to white, a triangle (30,30) red, (90,30) green, (30,90) blue, and a flat box
// (50..60, 5..15) whose channels 0x8000, 0x00FF, 0xFFFF are 0x80, 0x00, 0xFF on eight bits.
std::vector<BYTE> GradientFile() {
  using namespace emf;
  EmfBuilder b;
  Rec<EMR_GRADIENTFILL> across;
  across.Mode = GRADIENT_FILL_RECT_H;
  across.VertexCount = 2, across.MeshCount = 1;
  PutVertex(across.Vertices, 0, 0, 0xFF00, 0, 0);
  PutVertex(across.Vertices, 100, 20, 0, 0, 0xFF00);
  across.Meshes = {0, 1};
  b.Add(across);
  Rec<EMR_GRADIENTFILL> down;
  down.Mode = GRADIENT_FILL_RECT_V;
  down.VertexCount = 2, down.MeshCount = 1;
  PutVertex(down.Vertices, 0, 30, 0, 0, 0);
  PutVertex(down.Vertices, 20, 70, 0xFFFF, 0xFFFF, 0xFFFF);
  down.Meshes = {0, 1};
  b.Add(down);
  Rec<EMR_GRADIENTFILL> tri;
  tri.Mode = GRADIENT_FILL_TRIANGLE;
  tri.VertexCount = 4, tri.MeshCount = 2;
  PutVertex(tri.Vertices, 30, 30, 0xFF00, 0, 0);
  PutVertex(tri.Vertices, 90, 30, 0, 0xFF00, 0);
  PutVertex(tri.Vertices, 30, 90, 0, 0, 0xFF00);
  PutVertex(tri.Vertices, 0, 0, 0, 0, 0);
  tri.Meshes = {0, 1, 2, 0, 1, 7};  // the second names a vertex that is not there: skipped
  b.Add(tri);
  Rec<EMR_GRADIENTFILL> flat;
  flat.VertexCount = 2, flat.MeshCount = 1;
  PutVertex(flat.Vertices, 50, 5, 0x8000, 0x00FF, 0xFFFF);
  PutVertex(flat.Vertices, 60, 15, 0x8000, 0x00FF, 0xFFFF);
  flat.Meshes = {0, 1};
  b.Add(flat);
  return b.File({100, 100}, {10, 10});
}

TEST(EmfForeign, GradientFillsRectanglesAcrossAndDownAndTriangles) {
  for (bool viaRecording : {false, true}) {
    SCOPED_TRACE(viaRecording ? "through a recording" : "directly");
    gdi::ImageTarget t(100, 100);
    PlayForeign(GradientFile(), t, viaRecording);
    if (HasFatalFailure()) return;
    const PixelCheck checks[] = {
        {"across, left", 0, 10, 0xFE0001},   {"across, middle", 49, 10, 0x800080},
        {"across, right", 99, 2, 0x0100FE},  {"down, top", 10, 30, 0x000000},
        {"down, middle", 10, 50, 0x838383},  {"down, bottom", 2, 69, 0xFCFCFC},
        {"below the boxes", 50, 25, 0xFFFFFF}, {"triangle, red corner", 31, 31, 0xF20606},
        {"triangle, green corner", 87, 31, 0x04F406}, {"triangle, blue corner", 31, 87, 0x0406F4},
        {"triangle, middle", 50, 50, 0x555555}, {"beyond the long edge", 70, 70, 0xFFFFFF},
        {"flat box, upper bytes", 55, 10, 0x8000FF},
    };
    for (const PixelCheck& c : checks)
      EXPECT_TRUE(Near(t.Pixel(c.X, c.Y), c.Rgb, 6)) << c.What << ": " << std::hex << t.Pixel(c.X, c.Y);
  }
}

// A 4 x 4 bitmap of which the records carry scan lines 1 (A) and 2 (B), counted from the
// bottom, under a mapping of two device pixels a unit; drawn pixel for pixel all the same.
constexpr std::uint32_t kScanA[] = {0xA00000, 0xA10000, 0xA20000, 0xA30000};
constexpr std::uint32_t kScanB[] = {0x0000B0, 0x0000B1, 0x0000B2, 0x0000B3};
std::vector<BYTE> DibitsFile() {
  using namespace emf;
  EmfBuilder b;
  b.Add(Rec<EMR_SETMAPMODE>{MM_ANISOTROPIC});
  b.Add(Rec<EMR_SETWINDOWEXTEX>{{100, 100}}).Add(Rec<EMR_SETVIEWPORTEXTEX>{{200, 200}});
  std::vector<BYTE> bmi, bits;
  MakeDib(4, 2, {kScanB[0], kScanB[1], kScanB[2], kScanB[3], kScanA[0], kScanA[1], kScanA[2], kScanA[3]}, bmi, bits);
  StoreU32(&bmi[8], 4);  // the whole bitmap is four rows high
  // The source (1..3, rows 1..2) at (10, 10): device (20..22, 20..21).
  Rec<EMR_SETDIBITSTODEVICE> part;
  part.XDest = 10, part.YDest = 10, part.XSrc = 1, part.YSrc = 1, part.CxSrc = 3, part.CySrc = 2;
  part.Bmi = bmi, part.Bits = bits, part.StartScan = 1, part.Scans = 2;
  b.Add(part);
  // The whole bitmap at (30, 10): only the rows carried, the second and third from the top.
  Rec<EMR_SETDIBITSTODEVICE> whole = part;
  whole.XDest = 30, whole.XSrc = 0, whole.YSrc = 0, whole.CxSrc = 4, whole.CySrc = 4;
  b.Add(whole);
  return b.File({100, 100}, {10, 10});
}

TEST(EmfForeign, SetDIBitsToDeviceDrawsTheScanLinesItCarriesPixelForPixel) {
  for (bool viaRecording : {false, true}) {
    SCOPED_TRACE(viaRecording ? "through a recording" : "directly");
    gdi::ImageTarget t(100, 100);
    PlayForeign(DibitsFile(), t, viaRecording);
    if (HasFatalFailure()) return;
    const PixelCheck checks[] = {
        {"part, top left", 20, 20, kScanB[1]},     {"part, top right", 22, 20, kScanB[3]},
        {"part, bottom left", 20, 21, kScanA[1]},  {"part, bottom right", 22, 21, kScanA[3]},
        {"right of the part", 23, 20, 0xFFFFFF},   {"below the part", 21, 22, 0xFFFFFF},
        {"above the part", 21, 19, 0xFFFFFF},      {"left of the part", 19, 21, 0xFFFFFF},
        {"whole, top row not carried", 61, 20, 0xFFFFFF}, {"whole, second row", 60, 21, kScanB[0]},
        {"whole, third row", 63, 22, kScanA[3]},  {"whole, bottom row not carried", 61, 23, 0xFFFFFF},
        {"whole, no wider than the bitmap", 64, 21, 0xFFFFFF},
    };
    for (const PixelCheck& c : checks) EXPECT_EQ(t.Pixel(c.X, c.Y), c.Rgb) << c.What;
  }
}

// "I I I" with advances of 10 at (10, 10) on a 200 x 50 pixel device, after a justification of
// `extra` over two breaks (none when 0).
std::vector<BYTE> JustifiedTextFile(LONG extra) {
  using namespace emf;
  EmfBuilder b;
  Rec<EMR_EXTCREATEFONTINDIRECTW> font;
  font.Index = 1;
  font.Font.lfHeight = -20;
  const char16_t face[] = u"Arial";
  std::copy(std::begin(face), std::end(face), font.Font.lfFaceName);
  b.Add(font).Add(Rec<EMR_SELECTOBJECT>{1}).Add(Rec<EMR_SETBKMODE>{TRANSPARENT});
  if (extra != 0) b.Add(Rec<EMR_SETTEXTJUSTIFICATION>{extra, 2});
  Rec<EMR_EXTTEXTOUTW> text;
  text.Reference = {10, 10};
  text.Text = u"I I I";
  text.Chars = 5;
  text.Dx = {10, 10, 10, 10, 10};
  text.ExScale = text.EyScale = 1;
  b.Add(text);
  return b.File({200, 50}, {20, 5});
}

// The first and last inked columns.
std::pair<int, int> InkedColumns(const gdi::ImageTarget& t) {
  int first = -1, last = -1;
  for (int x = 0; x < t.Width(); ++x)
    for (int y = 0; y < t.Height(); ++y)
      if ((t.Pixel(x, y) & 0xFF) < 128) {
        if (first < 0) first = x;
        last = x;
        break;
      }
  return {first, last};
}

TEST(EmfForeign, TextJustificationWidensTheBreaksOfTheTextAfterIt) {
  for (bool viaRecording : {false, true}) {
    SCOPED_TRACE(viaRecording ? "through a recording" : "directly");
    gdi::ImageTarget plain(200, 50), justified(200, 50), narrowed(200, 50);
    PlayForeign(JustifiedTextFile(0), plain, viaRecording);
    PlayForeign(JustifiedTextFile(40), justified, viaRecording);
    PlayForeign(JustifiedTextFile(-8), narrowed, viaRecording);
    if (HasFatalFailure()) return;
    const auto [p0, p1] = InkedColumns(plain);
    const auto [j0, j1] = InkedColumns(justified);
    const auto [n0, n1] = InkedColumns(narrowed);
    ASSERT_GE(p0, 0);
    EXPECT_EQ(j0, p0) << "the first glyph stays";
    EXPECT_EQ(j1, p1 + 40) << "the last glyph moves by the whole extra space";
    EXPECT_EQ(n1, p1 - 8);
    // The middle glyph moves by one break's share: ink 20 columns right of the plain one's.
    const int middle = p0 + 20;
    bool inkAtShare = false;
    for (int y = 0; y < 50; ++y) inkAtShare = inkAtShare || (justified.Pixel(middle + 20, y) & 0xFF) < 128;
    EXPECT_TRUE(inkAtShare);
  }
}

TEST(EmfForeign, RecordsOtherProgramsWritePlay) {
  const std::vector<BYTE> bytes = ForeignRecordsFile();
  EmfHandle mf(SetEnhMetaFileBits(static_cast<UINT>(bytes.size()), bytes.data()));
  ASSERT_TRUE(mf);
  gdi::ImageTarget t(1000, 1000);
  const RECT all{0, 0, 1000, 1000};
  ASSERT_TRUE(PlayEnhMetaFile(t.DC(), mf.get(), &all));
  ExpectForeignDrawing(t);
}

TEST(EmfForeign, RecordsOtherProgramsWriteSurviveReplayIntoARecording) {
  // Flattened into a recording's logical units and played from there: the same picture.
  const std::vector<BYTE> bytes = ForeignRecordsFile();
  EmfHandle mf(SetEnhMetaFileBits(static_cast<UINT>(bytes.size()), bytes.data()));
  ASSERT_TRUE(mf);
  gdi::ImageTarget reference(1000, 1000);
  const int mm = GetDeviceCaps(reference.DC(), HORZSIZE);
  const RECT frame{0, 0, mm * 100, mm * 100};
  HDC rec = CreateEnhMetaFileW(reference.DC(), nullptr, &frame, nullptr);
  const RECT all{0, 0, 1000, 1000};
  ASSERT_TRUE(PlayEnhMetaFile(rec, mf.get(), &all));
  EmfHandle copy(CloseEnhMetaFile(rec));
  ASSERT_TRUE(copy);
  gdi::ImageTarget t(1000, 1000);
  ASSERT_TRUE(PlayEnhMetaFile(t.DC(), copy.get(), &all));
  ExpectForeignDrawing(t);
}

const PixelCheck kPaletteChecks[] = {
    {"palette: blue", 50, 50, 0x0000FF},
    {"palette: red", 150, 50, 0xFF0000},
    {"entry set again: blue", 350, 50, 0x0000FF},
    {"entry set again: yellow", 450, 50, 0xFFFF00},
    {"default palette: red", 650, 50, 0xFF0000},
    {"default palette: blue", 750, 50, 0x0000FF},
    {"restored palette: green", 850, 50, 0x00FF00},
    {"grown palette: black", 950, 50, 0x000000},
    {"pattern brush through the palette: green", 100, 300, 0x00FF00},
    {"pattern brush through the palette: blue", 101, 300, 0x0000FF},
    {"pattern brush through the palette: green again", 250, 350, 0x00FF00},
    {"blend through the palette: black", 450, 250, 0x000000},
    {"blend through the palette: yellow", 550, 250, 0xFFFF00},
};

TEST(EmfForeign, PaletteIndexBitmapsTakeTheSelectedPalettesColours) {
  const std::vector<BYTE> bytes = PaletteRecordsFile();
  EmfHandle mf(SetEnhMetaFileBits(static_cast<UINT>(bytes.size()), bytes.data()));
  ASSERT_TRUE(mf);
  const RECT all{0, 0, 1000, 1000};
  gdi::ImageTarget direct(1000, 1000);
  ASSERT_TRUE(PlayEnhMetaFile(direct.DC(), mf.get(), &all));
  // And recorded again from a playback: the colours written as colours.
  gdi::ImageTarget reference(1000, 1000);
  const int mm = GetDeviceCaps(reference.DC(), HORZSIZE);
  const RECT frame{0, 0, mm * 100, mm * 100};
  HDC rec = CreateEnhMetaFileW(reference.DC(), nullptr, &frame, nullptr);
  ASSERT_TRUE(PlayEnhMetaFile(rec, mf.get(), &all));
  EmfHandle copy(CloseEnhMetaFile(rec));
  ASSERT_TRUE(copy);
  gdi::ImageTarget again(1000, 1000);
  ASSERT_TRUE(PlayEnhMetaFile(again.DC(), copy.get(), &all));
  for (const PixelCheck& c : kPaletteChecks) {
    EXPECT_EQ(direct.Pixel(c.X, c.Y), c.Rgb) << c.What;
    EXPECT_EQ(again.Pixel(c.X, c.Y), c.Rgb) << c.What << ", second generation";
  }
}

// On 100 x 100 pixels: the region (10..40, 10..40), or (30..60, 30..60), exclusive-or
// (50..90, 10..90), or a clip path (10..30, 70..90); then everything filled black.
std::vector<BYTE> ClipUnionFile() {
  using namespace emf;
  EmfBuilder b;
  const auto region = [&](const RECT& r, DWORD mode) {
    const std::vector<BYTE> data = RegionData({r});
    b.Add(Rec<EMR_EXTSELECTCLIPRGN>{static_cast<DWORD>(data.size()), mode, data});
  };
  region({10, 10, 40, 40}, RGN_COPY);
  region({30, 30, 60, 60}, RGN_OR);
  region({50, 10, 90, 90}, RGN_XOR);
  b.Add(Rec<EMR_BEGINPATH>{}).Add(Rec<EMR_RECTANGLE>{{10, 70, 30, 90}}).Add(Rec<EMR_ENDPATH>{});
  b.Add(Rec<EMR_SELECTCLIPPATH>{RGN_OR});
  b.Add(Rec<EMR_SELECTOBJECT>{Stock(BLACK_BRUSH)});
  Rec<EMR_BITBLT> fill;
  fill.CxDest = 100, fill.CyDest = 100, fill.Rop = PATCOPY;
  b.Add(fill);
  return b.File({100, 100}, {10, 10});
}

TEST(EmfForeign, ClipUnionsAndExclusiveOrsCombineWithTheClip) {
  const std::vector<BYTE> bytes = ClipUnionFile();
  EmfHandle mf(SetEnhMetaFileBits(static_cast<UINT>(bytes.size()), bytes.data()));
  ASSERT_TRUE(mf);
  const RECT all{0, 0, 100, 100};
  struct Check {
    const char* What;
    int X, Y;
    bool Black;
  };
  const Check checks[] = {
      {"first region", 15, 15, true},   {"united", 35, 50, true},      {"united, to its edge", 45, 45, true},
      {"exclusive or cuts", 55, 55, false}, {"exclusive or adds", 70, 20, true}, {"exclusive or adds below", 55, 80, true},
      {"clip path united", 15, 75, true}, {"outside all", 5, 5, false},   {"outside all, below", 40, 80, false},
  };
  const auto expect = [&](const gdi::ImageTarget& t, const char* how, int limitX) {
    for (const Check& c : checks)
      EXPECT_EQ(t.Pixel(c.X, c.Y) == 0, c.Black && c.X < limitX) << c.What << ", " << how;
  };
  gdi::ImageTarget direct(100, 100);
  ASSERT_TRUE(PlayEnhMetaFile(direct.DC(), mf.get(), &all));
  expect(direct, "played", 100);
  // The target's own clip still limits what the records unite.
  gdi::ImageTarget clipped(100, 100);
  IntersectClipRect(clipped.DC(), 0, 0, 50, 100);
  ASSERT_TRUE(PlayEnhMetaFile(clipped.DC(), mf.get(), &all));
  expect(clipped, "into a clipped target", 50);
  // Recorded from a playback and played again.
  gdi::ImageTarget reference(100, 100);
  const RECT frame{0, 0, GetDeviceCaps(reference.DC(), HORZSIZE) * 100, GetDeviceCaps(reference.DC(), VERTSIZE) * 100};
  HDC rec = CreateEnhMetaFileW(reference.DC(), nullptr, &frame, nullptr);
  IntersectClipRect(rec, 0, 0, 50, 100);
  ASSERT_TRUE(PlayEnhMetaFile(rec, mf.get(), &all));
  EmfHandle copy(CloseEnhMetaFile(rec));
  ASSERT_TRUE(copy);
  gdi::ImageTarget again(100, 100);
  ASSERT_TRUE(PlayEnhMetaFile(again.DC(), copy.get(), &all));
  expect(again, "second generation of a clipped recording", 50);
}

TEST(EmfForeign, OfficeSuiteFilePlays) {
  // data/office-shapes.svg converted by LibreOffice Draw 7.4 (soffice --convert-to emf): a red
  // box with a black outline, a blue square with a hole (even-odd), a green disc, a curve and
  // text, as paths, polygons and EMF+ comments.
  EmfHandle mf(GetEnhMetaFileW(Utf8ToString(HARBOR_TEST_DATA "/office-shapes.emf").c_str()));
  ASSERT_TRUE(mf);
  const ENHMETAHEADER& h = mf->Header();
  gdi::ImageTarget t(800, 400);
  const RECT all{0, 0, 800, 400};
  ASSERT_TRUE(PlayEnhMetaFile(t.DC(), mf.get(), &all));
  // The picture spans 2000 x 1000 SVG units over 188 x 88 mm of frame; 800 x 400 pixels here.
  const auto at = [&](double sx, double sy) { return t.Pixel(static_cast<int>(sx * 0.4), static_cast<int>(sy * 0.4)); };
  EXPECT_EQ(h.szlMillimeters, (SIZE{188, 88}));
  EXPECT_EQ(at(400, 300), 0xFF0000u) << "red box";
  EXPECT_EQ(at(1100, 400), 0xFFFFFFu) << "hole of the blue square";
  EXPECT_EQ(at(850, 400), 0x0000FFu) << "blue square";
  EXPECT_EQ(at(1700, 300), 0x00AA00u) << "green disc";
  long textInk = 0;
  for (int y = 330; y < 390; ++y)
    for (int x = 360; x < 600; ++x)
      if (t.Pixel(x, y) != 0xFFFFFF) ++textInk;
  EXPECT_GT(textInk, 1000) << "text";
}

// Virtual memory of this process in bytes, from /proc/self/status; 0 when unknown.
std::size_t VirtualBytes() {
  std::ifstream in("/proc/self/status");
  std::string key;
  while (in >> key) {
    if (key == "VmSize:") {
      std::size_t kb = 0;
      in >> kb;
      return kb * 1024;
    }
    in.ignore(1 << 16, '\n');
  }
  return 0;
}

TEST(EmfPlayback, ThreeMillionSavesPlayInMemoryInProportionToTheFile) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's shadow memory does not fit an address-space limit";
#endif
  // 24 MB of EMR_SAVEDC records (and as many restores of one level each at the end, which
  // give back what the saves took). Each save copied the whole context state, so this file
  // took over a gigabyte; the context's bounded stack keeps the player near the file's size.
  constexpr std::size_t saves = 3'000'000;
  EmfBuilder b;
  for (std::size_t i = 0; i < saves; ++i) b.Add(emf::Rec<EMR_SAVEDC>{});
  b.Add(emf::Rec<EMR_SELECTOBJECT>{Stock(BLACK_BRUSH)});
  b.Add(emf::Rec<EMR_SELECTOBJECT>{Stock(NULL_PEN)});
  b.Add(emf::Rec<EMR_RECTANGLE>{{{100, 100, 900, 900}}});
  for (std::size_t i = 0; i < 16; ++i) b.Add(emf::Rec<EMR_RESTOREDC>{-1});
  const std::vector<BYTE> file = b.File();
  ASSERT_GT(file.size(), 8 * saves);

  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The loaded copy and its record index come to about one and a half times the file.
    const std::size_t limit = VirtualBytes() + 3 * file.size() + (64u << 20);
    const rlimit r{limit, limit};
    if (VirtualBytes() == 0 || setrlimit(RLIMIT_AS, &r) != 0) _exit(3);
    try {
      EmfHandle mf(SetEnhMetaFileBits(static_cast<UINT>(file.size()), file.data()));
      gdi::ImageTarget t(100, 100);
      const RECT dest{0, 0, 100, 100};
      if (!mf || !PlayEnhMetaFile(t.DC(), mf.get(), &dest)) _exit(4);
      // What the records drew is there, and the target's stack is back where it was.
      if (t.Pixel(50, 50) != 0x000000 || t.Pixel(5, 5) != 0xFFFFFF) _exit(5);
      if (!t.DC()->SavedStates().empty()) _exit(6);
    } catch (const std::bad_alloc&) {
      _exit(7);
    }
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "the child died of signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(WEXITSTATUS(status), 0) << "3: no limit could be set, 4: not played, 5: not drawn, "
                                       "6: the target's saves left behind, 7: out of memory";
}

}  // namespace
