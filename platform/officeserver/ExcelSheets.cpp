// Worksheets: naming, activation, deletion, ranges of the sheet, protection, the page set-up,
// the page count and printing.
#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/container/XNameAccess.hpp>
#include <com/sun/star/container/XNamed.hpp>
#include <com/sun/star/sheet/XCellRangeAddressable.hpp>
#include <com/sun/star/sheet/XPrintAreas.hpp>
#include <com/sun/star/sheet/XSheetCellCursor.hpp>
#include <com/sun/star/sheet/XSpreadsheets.hpp>
#include <com/sun/star/sheet/XUsedAreaCursor.hpp>
#include <com/sun/star/style/XStyleFamiliesSupplier.hpp>
#include <com/sun/star/table/XColumnRowRange.hpp>
#include <com/sun/star/util/XModifiable.hpp>
#include <com/sun/star/util/XProtectable.hpp>
#include <com/sun/star/view/XPrintable.hpp>
#include <com/sun/star/view/XRenderable.hpp>
#include <com/sun/star/view/XSelectionSupplier.hpp>

#include "platform/officeserver/detail/ExcelImpl.h"

namespace Excel {

using namespace officeserver::detail;

String Worksheet::Name() { return FBook->NameOf(FSheet->Sheet); }

// XNamed::setName reports no refusal, so the outcome is found by reading the name back: any
// difference from n counts as refused.
void Worksheet::SetName(const String& n) {
  if (n.empty()) throw EOleSysError(u"A sheet needs a name", DISP_E_TYPEMISMATCH);
  FBook->Call(u"Worksheet.Name", [&] { Reference<css::container::XNamed>(FSheet->Sheet, UNO_QUERY_THROW)->setName(ToOU(n)); });
  if (Name() != n) throw EOleSysError(u"The office refused the sheet name " + n, DISP_E_EXCEPTION);
}

// IndexOf answers a negative number for a sheet no longer in the book. Its count starts at 0 and
// this one at 1, so the first sheet gives 0 + 1 = 1. Activate calls this for the check alone.
int Worksheet::Index() {
  const int i = FBook->IndexOf(FSheet->Sheet);
  if (i < 0) throw EOleSysError(u"The sheet was deleted", DISP_E_EXCEPTION);
  return i + 1;
}

// The print preview has no spreadsheet view, so a null view raises before anything is switched.
// PrintOut depends on this method both for the preview and for real printing.
void Worksheet::Activate() {
  Reference<css::sheet::XSpreadsheetView> v = FBook->View();
  if (!v.is()) throw EOleSysError(u"The workbook's window shows the print preview", DISP_E_EXCEPTION);
  Index();  // raises for a deleted sheet
  FBook->AttachListeners();  // a view the office replaced meanwhile gets the listeners first
  FBook->Call(u"Worksheet.Activate", [&] { v->setActiveSheet(FSheet->Sheet); });
  FBook->A()->Deliver();
}

// The office removes sheets by name, so the current name is fetched first. Afterwards this object
// still holds the removed sheet.
void Worksheet::Delete() {
  if (FBook->SheetCount() <= 1) throw EOleSysError(u"A workbook keeps at least one sheet", DISP_E_EXCEPTION);
  const String name = Name();
  FBook->Call(u"Worksheet.Delete", [&] { FBook->Doc->getSheets()->removeByName(ToOU(name)); });
  FBook->A()->Deliver();
}

// Each argument is a Range object, of which only the block is used, or an A1 text. Two of them
// give the smallest block that holds both, in whatever order: B4 and D1:D2 give rows min(4,1)=1 to
// max(4,2)=4 and columns 2 to 4, that is B1:D4.
RangePtr Worksheet::Range(const OleVariant& Cell1, const OleVariant& Cell2) {
  const auto blockOf = [&](const OleVariant& v) {
    if (v.IsObject()) {
      auto r = std::dynamic_pointer_cast<Excel::Range>(v.AsObject());
      if (!r) throw EOleSysError(u"Range takes references or ranges", DISP_E_TYPEMISMATCH);
      return r->Block();
    }
    return ParseA1(v.AsString());
  };
  CellBlock b = blockOf(Cell1);
  if (!Cell2.IsEmpty()) {
    const CellBlock c = blockOf(Cell2);
    b = {std::min(b.Row1, c.Row1), std::min(b.Col1, c.Col1), std::max(b.Row2, c.Row2), std::max(b.Col2, c.Col2)};
  }
  FBook->CheckOpen();
  return std::make_shared<Excel::Range>(FBook, FSheet, b);
}

RangePtr Worksheet::Cells() { return std::make_shared<Excel::Range>(FBook, FSheet, CellBlock{1, 1, kMaxRows, kMaxColumns}); }

// Both numbers count from 1, and the limits themselves are still valid cells.
RangePtr Worksheet::CellsItem(int row, int col) {
  if (row < 1 || row > kMaxRows || col < 1 || col > kMaxColumns) throw EOleSysError(u"No such cell", DISP_E_BADINDEX);
  return std::make_shared<Excel::Range>(FBook, FSheet, CellBlock{row, col, row, col});
}

// Goes by way of A1 text and Range, so the number has no check of its own here; ParseA1 decides
// about the text.
RangePtr Worksheet::Rows(int row) { return Range(OleVariant(FormatA1({row, 1, row, kMaxColumns}, false))); }
RangePtr Worksheet::Columns(int col) { return Range(OleVariant(FormatA1({1, col, kMaxRows, col}, false))); }

// The first move, with false, collapses the cursor to the start of the used area; the second, with
// true, keeps that start and extends to the end. With false in both, only the last cell would
// remain.
RangePtr Worksheet::UsedRange() {
  const CellBlock b = FBook->Call(u"Worksheet.UsedRange", [&] {
    Reference<css::sheet::XSheetCellCursor> c = FSheet->Sheet->createCursor();
    Reference<css::sheet::XUsedAreaCursor> used(c, UNO_QUERY_THROW);
    used->gotoStartOfUsedArea(false);
    used->gotoEndOfUsedArea(true);
    return BlockOf(Reference<css::sheet::XCellRangeAddressable>(c, UNO_QUERY_THROW)->getRangeAddress());
  });
  return std::make_shared<Excel::Range>(FBook, FSheet, b);
}

// The setting is read from the book's view, so FSheet plays no part. Without such a view the
// answer is false, while the setter raises.
bool Worksheet::DisplayPageBreaks() {
  Reference<css::beans::XPropertySet> p(FBook->View(), UNO_QUERY);
  if (!p.is()) return false;
  return FBook->Call(u"Worksheet.DisplayPageBreaks", [&] {
    bool v = false;
    p->getPropertyValue("ShowPageBreaks") >>= v;
    return v;
  });
}

void Worksheet::SetDisplayPageBreaks(bool on) {
  Reference<css::beans::XPropertySet> p(FBook->View(), UNO_QUERY);
  if (!p.is()) throw EOleSysError(u"The workbook's window shows the print preview", DISP_E_EXCEPTION);
  FBook->Call(u"Worksheet.DisplayPageBreaks", [&] {
    // A setting of the view, no edit: the modified flag stays.
    Reference<css::util::XModifiable> m(FBook->Model, UNO_QUERY_THROW);
    // Read before the change, since afterwards an earlier edit could not be told from a flag
    // raised by this setting. Only a flag that was clear is cleared again, so a book with unsaved
    // edits stays modified.
    const bool was = m->isModified();
    p->setPropertyValue("ShowPageBreaks", Any(on));
    if (!was && m->isModified()) m->setModified(false);
  });
}

// The areas are kept in the book's list as pairs of sheet and text; a sheet without an entry gives
// the empty string.
String Worksheet::ScrollArea() {
  // The pair, not a structured binding: clang 14 does not let a lambda capture a binding.
  for (const auto& entry : FBook->ScrollAreas)
    if (FBook->Call(u"Worksheet.ScrollArea", [&] { return SameSheet(entry.first, FSheet->Sheet); }))
      return entry.second;
  return {};
}

// Parsing comes before erasing, so a bad reference raises and leaves the old area in place.
// Erasing before adding keeps at most one entry per sheet; an empty text only removes it.
void Worksheet::SetScrollArea(const String& a1) {
  String kept;
  if (!a1.empty()) kept = FormatA1(ParseA1(a1), true);  // raises for what is not a reference
  std::erase_if(FBook->ScrollAreas, [&](const auto& p) {
    return FBook->Call(u"Worksheet.ScrollArea", [&] { return SameSheet(p.first, FSheet->Sheet); });
  });
  if (!kept.empty()) FBook->ScrollAreas.emplace_back(FSheet->Sheet, kept);
}

// An omitted Contents counts as true; false takes an existing protection off with the given
// password. A sheet already protected is left alone, so its earlier password stays in force.
void Worksheet::Protect(const OleVariant& Password, const OleVariant& /*DrawingObjects*/, const OleVariant& Contents,
                        const OleVariant& /*Scenarios*/, const OleVariant& /*UserInterfaceOnly*/) {
  const OUString pw = Password.IsEmpty() ? OUString() : ToOU(Password.AsString());
  const bool contents = Contents.IsEmpty() || Contents.AsBool();
  FBook->Call(u"Worksheet.Protect", [&] {
    Reference<css::util::XProtectable> p(FSheet->Sheet, UNO_QUERY_THROW);
    if (contents) {
      if (!p->isProtected()) p->protect(pw);
    } else if (p->isProtected()) {
      p->unprotect(pw);
    }
  });
}

void Worksheet::Unprotect(const OleVariant& Password) {
  const OUString pw = Password.IsEmpty() ? OUString() : ToOU(Password.AsString());
  FBook->Call(u"Worksheet.Unprotect", [&] {
    Reference<css::util::XProtectable> p(FSheet->Sheet, UNO_QUERY_THROW);
    if (p->isProtected()) p->unprotect(pw);
  });
}

// The office's sal_Bool is a byte type; the cast makes the lambda return a real bool.
bool Worksheet::ProtectContents() {
  return FBook->Call(u"Worksheet.ProtectContents",
                     [&] { return static_cast<bool>(Reference<css::util::XProtectable>(FSheet->Sheet, UNO_QUERY_THROW)->isProtected()); });
}

ShapesPtr Worksheet::Shapes() {
  FBook->CheckOpen();
  return std::make_shared<Excel::Shapes>(FBook, FSheet);
}

PageSetupPtr Worksheet::PageSetup() {
  FBook->CheckOpen();
  return std::make_shared<Excel::PageSetup>(FBook, FSheet);
}

namespace {

Sequence<css::beans::PropertyValue> PrinterOptions() {
  Sequence<css::beans::PropertyValue> o(1);
  o.getArray()[0] = Prop("IsPrinter", Any(true));
  return o;
}

}  // namespace

// The sheet itself is passed as the selection, so the pages of other sheets are not counted.
// PrintOut uses the result as its upper limit.
int Worksheet::PageCount() {
  return FBook->Call(u"Worksheet.PageCount", [&] {
    Reference<css::view::XRenderable> r(FBook->Model, UNO_QUERY_THROW);
    return static_cast<int>(r->getRendererCount(Any(FSheet->Sheet), PrinterOptions()));
  });
}

// The preview returns before any of the other arguments is read. Otherwise the arguments are
// checked first, and only then are the active sheet, the selection and the printer touched.
void Worksheet::PrintOut(const OleVariant& From, const OleVariant& To, const OleVariant& Copies,
                         const OleVariant& Preview, const OleVariant& ActivePrinter, const OleVariant& PrintToFile,
                         const OleVariant& Collate, const OleVariant& PrToFileName) {
  if (!Preview.IsEmpty() && Preview.AsBool()) {
    Activate();
    DispatchCommand(FBook, ".uno:PrintPreview");
    return;
  }
  const int pages = PageCount();
  int from = From.IsEmpty() ? 1 : From.AsInteger();
  int to = To.IsEmpty() ? pages : To.AsInteger();
  // Reversed limits are put in order and then cut to the pages there are: From 5 and To 2 on a
  // sheet of 3 pages become 2 to 5, then 2 to 3.
  if (from > to) std::swap(from, to);
  from = std::max(from, 1);
  to = std::min(to, pages);
  // The office prints a blank page for a range past the sheet's end: print nothing instead.
  if (pages == 0 || from > pages || to < from) return;
  const int copies = Copies.IsEmpty() ? 1 : Copies.AsInteger();
  if (copies < 1) throw EOleSysError(u"Copies must be at least 1", DISP_E_TYPEMISMATCH);
  const bool collate = Collate.IsEmpty() || Collate.AsBool();
  const bool toFile = !PrintToFile.IsEmpty() && PrintToFile.AsBool();
  if (toFile && (PrToFileName.IsEmpty() || PrToFileName.AsString().empty()))
    throw EOleSysError(u"PrintToFile needs PrToFileName", DISP_E_PARAMNOTFOUND);
  // A printer named in one call is kept in the book for later calls that name none. With no name
  // at all setPrinter is skipped below, and the document's current printer stays.
  String printer = ActivePrinter.IsEmpty() ? FBook->PrinterName : ActivePrinter.AsString();
  if (!ActivePrinter.IsEmpty()) FBook->PrinterName = printer;

  // Only this sheet prints when it is the active one and one cell is selected.
  Activate();
  FBook->Call(u"Worksheet.PrintOut", [&] {
    Reference<css::view::XSelectionSupplier> sel(FBook->Model->getCurrentController(), UNO_QUERY);
    if (sel.is()) sel->select(Any(UnoRange(FSheet->Sheet, {1, 1, 1, 1})));
    Reference<css::view::XPrintable> p(FBook->Model, UNO_QUERY_THROW);
    if (!printer.empty()) {
      Sequence<css::beans::PropertyValue> dev(1);
      dev.getArray()[0] = Prop("Name", Any(ToOU(printer)));
      p->setPrinter(dev);
    }
    const PrintPages pages2 = PagesToPrint(from, to, copies, collate);
    // The length must match what is filled in below: an unfilled fifth option would reach the
    // office with an empty name.
    Sequence<css::beans::PropertyValue> opts(toFile ? 5 : 4);
    auto* o = opts.getArray();
    o[0] = Prop("Pages", Any(ToOU(pages2.Range)));
    o[1] = Prop("CopyCount", Any(static_cast<sal_Int16>(pages2.CopyCount)));
    o[2] = Prop("Collate", Any(collate));
    // Makes print synchronous; without it the call could return while the job still runs.
    o[3] = Prop("Wait", Any(true));
    if (toFile) o[4] = Prop("FileName", Any(PathToUrl(PrToFileName.AsString())));
    p->print(opts);
  });
  FBook->A()->Deliver();
}

// ---- PageSetup ----

namespace {

// Page settings live in a page style, and the sheet only gives its name. Sheets that name the same
// style therefore share orientation, paper, margins and zoom: a change through one shows in the
// others. The style is looked up on each access, so a sheet that was given another style is
// followed.
Reference<css::beans::XPropertySet> PageStyle(const Book& b, const Reference<css::sheet::XSpreadsheet>& s) {
  return b->Call(u"PageSetup", [&] {
    OUString name;
    Reference<css::beans::XPropertySet>(s, UNO_QUERY_THROW)->getPropertyValue("PageStyle") >>= name;
    Reference<css::style::XStyleFamiliesSupplier> fam(b->Model, UNO_QUERY_THROW);
    Reference<css::container::XNameAccess> pages(fam->getStyleFamilies()->getByName("PageStyles"), UNO_QUERY_THROW);
    return Reference<css::beans::XPropertySet>(pages->getByName(name), UNO_QUERY_THROW);
  });
}

// T must fit the type the office stores: >>= leaves v at its zero value when it cannot convert, as
// from a 32-bit number to sal_Int16. Hence sal_Int32 for lengths and sal_Int16 for PageScale.
template <class T>
T GetStyle(const Book& b, const Reference<css::sheet::XSpreadsheet>& s, const char* name) {
  auto p = PageStyle(b, s);
  return b->Call(u"PageSetup", [&] {
    T v{};
    p->getPropertyValue(OUString::createFromAscii(name)) >>= v;
    return v;
  });
}

void SetStyle(const Book& b, const Reference<css::sheet::XSpreadsheet>& s, const char* name, const Any& v) {
  auto p = PageStyle(b, s);
  b->Call(u"PageSetup", [&] { p->setPropertyValue(OUString::createFromAscii(name), v); });
}

struct Paper {
  int Code, W, H;  // 1/100 mm, portrait
};
// W must be the shorter side, as PaperSize sorts before it compares. B5 here is the JIS size, 182
// by 257 mm, not the ISO one of 176 by 250.
constexpr Paper kPapers[] = {{xlPaperA4, 21000, 29700}, {xlPaperA3, 29700, 42000}, {xlPaperB5, 18200, 25700},
                             {xlPaperLetter, 21590, 27940}};

}  // namespace

int PageSetup::Orientation() { return GetStyle<bool>(FBook, FSheet->Sheet, "IsLandscape") ? xlLandscape : xlPortrait; }

// Both sides are read before either is written, else the second write would repeat the first
// value. Upright A4, 21000 by 29700, becomes 29700 by 21000.
void PageSetup::SetOrientation(int o) {
  if (o != xlPortrait && o != xlLandscape) throw EOleSysError(u"Unknown orientation", DISP_E_TYPEMISMATCH);
  const bool landscape = o == xlLandscape;
  // Needed for the result, not for speed: a second swap for the same orientation would turn the
  // sides back while the flag stays.
  if (landscape == (Orientation() == xlLandscape)) return;
  // The office keeps width and height as they are: swap them with the flag.
  const sal_Int32 w = GetStyle<sal_Int32>(FBook, FSheet->Sheet, "Width");
  const sal_Int32 h = GetStyle<sal_Int32>(FBook, FSheet->Sheet, "Height");
  SetStyle(FBook, FSheet->Sheet, "IsLandscape", Any(landscape));
  SetStyle(FBook, FSheet->Sheet, "Width", Any(h));
  SetStyle(FBook, FSheet->Sheet, "Height", Any(w));
}

// The sides are sorted so that a landscape page matches the portrait table. Each side may differ
// by less than 1 mm: 27900 by 21600 is sorted to 21600 by 27900, which is 10 and 40 away from
// Letter and so counts as Letter.
int PageSetup::PaperSize() {
  sal_Int32 w = GetStyle<sal_Int32>(FBook, FSheet->Sheet, "Width");
  sal_Int32 h = GetStyle<sal_Int32>(FBook, FSheet->Sheet, "Height");
  if (w > h) std::swap(w, h);
  for (const Paper& p : kPapers)
    if (std::abs(p.W - w) < 100 && std::abs(p.H - h) < 100) return p.Code;
  return 256;  // a size of its own (xlPaperUser)
}

// Keeps the orientation: A3 on a landscape page sets Width 42000 and Height 29700. An unknown code
// raises with nothing changed.
void PageSetup::SetPaperSize(int code) {
  for (const Paper& p : kPapers)
    if (p.Code == code) {
      const bool landscape = Orientation() == xlLandscape;
      SetStyle(FBook, FSheet->Sheet, "Width", Any(static_cast<sal_Int32>(landscape ? p.H : p.W)));
      SetStyle(FBook, FSheet->Sheet, "Height", Any(static_cast<sal_Int32>(landscape ? p.W : p.H)));
      return;
    }
  throw EOleSysError(u"Unknown paper size", DISP_E_TYPEMISMATCH);
}

// All four margins are points for the caller and 1/100 mm in the style: 72 points, one inch, are
// 2540 there.
double PageSetup::LeftMargin() { return HmmToPoints(GetStyle<sal_Int32>(FBook, FSheet->Sheet, "LeftMargin")); }
void PageSetup::SetLeftMargin(double pt) { SetStyle(FBook, FSheet->Sheet, "LeftMargin", Any(static_cast<sal_Int32>(PointsToHmm(pt)))); }
double PageSetup::RightMargin() { return HmmToPoints(GetStyle<sal_Int32>(FBook, FSheet->Sheet, "RightMargin")); }
void PageSetup::SetRightMargin(double pt) { SetStyle(FBook, FSheet->Sheet, "RightMargin", Any(static_cast<sal_Int32>(PointsToHmm(pt)))); }
double PageSetup::TopMargin() { return HmmToPoints(GetStyle<sal_Int32>(FBook, FSheet->Sheet, "TopMargin")); }
void PageSetup::SetTopMargin(double pt) { SetStyle(FBook, FSheet->Sheet, "TopMargin", Any(static_cast<sal_Int32>(PointsToHmm(pt)))); }
double PageSetup::BottomMargin() { return HmmToPoints(GetStyle<sal_Int32>(FBook, FSheet->Sheet, "BottomMargin")); }
void PageSetup::SetBottomMargin(double pt) { SetStyle(FBook, FSheet->Sheet, "BottomMargin", Any(static_cast<sal_Int32>(PointsToHmm(pt)))); }

int PageSetup::Zoom() { return GetStyle<sal_Int16>(FBook, FSheet->Sheet, "PageScale"); }
void PageSetup::SetZoom(int percent) {
  // Checked before the narrowing to sal_Int16, which the largest value, 400, fits. Both limits are
  // themselves accepted.
  if (percent < 10 || percent > 400) throw EOleSysError(u"Zoom takes 10 to 400 percent", DISP_E_TYPEMISMATCH);
  SetStyle(FBook, FSheet->Sheet, "PageScale", Any(static_cast<sal_Int16>(percent)));
}
bool PageSetup::CenterHorizontally() { return GetStyle<bool>(FBook, FSheet->Sheet, "CenterHorizontally"); }
void PageSetup::SetCenterHorizontally(bool on) { SetStyle(FBook, FSheet->Sheet, "CenterHorizontally", Any(on)); }
bool PageSetup::CenterVertically() { return GetStyle<bool>(FBook, FSheet->Sheet, "CenterVertically"); }
void PageSetup::SetCenterVertically(bool on) { SetStyle(FBook, FSheet->Sheet, "CenterVertically", Any(on)); }

// The office can hold several print areas for a sheet; the first one is reported, and none gives
// the empty string.
String PageSetup::PrintArea() {
  return FBook->Call(u"PageSetup.PrintArea", [&] {
    const auto areas = Reference<css::sheet::XPrintAreas>(FSheet->Sheet, UNO_QUERY_THROW)->getPrintAreas();
    return areas.getLength() ? FormatA1(BlockOf(areas[0]), true) : String();
  });
}

// An empty text passes an empty list, which removes the print areas; a reference replaces the
// whole list with one area. It is parsed first, so a bad one raises before anything changes.
void PageSetup::SetPrintArea(const String& a1) {
  Sequence<css::table::CellRangeAddress> areas;
  if (!a1.empty()) {
    const CellBlock b = ParseA1(a1);
    areas = Sequence<css::table::CellRangeAddress>(1);
    areas.getArray()[0] = FBook->Call(u"PageSetup.PrintArea", [&] { return AddressOf(FSheet->Sheet, b); });
  }
  FBook->Call(u"PageSetup.PrintArea", [&] { Reference<css::sheet::XPrintAreas>(FSheet->Sheet, UNO_QUERY_THROW)->setPrintAreas(areas); });
}

}  // namespace Excel
