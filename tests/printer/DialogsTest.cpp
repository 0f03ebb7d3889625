// The driver's document-properties dialog and the printer set-up dialog, answered by tests.
#include "platform/vcl/Dialogs.h"
#include "tests/printer/PrinterFixtures.h"

using namespace printer_test;

namespace {

// Drives the settings component's two dialogs with scripted answers, one callback playing the
// driver's dialog and one the printer set-up dialog. Before each dialog opens, a test moves the
// shared printer object to "Other", so the dialog sees the component's own printer and settings
// only if the component puts them back first. The set-up answer refers to locals of the test that
// installed it, so TearDown clears it before the base class resets the driver dialog and the
// printer object.
class SetPrinterDialogs : public PrinterTest {
 protected:
  void TearDown() override {
    SetPrinterSetupAnswer(nullptr);
    PrinterTest::TearDown();
  }
};

TEST_F(SetPrinterDialogs, DriverDialogConfirmedOrCancelled) {
  UsePrinters(Epson() + Plain("Other", false));
  struct Case {
    LONG answer;
    bool confirmed;
    int id;
    TPrinterOrientation orientation;
  } cases[] = {{IDOK, true, 1, poLandscape}, {IDCANCEL, false, 2, poPortrait}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    auto sp = MakeSettings(u"EPSON PM-3300C");
    sp->SetCopies(2);
    String shownOn;
    short copiesShown = 0;
    SetDriverDialog([&](const WCHAR* device, DEVMODEW* dm) {
      shownOn = device;
      copiesShown = dm->dmCopies;
      // Written for both answers, so that in the cancelled case portrait afterwards shows that the
      // changed block was dropped.
      dm->dmOrientation = DMORIENT_LANDSCAPE;
      return c.answer;
    });
    // Starts at a value that is neither IDOK (1) nor IDCANCEL (2), so a close event that never
    // comes fails the check below.
    int closedWith = 0;
    sp->OnDialogClose = [&](TObject* sender, int id) {
      EXPECT_EQ(sender, sp.get());
      closedWith = id;
    };
    Printer()->SetPrinterIndex(1);  // someone else moved the printer object meanwhile
    EXPECT_EQ(sp->ShowDialog(), c.confirmed);
    EXPECT_EQ(closedWith, c.id);
    EXPECT_EQ(shownOn, u"EPSON PM-3300C");
    EXPECT_EQ(copiesShown, 2);  // opened on the component's own settings
    EXPECT_EQ(sp->Orientation(), c.orientation);
    // What was confirmed is saved: it comes back after the printer object was reset.
    Printer()->SetPrinterIndex(1);
    // After a cancel this gives portrait with 2 copies: the dialog's edit is lost, the earlier
    // SetCopies is not.
    sp->CallSetting();
    EXPECT_EQ(sp->Orientation(), c.orientation);
    EXPECT_EQ(sp->Copies(), 2);
  }
}

TEST_F(SetPrinterDialogs, SetupDialogChoiceBecomesTheComponents) {
  UsePrinters(Epson() + Plain("Other", false));
  auto sp = MakeSettings(u"EPSON PM-3300C");
  ASSERT_TRUE(sp->SetOrientation(poLandscape));
  Printer()->SetPrinterIndex(1);

  std::vector<std::string> events;
  TObject* dialogSeen = nullptr;
  sp->OnSetupDialogShow = [&](TObject* sender) {
    events.push_back("show");
    dialogSeen = sender;
  };
  sp->OnSetupDialogClose = [&](TObject* sender) {
    events.push_back("close");
    EXPECT_EQ(sender, dialogSeen);
  };
  int changes = 0;
  sp->OnPrinterChange = [&](TObject*) { ++changes; };
  SetPrinterSetupAnswer([&](TPrinterSetupDialog& dialog) {
    events.push_back("answer");
    EXPECT_EQ(&dialog, dialogSeen);
    EXPECT_EQ(dialog.Owner(), sp.get());
    // The dialog opens on the component's printer and settings.
    EXPECT_EQ(Printer()->Printers()[Printer()->PrinterIndex()], u"EPSON PM-3300C");
    EXPECT_EQ(CurrentDevMode().dmOrientation, DMORIENT_LANDSCAPE);
    // The user's choice is played on the printer object, not on the dialog: printer 1 and B5 are
    // set there, and the component has to read them back once the answer is true.
    Printer()->SetPrinterIndex(1);
    EditCurrentBlock([](DEVMODEW& dm) { dm.dmPaperSize = DMPAPER_B5; });
    return true;
  });
  EXPECT_TRUE(sp->ShowSetupDialog());
  EXPECT_EQ(events, (std::vector<std::string>{"show", "answer", "close"}));
  EXPECT_NE(dialogSeen, static_cast<TObject*>(sp.get()));
  EXPECT_EQ(sp->ComponentCount(), 0);  // the dialog is gone
  // The printer went from the Epson to "Other", yet a choice made in this dialog does not raise
  // OnPrinterChange.
  EXPECT_EQ(changes, 0);
  EXPECT_EQ(sp->PrinterName(), u"Other");
  EXPECT_EQ(sp->dsPrinterName(), u"Other");
  EXPECT_EQ(sp->PrinterNumber(), 1);
  // Puts the saved settings in force again, so B5 must have been stored in the component.
  sp->CallSetting();
  EXPECT_EQ(sp->PaperNumber(), DMPAPER_B5);

  // Cancelled, and with nobody to answer: nothing changes.
  SetPrinterSetupAnswer([&](TPrinterSetupDialog&) {
    Printer()->SetPrinterIndex(0);
    return false;
  });
  EXPECT_FALSE(sp->ShowSetupDialog());
  SetPrinterSetupAnswer(nullptr);
  // Drops what the cancelled run recorded, so the empty list below speaks only for the run without
  // an answer.
  events.clear();
  EXPECT_FALSE(sp->ShowSetupDialog());
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(sp->PrinterName(), u"Other");
}

}  // namespace
