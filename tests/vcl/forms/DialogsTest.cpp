// The dialog seam: the answerer plays the user; without one the real windows open.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

#include <string>
#include <vector>

#include "platform/base/Exceptions.h"
#include "platform/spooler/GlobalMemory.h"
#include "platform/spooler/Spooler.h"
#include "tests/vcl/forms/FormsFixtures.h"

namespace forms_test {
namespace {

using DialogTest = FormsTest;

// While a modal window of type W is up, runs fn on it (from the window's own event loop).
template <class W, class Fn>
void WhenModal(Fn fn) {
  // Call this before the Execute or MessageBox that opens the window, since that call blocks until
  // the window closes. The lambda holds its own copy of fn because WhenModal has returned by the
  // time it runs. fn must close the window itself, or the blocked call does not return.
  PostCall([fn] {
    auto* w = qobject_cast<W*>(QApplication::activeModalWidget());
    ASSERT_NE(w, nullptr);
    fn(*w);
  });
}

// Finds a control by its object name at any depth below parent, so the tests depend on the names
// the windows give their controls and not on their layout.
template <class W>
W* Child(QWidget& parent, const char* name) {
  W* w = parent.findChild<W*>(QString::fromLatin1(name));
  EXPECT_NE(w, nullptr) << name;
  return w;
}

// Copies the current printer's settings out of the global memory block while it is locked. Only
// the DEVMODEW itself is copied, not driver data behind it; if the lock yields nothing, the result
// is all zeros.
DEVMODEW CurrentSettings() {
  WCHAR device[512], driver[512], port[512];
  HGLOBAL h = nullptr;
  Printer()->GetPrinter(device, driver, port, h);
  DEVMODEW dm{};
  if (const auto* p = static_cast<const DEVMODEW*>(GlobalLock(h))) {
    dm = *p;
    GlobalUnlock(h);
  }
  return dm;
}

TEST_F(DialogTest, ThePrintDialogThroughTheAnswerer) {
  const PrinterFile printers(TwoPrinters());
  auto* dlg = Make<TPrintDialog>();
  dlg->SetOptions({poPageNums});
  dlg->SetMinPage(1);
  dlg->SetMaxPage(5);
  dlg->SetFromPage(2);
  dlg->SetToPage(2);
  std::vector<std::string> events;
  dlg->OnShow = [&](TObject* s) {
    EXPECT_EQ(s, dlg);
    events.push_back("show");
  };
  dlg->OnClose = [&](TObject*) { events.push_back("close"); };
  // The answerer runs inside Execute, between OnShow and OnClose. What it sets on the dialog
  // stands for the user's input, and returning true stands for OK.
  SetDialogAnswer([&](TComponent& d) {
    events.push_back("answer");
    auto* p = dynamic_cast<TPrintDialog*>(&d);
    EXPECT_EQ(p, dlg);
    EXPECT_EQ(p->FromPage(), 2);
    EXPECT_EQ(p->MaxPage(), 5);
    p->SetPrintRange(prPageNums);
    p->SetFromPage(2);
    p->SetToPage(4);
    p->SetCopies(3);
    // The printer is chosen on the shared Printer() object and not on the dialog, so the choice is
    // checked there after Execute.
    Printer()->SetPrinterIndex(1);
    return true;
  });
  ASSERT_TRUE(dlg->Execute());
  EXPECT_EQ(events, (std::vector<std::string>{"show", "answer", "close"}));
  EXPECT_EQ(dlg->PrintRange(), prPageNums);
  EXPECT_EQ(dlg->ToPage(), 4);
  EXPECT_EQ(Printer()->PrinterIndex(), 1);
  EXPECT_EQ(Printer()->Copies(), 3);  // the confirmed copies go to the printer

  SetDialogAnswer([](TComponent&) { return false; });
  EXPECT_FALSE(dlg->Execute());
  // An exception from the answerer passes out of Execute, yet OnClose still has to run. "answer"
  // is absent from the expected events only because this answerer does not log it.
  SetDialogAnswer([](TComponent&) -> bool { throw EInvalidOperation(u"answer failed"); });
  events.clear();
  EXPECT_THROW(dlg->Execute(), EInvalidOperation);
  EXPECT_EQ(events, (std::vector<std::string>{"show", "close"}));
}

TEST_F(DialogTest, MessageBoxesThroughTheAnswerer) {
  struct Case {
    unsigned Flags;
    std::vector<int> Buttons;
    // Default is the result when the answerer returns true without picking a button, Escape when
    // it returns false. MB_DEFBUTTON2 moves the default from IDYES to IDNO; MB_YESNO has no cancel
    // button, so refusing gives IDNO; a lone OK button gives IDOK either way.
    int Default, Escape;
  };
  const std::vector<Case> cases = {
      {MB_OK | MB_ICONINFORMATION, {IDOK_ANSWER}, IDOK_ANSWER, IDOK_ANSWER},
      {MB_OKCANCEL, {IDOK_ANSWER, IDCANCEL_ANSWER}, IDOK_ANSWER, IDCANCEL_ANSWER},
      {MB_YESNO | MB_ICONQUESTION, {IDYES, IDNO}, IDYES, IDNO},
      {MB_YESNOCANCEL | MB_DEFBUTTON2, {IDYES, IDNO, IDCANCEL_ANSWER}, IDNO, IDCANCEL_ANSWER},
  };
  for (const Case& c : cases) {
    bool confirm = true;
    // confirm is captured by reference, so the same answerer confirms the first box and refuses
    // the second.
    SetDialogAnswer([&](TComponent& d) {
      auto* box = dynamic_cast<TMessageBoxDialog*>(&d);
      EXPECT_NE(box, nullptr);
      // An ASSERT cannot be used in a lambda that returns a value, so a null box is reported by
      // the EXPECT and left by hand.
      if (!box) return false;
      EXPECT_EQ(box->Text(), u"プリンタがインストールされていないので印刷できません．　　");
      EXPECT_EQ(box->Caption(), u"　印刷");
      EXPECT_EQ(box->Flags(), c.Flags);
      EXPECT_EQ(box->Buttons(), c.Buttons);
      return confirm;
    });
    const String text = u"プリンタがインストールされていないので印刷できません．　　";
    EXPECT_EQ(Application()->MessageBox(text, u"　印刷", c.Flags), c.Default) << c.Flags;
    confirm = false;
    EXPECT_EQ(Application()->MessageBox(text, u"　印刷", c.Flags), c.Escape) << c.Flags;
  }
  SetDialogAnswer([](TComponent& d) {
    // An explicit answer wins over the default button: returning true alone would give IDYES for
    // these flags.
    dynamic_cast<TMessageBoxDialog&>(d).SetAnswer(IDCANCEL_ANSWER);
    return true;
  });
  EXPECT_EQ(Application()->MessageBox(u"保存しますか？", u"確認", MB_YESNOCANCEL), IDCANCEL_ANSWER);
}

TEST_F(DialogTest, TheMessageBoxWindow) {
  Application()->SetTitle(u"Lobby");
  WhenModal<QMessageBox>([](QMessageBox& box) {
    EXPECT_EQ(box.windowTitle(), QStringLiteral("Lobby"));  // no caption: the application's title
    EXPECT_EQ(box.text(), QStringLiteral("保存しますか？"));
    EXPECT_EQ(box.icon(), QMessageBox::Question);
    QStringList labels;
    for (QAbstractButton* b : box.buttons()) labels << b->text();
    // Both lists are sorted so that the check covers which buttons exist, not the order in which
    // they are listed.
    labels.sort();
    QStringList expected{QStringLiteral("いいえ(&N)"), QStringLiteral("はい(&Y)"), QStringLiteral("キャンセル")};
    expected.sort();
    EXPECT_EQ(labels, expected);
    EXPECT_EQ(box.defaultButton()->text(), QStringLiteral("いいえ(&N)"));
    box.defaultButton()->click();
  });
  EXPECT_EQ(Application()->MessageBox(u"保存しますか？", u"", MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2), IDNO);
}

TEST_F(DialogTest, ThePrintDialogWindow) {
  const PrinterFile printers(TwoPrinters());
  auto* dlg = Make<TPrintDialog>();
  dlg->SetOptions({poPageNums});
  dlg->SetMinPage(1);
  dlg->SetMaxPage(5);
  dlg->SetFromPage(2);
  dlg->SetToPage(2);
  WhenModal<QDialog>([](QDialog& w) {
    EXPECT_EQ(Child<QSpinBox>(w, "FromPage")->value(), 2);
    EXPECT_EQ(Child<QSpinBox>(w, "ToPage")->maximum(), 5);
    EXPECT_TRUE(Child<QRadioButton>(w, "AllPages")->isChecked());
    // Only poPageNums is in the options, so the page range can be chosen but the selection cannot.
    EXPECT_FALSE(Child<QRadioButton>(w, "Selection")->isEnabled());
    QComboBox* printer = Child<QComboBox>(w, "Printer");
    EXPECT_EQ(printer->count(), 2);
    printer->setCurrentIndex(1);
    Child<QRadioButton>(w, "PageNums")->setChecked(true);
    // The range is entered backwards, from 4 to 3. The dialog puts it in order, so FromPage is 3
    // and ToPage is 4 after Execute.
    Child<QSpinBox>(w, "FromPage")->setValue(4);
    Child<QSpinBox>(w, "ToPage")->setValue(3);
    Child<QSpinBox>(w, "Copies")->setValue(2);
    w.accept();
  });
  ASSERT_TRUE(dlg->Execute());
  EXPECT_EQ(dlg->PrintRange(), prPageNums);
  EXPECT_EQ(dlg->FromPage(), 3);
  EXPECT_EQ(dlg->ToPage(), 4);
  EXPECT_EQ(dlg->Copies(), 2);
  EXPECT_EQ(Printer()->Printers()[Printer()->PrinterIndex()], u"Back");
  EXPECT_EQ(Printer()->Copies(), 2);

  WhenModal<QDialog>([](QDialog& w) {
    Child<QRadioButton>(w, "AllPages")->setChecked(true);
    w.reject();
  });
  EXPECT_FALSE(dlg->Execute());
  EXPECT_EQ(dlg->PrintRange(), prPageNums);  // a cancelled dialog changes nothing
}

TEST_F(DialogTest, ThePrinterSetupWindow) {
  const PrinterFile printers(TwoPrinters());
  // Starts from a known printer, since the window opens on the current one and the paper counts
  // below depend on it.
  Printer()->SetPrinterIndex(0);
  auto* dlg = Make<TPrinterSetupDialog>();
  WhenModal<QDialog>([](QDialog& w) {
    QComboBox* printer = Child<QComboBox>(w, "Printer");
    QComboBox* paper = Child<QComboBox>(w, "Paper");
    EXPECT_EQ(printer->currentText(), QStringLiteral("Front"));
    EXPECT_EQ(paper->count(), 2);
    EXPECT_EQ(paper->currentData().toInt(), DMPAPER_A4);
    // Another printer offers its own papers.
    printer->setCurrentIndex(1);
    EXPECT_EQ(paper->count(), 1);
    printer->setCurrentIndex(0);
    // Looked up by its DMPAPER value, after going back to the first printer has refilled the list;
    // the other printer's list has one entry only.
    paper->setCurrentIndex(paper->findData(static_cast<int>(DMPAPER_B5)));
    Child<QComboBox>(w, "Bin")->setCurrentIndex(1);
    Child<QRadioButton>(w, "Landscape")->setChecked(true);
    w.accept();
  });
  ASSERT_TRUE(dlg->Execute());
  // The setup dialog's result is read from the printer, because accepting the window writes the
  // paper, bin and orientation there.
  const DEVMODEW dm = CurrentSettings();
  EXPECT_EQ(dm.dmPaperSize, DMPAPER_B5);
  EXPECT_EQ(dm.dmDefaultSource, DMBIN_MANUAL);
  EXPECT_EQ(dm.dmOrientation, DMORIENT_LANDSCAPE);

  // The answerer takes the window's place here too.
  bool answered = false;
  SetDialogAnswer([&](TComponent& d) {
    answered = dynamic_cast<TPrinterSetupDialog*>(&d) == dlg;
    return false;
  });
  EXPECT_FALSE(dlg->Execute());
  EXPECT_TRUE(answered);
}

TEST_F(DialogTest, TheDriverSettingsDialog) {
  const PrinterFile printers(TwoPrinters());
  HANDLE h = nullptr;
  ASSERT_TRUE(OpenPrinterW(u"Front", &h, nullptr));
  // With mode 0 the call returns the size of the whole settings block. That may exceed
  // sizeof(DEVMODEW) because of private driver data, hence a byte vector and not a plain DEVMODEW.
  std::vector<std::uint8_t> block(static_cast<std::size_t>(DocumentPropertiesW(nullptr, h, u"Front", nullptr, nullptr, 0)));
  auto* dm = reinterpret_cast<DEVMODEW*>(block.data());
  ASSERT_EQ(DocumentPropertiesW(nullptr, h, u"Front", dm, nullptr, DM_OUT_BUFFER), IDOK);
  WhenModal<QDialog>([](QDialog& w) {
    Child<QComboBox>(w, "Paper")->setCurrentIndex(1);
    Child<QSpinBox>(w, "Copies")->setValue(4);
    w.accept();
  });
  // The same block is input and output: DM_IN_BUFFER starts the dialog from it, DM_IN_PROMPT shows
  // the dialog, and DM_OUT_BUFFER writes the accepted settings back.
  EXPECT_EQ(DocumentPropertiesW(nullptr, h, u"Front", dm, dm, DM_IN_BUFFER | DM_IN_PROMPT | DM_OUT_BUFFER), IDOK);
  EXPECT_EQ(dm->dmPaperSize, DMPAPER_B5);
  EXPECT_EQ(dm->dmCopies, 4);
  SetDialogAnswer([](TComponent& d) {
    auto& props = dynamic_cast<TDocumentPropertiesDialog&>(d);
    EXPECT_EQ(props.Device(), u"Front");
    // The answerer edits the settings through the dialog's DevMode, and returning true lets the
    // change reach the caller's block.
    props.DevMode()->dmOrientation = DMORIENT_LANDSCAPE;
    return true;
  });
  EXPECT_EQ(DocumentPropertiesW(nullptr, h, u"Front", dm, dm, DM_IN_BUFFER | DM_IN_PROMPT | DM_OUT_BUFFER), IDOK);
  EXPECT_EQ(dm->dmOrientation, DMORIENT_LANDSCAPE);
  ClosePrinter(h);
}

TEST_F(DialogTest, FileDialogsAddTheDefaultExtension) {
  auto* save = Make<TSaveDialog>();
  save->SetDefaultExt(u"emf");
  SetDialogAnswer([](TComponent& d) {
    // The dot in the directory name must not count as an extension: "page" has none, so ".emf" is
    // added. In the second case "page.png" has its own and keeps it.
    dynamic_cast<TSaveDialog&>(d).SetFileName(u"/tmp/頁.1/page");
    return true;
  });
  ASSERT_TRUE(save->Execute());
  EXPECT_EQ(save->FileName(), u"/tmp/頁.1/page.emf");
  SetDialogAnswer([](TComponent& d) {
    dynamic_cast<TSaveDialog&>(d).SetFileName(u"/tmp/page.png");
    return true;
  });
  ASSERT_TRUE(save->Execute());
  EXPECT_EQ(save->FileName(), u"/tmp/page.png");
}

}  // namespace
}  // namespace forms_test
