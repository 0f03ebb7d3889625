// Workbooks, the sheets collection and the workbook's window over the office's spreadsheet
// documents and their view.
#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/container/XIndexAccess.hpp>
#include <com/sun/star/container/XNamed.hpp>
#include <com/sun/star/frame/XStorable.hpp>
#include <com/sun/star/frame/XTitle.hpp>
#include <com/sun/star/sheet/XCellRangeAddressable.hpp>
#include <com/sun/star/sheet/XSpreadsheets.hpp>
#include <com/sun/star/sheet/XViewPane.hpp>
#include <com/sun/star/table/CellAddress.hpp>
#include <com/sun/star/util/XModifiable.hpp>
#include <com/sun/star/view/DocumentZoomType.hpp>
#include <com/sun/star/view/XSelectionSupplier.hpp>
#include <filesystem>

#include "platform/officeserver/detail/ExcelImpl.h"

namespace officeserver::detail {

namespace fs = std::filesystem;

// Puts workbook, sheet and window objects over the office's UNO spreadsheet documents. A document
// is loaded through the connection, adopted into the application's Books list as a shared
// ExcelBook, and handed out through light Workbook, Sheets and Window objects that hold that
// shared book. The book's Open flag and the Books list are the state they share: closing a
// workbook clears the flag and drops the list entry before the document itself goes. Office calls
// mostly run inside Call, which takes the member's name. Sheets and cells count from 1 on the
// caller's side and from 0 on the office's, so indexes are converted at the border.
ConnectionCore& ExcelApp::C() const {
  if (!Core) throw EOleSysError(u"The spreadsheet application is not connected", RPC_E_DISCONNECTED);
  return *Core;
}

// Closed books are swept out first, so the result is never one of them. With a frame, the book
// whose model the connection reports wins; without a frame, or when no book matches, the most
// recently adopted one is returned. An empty list gives null.
std::shared_ptr<ExcelBook> ExcelApp::Active() {
  std::erase_if(Books, [](const auto& b) { return !b->Open; });
  if (Books.empty()) return nullptr;
  if (Core && Core->HasFrame()) {
    const Reference<css::frame::XModel> m = Call(u"ActiveWorkbook", [&] { return Core->Model(); });
    for (const auto& b : Books)
      if (b->Model == m) return b;
  }
  return Books.back();
}

// Wraps a loaded document as a book and lists it at the back, which makes it the fallback of
// Active. The UNO_QUERY casts give an empty reference instead of throwing, so a document of
// another kind is detected here.
std::shared_ptr<ExcelBook> ExcelApp::Adopt(const Reference<css::lang::XComponent>& doc) {
  auto b = std::make_shared<ExcelBook>();
  b->App = weak_from_this();
  b->Component = doc;
  b->Doc = Reference<css::sheet::XSpreadsheetDocument>(doc, UNO_QUERY);
  b->Model = Reference<css::frame::XModel>(doc, UNO_QUERY);
  if (!b->Doc.is()) {
    // The document is already loaded and no book will own it, so it has to be closed here before
    // the throw or it would stay open in the office.
    C().CloseDocument(doc);
    throw EOleException(u"The file is not a workbook", DISP_E_EXCEPTION, u"harbor.officeserver");
  }
  Books.push_back(b);
  // The starting sheet's name is stored before the listeners are attached, so it is in place by
  // the time they can run.
  b->LastActivated = b->NameOf(b->ActiveSheet());
  b->AttachListeners();
  return b;
}

// Removes the list's entry by object identity and leaves the document alone; Close relies on this
// and closes the document itself afterwards.
void ExcelApp::Forget(const ExcelBook* b) {
  std::erase_if(Books, [b](const auto& p) { return p.get() == b; });
}

// The book holds its application weakly, because the application's list owns the books and a
// strong link back would keep both alive forever. The returned pointer keeps the application alive
// while the caller uses it.
std::shared_ptr<ExcelApp> ExcelBook::A() const {
  auto a = App.lock();
  if (!a) throw EOleSysError(u"The spreadsheet application is gone", RPC_E_DISCONNECTED);
  return a;
}

void ExcelBook::CheckOpen() const {
  if (!Open) throw EOleSysError(u"The workbook is closed", RPC_E_DISCONNECTED);
}

// Asked of the model each time and not cached, since the controller can change during the book's
// life, for instance when the print preview replaces the normal view.
Reference<css::frame::XController> ExcelBook::Controller() {
  return Call(u"Workbook.Window", [&] { return Model->getCurrentController(); });
}

// Empty when the current controller is no spreadsheet view, as in the print preview. Callers must
// test the result before use.
Reference<css::sheet::XSpreadsheetView> ExcelBook::View() {
  return Reference<css::sheet::XSpreadsheetView>(Controller(), UNO_QUERY);
}

// Takes a position from 0. One outside the collection gives an empty reference, not an exception,
// so the caller chooses the error; Sheets::Item turns it into a bad-index error.
Reference<css::sheet::XSpreadsheet> ExcelBook::SheetAt(int index0) {
  return Call(u"Sheets.Item", [&] {
    Reference<css::container::XIndexAccess> ia(Doc->getSheets(), UNO_QUERY_THROW);
    if (index0 < 0 || index0 >= ia->getCount()) return Reference<css::sheet::XSpreadsheet>();
    return Reference<css::sheet::XSpreadsheet>(ia->getByIndex(index0), UNO_QUERY);
  });
}

int ExcelBook::SheetCount() {
  return Call(u"Sheets.Count", [&] {
    Reference<css::container::XIndexAccess> ia(Doc->getSheets(), UNO_QUERY_THROW);
    return static_cast<int>(ia->getCount());
  });
}

// The position from 0, or -1 when the sheet has no range address or its number lies outside this
// book's sheet count.
int ExcelBook::IndexOf(const Reference<css::sheet::XSpreadsheet>& s) {
  return Call(u"Worksheet.Index", [&] {
    const int i = SheetIndex(s);
    Reference<css::container::XIndexAccess> ia(Doc->getSheets(), UNO_QUERY_THROW);
    return i >= 0 && i < ia->getCount() ? i : -1;
  });
}

// A sheet is itself a cell range, so its own range address carries its position. An empty
// reference gives -1.
int SheetIndex(const Reference<css::sheet::XSpreadsheet>& s) {
  Reference<css::sheet::XCellRangeAddressable> a(s, UNO_QUERY);
  return a.is() ? a->getRangeAddress().Sheet : -1;
}

// Compares positions, not object identity, because the office may hand out different objects for
// one sheet. Both sheets must come from the same workbook for the answer to mean anything; an
// empty reference on either side gives false.
bool SameSheet(const Reference<css::sheet::XSpreadsheet>& a, const Reference<css::sheet::XSpreadsheet>& b) {
  return a.is() && b.is() && SheetIndex(a) == SheetIndex(b);
}

String ExcelBook::NameOf(const Reference<css::sheet::XSpreadsheet>& s) {
  return Call(u"Worksheet.Name", [&] { return FromOU(Reference<css::container::XNamed>(s, UNO_QUERY_THROW)->getName()); });
}

Reference<css::sheet::XSpreadsheet> ExcelBook::ActiveSheet() {
  Reference<css::sheet::XSpreadsheetView> v = View();
  if (v.is()) return Call(u"ActiveSheet", [&] { return v->getActiveSheet(); });
  // No view (the print preview, or a book without one): the first sheet.
  return SheetAt(0);
}

// An empty sheet reference becomes a null pointer. The worksheet gets a shared pointer to the
// book, so the book object outlives its removal from the application's list for as long as a
// worksheet is held.
Excel::WorksheetPtr ExcelBook::WorksheetOf(const Reference<css::sheet::XSpreadsheet>& s) {
  if (!s.is()) return nullptr;
  return std::make_shared<Excel::Worksheet>(shared_from_this(), std::make_shared<ExcelSheetRef>(ExcelSheetRef{s}));
}

// Turns a block counted from 1 into the office's positions from 0, and swaps the order: the office
// wants column before row. B2:D5 is rows 2 to 5 and columns 2 to 4, so the call gets (1, 1, 3, 4).
Reference<css::table::XCellRange> UnoRange(const Reference<css::sheet::XSpreadsheet>& s, const Excel::CellBlock& b) {
  Reference<css::table::XCellRange> r(s, UNO_QUERY_THROW);
  return r->getCellRangeByPosition(b.Col1 - 1, b.Row1 - 1, b.Col2 - 1, b.Row2 - 1);
}

// The reverse of AddressOf, except that the sheet number is dropped: a block knows only rows and
// columns. Start row 1, start column 1, end row 4, end column 3 gives {2, 2, 5, 4}, which is
// B2:D5.
Excel::CellBlock BlockOf(const css::table::CellRangeAddress& a) {
  return {a.StartRow + 1, a.StartColumn + 1, a.EndRow + 1, a.EndColumn + 1};
}

css::table::CellRangeAddress AddressOf(const Reference<css::sheet::XSpreadsheet>& s, const Excel::CellBlock& b) {
  Reference<css::sheet::XCellRangeAddressable> a(s, UNO_QUERY_THROW);
  css::table::CellRangeAddress r;
  // The sheet number is read from the sheet at the time of the call, so it is right even after
  // sheets were inserted or moved in front of it.
  r.Sheet = a->getRangeAddress().Sheet;
  r.StartColumn = b.Col1 - 1;
  r.StartRow = b.Row1 - 1;
  r.EndColumn = b.Col2 - 1;
  r.EndRow = b.Row2 - 1;
  return r;
}

}  // namespace officeserver::detail

