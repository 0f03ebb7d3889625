// What the recorder writes for the calls made on a recording context: object indexes and their
// lifetime, relative restores, fills, the record forms chosen, and the bounds.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <sstream>

#include "platform/gdi/Gdi.h"
#include "platform/gdi/RenderTargets.h"
#include "tests/gdi/emf/EmfTestUtil.h"

namespace {

// The records between the header and EMR_EOF, one dump line each.
std::vector<std::string> Lines(HDC recording) {
  EmfHandle mf(CloseEnhMetaFile(recording));
  std::vector<std::string> out;
  std::istringstream in(emf::DumpEnhMetaFile(mf.get()));
  for (std::string line; std::getline(in, line);)
    if (line.rfind("EMR_HEADER", 0) != 0 && line.rfind("EMR_EOF", 0) != 0) out.push_back(line);
  return out;
}

// Just the record names and the object index or value of each line, e.g. "SELECTOBJECT 2".
std::vector<std::string> Short(const std::vector<std::string>& lines) {
  std::vector<std::string> out;
  for (const std::string& l : lines) {
    std::string s = l.substr(4, l.find(' ') - 4);  // without "EMR_"
    for (const char* key : {" ih=", " value="}) {
      const auto at = l.find(key);
      if (at != std::string::npos) s += " " + l.substr(at + std::strlen(key), l.find(' ', at + 1) - at - std::strlen(key));
    }
    out.push_back(s);
  }
  return out;
}

using Strings = std::vector<std::string>;

// An attribute set again to what its last record said is not written a second time; after a
// save or a restore it is, since the restored state may hold another value.
TEST(EmfRecorder, AttributesAreWrittenOnlyWhenTheyChange) {
  auto draw = [](HDC dc) {
    SetBkMode(dc, TRANSPARENT);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(0, 0, 200));
    SetTextColor(dc, RGB(0, 0, 200));
    SetTextAlign(dc, TA_LEFT | TA_TOP);
    SaveDC(dc);
    SetBkMode(dc, TRANSPARENT);
    SetBkMode(dc, OPAQUE);
    SetBkColor(dc, RGB(255, 255, 0));
    const WCHAR t[] = u"AB";
    ExtTextOutW(dc, 10, 10, 0, nullptr, t, 2, nullptr);
    RestoreDC(dc, -1);
    SetBkMode(dc, TRANSPARENT);  // the restore brought TRANSPARENT back; written all the same
    SetTextColor(dc, RGB(0, 0, 200));
    ExtTextOutW(dc, 10, 40, 0, nullptr, t, 2, nullptr);
    SetROP2(dc, R2_COPYPEN);
    SetROP2(dc, R2_COPYPEN);
    SetStretchBltMode(dc, HALFTONE);
    SetStretchBltMode(dc, HALFTONE);
  };
  HDC rec = CreateEnhMetaFileW(nullptr, nullptr, nullptr, nullptr);
  draw(rec);
  std::vector<std::string> kinds;
  for (const std::string& s : Short(Lines(rec))) kinds.push_back(s.substr(0, s.find(' ')));
  EXPECT_EQ(kinds, (Strings{"SETBKMODE", "SETTEXTCOLOR", "SETTEXTALIGN", "SAVEDC", "SETBKMODE", "SETBKMODE",
                            "SETBKCOLOR", "EXTTEXTOUTW", "RESTOREDC", "SETBKMODE", "SETTEXTCOLOR", "EXTTEXTOUTW",
                            "SETROP2", "SETSTRETCHBLTMODE"}));

  // And the file plays as the calls draw.
  gdi::ImageTarget direct(80, 70), played(80, 70);
  draw(direct.DC());
  HDC again = CreateEnhMetaFileW(nullptr, nullptr, nullptr, nullptr);
  draw(again);
  EmfHandle mf(CloseEnhMetaFile(again));
  const RECT all{0, 0, 80, 70};
  ENHMETAHEADER h;
  GetEnhMetaFileHeader(mf.get(), sizeof h, &h);
  const RECT frame = emf::FramePixels(h);
  PlayEnhMetaFile(played.DC(), mf.get(), &frame);
  int differing = 0, inked = 0;
  for (int y = 0; y < all.Bottom; ++y)
    for (int x = 0; x < all.Right; ++x) {
      differing += direct.Pixel(x, y) != played.Pixel(x, y);
      inked += direct.Pixel(x, y) != 0xFFFFFF;
    }
  EXPECT_EQ(differing, 0);
  EXPECT_GT(inked, 20);
}

