// The common dialogs and message boxes: our windows, or the answerer in their place.
#include "platform/vcl/forms/Dialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

#include "platform/base/Exceptions.h"
#include "platform/spooler/GlobalMemory.h"
#include "platform/spooler/Spooler.h"
#include "platform/vcl/Application.h"
#include "platform/vcl/Printers.h"
#include "platform/vcl/forms/detail/QtBridge.h"
#include "platform/vcl/forms/detail/Seams.h"

using detail::ToQString;

namespace {

// Holds the one answerer shared by all dialogs here. The function-local static is built on first
// use, so SetDialogAnswer can be called at any time; an empty answerer means that real windows are
// shown.
TDialogAnswer& Answerer() {
  static TDialogAnswer answer;
  return answer;
}

// Null when none of the application's windows is active; the dialog is then a top-level window of
// its own.
QWidget* DialogParent() { return QApplication::activeWindow(); }

// Counts a printer list that cannot be read as no printers. Callers use 0 to refuse the setup
// window, leave the combo empty or skip setting copies, instead of letting the exception out of a
// dialog.
int PrinterCount() {
  try {
    return Printer()->Printers().Count();
  } catch (const Exception&) {
    return 0;
  }
}

// The OK / Cancel pair every dialog ends with.
QDialogButtonBox* OkCancel(QDialog& dlg) {
  // Created without a parent: the caller must add the box to the dialog's layout, which then makes
  // the dialog its owner.
  auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  box->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
  box->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("キャンセル"));
  QObject::connect(box, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
  QObject::connect(box, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
  return box;
}

// Item positions equal indexes into Printer()->Printers(), and callers pass currentIndex()
// straight to SetPrinterIndex, so the combo must not be sorted or filtered.
QComboBox* PrinterCombo() {
  auto* combo = new QComboBox;
  combo->setObjectName(QStringLiteral("Printer"));
  const int n = PrinterCount();
  for (int i = 0; i < n; ++i) combo->addItem(ToQString(Printer()->Printers()[i]));
  // Forces the index into the list: with 3 printers, -1 selects item 0 and 5 selects item 2. With
  // n at 0 the upper bound would lie below the lower one, hence the test.
  if (n > 0) combo->setCurrentIndex(std::clamp(Printer()->PrinterIndex(), 0, n - 1));
  return combo;
}

// Code is a short like dmPaperSize and dmDefaultSource, so a code of 0xFFFF from the driver
// becomes -1 here and still matches the same value in the settings block.
struct Choice {
  short Code;
  QString Name;
};

// A printer's papers or bins with their names (64 or 24 code units each).
std::vector<Choice> Capabilities(const String& device, WORD codes, WORD names, int nameLength) {
  // Without an output buffer the call only returns the number of entries. Zero, a failure (-1) or
  // an implausibly large count gives an empty list, before any buffer is sized from it.
  const int n = DeviceCapabilitiesW(device.c_str(), nullptr, codes, nullptr, nullptr);
  if (n <= 0 || n > 4096) return {};
  std::vector<WORD> code(static_cast<std::size_t>(n));
  // The names come as one array of fixed slots, not as consecutive strings: with a length of 64,
  // name 2 starts at unit 128.
  std::vector<WCHAR> name(static_cast<std::size_t>(n) * static_cast<std::size_t>(nameLength) + 1, 0);
  DeviceCapabilitiesW(device.c_str(), nullptr, codes, reinterpret_cast<WCHAR*>(code.data()), nullptr);
  DeviceCapabilitiesW(device.c_str(), nullptr, names, name.data(), nullptr);
  std::vector<Choice> out;
  for (int i = 0; i < n; ++i) {
    const WCHAR* s = name.data() + static_cast<std::ptrdiff_t>(i) * nameLength;
    // A name that fills its whole slot has no terminator, so the search stops at the slot's end
    // and the length is passed on explicitly.
    const auto len = std::find(s, s + nameLength, u'\0') - s;
    out.push_back({static_cast<short>(code[static_cast<std::size_t>(i)]),
                   QString::fromUtf16(s, static_cast<qsizetype>(len))});
  }
  return out;
}

// A printer's own default settings, without making it the current printer.
bool DefaultBlock(const String& device, std::vector<std::uint8_t>& block) {
  HANDLE h = nullptr;
  if (!OpenPrinterW(device.c_str(), &h, nullptr)) return false;
  // Mode 0 asks for the size of the block, which can exceed DEVMODEW because drivers append
  // private data. Errors come back negative and fail the check below.
  const LONG size = DocumentPropertiesW(nullptr, h, device.c_str(), nullptr, nullptr, 0);
  bool ok = false;
  if (size >= static_cast<LONG>(sizeof(DEVMODEW)) && size < (1 << 20)) {
    block.assign(static_cast<std::size_t>(size), 0);
    // DM_OUT_BUFFER makes the driver write its settings into the block without showing a window.
    // The block's content counts only when this function returns true.
    ok = DocumentPropertiesW(nullptr, h, device.c_str(), reinterpret_cast<DEVMODEW*>(block.data()), nullptr,
                             DM_OUT_BUFFER) == IDOK;
  }
  // Reached whether or not the settings could be read, so the opened handle is closed in both
  // cases.
  ClosePrinter(h);
  return ok;
}

// Paper, bin, orientation (and copies) of one device-mode block.
struct SettingsEditor {
  // These pointers are null until Build has run, so Build comes before Fill and Store. The widgets
  // belong to the dialog that the form ends up in, not to this struct.
  QComboBox* Paper = nullptr;
  QComboBox* Bin = nullptr;
  QRadioButton* Portrait = nullptr;
  QRadioButton* Landscape = nullptr;
  // Stays null when Build is called without copies; Fill and Store test for that.
  QSpinBox* Copies = nullptr;

  void Build(QFormLayout& form, bool withCopies) {
    Paper = new QComboBox;
    Paper->setObjectName(QStringLiteral("Paper"));
    Bin = new QComboBox;
    Bin->setObjectName(QStringLiteral("Bin"));
    form.addRow(QStringLiteral("用紙サイズ(&Z):"), Paper);
    form.addRow(QStringLiteral("給紙方法(&S):"), Bin);
    auto* orientation = new QGroupBox(QStringLiteral("印刷の向き"));
    auto* row = new QHBoxLayout(orientation);
    Portrait = new QRadioButton(QStringLiteral("縦(&O)"));
    Portrait->setObjectName(QStringLiteral("Portrait"));
    Landscape = new QRadioButton(QStringLiteral("横(&A)"));
    Landscape->setObjectName(QStringLiteral("Landscape"));
    row->addWidget(Portrait);
    row->addWidget(Landscape);
    form.addRow(orientation);
    if (withCopies) {
      Copies = new QSpinBox;
      Copies->setObjectName(QStringLiteral("Copies"));
      Copies->setRange(1, 9999);
      form.addRow(QStringLiteral("部数(&C):"), Copies);
    }
  }

  // An unknown code leaves the selection alone. Right after Fill has loaded the list, that means
  // its first entry.
  static void Select(QComboBox* combo, short code) {
    const int i = combo->findData(static_cast<int>(code));
    if (i >= 0) combo->setCurrentIndex(i);
  }

  // Can run again for another printer: both lists are cleared and reloaded from that device before
  // the block's values are selected in them.
  void Fill(const String& device, const DEVMODEW& dm) {
    Paper->clear();
    for (const Choice& c : Capabilities(device, DC_PAPERS, DC_PAPERNAMES, 64)) Paper->addItem(c.Name, static_cast<int>(c.Code));
    Bin->clear();
    for (const Choice& c : Capabilities(device, DC_BINS, DC_BINNAMES, 24)) Bin->addItem(c.Name, static_cast<int>(c.Code));
    Select(Paper, dm.dmPaperSize);
    Select(Bin, dm.dmDefaultSource);
    (dm.dmOrientation == DMORIENT_LANDSCAPE ? Landscape : Portrait)->setChecked(true);
    // Raises 0, as found in a zeroed block, to 1, the lowest value the spin box takes.
    if (Copies) Copies->setValue(std::max<int>(1, dm.dmCopies));
  }

  void Store(DEVMODEW& dm) const {
    // The index is negative only when the driver reported no papers. The block then keeps its
    // paper size and field bit; bins work the same way.
    if (Paper->currentIndex() >= 0) {
      dm.dmPaperSize = static_cast<short>(Paper->currentData().toInt());
      // The dmFields bit tells the driver that the member is meant; without it the new value could
      // be ignored.
      dm.dmFields |= DM_PAPERSIZE;
    }
    if (Bin->currentIndex() >= 0) {
      dm.dmDefaultSource = static_cast<short>(Bin->currentData().toInt());
      dm.dmFields |= DM_DEFAULTSOURCE;
    }
    dm.dmOrientation = Landscape->isChecked() ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
    dm.dmFields |= DM_ORIENTATION;
    if (Copies) {
      // The spin box ends at 9999, so the value fits into a short.
      dm.dmCopies = static_cast<short>(Copies->value());
      dm.dmFields |= DM_COPIES;
    }
  }
};

// The current printer's block, copied out (the printer object keeps the block).
bool CurrentBlock(std::vector<std::uint8_t>& block) {
  WCHAR device[512], driver[512], port[512];
  HGLOBAL h = nullptr;
  Printer()->GetPrinter(device, driver, port, h);
  const auto* p = static_cast<const std::uint8_t*>(GlobalLock(h));
  if (!p) return false;
  // Copies the full size of the global block, including any private driver data after DEVMODEW.
  block.assign(p, p + GlobalSize(h));
  GlobalUnlock(h);
  // A block shorter than DEVMODEW is refused because the setup window copies a whole DEVMODEW out
  // of it.
  return block.size() >= sizeof(DEVMODEW);
}

// Lets the user pick a printer and edit its paper, bin and orientation. The printer object is
// changed only after OK; browsing other printers in the combo works on copies of their settings.
bool ShowPrinterSetupWindow(TPrinterSetupDialog&) {
  if (PrinterCount() == 0) return false;
  QDialog dlg(DialogParent());
  dlg.setWindowTitle(QStringLiteral("プリンタの設定"));
  auto* form = new QFormLayout;
  QComboBox* printer = PrinterCombo();
  form->addRow(QStringLiteral("プリンタ名(&N):"), printer);
  SettingsEditor editor;
  editor.Build(*form, false);
  // Remembers which printer was current at the start: fill uses it to choose the source of the
  // settings, and the code after OK to see whether the printer changed.
  const int current = printer->currentIndex();
  auto fill = [&](int index) {
    const String device = Printer()->Printers()[index];
    std::vector<std::uint8_t> block;
    // The current printer shows the settings it has now, any other printer its driver's defaults.
    const bool ok = index == current ? CurrentBlock(block) : DefaultBlock(device, block);
    // If no block could be read, the zeroed structure still gives usable controls: portrait, and
    // the first paper and bin in the lists.
    DEVMODEW dm{};
    if (ok) std::memcpy(&dm, block.data(), sizeof dm);
    editor.Fill(device, dm);
  };
  // The combo got its index before the signal is connected, so the first fill has to be called by
  // hand.
  fill(current);
  QObject::connect(printer, qOverload<int>(&QComboBox::currentIndexChanged), &dlg, [&](int i) {
    if (i >= 0) fill(i);
  });
  auto* layout = new QVBoxLayout(&dlg);
  layout->addLayout(form);
  layout->addWidget(OkCancel(dlg));
  if (dlg.exec() != QDialog::Accepted) return false;
  // The choice goes onto the printer object: its printer and its block.
  if (printer->currentIndex() != current) Printer()->SetPrinterIndex(printer->currentIndex());
  // Asked for after the printer switch, so that the names and the block are those of the chosen
  // printer.
  WCHAR device[512], driver[512], port[512];
  HGLOBAL h = nullptr;
  Printer()->GetPrinter(device, driver, port, h);
  if (auto* dm = static_cast<DEVMODEW*>(GlobalLock(h))) {
    editor.Store(*dm);
    GlobalUnlock(h);
  }
  // Hands the edited block back together with the names it was fetched with, once the lock is
  // released.
  Printer()->SetPrinter(device, driver, port, h);
  return true;
}

// Edits the caller's block in place, and only on OK: the controls work on their own values until
// Store. A null device or block counts as cancelled.
LONG DriverDialog(const WCHAR* device, DEVMODEW* devMode) {
  if (!device || !devMode) return IDCANCEL;
  TDocumentPropertiesDialog d(device, devMode);
  // With an answerer set, no window is built; its true or false becomes IDOK or IDCANCEL.
  if (const TDialogAnswer answer = detail::DialogAnswer()) return answer(d) ? IDOK : IDCANCEL;
  QDialog dlg(DialogParent());
  dlg.setWindowTitle(ToQString(String(device)) + QStringLiteral(" のプロパティ"));
  auto* form = new QFormLayout;
  SettingsEditor editor;
  editor.Build(*form, true);
  editor.Fill(device, *devMode);
  auto* layout = new QVBoxLayout(&dlg);
  layout->addLayout(form);
  layout->addWidget(OkCancel(dlg));
  if (dlg.exec() != QDialog::Accepted) return IDCANCEL;
  editor.Store(*devMode);
  return IDOK;
}

QString ButtonText(int id) {
  switch (id) {
    case IDYES: return QStringLiteral("はい(&Y)");
    case IDNO: return QStringLiteral("いいえ(&N)");
    case IDCANCEL_ANSWER: return QStringLiteral("キャンセル");
    default: return QStringLiteral("OK");
  }
}

// Qt orders the buttons by role, so their places on screen follow the platform's layout and not
// necessarily the order in which they are added.
QMessageBox::ButtonRole ButtonRole(int id) {
  switch (id) {
    case IDYES: return QMessageBox::YesRole;
    case IDNO: return QMessageBox::NoRole;
    case IDCANCEL_ANSWER: return QMessageBox::RejectRole;
    default: return QMessageBox::AcceptRole;
  }
}

// Builds a TMessageBoxDialog first in every case, since it works out from the flags which buttons
// exist, which is the default and what Escape means. The answerer and the Qt box both rely on it.
int ShowMessageBox(const TMessageBoxRequest& r) {
  TMessageBoxDialog d(r.Text, r.Caption, r.Flags);
  // An answerer that returns false counts as pressing Escape, so a Yes/No box then gives IDNO.
  if (const TDialogAnswer answer = detail::DialogAnswer()) return answer(d) ? d.Answer() : d.EscapeAnswer();
  QMessageBox box(DialogParent());
  box.setWindowTitle(ToQString(r.Caption.empty() ? Application()->Title() : r.Caption));
  box.setText(ToQString(r.Text));
  // The icon is a number in bits 4 to 7, not a set of flags: MB_ICONWARNING (0x30) contains the
  // bits of both error (0x10) and question (0x20), so the masked value is compared whole.
  switch (r.Flags & 0xF0) {
    case MB_ICONERROR: box.setIcon(QMessageBox::Critical); break;
    case MB_ICONQUESTION: box.setIcon(QMessageBox::Question); break;
    case MB_ICONWARNING: box.setIcon(QMessageBox::Warning); break;
    case MB_ICONINFORMATION: box.setIcon(QMessageBox::Information); break;
    default: break;
  }
  // Qt reports the clicked button as a pointer; this map leads back to the answer id.
  std::map<QAbstractButton*, int> ids;
  for (int id : d.Buttons()) {
    QPushButton* b = box.addButton(ButtonText(id), ButtonRole(id));
    ids[b] = id;
    if (id == d.Answer()) box.setDefaultButton(b);
    // Gives Escape and the window's close button the same result as EscapeAnswer.
    if (id == d.EscapeAnswer()) box.setEscapeButton(b);
  }
  box.exec();
  const auto it = ids.find(box.clickedButton());
  return it != ids.end() ? it->second : d.EscapeAnswer();
}

// "テキスト (*.txt)|*.txt|すべて|*.*" as the file dialog's filters.
QStringList NameFilters(const String& filter) {
  // The parts alternate between name and patterns. "Images|*.png;*.jpg" becomes "Images (*.png
  // *.jpg)", because Qt separates patterns with spaces. An empty filter splits into one part and
  // gives no filters; a name left without patterns at the end is dropped.
  QStringList parts = ToQString(filter).split(QLatin1Char('|'));
  QStringList out;
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2)
    out << parts[i] + QStringLiteral(" (") + parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts).join(QLatin1Char(' ')) +
               QLatin1Char(')');
  return out;
}

}  // namespace