namespace Excel {

using namespace officeserver::detail;

namespace {

// The classic and the XML workbook, by code or (left out) by the file's extension.
const char* FilterFor(const OleVariant& fileFormat, const String& path) {
  // A given format decides over the extension: book.xlsx with xlExcel8 (56) still gets the "MS
  // Excel 97" filter. An empty or zero format falls back to the extension, where .xlsx gives the
  // XML filter and anything else, including no extension, the classic one.
  int code = 0;
  if (!fileFormat.IsEmpty()) code = fileFormat.AsInteger();
  if (code == 0) {
    String ext = Utf8ToString(fs::path(StringToUtf8(path)).extension().string());
    // Upper-cases the letters a to z alone, so report.xlsx and REPORT.XLSX choose the same filter
    // regardless of the locale.
    for (auto& c : ext) c = (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c;
    code = ext == u".XLSX" ? xlOpenXMLWorkbook : xlWorkbookNormal;
  }
  switch (code) {
    case xlWorkbookNormal:
    case xlExcel8: return "MS Excel 97";
    case xlOpenXMLWorkbook: return "Calc MS Excel 2007 XML";
  }
  // Reached only with an explicit code, since the fallback yields one of the handled values.
  throw EOleSysError(u"Unknown file format " + OleVariant(code).AsString(), DISP_E_TYPEMISMATCH);
}

}  // namespace

// ---- Workbooks ----

int Workbooks::Count() {
  // Books closed since the last call may still be listed, so they are removed before counting;
  // Item sweeps in the same way, which keeps its positions in step with this count.
  std::erase_if(FApp->Books, [](const auto& b) { return !b->Open; });
  return static_cast<int>(FApp->Books.size());
}

// A string is compared with each book's Name, letter case included; another non-empty value is a
// position from 1. With two books, 2 gives Books[1], while 0, 3 or an empty index ends in the
// bad-index error.
WorkbookPtr Workbooks::Item(const OleVariant& index) {
  std::erase_if(FApp->Books, [](const auto& b) { return !b->Open; });
  if (!index.IsEmpty() && index.VarType() == varOleStr) {
    for (const auto& b : FApp->Books)
      if (std::make_shared<Workbook>(b)->Name() == index.AsString()) return std::make_shared<Workbook>(b);
  } else if (!index.IsEmpty()) {
    const int i = index.AsInteger();
    if (i >= 1 && i <= static_cast<int>(FApp->Books.size())) return std::make_shared<Workbook>(FApp->Books[i - 1]);
  }
  throw EOleSysError(u"No such workbook", DISP_E_BADINDEX);
}

WorkbookPtr Workbooks::Open(const String& Filename, const OleVariant& /*UpdateLinks*/, const OleVariant& ReadOnly) {
  // The property is passed only when the caller gave ReadOnly, even if it is false; otherwise the
  // choice is left to the office.
  Sequence<css::beans::PropertyValue> args(ReadOnly.IsEmpty() ? 0 : 1);
  if (!ReadOnly.IsEmpty()) args.getArray()[0] = Prop("ReadOnly", Any(ReadOnly.AsBool()));
  const auto doc = FApp->C().LoadDocument(Filename, args);
  auto b = FApp->Adopt(doc);
  FApp->Deliver();
  return std::make_shared<Workbook>(b);
}

WorkbookPtr Workbooks::Add(const OleVariant& Template) {
  Sequence<css::beans::PropertyValue> args;
  // The office's factory URL for a blank spreadsheet. A template replaces it and is loaded with
  // AsTemplate, which makes a new untitled document instead of opening the template file itself.
  String url = u"private:factory/scalc";
  if (!Template.IsEmpty() && !Template.AsString().empty()) {
    url = Template.AsString();
    args = Sequence<css::beans::PropertyValue>(1);
    args.getArray()[0] = Prop("AsTemplate", Any(true));
  }
  auto b = FApp->Adopt(FApp->C().LoadDocument(url, args));
  FApp->Deliver();
  return std::make_shared<Workbook>(b);
}

void Workbooks::Close() {
  // Iterates over a copy because closing a workbook erases its entry from Books, which would
  // invalidate the loop's iterators. Every book is closed without saving.
  auto books = FApp->Books;
  for (const auto& b : books) std::make_shared<Workbook>(b)->Close(OleVariant(false));
}

// ---- Workbook ----

bool Workbook::IsOpen() const { return FBook && FBook->Open; }

// A document never stored has an empty URL, so its name stands in for the path.
String Workbook::FullName() {
  const OUString url = FBook->Call(u"Workbook.FullName", [&] { return FBook->Model->getURL(); });
  return url.isEmpty() ? Name() : UrlToPath(url);
}

String Workbook::Name() {
  const OUString url = FBook->Call(u"Workbook.Name", [&] { return FBook->Model->getURL(); });
  if (!url.isEmpty()) return Utf8ToString(fs::path(StringToUtf8(UrlToPath(url))).filename().string());
  return FBook->Call(u"Workbook.Name", [&] {
    Reference<css::frame::XTitle> t(FBook->Model, UNO_QUERY);
    return t.is() ? FromOU(t->getTitle()) : String(u"Book1");
  });
}

bool Workbook::Saved() {
  return FBook->Call(u"Workbook.Saved", [&] {
    return !Reference<css::util::XModifiable>(FBook->Model, UNO_QUERY_THROW)->isModified();
  });
}

void Workbook::SetSaved(bool saved) {
  FBook->Call(u"Workbook.Saved", [&] {
    Reference<css::util::XModifiable>(FBook->Model, UNO_QUERY_THROW)->setModified(!saved);
  });
}

SheetsPtr Workbook::Worksheets() {
  // Making the collection touches no document, so a closed workbook has to be refused here
  // explicitly.
  FBook->CheckOpen();
  return std::make_shared<Excel::Sheets>(FBook);
}

WorksheetPtr Workbook::ActiveSheet() { return FBook->WorksheetOf(FBook->ActiveSheet()); }

WindowPtr Workbook::Window() {
  FBook->CheckOpen();
  return std::make_shared<Excel::Window>(FBook);
}

void Workbook::Activate() {
  FBook->Call(u"Workbook.Activate", [&] {
    auto c = FBook->Model->getCurrentController();
    // The controller or its frame can be absent; the call then does nothing.
    if (c.is() && c->getFrame().is()) c->getFrame()->activate();
  });
}

void Workbook::Save() {
  // An empty URL means there is no file to write back to, so this is refused before store() is
  // tried.
  if (FBook->Call(u"Workbook.Save", [&] { return FBook->Model->getURL(); }).isEmpty())
    throw EOleSysError(u"The workbook has no file yet: use SaveAs", DISP_E_EXCEPTION);
  FBook->Call(u"Workbook.Save", [&] { Reference<css::frame::XStorable>(FBook->Model, UNO_QUERY_THROW)->store(); });
}

void Workbook::SaveAs(const String& Filename, const OleVariant& FileFormat, const OleVariant& Password,
                      const OleVariant& WriteResPassword, const OleVariant& ReadOnlyRecommended,
                      const OleVariant& /*CreateBackup*/, const OleVariant& /*AccessMode*/) {
  // Passwords are refused before anything is written, so a caller never gets an unprotected file
  // when asking for a protected one. An empty string counts as no password.
  if ((!Password.IsEmpty() && !Password.AsString().empty()) ||
      (!WriteResPassword.IsEmpty() && !WriteResPassword.AsString().empty()))
    throw EOleSysError(u"Saving with a password is not supported", E_NOTIMPL_CODE);
  if (Filename.empty()) throw EOleSysError(u"SaveAs needs a file name", DISP_E_PARAMNOTFOUND);
  const char* filter = FilterFor(FileFormat, Filename);
  Sequence<css::beans::PropertyValue> args(2);
  args.getArray()[0] = Prop("FilterName", Any(OUString::createFromAscii(filter)));
  args.getArray()[1] = Prop("Overwrite", Any(true));
  (void)ReadOnlyRecommended;
  // The office needs a full URL, so a relative name is resolved against this process's current
  // directory first.
  const OUString url = PathToUrl(Utf8ToString(fs::absolute(fs::path(StringToUtf8(Filename))).string()));
  // A store that fails leaves the document marked modified; the workbook is no more changed
  // than before the attempt, so its Saved flag goes back.
  const bool saved = Saved();
  try {
    FBook->Call(u"Workbook.SaveAs", [&] {
      Reference<css::frame::XStorable>(FBook->Model, UNO_QUERY_THROW)->storeAsURL(url, args);
    });
  } catch (const Exception&) {
    // A failure while restoring the flag is swallowed, so that the bare throw below still passes
    // on the original store error.
    try {
      if (saved) SetSaved(true);
    } catch (const Exception&) {
    }
    throw;
  }
}

// Does nothing on a workbook already closed. Without a true SaveChanges, edits are dropped. Saving
// comes first, so a failed save throws while the workbook is still open and listed.
void Workbook::Close(const OleVariant& SaveChanges, const OleVariant& Filename) {
  if (!FBook->Open) return;
  if (!SaveChanges.IsEmpty() && SaveChanges.AsBool()) {
    if (!Filename.IsEmpty() && !Filename.AsString().empty()) SaveAs(Filename.AsString());
    else if (!Saved()) Save();
  }
  // Fetched before the state changes: if the application is gone this throws with the book still
  // marked open. Then listeners are detached ahead of the close, and the book leaves the list
  // before its document is closed.
  auto app = FBook->A();
  FBook->DetachListeners();
  FBook->Open = false;
  app->Forget(FBook.get());
  app->C().CloseDocument(FBook->Component);
}

// ---- Sheets ----

int Sheets::Count() { return FBook->SheetCount(); }

WorksheetPtr Sheets::Item(const OleVariant& index) {
  Reference<css::sheet::XSpreadsheet> s;
  if (index.VarType() == varOleStr) {
    const String name = index.AsString();
    s = FBook->Call(u"Sheets.Item", [&] {
      auto sheets = FBook->Doc->getSheets();
      Reference<css::sheet::XSpreadsheet> found;
      if (sheets->hasByName(ToOU(name))) sheets->getByName(ToOU(name)) >>= found;
      return found;
    });
    // The office's names compare without regard to letter case; the described ones do not.
    if (s.is() && FBook->NameOf(s) != name) s.clear();
  } else if (!index.IsEmpty()) {
    // Callers count from 1. An index of 0 becomes -1, for which SheetAt returns an empty
    // reference, and the check below reports it.
    s = FBook->SheetAt(index.AsInteger() - 1);
  }
  if (!s.is()) throw EOleSysError(u"No such sheet: " + (index.IsEmpty() ? String() : index.AsString()), DISP_E_BADINDEX);
  return FBook->WorksheetOf(s);
}

WorksheetPtr Sheets::Add(const OleVariant& Before, const OleVariant& After, const OleVariant& Count,
                         const OleVariant& Type) {
  if (!Type.IsEmpty() && Type.AsInteger() != xlWorksheet)
    throw EOleSysError(u"Only worksheets can be added", E_NOTIMPL_CODE);
  const int n = Count.IsEmpty() ? 1 : Count.AsInteger();
  if (n < 1) throw EOleSysError(u"Count must be at least 1", DISP_E_TYPEMISMATCH);
  // Turns a worksheet argument into its position from 0; anything that is not a worksheet is a
  // type mismatch.
  const auto positionOf = [&](const OleVariant& v) {
    auto ws = std::dynamic_pointer_cast<Worksheet>(v.AsObject());
    if (!ws) throw EOleSysError(u"Before and After take a worksheet", DISP_E_TYPEMISMATCH);
    const int i = FBook->IndexOf(ws->Sheet()->Sheet);
    if (i < 0) throw EOleSysError(u"The sheet is not in this workbook", DISP_E_BADINDEX);
    return i;
  };
  int pos;
  // Before wins if both are given. After the sheet at position 2, the new one goes to 3. With
  // neither, it goes in front of the active sheet, and max turns a -1 from IndexOf into the first
  // position.
  if (!Before.IsEmpty()) pos = positionOf(Before);
  else if (!After.IsEmpty()) pos = positionOf(After) + 1;
  else pos = std::max(0, FBook->IndexOf(FBook->ActiveSheet()));
  Reference<css::sheet::XSpreadsheet> added;
  for (int k = 0; k < n; ++k) {
    // The described application names new sheets "SheetN"; take the first free one.
    String name;
    // Starts from the count plus one and does not fill gaps: with Sheet1 and Sheet3 present it
    // tries Sheet3, finds it taken and settles on Sheet4.
    for (int i = FBook->SheetCount() + 1;; ++i) {
      name = u"Sheet" + OleVariant(i).AsString();
      const bool taken = FBook->Call(u"Sheets.Add", [&] { return FBook->Doc->getSheets()->hasByName(ToOU(name)); });
      if (!taken) break;
    }
    FBook->Call(u"Sheets.Add", [&] {
      // The position stays the same for each new sheet, so a later one pushes the earlier ones
      // right. With Count 2 at position 1, the second sheet ends at 1 and the first at 2; the
      // second is returned and activated.
      FBook->Doc->getSheets()->insertNewByName(ToOU(name), static_cast<sal_Int16>(pos));
      FBook->Doc->getSheets()->getByName(ToOU(name)) >>= added;
    });
  }
  auto ws = FBook->WorksheetOf(added);
  ws->Activate();  // delivers the activation before returning
  return ws;
}

// ---- Window ----

WorksheetPtr Window::ActiveSheet() { return FBook->WorksheetOf(FBook->ActiveSheet()); }

RangePtr Window::ActiveCell() {
  Reference<css::frame::XController> c = FBook->Controller();
  return FBook->Call(u"ActiveCell", [&]() -> RangePtr {
    // The cell cursor: the view pane's first visible cell is not it; the selection's first cell is.
    Reference<css::view::XSelectionSupplier> sup(c, UNO_QUERY);
    if (!sup.is()) throw EOleSysError(u"No active cell in the print preview", DISP_E_EXCEPTION);
    Reference<css::uno::XInterface> sel;
    sup->getSelection() >>= sel;
    Reference<css::sheet::XCellRangeAddressable> a(sel, UNO_QUERY);
    Reference<css::sheet::XSpreadsheetView> v(c, UNO_QUERY);
    // A selection that has no single range address, such as a drawing object, has no cell to
    // report.
    if (!a.is() || !v.is()) throw EOleSysError(u"No active cell", DISP_E_EXCEPTION);
    const auto addr = a->getRangeAddress();
    // Both corners are the selection's start, which gives a one-cell block. A selection of C4:E9
    // starts at row 3, column 2 from 0, so the block is {4, 3, 4, 3}, or C4.
    CellBlock b{addr.StartRow + 1, addr.StartColumn + 1, addr.StartRow + 1, addr.StartColumn + 1};
    return std::make_shared<Range>(FBook, std::make_shared<ExcelSheetRef>(ExcelSheetRef{v->getActiveSheet()}), b);
  });
}

namespace {
// The view settings live on the spreadsheet view's property set, which the print preview lacks, so
// access there fails with a clear error.
Reference<css::beans::XPropertySet> ViewProps(const Book& b) {
  Reference<css::beans::XPropertySet> p(b->View(), UNO_QUERY);
  if (!p.is()) throw EOleSysError(u"The workbook's window shows the print preview", DISP_E_EXCEPTION);
  return p;
}
bool GetViewBool(const Book& b, const char* name) {
  auto p = ViewProps(b);
  return b->Call(u"Window", [&] {
    // Stays false if the property's value does not extract as a boolean.
    bool v = false;
    p->getPropertyValue(OUString::createFromAscii(name)) >>= v;
    return v;
  });
}
// Settings of the view are no edits: the workbook's modified flag stays as it was.
template <class F>
void KeepingSaved(const Book& b, F&& f) {
  b->Call(u"Window", [&] {
    Reference<css::util::XModifiable> m(b->Model, UNO_QUERY_THROW);
    const bool was = m->isModified();
    f();
    // Clears the flag only if the document was unmodified before, so real unsaved edits are never
    // marked as saved.
    if (!was && m->isModified()) m->setModified(false);
  });
}
void SetViewBool(const Book& b, const char* name, bool on) {
  auto p = ViewProps(b);
  KeepingSaved(b, [&] { p->setPropertyValue(OUString::createFromAscii(name), Any(on)); });
}
}  // namespace

// Follows the application's window and reports two states only: an application state of xlNormal
// (-4143) reads here as xlMaximized (-4137).
int Window::WindowState() { return FBook->A()->WindowState == xlMinimized ? xlMinimized : xlMaximized; }
void Window::SetWindowState(int s) {
  if (s != xlNormal && s != xlMaximized && s != xlMinimized)
    throw EOleSysError(u"Unknown window state", DISP_E_TYPEMISMATCH);
  // The workbook fills its frame; the state has nothing to change.
}
bool Window::DisplayWorkbookTabs() { return GetViewBool(FBook, "HasSheetTabs"); }
void Window::SetDisplayWorkbookTabs(bool on) { SetViewBool(FBook, "HasSheetTabs", on); }
bool Window::DisplayGridlines() { return GetViewBool(FBook, "ShowGrid"); }
void Window::SetDisplayGridlines(bool on) { SetViewBool(FBook, "ShowGrid", on); }
bool Window::DisplayHeadings() { return GetViewBool(FBook, "HasColumnRowHeaders"); }
void Window::SetDisplayHeadings(bool on) { SetViewBool(FBook, "HasColumnRowHeaders", on); }

int Window::Zoom() {
  auto p = ViewProps(FBook);
  return FBook->Call(u"Window.Zoom", [&] {
    // The default of 100 remains if the property's value does not extract as a 16-bit integer.
    sal_Int16 z = 100;
    p->getPropertyValue("ZoomValue") >>= z;
    return static_cast<int>(z);
  });
}

void Window::SetZoom(int percent) {
  // Both ends are allowed: 10 and 400 pass, 9 and 401 throw before the view is touched.
  if (percent < 10 || percent > 400) throw EOleSysError(u"Zoom takes 10 to 400 percent", DISP_E_TYPEMISMATCH);
  auto p = ViewProps(FBook);
  KeepingSaved(FBook, [&] {
    // The office applies ZoomValue only while the zoom type is by value, so the type is set first;
    // under a fit-to-page type the percentage would have no effect.
    p->setPropertyValue("ZoomType", Any(static_cast<sal_Int16>(css::view::DocumentZoomType::BY_VALUE)));
    p->setPropertyValue("ZoomValue", Any(static_cast<sal_Int16>(percent)));
  });
}

// Judged by the missing spreadsheet view, the same test that makes ActiveSheet fall back to the
// first sheet.
bool Window::InPrintPreview() { return !FBook->View().is(); }

}  // namespace Excel
