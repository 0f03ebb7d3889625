// User paper forms: registering, selecting, comparing the size the printer ended up with.
#include <algorithm>

#include "tests/printer/PrinterFixtures.h"

using namespace printer_test;

namespace {

class SetPrinterForms : public PrinterTest {};

int CountOf(const TStringList& list, const String& name) {
  return static_cast<int>(std::count(list.begin(), list.end(), name));
}

TEST_F(SetPrinterForms, SizeMatchesWithinTwoTenthsOfAMillimetre) {
  UsePrinters(Epson());
  auto sp = MakeSettings<TTestSetPrinter>(u"EPSON PM-3300C");
  // A4 at 720 dpi is 5950 x 8417 px: 2100 x 2970 page units, rounded up.
  struct Case {
    TPrinterOrientation orientation;
    int w, h;
    bool match;
  } cases[] = {
      {poPortrait, 2100, 2970, true},  {poPortrait, 2098, 2968, true},   // printer 2 larger
      {poPortrait, 2097, 2970, false}, {poPortrait, 2100, 2967, false},  // 3 larger
      {poPortrait, 2102, 2972, true},  {poPortrait, 2103, 2970, false},  // smaller
      {poPortrait, 2970, 2100, false},
      // Wanted sizes are portrait: the turned sheet is turned back before comparing.
      {poLandscape, 2100, 2970, true}, {poLandscape, 2970, 2100, false},
      {poLandscape, 2098, 2968, true}, {poLandscape, 2100, 2973, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.orientation << " " << c.w << " x " << c.h);
    ASSERT_TRUE(sp->SetOrientation(c.orientation));
    EXPECT_EQ(sp->CheckPaperSize(c.w, c.h), c.match);
  }
}

TEST_F(SetPrinterForms, UserPaperInLandscape) {
  UsePrinters(Epson());
  auto sp = MakeSettings(u"EPSON PM-3300C");
  ASSERT_TRUE(sp->SetOrientation(poLandscape));
  EXPECT_TRUE(sp->SetUserPaper(u"伝票", 1500, 2000));
  EXPECT_EQ(sp->PaperWidth(), 5669);  // 200 mm across at 720 dpi
  EXPECT_EQ(sp->PaperHeight(), 4252);
  EXPECT_EQ(sp->Orientation(), poLandscape);
  EXPECT_EQ(CountOf(sp->PaperList(), u"伝票"), 1);
  EXPECT_EQ(sp->PaperName(), u"伝票");
}

TEST_F(SetPrinterForms, RegisteringAgainUpdatesTheForm) {
  UsePrinters(Epson());
  auto sp = MakeSettings<TTestSetPrinter>(u"EPSON PM-3300C");
  ASSERT_TRUE(sp->SetUserPaper(u"Slip", 1500, 2000));
  EXPECT_TRUE(sp->SetUserPaper(u"Slip", 1600, 2100));
  EXPECT_EQ(CountOf(sp->PaperList(), u"Slip"), 1);
  EXPECT_EQ(sp->PaperWidth(), 4535);  // 160 mm
  // Another component sees the updated form under the same name.
  auto other = MakeSettings(u"EPSON PM-3300C");
  ASSERT_TRUE(other->SetPaperName(u"Slip"));
  EXPECT_EQ(other->PaperHeight(), 5953);  // 210 mm
}

TEST_F(SetPrinterForms, LongNameIsCutInTheDeviceModeOnly) {
  UsePrinters(Epson());
  auto sp = MakeSettings(u"EPSON PM-3300C");
  const String name = u"Delivery slip with carbon copy, 3 parts";  // 39 characters
  ASSERT_TRUE(sp->SetUserPaper(name, 1500, 2000));
  const DEVMODEW dm = CurrentDevMode();
  EXPECT_EQ(String(dm.dmFormName), name.substr(0, 31));
  EXPECT_EQ(CountOf(sp->PaperList(), name), 1);  // the form keeps its whole name
  EXPECT_TRUE(sp->DeleteUserPaper(name));
  EXPECT_EQ(CountOf(sp->PaperList(), name), 0);
  EXPECT_FALSE(sp->DeleteUserPaper(name));  // gone already
}

TEST_F(SetPrinterForms, NegativePaperNumberReportsTheUserPaperName) {
  UsePrinters(Epson());
  auto sp = MakeSettings<TTestSetPrinter>(u"EPSON PM-3300C");
  ASSERT_TRUE(sp->SetUserPaper(u"伝票", 1500, 2000));
  // Some drivers number their own sizes above 32767, which the signed field reads as negative;
  // the driver's list does not name them. The component takes the block as the driver left it
  // (as after the driver's dialog).
  EditCurrentBlockInPlace([](DEVMODEW& dm) { dm.dmPaperSize = static_cast<short>(-25536); });
  sp->StoreSettings();
  ASSERT_LT(sp->PaperNumber(), 0);
  EXPECT_EQ(sp->PaperName(), u"伝票");
  // Deleting a name the driver does not list changes nothing.
  EXPECT_FALSE(sp->DeleteUserPaper(u"never registered"));
  EXPECT_EQ(sp->PaperName(), u"伝票");
  EXPECT_TRUE(sp->DeleteUserPaper(u"伝票"));
  EXPECT_EQ(sp->PaperName(), u"");
}

TEST_F(SetPrinterForms, SizeThePrinterRefusesIsReportedAndForgotten) {
  // Half a millimetre is no paper: the form is refused and the printer keeps a paper it has.
  UsePrinters(Epson());
  auto sp = MakeSettings<TTestSetPrinter>(u"EPSON PM-3300C");
  ASSERT_TRUE(sp->SetUserPaper(u"Slip", 1500, 2000));
  EXPECT_FALSE(sp->SetUserPaper(u"Tiny", 5, 5));
  EXPECT_EQ(CountOf(sp->PaperList(), u"Tiny"), 0);
  // Neither name is remembered as the user paper.
  EditCurrentBlockInPlace([](DEVMODEW& dm) { dm.dmPaperSize = -2; });
  sp->StoreSettings();
  EXPECT_EQ(sp->PaperName(), u"");
}

}  // namespace