TEST(EmfRecorder, ObjectsGetAnIndexWhenFirstSelectedAndLoseItWhenDeleted) {
  HDC dc = CreateEnhMetaFileW(nullptr, nullptr, nullptr, nullptr);
  HPEN a = CreatePen(PS_SOLID, 1, RGB(1, 0, 0));
  HPEN b = CreatePen(PS_SOLID, 2, RGB(2, 0, 0));
  HBRUSH c = CreateSolidBrush(RGB(3, 0, 0));
  SelectObject(dc, a);                         // create 1, select 1
  SelectObject(dc, b);                         // create 2, select 2
  SelectObject(dc, a);                         // select 1 again: no second create
  DeleteObject(b);                             // not selected: deleted at once, index 2 free
  SelectObject(dc, c);                         // create 2 (the lowest free index), select 2
  DeleteObject(a);                             // still selected: deleted when let go
  SelectObject(dc, GetStockObject(BLACK_PEN));  // stock: by number; now 1 goes
  SaveDC(dc);
  HPEN d = CreatePen(PS_DOT, 0, 0);
  SelectObject(dc, d);                         // create 1
  SelectObject(dc, GetStockObject(WHITE_PEN));
  DeleteObject(d);                             // held by nothing selected now: goes
  RestoreDC(dc, -1);
  DeleteObject(c);                             // selected: pending; goes at the end
  EXPECT_EQ(Short(Lines(dc)), (Strings{"CREATEPEN 1", "SELECTOBJECT 1", "CREATEPEN 2", "SELECTOBJECT 2",
                                      "SELECTOBJECT 1", "DELETEOBJECT 2", "CREATEBRUSHINDIRECT 2",
                                      "SELECTOBJECT 2", "SELECTOBJECT stock:7", "DELETEOBJECT 1", "SAVEDC",
                                      "CREATEPEN 1", "SELECTOBJECT 1", "SELECTOBJECT stock:6", "DELETEOBJECT 1",
                                      "RESTOREDC -1", "DELETEOBJECT 2"}));
}

TEST(EmfRecorder, ObjectHeldByASavedStateIsDeletedOnlyAfterTheRestore) {
  HDC dc = CreateEnhMetaFileW(nullptr, nullptr, nullptr, nullptr);
  HBRUSH brush = CreateSolidBrush(RGB(9, 9, 9));
  SelectObject(dc, brush);
  SaveDC(dc);
  SelectObject(dc, GetStockObject(WHITE_BRUSH));
  DeleteObject(brush);  // the saved state still holds it: a restore brings it back
  Rectangle(dc, 0, 0, 10, 10);
  RestoreDC(dc, -1);
  SelectObject(dc, GetStockObject(WHITE_BRUSH));
  EXPECT_EQ(Short(Lines(dc)), (Strings{"CREATEBRUSHINDIRECT 1", "SELECTOBJECT 1", "SAVEDC", "SELECTOBJECT stock:0",
                                      "RECTANGLE", "RESTOREDC -1", "SELECTOBJECT stock:0", "DELETEOBJECT 1"}));
}

TEST(EmfRecorder, RestoresAreWrittenRelative) {
  HDC dc = CreateEnhMetaFileW(nullptr, nullptr, nullptr, nullptr);
  SaveDC(dc);
  SaveDC(dc);
  SaveDC(dc);
  RestoreDC(dc, 2);  // back to before the second save: two levels
  RestoreDC(dc, 5);  // no such level: nothing happens, nothing is written
  RestoreDC(dc, -1);
  EXPECT_EQ(Short(Lines(dc)), (Strings{"SAVEDC", "SAVEDC", "SAVEDC", "RESTOREDC -2", "RESTOREDC -1"}));
}