// --- The seam ------------------------------------------------------------------------------

void SetDialogAnswer(TDialogAnswer answer) { Answerer() = std::move(answer); }

// Returns a copy, so a dialog that is already running keeps its answerer even if SetDialogAnswer
// replaces it meanwhile.
TDialogAnswer detail::DialogAnswer() { return Answerer(); }

// Connects the application's message boxes, the printer setup and the driver's settings dialog to
// the functions above. Each asks for the answerer when it is called, so an answerer may be set
// before or after this.
void detail::InstallDialogSeams() {
  Application()->SetMessageBoxHandler(ShowMessageBox);
  SetPrinterSetupAnswer([](TPrinterSetupDialog& d) {
    if (const TDialogAnswer answer = DialogAnswer()) return answer(d);
    return ShowPrinterSetupWindow(d);
  });
  SetDriverDialog(DriverDialog);
}

// Clears the same three handlers; a handler added to InstallDialogSeams needs its counterpart
// here.
void detail::RemoveDialogSeams() {
  Application()->SetMessageBoxHandler(nullptr);
  SetPrinterSetupAnswer(nullptr);
  SetDriverDialog(nullptr);
}

// --- TCommonDialog -------------------------------------------------------------------------

bool TCommonDialog::Execute() {
  // Fetched before OnShow runs, so an answerer that the handler sets applies from the next dialog
  // on.
  const TDialogAnswer answer = detail::DialogAnswer();
  if (OnShow) OnShow(this);
  bool confirmed = false;
  try {
    // The answerer replaces only the window. Confirmed runs after either one, so work needed in
    // both cases belongs there and not in ShowWindow.
    confirmed = answer ? answer(*this) : ShowWindow();
    if (confirmed) Confirmed();
  } catch (...) {
    // OnClose also runs when the window, the answerer or Confirmed throws. The normal call stands
    // outside the try block, so an exception from OnClose itself does not run it twice.
    if (OnClose) OnClose(this);
    throw;
  }
  if (OnClose) OnClose(this);
  return confirmed;
}

