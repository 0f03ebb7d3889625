// Choosing a printer: name matching, hidden printers, numbers, lists, and the no-printer state.
#include <functional>

#include "tests/printer/PrinterFixtures.h"

using namespace printer_test;

namespace {

// Checks how a text or a number becomes a printer, and that the shared printer object goes along
// with the choice. The virtual printers are laid out so that their order, hidden flag and default
// flag each decide a result. Later tests let two components compete for the one printer object,
// take over a choice made elsewhere, and run the component with no printer at all.
class SetPrinterSelection : public PrinterTest {};

TEST_F(SetPrinterSelection, NameIsTheFirstListedPrinterTheTextContains) {
  // "A" comes before "A Laser": any text holding "A Laser" also holds "A".
  UsePrinters(Plain("A") + Plain("A Laser") + Plain("Office Jet", true));
  // The listed name is looked for inside the text, not the text inside the name, and list order
  // decides between several hits. "Office Jet on USB001" has no letter A, so it passes printers 0
  // and 1 and stops at number 2.
  struct Case {
    String text, name;
    int number;
  } cases[] = {
      {u"A Laser", u"A", 0},
      {u"a laser", u"A", 0},
      {u"Laser", u"A", 0},                   // upper-cased, "LASER" holds "A"
      {u"Office Jet on USB001", u"Office Jet", 2},
      {u"Nothing like it", u"Office Jet", 2},  // no match: the default printer
      {u"", u"Office Jet", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(StringToUtf8(c.text));
    // A new component for each row, so that no earlier choice of its own can influence the match.
    auto sp = MakeSettings();
    sp->SetPrinterName(c.text);
    EXPECT_EQ(sp->PrinterName(), c.name);
    EXPECT_EQ(sp->PrinterNumber(), c.number);
    // The printer object follows the choice.
    EXPECT_EQ(Printer()->Printers()[Printer()->PrinterIndex()], c.name);
  }
}

TEST_F(SetPrinterSelection, HiddenPrinterCountsButIsNeitherListedNorMatched) {
  UsePrinters(Plain("Fax", false, true) + Plain("Fax Pro") + Plain("beta printer", true));
  auto sp = MakeSettings();
  // Counts the hidden "Fax" as well, while the list below leaves it out. Number and list position
  // are therefore different things: "beta printer" is list entry 0 but printer number 2.
  EXPECT_EQ(sp->PrintersCount(), 3);
  const TStringList& list = sp->PrinterList();
  ASSERT_EQ(list.Count(), 2);
  // A plain comparison of character codes would put "Fax Pro" first, since a capital F sorts
  // before a small b.
  EXPECT_EQ(list[0], u"beta printer");  // sorted ignoring case
  EXPECT_EQ(list[1], u"Fax Pro");

  // "Fax Pro" holds the hidden "Fax", which is passed over.
  sp->SetPrinterName(u"Fax Pro");
  EXPECT_EQ(sp->PrinterName(), u"Fax Pro");
  EXPECT_EQ(sp->PrinterNumber(), 1);  // the hidden one before it is counted
  EXPECT_EQ(Printer()->Printers()[Printer()->PrinterIndex()], u"Fax Pro");

  sp->SetPrinterName(u"Fax");  // hidden: not matched, the default is chosen
  EXPECT_EQ(sp->PrinterName(), u"beta printer");
  EXPECT_EQ(sp->PrinterNumber(), 2);

  // Numbers start at 0 and include hidden printers, so 1 is the entry right after the hidden
  // "Fax".
  sp->SetPrinterNumber(1);
  EXPECT_EQ(sp->PrinterName(), u"Fax Pro");
  EXPECT_EQ(Printer()->Printers()[Printer()->PrinterIndex()], u"Fax Pro");
}

TEST_F(SetPrinterSelection, NumberOutOfRangeChoosesTheDefaultPrinter) {
  UsePrinters(Plain("First") + Plain("Second", true) + Plain("Third"));
  auto sp = MakeSettings(u"Third");
  int changes = 0;
  // Set after the component was put on "Third", so that first selection is not counted.
  sp->OnPrinterChange = [&](TObject* sender) {
    EXPECT_EQ(sender, sp.get());
    ++changes;
  };
  // The rows build on each other, starting from "Third". -5 falls back to "Second" (1 change), 0
  // gives "First" (2), and 3 is one past the last printer and falls back to "Second" (3). Then 1
  // names the printer already chosen, so the count stays at 3, and 2 gives "Third" (4). Reordering
  // the rows changes the expected counts.
  struct Case {
    int number;
    String name;
    int changesAfter;
  } cases[] = {{-5, u"Second", 1}, {0, u"First", 2}, {3, u"Second", 3}, {1, u"Second", 3}, {2, u"Third", 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    sp->SetPrinterNumber(c.number);
    EXPECT_EQ(sp->PrinterName(), c.name);
    EXPECT_EQ(changes, c.changesAfter);  // raised only when the printer changed
  }
  EXPECT_EQ(sp->PrintersCount(), 3);
}

TEST_F(SetPrinterSelection, PrinterChangeEventOnlyOutsideDesignAndOnChange) {
  UsePrinters(Plain("First", true) + Plain("Second"));
  auto sp = MakeSettings(u"First");
  int changes = 0;
  sp->OnPrinterChange = [&](TObject*) { ++changes; };
  // Choosing the current printer again is accepted but raises no event.
  sp->SetPrinterName(u"First");
  EXPECT_EQ(changes, 0);
  sp->SetPrinterName(u"Second");
  EXPECT_EQ(changes, 1);
  // At design time the selection still takes effect, as the name shows below; only the event is
  // held back.
  sp->SetDesigning(true);
  sp->SetPrinterName(u"First");
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(sp->PrinterName(), u"First");
}

TEST_F(SetPrinterSelection, EditsSurviveOtherUsersOfThePrinterObject) {
  UsePrinters(Epson() + Plain("Other"));
  auto a = MakeSettings(u"EPSON PM-3300C");
  auto b = MakeSettings(u"Other");
  // Both components work through the same printer object. These edits are made while it is on the
  // Epson, and b's edit then moves it to "Other", so a can only get landscape and B5 back from its
  // own saved settings.
  a->WriteOrientation(poLandscape);
  a->WritePaperNumber(DMPAPER_B5);
  b->WriteOrientation(poPortrait);  // b now holds the printer object
  EXPECT_EQ(Printer()->Printers()[Printer()->PrinterIndex()], u"Other");
  // Each edit re-imposes the component's own printer and settings first.
  a->SetCopies(2);
  EXPECT_EQ(Printer()->Printers()[Printer()->PrinterIndex()], u"EPSON PM-3300C");
  // Reads the printer object's block instead of the component's properties, to show that the
  // earlier edits arrived there together with the new copy count.
  const DEVMODEW dm = CurrentDevMode();
  EXPECT_EQ(dm.dmOrientation, DMORIENT_LANDSCAPE);
  EXPECT_EQ(dm.dmPaperSize, DMPAPER_B5);
  EXPECT_EQ(dm.dmCopies, 2);
}

TEST_F(SetPrinterSelection, GetPrinterInfoTakesOverAChoiceMadeElsewhere) {
  UsePrinters(Epson() + Plain("Other"));
  for (const bool getFlag : {false, true}) {
    SCOPED_TRACE(getFlag);
    // Also brings the printer object back to the Epson in the second pass, after the first one
    // left it on "Other".
    auto sp = MakeSettings(u"EPSON PM-3300C");
    // Someone else picks the other printer and turns its sheet.
    Printer()->SetPrinterIndex(1);
    // Landscape and B5 both differ from the printer's defaults, portrait and A4, so the two flag
    // values cannot give the same result.
    EditCurrentBlock([](DEVMODEW& dm) {
      dm.dmOrientation = DMORIENT_LANDSCAPE;
      dm.dmPaperSize = DMPAPER_B5;
    });
    sp->GetPrinterInfo(getFlag);
    EXPECT_EQ(sp->PrinterName(), u"Other");
    EXPECT_EQ(sp->PrinterNumber(), 1);
    // True starts from the printer's defaults; false keeps what the printer object held.
    EXPECT_EQ(sp->Orientation(), getFlag ? poPortrait : poLandscape);
    EXPECT_EQ(sp->PaperNumber(), getFlag ? DMPAPER_A4 : DMPAPER_B5);
  }
}

TEST_F(SetPrinterSelection, NoPrinterGivesDefaultsWithoutEffect) {
  UseNoPrinter();
  auto sp = MakeSettings();
  // With no printer these calls must return without raising and leave no trace: below, Copies
  // reads 1 and not 3, and PaperNumber reads 0 and not B5.
  sp->SetPrinterName(u"EPSON PM-3300C");
  sp->SetCopies(3);
  sp->SetPrinterNumber(0);
  sp->WritePaperNumber(DMPAPER_B5);
  sp->CallSetting();
  sp->GetPrinterInfo(false);
  // Each read is a function that runs only in the loop below. By then OnDialogClose is set, so the
  // ShowDialog row can show that no close event comes when no dialog opens. Color, Copies and
  // Duplex read 1 without a printer, where the other numbers read 0.
  struct Case {
    const char* what;
    std::function<int()> read;
    int expected;
  } cases[] = {
      {"PrintersCount", [&] { return sp->PrintersCount(); }, 0},
      {"Orientation", [&] { return static_cast<int>(sp->Orientation()); }, poPortrait},
      {"PaperNumber", [&] { return sp->PaperNumber(); }, 0},
      {"DriverVersion", [&] { return sp->DriverVersion(); }, 0},
      {"BinNumber", [&] { return sp->BinNumber(); }, 0},
      {"ColorBit", [&] { return sp->ColorBit(); }, 0},
      {"Color", [&] { return sp->Color(); }, 1},
      {"Collate", [&] { return sp->Collate(); }, 0},
      {"Copies", [&] { return sp->Copies(); }, 1},
      {"Duplex", [&] { return sp->Duplex(); }, 1},
      {"XResolution", [&] { return sp->XResolution(); }, 0},
      {"PaperHeight", [&] { return sp->PaperHeight(); }, 0},
      {"RightOffset", [&] { return sp->RightOffset(); }, 0},
      {"PrinterList", [&] { return sp->PrinterList().Count(); }, 0},
      {"PaperList", [&] { return sp->PaperList().Count(); }, 0},
      {"BinList", [&] { return sp->BinList().Count(); }, 0},
      {"SetUserPaper", [&] { return int{sp->SetUserPaper(u"Slip", 1000, 1000)}; }, 0},
      {"DeleteUserPaper", [&] { return int{sp->DeleteUserPaper(u"Slip")}; }, 0},
      {"SaveToFile", [&] { return int{sp->SaveToFile(FileName("a.prn"))}; }, 0},
      {"LoadFromFile", [&] { return int{sp->LoadFromFile(FileName("a.prn"))}; }, 0},
      {"ShowDialog", [&] { return int{sp->ShowDialog()}; }, 0},
      {"ShowSetupDialog", [&] { return int{sp->ShowSetupDialog()}; }, 0},
  };
  int closed = 0;
  sp->OnDialogClose = [&](TObject*, int) { ++closed; };
  for (const Case& c : cases) EXPECT_EQ(c.read(), c.expected) << c.what;
  EXPECT_EQ(sp->PrinterName(), u"");
  EXPECT_EQ(sp->PaperName(), u"");
  EXPECT_EQ(sp->BinName(), u"");
  EXPECT_EQ(closed, 0);
  // The refused SaveToFile row must not leave even an empty file behind.
  EXPECT_FALSE(std::filesystem::exists(Folder() / "a.prn"));
}

}  // namespace