TEST(EmfRecorder, FillsWithAnotherBrushSelectItAroundThePatternFill) {
  HDC dc = CreateEnhMetaFileW(nullptr, nullptr, nullptr, nullptr);
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  const RECT r{10, 20, 110, 70};
  FillRect(dc, &r, red);
  DeleteObject(red);
  FrameRect(dc, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));  // the selected one
  const Strings lines = Lines(dc);
  EXPECT_EQ(Short(lines), (Strings{"CREATEBRUSHINDIRECT 1", "SELECTOBJECT 1", "BITBLT", "SELECTOBJECT stock:0",
                                  "DELETEOBJECT 1", "BITBLT", "BITBLT", "BITBLT", "BITBLT"}));
  EXPECT_NE(lines[2].find("xdest=10 ydest=20 cxdest=100 cydest=50 rop=15728673"), std::string::npos) << lines[2];
  // The frame: one logical unit on each side.
  EXPECT_NE(lines[5].find("xdest=10 ydest=20 cxdest=100 cydest=1 "), std::string::npos) << lines[5];
  EXPECT_NE(lines[6].find("xdest=10 ydest=69 cxdest=100 cydest=1 "), std::string::npos) << lines[6];
  EXPECT_NE(lines[7].find("xdest=10 ydest=21 cxdest=1 cydest=48 "), std::string::npos) << lines[7];
  EXPECT_NE(lines[8].find("xdest=109 ydest=21 cxdest=1 cydest=48 "), std::string::npos) << lines[8];
}

TEST(EmfRecorder, PointsBeyondSixteenBitsUseTheWideRecords) {
  HDC dc = CreateEnhMetaFileW(nullptr, nullptr, nullptr, nullptr);
  const POINT small[] = {{-32768, 0}, {32767, 10}};
  const POINT wide[] = {{0, 0}, {40000, -40000}};
  Polyline(dc, small, 2);
  Polyline(dc, wide, 2);
  Polygon(dc, small, 2);
  Polygon(dc, wide, 2);
  const Strings lines = Lines(dc);
  EXPECT_EQ(Short(lines), (Strings{"POLYLINE16", "POLYLINE", "POLYGON16", "POLYGON"}));
  EXPECT_NE(lines[0].find("points=[2](-32768,0)(32767,10)"), std::string::npos) << lines[0];
  EXPECT_NE(lines[1].find("points=[2](0,0)(40000,-40000)"), std::string::npos) << lines[1];
}

TEST(EmfRecorder, MappingWorldAndClipRecords) {
  HDC dc = CreateEnhMetaFileW(nullptr, nullptr, nullptr, nullptr);
  SetMapMode(dc, MM_ANISOTROPIC);
  SetWindowOrgEx(dc, 5, 6, nullptr);
  SetViewportOrgEx(dc, 7, 8, nullptr);
  SetGraphicsMode(dc, GM_ADVANCED);  // no record of its own
  const XFORM turn{0, 1, -1, 0, 10, 20};
  SetWorldTransform(dc, &turn);
  ModifyWorldTransform(dc, nullptr, MWT_IDENTITY);
  IntersectClipRect(dc, 1, 2, 3, 4);
  SelectClipRgn(dc, nullptr);
  EXPECT_EQ(Lines(dc), (Strings{"EMR_SETMAPMODE size=12 value=8", "EMR_SETWINDOWORGEX size=16 point=(5,6)",
                               "EMR_SETVIEWPORTORGEX size=16 point=(7,8)",
                               "EMR_SETWORLDTRANSFORM size=32 xform=[0 1 -1 0 10 20]",
                               "EMR_MODIFYWORLDTRANSFORM size=36 xform=[1 0 0 1 0 0] mode=1",
                               "EMR_INTERSECTCLIPRECT size=24 box=(1,2,3,4)",
                               "EMR_EXTSELECTCLIPRGN size=16 mode=5 rgndata=[0]"}));
}