// --- TPrintDialog --------------------------------------------------------------------------

bool TPrintDialog::ShowWindow() {
  // The fields are loaded into the controls and written back only after OK, so cancelling leaves
  // the dialog object and the printer as they were.
  QDialog dlg(DialogParent());
  dlg.setWindowTitle(QStringLiteral("印刷"));
  auto* form = new QFormLayout;
  QComboBox* printer = PrinterCombo();
  form->addRow(QStringLiteral("プリンタ名(&N):"), printer);

  auto* range = new QGroupBox(QStringLiteral("印刷範囲"));
  auto* rangeLayout = new QFormLayout(range);
  auto* all = new QRadioButton(QStringLiteral("すべて(&A)"));
  all->setObjectName(QStringLiteral("AllPages"));
  auto* pages = new QRadioButton(QStringLiteral("ページ指定(&G)"));
  pages->setObjectName(QStringLiteral("PageNums"));
  auto* selection = new QRadioButton(QStringLiteral("選択した部分(&S)"));
  selection->setObjectName(QStringLiteral("Selection"));
  auto* from = new QSpinBox;
  from->setObjectName(QStringLiteral("FromPage"));
  auto* to = new QSpinBox;
  to->setObjectName(QStringLiteral("ToPage"));
  // Keeps hi from falling below lo, which std::clamp requires. With a minimum of 5 and a maximum
  // of 0, both limits are 5.
  const int lo = FMinPage, hi = std::max(FMinPage, FMaxPage);
  from->setRange(lo, hi);
  to->setRange(lo, hi);
  from->setValue(std::clamp(FFromPage, lo, hi));
  to->setValue(std::clamp(FToPage, lo, hi));
  auto* pageRow = new QHBoxLayout;
  pageRow->addWidget(pages);
  pageRow->addWidget(from);
  pageRow->addWidget(to);
  rangeLayout->addRow(all);
  rangeLayout->addRow(pageRow);
  rangeLayout->addRow(selection);
  pages->setEnabled(FOptions.Contains(poPageNums));
  selection->setEnabled(FOptions.Contains(poSelection));
  // A stored range whose option is switched off falls back to all pages, so a disabled button is
  // never the checked one.
  if (FPrintRange == prPageNums && pages->isEnabled())
    pages->setChecked(true);
  else if (FPrintRange == prSelection && selection->isEnabled())
    selection->setChecked(true);
  else
    all->setChecked(true);
  auto follow = [pages, from, to] {
    from->setEnabled(pages->isChecked());
    to->setEnabled(pages->isChecked());
  };
  // The toggled signal reports only later changes, so the first state of the page boxes is set
  // here.
  follow();
  QObject::connect(pages, &QRadioButton::toggled, &dlg, follow);
  form->addRow(range);

  auto* copies = new QSpinBox;
  copies->setObjectName(QStringLiteral("Copies"));
  copies->setRange(1, 9999);
  copies->setValue(std::max(1, FCopies));
  form->addRow(QStringLiteral("部数(&C):"), copies);
  auto* collate = new QCheckBox(QStringLiteral("部単位で印刷(&O)"));
  collate->setObjectName(QStringLiteral("Collate"));
  collate->setChecked(FCollate);
  form->addRow(collate);
  auto* toFile = new QCheckBox(QStringLiteral("ファイルへ出力(&L)"));
  toFile->setObjectName(QStringLiteral("PrintToFile"));
  toFile->setVisible(FOptions.Contains(poPrintToFile));
  toFile->setEnabled(!FOptions.Contains(poDisablePrintToFile));
  toFile->setChecked(FPrintToFile);
  form->addRow(toFile);

  auto* layout = new QVBoxLayout(&dlg);
  layout->addLayout(form);
  QDialogButtonBox* buttons = OkCancel(dlg);
  // With no printer in the list the dialog can only be cancelled.
  buttons->button(QDialogButtonBox::Ok)->setEnabled(printer->count() > 0);
  layout->addWidget(buttons);
  if (dlg.exec() != QDialog::Accepted) return false;

  FPrintRange = pages->isChecked() ? prPageNums : selection->isChecked() ? prSelection : prAllPages;
  if (FPrintRange == prPageNums) {
    // Puts a reversed range in order: 7 to 3 is stored as 3 to 7. For the other ranges the page
    // fields keep their old values.
    FFromPage = std::min(from->value(), to->value());
    FToPage = std::max(from->value(), to->value());
  }
  FCopies = copies->value();
  FCollate = collate->isChecked();
  FPrintToFile = toFile->isChecked();
  if (printer->count() > 0 && printer->currentIndex() != Printer()->PrinterIndex())
    Printer()->SetPrinterIndex(printer->currentIndex());
  return true;
}

// Runs after ShowWindow has switched printers, so the copies reach the chosen printer. It also
// runs when an answerer confirmed.
void TPrintDialog::Confirmed() {
  // The copies chosen go into the printer's settings, as the print system's dialog does.
  if (FCopies > 0 && PrinterCount() > 0) Printer()->SetCopies(FCopies);
}

// --- TOpenDialog / TSaveDialog -------------------------------------------------------------

bool TOpenDialog::ShowWindow() {
  const bool saving = Saving();
  QString title = ToQString(FTitle);
  if (title.isEmpty()) title = saving ? QStringLiteral("名前を付けて保存") : QStringLiteral("ファイルを開く");
  const QFileInfo current(ToQString(FFileName));
  QString dir = ToQString(FInitialDir);
  // QFileInfo gives "." as the path of a bare file name; the directory then stays empty and the
  // choice is left to Qt. An initial directory that is set takes precedence over the file's own.
  if (dir.isEmpty() && !FFileName.empty() && current.path() != QStringLiteral(".")) dir = current.path();
  QFileDialog dlg(DialogParent(), title, dir);
  // Keeps to Qt's own dialog instead of the desktop's.
  dlg.setOption(QFileDialog::DontUseNativeDialog, true);
  dlg.setAcceptMode(saving ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  if (saving)
    dlg.setFileMode(QFileDialog::AnyFile);
  else if (FOptions.Contains(ofAllowMultiSelect))
    dlg.setFileMode(QFileDialog::ExistingFiles);
  else
    dlg.setFileMode(FOptions.Contains(ofFileMustExist) ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
  if (saving && !FOptions.Contains(ofOverwritePrompt)) dlg.setOption(QFileDialog::DontConfirmOverwrite, true);
  const QStringList filters = NameFilters(FFilter);
  if (!filters.isEmpty()) {
    dlg.setNameFilters(filters);
    // FFilterIndex counts from 1. With two filters, 0 selects the first and 9 the second.
    dlg.selectNameFilter(filters.value(std::clamp(FFilterIndex, 1, static_cast<int>(filters.size())) - 1));
  }
  if (!FFileName.empty()) dlg.selectFile(current.fileName());
  if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return false;
  FFileName = detail::FromQString(dlg.selectedFiles().constFirst());
  // Converts back to counting from 1; a filter not found in the list (-1) gives 0.
  if (!filters.isEmpty()) FFilterIndex = static_cast<int>(filters.indexOf(dlg.selectedNameFilter())) + 1;
  return true;
}

// Adds the default extension to a name that has none, for opening and saving alike.
void TOpenDialog::Confirmed() {
  if (FDefaultExt.empty() || FFileName.empty()) return;
  const std::size_t slash = FFileName.find_last_of(u"/\\");
  const std::size_t dot = FFileName.find_last_of(u'.');
  // A dot before the last slash belongs to a folder: "C:\v1.2\report" has its dot at 5 and its
  // slash at 7, so "txt" makes it "C:\v1.2\report.txt". "report.pdf" stays as it is.
  if (dot == String::npos || (slash != String::npos && dot < slash)) {
    String ext = FDefaultExt;
    // Accepts the extension with or without its dot: ".txt" and "txt" give the same name.
    if (!ext.empty() && ext[0] == u'.') ext.erase(0, 1);
    FFileName += u"." + ext;
  }
}

// --- TMessageBoxDialog ---------------------------------------------------------------------

TMessageBoxDialog::TMessageBoxDialog(const String& text, const String& caption, unsigned flags)
    : TComponent(nullptr), FText(text), FCaption(caption), FFlags(flags), FAnswer(IDOK_ANSWER) {
  const std::vector<int> buttons = Buttons();
  const std::size_t index = (flags & MB_DEFBUTTON2) ? 1 : 0;
  // The limit matters for a lone OK button, where MB_DEFBUTTON2 would point past the end. For
  // MB_YESNO with MB_DEFBUTTON2 the answer starts as IDNO.
  FAnswer = buttons[std::min(index, buttons.size() - 1)];
}

// The button set is a number in the low four bits, so it is compared as a whole. The order counts,
// as the constructor picks the default by position, and the list must never be empty because it
// subtracts 1 from the size.
std::vector<int> TMessageBoxDialog::Buttons() const {
  switch (FFlags & 0xF) {
    case MB_OKCANCEL: return {IDOK_ANSWER, IDCANCEL_ANSWER};
    case MB_YESNOCANCEL: return {IDYES, IDNO, IDCANCEL_ANSWER};
    case MB_YESNO: return {IDYES, IDNO};
    default: return {IDOK_ANSWER};
  }
}

// Prefers Cancel, then No, then OK, so Escape never means Yes: it gives IDNO for Yes/No and OK
// when that is the only button.
int TMessageBoxDialog::EscapeAnswer() const {
  const std::vector<int> b = Buttons();
  if (std::find(b.begin(), b.end(), IDCANCEL_ANSWER) != b.end()) return IDCANCEL_ANSWER;
  if (std::find(b.begin(), b.end(), IDNO) != b.end()) return IDNO;
  return IDOK_ANSWER;
}