TEST(EmfRecorder, BoundsCoverWhatIsDrawnInsideTheClip) {
  // 96-dpi screen reference, MM_TEXT: device pixels are logical units.
  HDC dc = CreateEnhMetaFileW(nullptr, nullptr, nullptr, nullptr);
  SelectObject(dc, GetStockObject(NULL_PEN));
  Rectangle(dc, 10, 20, 30, 40);
  IntersectClipRect(dc, 0, 0, 100, 100);
  Ellipse(dc, 50, 50, 300, 300);  // clipped at 100
  SelectObject(dc, GetStockObject(BLACK_PEN));
  MoveToEx(dc, 5, 60, nullptr);
  LineTo(dc, 5, 70);  // one-pixel pen: half a pixel each side, rounded out
  EmfHandle mf(CloseEnhMetaFile(dc));
  EXPECT_EQ(mf->Header().rclBounds, (RECT{4, 20, 99, 99}));
}

TEST(EmfRecorder, TextKeepsItsAdvancesAndTheCallsOptions) {
  HDC dc = CreateEnhMetaFileW(nullptr, nullptr, nullptr, nullptr);
  const int dx[] = {7, 8, 9};
  const RECT box{0, 0, 50, 20};
  ExtTextOutW(dc, 3, 4, ETO_CLIPPED | ETO_OPAQUE, &box, u"日本a", 3, dx);
  const Strings lines = Lines(dc);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("ref=(3,4) text=\"日本a\" options=6 rect=(0,0,50,20) dx=[3]7,8,9"), std::string::npos)
      << lines[0];
}

TEST(EmfRecorder, AFileNameGetsTheFileWrittenOnClose) {
  const std::string path = testing::TempDir() + "emf-recorder-close-" + std::to_string(::getpid()) + ".emf";
  HDC dc = CreateEnhMetaFileW(nullptr, Utf8ToString(path).c_str(), nullptr, nullptr);
  Rectangle(dc, 1, 1, 5, 5);
  EmfHandle mf(CloseEnhMetaFile(dc));
  ASSERT_TRUE(mf);
  EmfHandle loaded(GetEnhMetaFileW(Utf8ToString(path).c_str()));
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->Bytes(), mf->Bytes());
  std::remove(path.c_str());
}

TEST(EmfRecorder, BoxRecordsHoldTheirRightAndBottomEdgesInclusive) {
  // The compatible mode's call leaves those edges out, so its record ends a unit before them;
  // in the advanced mode the call's box is inclusive already. A box given the other way round
  // is recorded in order.
  struct Case {
    const char* Name;
    int Mode;
    RECT Call;
    const char* Recorded;
  };
  const Case cases[] = {
      {"EMR_RECTANGLE", GM_COMPATIBLE, {400, 20, 480, 80}, "box=(400,20,479,79)"},
      {"EMR_RECTANGLE", GM_ADVANCED, {400, 20, 480, 80}, "box=(400,20,480,80)"},
      {"EMR_RECTANGLE", GM_COMPATIBLE, {480, 80, 400, 20}, "box=(400,20,479,79)"},
      {"EMR_ELLIPSE", GM_COMPATIBLE, {10, 10, 30, 50}, "box=(10,10,29,49)"},
      {"EMR_ELLIPSE", GM_ADVANCED, {10, 10, 30, 50}, "box=(10,10,30,50)"},
      {"EMR_ROUNDRECT", GM_COMPATIBLE, {0, 0, 100, 60}, "box=(0,0,99,59) corner=12x8"},
      {"EMR_ROUNDRECT", GM_ADVANCED, {0, 0, 100, 60}, "box=(0,0,100,60) corner=12x8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.Name) + (c.Mode == GM_ADVANCED ? " advanced" : " compatible"));
    HDC dc = CreateEnhMetaFileW(nullptr, nullptr, nullptr, nullptr);
    SetGraphicsMode(dc, c.Mode);
    const RECT& b = c.Call;
    if (std::string(c.Name) == "EMR_RECTANGLE") Rectangle(dc, b.Left, b.Top, b.Right, b.Bottom);
    if (std::string(c.Name) == "EMR_ELLIPSE") Ellipse(dc, b.Left, b.Top, b.Right, b.Bottom);
    if (std::string(c.Name) == "EMR_ROUNDRECT") RoundRect(dc, b.Left, b.Top, b.Right, b.Bottom, 12, 8);
    const Strings lines = Lines(dc);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind(c.Name, 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find(c.Recorded), std::string::npos) << lines[0];
  }
}

}  // namespace
