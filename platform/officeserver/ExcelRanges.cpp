// Ranges and cells: values, formulas and text, copying and filling, clearing, locking, rows
// and columns inserted and deleted, and the geometry in points.
#include <algorithm>
#include <com/sun/star/awt/Point.hpp>
#include <com/sun/star/awt/Size.hpp>
#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/lang/Locale.hpp>
#include <com/sun/star/sheet/CellDeleteMode.hpp>
#include <com/sun/star/sheet/CellFlags.hpp>
#include <com/sun/star/sheet/CellInsertMode.hpp>
#include <com/sun/star/sheet/FillDirection.hpp>
#include <com/sun/star/sheet/FormulaResult.hpp>
#include <com/sun/star/sheet/XCellRangeData.hpp>
#include <com/sun/star/sheet/XCellRangeMovement.hpp>
#include <com/sun/star/sheet/XCellSeries.hpp>
#include <com/sun/star/sheet/XSheetCellCursor.hpp>
#include <com/sun/star/sheet/XSheetOperation.hpp>
#include <com/sun/star/sheet/XUsedAreaCursor.hpp>
#include <com/sun/star/sheet/XCellRangeAddressable.hpp>
#include <com/sun/star/table/CellAddress.hpp>
#include <com/sun/star/table/CellContentType.hpp>
#include <com/sun/star/table/XCell.hpp>
#include <com/sun/star/table/XColumnRowRange.hpp>
#include <com/sun/star/table/XTableColumns.hpp>
#include <com/sun/star/table/XTableRows.hpp>
#include <com/sun/star/text/XText.hpp>
#include <com/sun/star/util/CellProtection.hpp>
#include <com/sun/star/util/XProtectable.hpp>
#include <com/sun/star/util/NumberFormat.hpp>
#include <com/sun/star/util/XNumberFormatTypes.hpp>
#include <com/sun/star/util/XNumberFormats.hpp>
#include <com/sun/star/util/XNumberFormatsSupplier.hpp>
#include <com/sun/star/view/XSelectionSupplier.hpp>

#include "platform/officeserver/detail/ExcelImpl.h"
#include "platform/officeserver/detail/HeldBlocks.h"

namespace officeserver::detail {

namespace {
// The office's sheet size (fewer columns than the described one): blocks are cut to it.
int gRows = 0, gCols = 0;
}  // namespace

// Blocks are 1-based with inclusive ends. Only the far edges are trimmed: on a sheet of 1024
// columns, columns 1 to 16384 become 1 to 1024, while a block starting at column 2000 is refused.
// The size is read from the first sheet passed in and reused for later calls, so it is taken to be
// the same for the sheets that follow.
Excel::CellBlock ClampToSheet(const Reference<css::sheet::XSpreadsheet>& s, Excel::CellBlock b) {
  if (!gRows) {
    Reference<css::table::XColumnRowRange> cr(s, UNO_QUERY_THROW);
    gRows = cr->getRows()->getCount();
    gCols = cr->getColumns()->getCount();
  }
  b.Row2 = std::min(b.Row2, gRows);
  b.Col2 = std::min(b.Col2, gCols);
  // A near edge past the end cannot be trimmed: it would leave a block whose first row or column
  // comes after its last.
  if (b.Row1 > gRows || b.Col1 > gCols) throw EOleSysError(u"The range lies outside the sheet", DISP_E_BADINDEX);
  return b;
}

// Writes out the numbers that HoldNumber gathered. Each sheet's cells are grouped into rectangles
// and each rectangle goes to the office in a single setDataArray call instead of one call per
// cell.
void HeldValues::Flush() {
  std::vector<Sheet> sheets;
  {
    // The list is swapped out under the lock and written after the lock is released, so a slow
    // office call does not block HoldNumber, and numbers held meanwhile go into a fresh list.
    std::lock_guard g(Lock);
    sheets.swap(Sheets);
  }
  for (const auto& s : sheets)
    for (const auto& b : Rectangles(s.Cells)) {
      // setDataArray needs an outer sequence of rows and inner sequences of cells with exactly the
      // dimensions of the target range, which is why the range below is built from the same
      // rectangle.
      Sequence<Sequence<Any>> rows(static_cast<sal_Int32>(b.Rows.size()));
      for (std::size_t i = 0; i < b.Rows.size(); ++i) {
        Sequence<Any> row(static_cast<sal_Int32>(b.Rows[i].size()));
        for (std::size_t j = 0; j < b.Rows[i].size(); ++j) row.getArray()[j] <<= b.Rows[i][j];
        rows.getArray()[i] = row;
      }
      Reference<css::sheet::XCellRangeData>(UnoRange(s.S, {b.Row1, b.Col1, b.Row2, b.Col2}), UNO_QUERY_THROW)->setDataArray(rows);
    }
}

}  // namespace officeserver::detail

namespace Excel {

using namespace officeserver::detail;

namespace {

// Give these two tests the block as the caller described it. One already cut by ClampToSheet may
// end before kMaxColumns or kMaxRows and would no longer count as whole.
bool WholeRows(const CellBlock& b) { return b.Col1 == 1 && b.Col2 >= kMaxColumns; }
bool WholeColumns(const CellBlock& b) { return b.Row1 == 1 && b.Row2 >= kMaxRows; }

// The described formula text uses "," between arguments; the office's API text uses ";".
String SwapSeparators(const String& f, char16_t from, char16_t to) {
  // Separators inside string literals stay as they are: SUM(A1,"a,b") becomes SUM(A1;"a,b"). A
  // doubled quote within a literal flips the flag twice and so leaves it unchanged.
  String out = f;
  bool quoted = false;
  for (auto& c : out) {
    if (c == u'"') quoted = !quoted;
    else if (!quoted && c == from) c = to;
  }
  return out;
}

// Kind of number format of a cell: date (or date-time), logical or plain.
enum class Shown { Plain, Date, Logical };
Shown FormatKind(const Reference<css::frame::XModel>& model, const Reference<css::table::XCell>& cell) {
  sal_Int32 key = 0;
  Reference<css::beans::XPropertySet>(cell, UNO_QUERY_THROW)->getPropertyValue("NumberFormat") >>= key;
  // Key 0 is taken as plain straight away, which spares two further calls to the office for each
  // such cell.
  if (key == 0) return Shown::Plain;
  Reference<css::util::XNumberFormatsSupplier> sup(model, UNO_QUERY_THROW);
  Reference<css::beans::XPropertySet> fmt = sup->getNumberFormats()->getByKey(key);
  sal_Int16 type = 0;
  if (fmt.is()) fmt->getPropertyValue("Type") >>= type;
  // Type is a set of bits, hence the masks instead of equality. If the format is not found, type
  // stays 0 and the cell counts as plain.
  if (type & css::util::NumberFormat::LOGICAL) return Shown::Logical;
  if (type & (css::util::NumberFormat::DATE | css::util::NumberFormat::DATETIME)) return Shown::Date;
  return Shown::Plain;
}

// Turns one cell into a variant. Empty and text cells return early, and so do formulas that failed
// or gave text; what is left is a number, and its format decides between Boolean, date and Double.
// With dates false a date comes back as its bare serial number, which is the difference between
// Value and Value2 for a single cell.
OleVariant CellValue(const Reference<css::frame::XModel>& model, const Reference<css::table::XCell>& cell, bool dates) {
  const css::table::CellContentType t = cell->getType();
  if (t == css::table::CellContentType_EMPTY) return OleVariant();
  if (t == css::table::CellContentType_TEXT) return OleVariant(FromOU(Reference<css::text::XText>(cell, UNO_QUERY_THROW)->getString()));
  if (t == css::table::CellContentType_FORMULA) {
    // A failed formula has no usable number, so the error text shown in the cell is returned. This
    // has to come before the number is read below.
    if (cell->getError() != 0) return OleVariant(FromOU(Reference<css::text::XText>(cell, UNO_QUERY_THROW)->getString()));
    // Starts as VALUE, so if the property yields nothing the result is read as a number.
    sal_Int32 result = css::sheet::FormulaResult::VALUE;
    Reference<css::beans::XPropertySet>(cell, UNO_QUERY_THROW)->getPropertyValue("FormulaResultType2") >>= result;
    if (result == css::sheet::FormulaResult::STRING)
      return OleVariant(FromOU(Reference<css::text::XText>(cell, UNO_QUERY_THROW)->getString()));
  }
  const double v = cell->getValue();
  switch (FormatKind(model, cell)) {
    case Shown::Logical: return OleVariant(v != 0);
    case Shown::Date: return dates ? OleVariant::Date(v) : OleVariant(v);
    case Shown::Plain: break;
  }
  return OleVariant(v);
}

// Gives the cell the standard format of the type for the default locale, replacing the number
// format it had. FormatKind reads this format back, and that is how a stored number is later
// recognised as a Boolean or a date.
void SetCellFormat(const Reference<css::frame::XModel>& model, const Reference<css::table::XCell>& cell, sal_Int16 type) {
  Reference<css::util::XNumberFormatsSupplier> sup(model, UNO_QUERY_THROW);
  Reference<css::util::XNumberFormatTypes> types(sup->getNumberFormats(), UNO_QUERY_THROW);
  const sal_Int32 key = types->getStandardFormat(type, css::lang::Locale());
  Reference<css::beans::XPropertySet>(cell, UNO_QUERY_THROW)->setPropertyValue("NumberFormat", Any(key));
}

// Writes one variant into one cell. Plain numbers leave the cell's format alone, so 5 written into
// a cell formatted as a date reads back through Value as a date, not as 5.
void PutCell(const Reference<css::frame::XModel>& model, const Reference<css::table::XCell>& cell, const OleVariant& v) {
  switch (v.VarType()) {
    case varEmpty:
    case varNull:
      // The flags cover content only, so formatting and notes of the cell survive.
      Reference<css::sheet::XSheetOperation>(cell, UNO_QUERY_THROW)
          ->clearContents(css::sheet::CellFlags::VALUE | css::sheet::CellFlags::DATETIME |
                          css::sheet::CellFlags::STRING | css::sheet::CellFlags::FORMULA);
      return;
    case varBoolean:
      // A Boolean is stored as 1 or 0 and only the logical format marks it as one; CellValue turns
      // it back with v != 0.
      cell->setValue(v.AsBool() ? 1 : 0);
      SetCellFormat(model, cell, css::util::NumberFormat::LOGICAL);
      return;
    case varInteger:
    case varDouble: cell->setValue(v.AsDouble()); return;
    case varDate:
      cell->setValue(v.AsDate());
      SetCellFormat(model, cell, css::util::NumberFormat::DATE);
      return;
    default: {
      // Text is taken as typed: "=..." a formula, "123" a number, anything else text.
      const String s = v.AsString();
      // Only formulas have their separators swapped. Plain text such as "a,b" must keep its comma.
      if (!s.empty() && s[0] == u'=') cell->setFormula(ToOU(SwapSeparators(s, u',', u';')));
      else cell->setFormula(ToOU(s));
    }
  }
}

// The office's API writes into protected cells; the described one refuses, as the view does.
void RefuseIfProtected(const Reference<css::sheet::XSpreadsheet>& s, const CellBlock& b) {
  // On an unprotected sheet the locked flag has no effect, so the cell by cell loop, with its
  // office calls for each cell, is skipped.
  Reference<css::util::XProtectable> p(s, UNO_QUERY_THROW);
  if (!p->isProtected()) return;
  css::util::CellProtection cp;
  Reference<css::table::XCellRange> cells(s, UNO_QUERY_THROW);
  // The whole block is checked before the caller writes anything, so a single locked cell refuses
  // the block and leaves it unchanged instead of half written.
  for (int row = b.Row1; row <= b.Row2; ++row)
    for (int col = b.Col1; col <= b.Col2; ++col) {
      Reference<css::beans::XPropertySet>(cells->getCellByPosition(col - 1, row - 1), UNO_QUERY_THROW)
          ->getPropertyValue("CellProtection") >>= cp;
      if (cp.IsLocked)
        throw EOleException(u"The cell or chart is protected and therefore read-only", DISP_E_EXCEPTION,
                            u"com.sun.star.util.XProtectable");
    }
}

}  // namespace

namespace {

// A number for a small block of an unprotected sheet is held for the end of the burst
// (ConnectionCore::Hold): the office's value of a cell written with setValue and with a block
// of numbers is the same. False when it is written at once instead (text, dates, flags, a
// protected sheet, another thread).
constexpr int kMostHeldCells = 256;
// No number is stored until the last steps, so after false the caller can write the value directly
// without it being written twice. After true the caller still has to report the change itself.
bool HoldNumber(const Book& book, const Reference<css::sheet::XSpreadsheet>& sheet, const CellBlock& block, const OleVariant& v) {
  if (v.VarType() != varInteger && v.VarType() != varDouble) return false;
  book->CheckOpen();
  auto& core = book->A()->C();
  if (!core.OwnThread()) return false;
  const CellBlock b = core.Lookup(u"Range.Value", [&] { return ClampToSheet(sheet, block); });
  // The limit is inclusive: 256 cells in one column are still held, 257 are written at once.
  if ((b.Row2 - b.Row1 + 1) * (b.Col2 - b.Col1 + 1) > kMostHeldCells) return false;
  // Unprotected lists the sheets found unprotected during the current burst. It is emptied when
  // the burst number changes, because protection may have been switched on in between.
  if (book->UnprotectedBurst != core.Burst()) {
    book->Unprotected.clear();
    book->UnprotectedBurst = core.Burst();
  }
  // The office is asked about a sheet's protection only until the answer is no; further numbers
  // for that sheet in the same burst skip the call.
  if (std::find(book->Unprotected.begin(), book->Unprotected.end(), sheet) == book->Unprotected.end()) {
    const bool prot = core.Lookup(u"Range.Value", [&] { return Reference<css::util::XProtectable>(sheet, UNO_QUERY_THROW)->isProtected(); });
    if (prot) return false;  // locked cells are refused by the call itself
    book->Unprotected.push_back(sheet);
  }
  const double d = v.AsDouble();
  {
    // The same lock that Flush takes. The pointer s into held.Sheets is valid only while it is
    // held, since a swap or a growing list would move the entries.
    auto& held = *book->Held;
    std::lock_guard g(held.Lock);
    HeldValues::Sheet* s = nullptr;
    for (auto& h : held.Sheets)
      if (h.S == sheet) s = &h;
    if (!s) s = &held.Sheets.emplace_back(HeldValues::Sheet{sheet, {}});
    // Cells is keyed by row and column, so a later number for a cell replaces the earlier one: 1
    // and then 2 put into A1 within a burst sends only 2.
    for (int row = b.Row1; row <= b.Row2; ++row)
      for (int col = b.Col1; col <= b.Col2; ++col) s->Cells[{row, col}] = d;
  }
  // Called once the lock's scope has ended, as Flush needs that same lock.
  core.Hold(book->Held);
  return true;
}

// Tells listeners about a changed block. The callers here invoke it after their office call has
// returned, so handlers see the finished change and do not run inside that call.
void Changed(const Book& book, const SheetRef& s, const CellBlock& b) {
  auto app = book->A();
  // Nobody listens: nothing to tell (and no call to the office for it).
  if (!app->HasChangeSinks()) return;
  // The event gets a new Range of its own, independent of the object the caller used.
  app->Post({ExcelEvent::Change, book, {}, std::make_shared<Range>(book, s, b)});
  app->Deliver();
}
}  // namespace

WorksheetPtr Range::Worksheet() const { return FBook->WorksheetOf(FSheet->Sheet); }

// Returns a single value for one cell and otherwise an array of rows, each an array of cells. The
// choice is made on the trimmed block. Cells are read one at a time because dates and Booleans can
// only be told apart by each cell's number format.
OleVariant Range::Value() {
  return FBook->Call(u"Range.Value", [&] {
    const CellBlock b = ClampToSheet(FSheet->Sheet, FBlock);
    Reference<css::table::XCellRange> r(FSheet->Sheet, UNO_QUERY_THROW);
    if (b.Row1 == b.Row2 && b.Col1 == b.Col2)
      return CellValue(FBook->Model, r->getCellByPosition(b.Col1 - 1, b.Row1 - 1), true);
    OleVariant::Array rows;
    for (int row = b.Row1; row <= b.Row2; ++row) {
      OleVariant::Array cells;
      for (int col = b.Col1; col <= b.Col2; ++col) cells.push_back(CellValue(FBook->Model, r->getCellByPosition(col - 1, row - 1), true));
      rows.emplace_back(std::move(cells));
    }
    return OleVariant(std::move(rows));
  });
}

// Faster than Value for blocks, as it does not look at number formats: dates arrive as serial
// numbers and Booleans in a block as numbers.
OleVariant Range::Value2() {
  return FBook->Call(u"Range.Value2", [&] {
    const CellBlock b = ClampToSheet(FSheet->Sheet, FBlock);
    Reference<css::table::XCellRange> r(FSheet->Sheet, UNO_QUERY_THROW);
    if (b.Row1 == b.Row2 && b.Col1 == b.Col2)
      return CellValue(FBook->Model, r->getCellByPosition(b.Col1 - 1, b.Row1 - 1), false);
    // A block in one call: numbers as Double, text as String, empty cells Empty.
    const auto data = Reference<css::sheet::XCellRangeData>(UnoRange(FSheet->Sheet, b), UNO_QUERY_THROW)->getDataArray();
    OleVariant::Array rows;
    for (const auto& row : data) {
      OleVariant::Array cells;
      for (const Any& a : row) {
        OUString s;
        // The extraction succeeds only for strings, and an empty cell arrives as an empty string.
        // It is turned into an Empty variant here so that it does not look like text.
        if ((a >>= s) && s.isEmpty()) cells.emplace_back();
        else cells.push_back(FromAny(a));
      }
      rows.emplace_back(std::move(cells));
    }
    return OleVariant(std::move(rows));
  });
}

// Takes one of two paths: a number for a small block may be held for later, anything else is
// written at once. Either way one change is reported for the whole block, not one per cell.
void Range::SetValue(const OleVariant& v) {
  // No protection check is needed on this path, because HoldNumber declines protected sheets.
  if (HoldNumber(FBook, FSheet->Sheet, FBlock, v)) {
    Changed(FBook, FSheet, FBlock);
    return;
  }
  FBook->Call(u"Range.Value", [&] {
    const CellBlock b = ClampToSheet(FSheet->Sheet, FBlock);
    Reference<css::table::XCellRange> r(FSheet->Sheet, UNO_QUERY_THROW);
    // Has to precede the first PutCell, so that a refused block keeps its old contents.
    RefuseIfProtected(FSheet->Sheet, b);
    if (v.IsArray()) {
      // An array of rows (each an array), or one row.
      const auto& rows = v.AsArray();
      // Only the first element decides the shape, so in a nested array each row used must itself
      // be an array. Written to A1:B2, {{1,2},{3,4}} fills the rows with 1,2 and 3,4, while the
      // flat {1,2} puts 1,2 into both rows, because the flat case looks at j alone.
      const bool nested = !rows.empty() && rows[0].IsArray();
      const int h = b.Row2 - b.Row1 + 1, w = b.Col2 - b.Col1 + 1;
      for (int i = 0; i < h; ++i)
        for (int j = 0; j < w; ++j) {
          const OleVariant* item = nullptr;
          if (nested) {
            if (i < static_cast<int>(rows.size()) && j < static_cast<int>(rows[i].AsArray().size())) item = &rows[i].AsArray()[j];
          } else if (j < static_cast<int>(rows.size())) {
            item = &rows[j];
          }
          // Cells past the array's size get #N/A in the described application; empty here.
          PutCell(FBook->Model, r->getCellByPosition(b.Col1 - 1 + j, b.Row1 - 1 + i), item ? *item : OleVariant());
        }
      return;
    }
    // A single value is repeated in each cell of the block.
    for (int row = b.Row1; row <= b.Row2; ++row)
      for (int col = b.Col1; col <= b.Col2; ++col) PutCell(FBook->Model, r->getCellByPosition(col - 1, row - 1), v);
  });
  Changed(FBook, FSheet, FBlock);
}

// Answers for the top left cell only, whatever the size of the block.
String Range::Formula() {
  return FBook->Call(u"Range.Formula", [&] {
    Reference<css::table::XCellRange> r(FSheet->Sheet, UNO_QUERY_THROW);
    auto cell = r->getCellByPosition(FBlock.Col1 - 1, FBlock.Row1 - 1);
    // Text is returned untouched. Going through SwapSeparators, a cell holding a;b would come back
    // as a,b.
    if (cell->getType() == css::table::CellContentType_TEXT)
      return FromOU(Reference<css::text::XText>(cell, UNO_QUERY_THROW)->getString());
    // The reverse of the swap in PutCell, so a formula reads back with the separators it was set
    // with.
    return SwapSeparators(FromOU(cell->getFormula()), u';', u',');
  });
}

// Relies on PutCell's handling of strings: text starting with "=" becomes a formula and "123"
// becomes a number. HoldNumber declines strings, so a formula is written at once.
void Range::SetFormula(const String& f) { SetValue(OleVariant(f)); }

// The top left cell as it is displayed, with its number format applied, where Value gives the
// underlying value.
String Range::Text() {
  return FBook->Call(u"Range.Text", [&] {
    Reference<css::table::XCellRange> r(FSheet->Sheet, UNO_QUERY_THROW);
    return FromOU(Reference<css::text::XText>(r->getCellByPosition(FBlock.Col1 - 1, FBlock.Row1 - 1), UNO_QUERY_THROW)->getString());
  });
}

// Row and column count from 1 relative to the block's corner and may lead outside it: from B2:C3,
// Cells(3, 1) is row 2 + 3 - 1 = 4, column 2, so B4. The limits are those of the described sheet;
// a cell beyond the office's smaller one is refused only when ClampToSheet sees it.
RangePtr Range::Cells(int row, int col) {
  const int r = FBlock.Row1 + row - 1, c = FBlock.Col1 + col - 1;
  if (r < 1 || r > kMaxRows || c < 1 || c > kMaxColumns) throw EOleSysError(u"No such cell", DISP_E_BADINDEX);
  return std::make_shared<Range>(FBook, FSheet, CellBlock{r, c, r, c});
}

// Spans the full described width so that WholeRows recognises the result; the block is trimmed to
// the office's sheet only when used. EntireColumn does the same for WholeColumns.
RangePtr Range::EntireRow() { return std::make_shared<Range>(FBook, FSheet, CellBlock{FBlock.Row1, 1, FBlock.Row2, kMaxColumns}); }
RangePtr Range::EntireColumn() { return std::make_shared<Range>(FBook, FSheet, CellBlock{1, FBlock.Col1, kMaxRows, FBlock.Col2}); }

void Range::Select() {
  auto c = FBook->Controller();
  FBook->Call(u"Range.Select", [&] {
    // Queried without throwing, so that a controller that cannot select leads to the clear message
    // below instead of a general UNO exception.
    Reference<css::view::XSelectionSupplier> sel(c, UNO_QUERY);
    if (!sel.is()) throw EOleSysError(u"The workbook's window shows the print preview", DISP_E_EXCEPTION);
    Reference<css::sheet::XSpreadsheetView> v(c, UNO_QUERY);
    if (v.is() && !SameSheet(v->getActiveSheet(), FSheet->Sheet))
      throw EOleSysError(u"Select works on the active sheet only", DISP_E_EXCEPTION);
    sel->select(Any(UnoRange(FSheet->Sheet, ClampToSheet(FSheet->Sheet, FBlock))));
  });
  // Done after the call has ended, so that handlers of waiting events do not run inside it.
  FBook->A()->Deliver();
}

void Range::Copy(const OleVariant& Destination) {
  if (Destination.IsEmpty()) {
    // To the clipboard, as the view's copy command does.
    auto ws = Worksheet();
    const bool active = FBook->Call(u"Range.Copy", [&] {
      Reference<css::sheet::XSpreadsheetView> v(FBook->Model->getCurrentController(), UNO_QUERY);
      return v.is() && SameSheet(v->getActiveSheet(), FSheet->Sheet);
    });
    // Select refuses a sheet that is not active, so the sheet must be activated first. This leaves
    // it active and the range selected afterwards.
    if (!active) ws->Activate();
    Select();
    DispatchCommand(FBook, ".uno:Copy");
    return;
  }
  auto dest = std::dynamic_pointer_cast<Range>(Destination.AsObject());
  if (!dest) throw EOleSysError(u"Destination must be a range", DISP_E_TYPEMISMATCH);
  if (dest->FBook != FBook) throw EOleSysError(u"Copying between workbooks goes through the clipboard", E_NOTIMPL_CODE);
  FBook->Call(u"Range.Copy", [&] {
    CellBlock src = ClampToSheet(FSheet->Sheet, FBlock);
    // Whole rows, columns or the whole sheet: what is used of them is what there is to copy.
    if (WholeRows(FBlock) || WholeColumns(FBlock)) {
      // A cursor over the sheet is moved to the last used cell, and the source is cut there.
      // Office addresses count from 0 and blocks from 1, hence the + 1 below.
      Reference<css::sheet::XSheetCellCursor> cur = FSheet->Sheet->createCursor();
      Reference<css::sheet::XUsedAreaCursor> used(cur, UNO_QUERY_THROW);
      used->gotoEndOfUsedArea(false);
      const auto end = Reference<css::sheet::XCellRangeAddressable>(cur, UNO_QUERY_THROW)->getRangeAddress();
      src.Row2 = std::min(src.Row2, end.EndRow + 1);
      src.Col2 = std::min(src.Col2, end.EndColumn + 1);
    }
    const CellBlock d = ClampToSheet(dest->FSheet->Sheet, dest->FBlock);
    const int sh = src.Row2 - src.Row1 + 1, sw = src.Col2 - src.Col1 + 1;
    const int dh = d.Row2 - d.Row1 + 1, dw = d.Col2 - d.Col1 + 1;
    // The source repeats over a destination that holds it a whole number of times.
    const int ny = (dh % sh == 0 && !WholeColumns(dest->FBlock)) ? dh / sh : 1;
    const int nx = (dw % sw == 0 && !WholeRows(dest->FBlock)) ? dw / sw : 1;
    Reference<css::sheet::XCellRangeMovement> mv(dest->FSheet->Sheet, UNO_QUERY_THROW);
    const auto srcAddr = AddressOf(FSheet->Sheet, src);
    const auto destSheet = AddressOf(dest->FSheet->Sheet, d).Sheet;
    for (int y = 0; y < ny; ++y)
      for (int x = 0; x < nx; ++x) {
        // The zero-based corner of this copy. With a destination starting at column 4 and a source
        // 2 wide, x = 1 gives 4 - 1 + 2 = 5, which is column F.
        css::table::CellAddress at;
        at.Sheet = destSheet;
        at.Column = d.Col1 - 1 + x * sw;
        at.Row = d.Row1 - 1 + y * sh;
        mv->copyRange(at, srcAddr);
      }
  });
  Changed(FBook, dest->FSheet, dest->FBlock);
}

void Range::ClearContents() {
  FBook->Call(u"Range.ClearContents", [&] {
    // Checked before clearing, so a block with a locked cell on a protected sheet is left whole.
    RefuseIfProtected(FSheet->Sheet, ClampToSheet(FSheet->Sheet, FBlock));
    Reference<css::sheet::XSheetOperation>(UnoRange(FSheet->Sheet, ClampToSheet(FSheet->Sheet, FBlock)), UNO_QUERY_THROW)
        ->clearContents(css::sheet::CellFlags::VALUE | css::sheet::CellFlags::DATETIME |
                        css::sheet::CellFlags::STRING | css::sheet::CellFlags::FORMULA);
  });
  Changed(FBook, FSheet, FBlock);
}

// Goes further than ClearContents: notes, direct formatting and styles are removed along with the
// contents.
void Range::Clear() {
  FBook->Call(u"Range.Clear", [&] {
    using namespace css::sheet::CellFlags;
    Reference<css::sheet::XSheetOperation>(UnoRange(FSheet->Sheet, ClampToSheet(FSheet->Sheet, FBlock)), UNO_QUERY_THROW)
        ->clearContents(VALUE | DATETIME | STRING | ANNOTATION | FORMULA | HARDATTR | STYLES | EDITATTR | FORMATTED);
  });
  Changed(FBook, FSheet, FBlock);
}

void Range::AutoFill(const RangePtr& Destination, int Type) {
  // The null and workbook tests come first, because the sheet comparison dereferences Destination
  // and calls the office.
  if (!Destination || Destination->FBook != FBook ||
      !FBook->Call(u"Range.AutoFill", [&] { return SameSheet(Destination->FSheet->Sheet, FSheet->Sheet); }))
    throw EOleSysError(u"AutoFill needs a destination on the same sheet", DISP_E_TYPEMISMATCH);
  const CellBlock s = FBlock, d = Destination->FBlock;
  using namespace css::sheet;
  FillDirection dir;
  int count;
  // The direction follows from the one edge that differs; the other three must match. From A1:A2
  // to A1:A10 only Row2 grows, so the fill goes to the bottom with count 2, the number of source
  // rows. A destination equal to the source matches no case and is refused.
  if (d.Col1 == s.Col1 && d.Col2 == s.Col2 && d.Row1 == s.Row1 && d.Row2 > s.Row2) dir = FillDirection_TO_BOTTOM, count = s.Row2 - s.Row1 + 1;
  else if (d.Col1 == s.Col1 && d.Col2 == s.Col2 && d.Row2 == s.Row2 && d.Row1 < s.Row1) dir = FillDirection_TO_TOP, count = s.Row2 - s.Row1 + 1;
  else if (d.Row1 == s.Row1 && d.Row2 == s.Row2 && d.Col1 == s.Col1 && d.Col2 > s.Col2) dir = FillDirection_TO_RIGHT, count = s.Col2 - s.Col1 + 1;
  else if (d.Row1 == s.Row1 && d.Row2 == s.Row2 && d.Col2 == s.Col2 && d.Col1 < s.Col1) dir = FillDirection_TO_LEFT, count = s.Col2 - s.Col1 + 1;
  else throw EOleSysError(u"The destination of AutoFill must extend the source in one direction", DISP_E_EXCEPTION);
  if (Type == xlFillCopy) {
    // Repeat the source over the rest of the destination.
    CellBlock rest = d;
    // The source itself is left out: for A1:A2 filled to A1:A10 the rest is A3:A10, eight rows,
    // over which Copy repeats the two source rows four times.
    if (dir == FillDirection_TO_BOTTOM) rest.Row1 = s.Row2 + 1;
    else if (dir == FillDirection_TO_RIGHT) rest.Col1 = s.Col2 + 1;
    else if (dir == FillDirection_TO_TOP) rest.Row2 = s.Row1 - 1;
    else rest.Col2 = s.Col1 - 1;
    // Copy reports the change for the rest of the block, hence the return without a further
    // Changed.
    Copy(OleVariant(std::static_pointer_cast<TOleDispatch>(std::make_shared<Range>(FBook, FSheet, rest))));
    return;
  }
  if (Type != xlFillDefault && Type != xlFillSeries) throw EOleSysError(u"Unknown fill type", E_NOTIMPL_CODE);
  FBook->Call(u"Range.AutoFill", [&] {
    // The range handed over includes the source; count tells the office how many lines at its
    // starting edge are the pattern to continue.
    Reference<css::sheet::XCellSeries>(UnoRange(FSheet->Sheet, ClampToSheet(FSheet->Sheet, d)), UNO_QUERY_THROW)
        ->fillAuto(dir, count);
  });
  Changed(FBook, FSheet, d);
}

bool Range::Locked() {
  return FBook->Call(u"Range.Locked", [&] {
    // Stays false if the property yields no protection value.
    css::util::CellProtection p;
    Reference<css::beans::XPropertySet>(UnoRange(FSheet->Sheet, ClampToSheet(FSheet->Sheet, FBlock)), UNO_QUERY_THROW)
        ->getPropertyValue("CellProtection") >>= p;
    return static_cast<bool>(p.IsLocked);
  });
}

void Range::SetLocked(bool on) {
  FBook->Call(u"Range.Locked", [&] {
    Reference<css::beans::XPropertySet> ps(UnoRange(FSheet->Sheet, ClampToSheet(FSheet->Sheet, FBlock)), UNO_QUERY_THROW);
    css::util::CellProtection p;
    // The current value is read first so that the other settings in the structure, such as hidden
    // formulas, are kept when only IsLocked changes.
    ps->getPropertyValue("CellProtection") >>= p;
    p.IsLocked = on;
    ps->setPropertyValue("CellProtection", Any(p));
  });
}

void Range::Insert(const OleVariant& Shift) {
  FBook->Call(u"Range.Insert", [&] {
    Reference<css::table::XColumnRowRange> cr(FSheet->Sheet, UNO_QUERY_THROW);
    // Tested before whole columns, so a block covering the sheet is handled as rows. Rows 3 to 4
    // become index 2, count 2. Shift is ignored for whole rows and columns, where only one
    // direction is possible.
    if (WholeRows(FBlock)) {
      cr->getRows()->insertByIndex(FBlock.Row1 - 1, FBlock.Row2 - FBlock.Row1 + 1);
    } else if (WholeColumns(FBlock)) {
      cr->getColumns()->insertByIndex(FBlock.Col1 - 1, FBlock.Col2 - FBlock.Col1 + 1);
    } else {
      // Without a Shift the cells move down. Only cells in line with the block move, unlike the
      // whole row case above.
      const int shift = Shift.IsEmpty() ? xlShiftDown : Shift.AsInteger();
      if (shift != xlShiftDown && shift != xlShiftToRight) throw EOleSysError(u"Insert shifts down or right", DISP_E_TYPEMISMATCH);
      Reference<css::sheet::XCellRangeMovement>(FSheet->Sheet, UNO_QUERY_THROW)
          ->insertCells(AddressOf(FSheet->Sheet, FBlock),
                        shift == xlShiftDown ? css::sheet::CellInsertMode_DOWN : css::sheet::CellInsertMode_RIGHT);
    }
  });
}

// The counterpart of Insert, with the same order of tests: columns C to D become index 2, count 2,
// and Shift matters only for partial blocks.
void Range::Delete(const OleVariant& Shift) {
  FBook->Call(u"Range.Delete", [&] {
    Reference<css::table::XColumnRowRange> cr(FSheet->Sheet, UNO_QUERY_THROW);
    if (WholeRows(FBlock)) {
      cr->getRows()->removeByIndex(FBlock.Row1 - 1, FBlock.Row2 - FBlock.Row1 + 1);
    } else if (WholeColumns(FBlock)) {
      cr->getColumns()->removeByIndex(FBlock.Col1 - 1, FBlock.Col2 - FBlock.Col1 + 1);
    } else {
      // Without a Shift the cells below move up to close the gap.
      const int shift = Shift.IsEmpty() ? xlShiftUp : Shift.AsInteger();
      if (shift != xlShiftUp && shift != xlShiftToLeft) throw EOleSysError(u"Delete shifts up or left", DISP_E_TYPEMISMATCH);
      Reference<css::sheet::XCellRangeMovement>(FSheet->Sheet, UNO_QUERY_THROW)
          ->removeRange(AddressOf(FSheet->Sheet, FBlock),
                        shift == xlShiftUp ? css::sheet::CellDeleteMode_UP : css::sheet::CellDeleteMode_LEFT);
    }
  });
}

namespace {
// Reads one property of the trimmed range as type T. T must match the property's UNO type;
// otherwise the extraction fails and the zeroed v is returned. The name has to be plain ASCII.
template <class T>
T RangeProp(const Book& b, const Reference<css::sheet::XSpreadsheet>& s, const CellBlock& blk, const char* name) {
  return b->Call(u"Range", [&] {
    T v{};
    Reference<css::beans::XPropertySet>(UnoRange(s, ClampToSheet(s, blk)), UNO_QUERY_THROW)
        ->getPropertyValue(OUString::createFromAscii(name)) >>= v;
    return v;
  });
}
}  // namespace

// The office measures in hundredths of a millimetre, so 2540 is one inch or 72 points. Position is
// the range's top left corner on the sheet.
double Range::Left() { return HmmToPoints(RangeProp<css::awt::Point>(FBook, FSheet->Sheet, FBlock, "Position").X); }
double Range::Top() { return HmmToPoints(RangeProp<css::awt::Point>(FBook, FSheet->Sheet, FBlock, "Position").Y); }
double Range::Width() { return HmmToPoints(RangeProp<css::awt::Size>(FBook, FSheet->Sheet, FBlock, "Size").Width); }
// Measured on the trimmed block, so a range of whole columns is as high as the office's sheet, not
// the described one.
double Range::Height() { return HmmToPoints(RangeProp<css::awt::Size>(FBook, FSheet->Sheet, FBlock, "Size").Height); }

double Range::RowHeight() {
  return FBook->Call(u"Range.RowHeight", [&] {
    Reference<css::table::XColumnRowRange> cr(UnoRange(FSheet->Sheet, ClampToSheet(FSheet->Sheet, FBlock)), UNO_QUERY_THROW);
    sal_Int32 h = 0;
    // Index 0 is the first row of the range, not of the sheet. If the rows differ in height, only
    // the first one is reported.
    Reference<css::beans::XPropertySet>(cr->getRows()->getByIndex(0), UNO_QUERY_THROW)->getPropertyValue("Height") >>= h;
    return HmmToPoints(h);
  });
}

void Range::SetRowHeight(double points) {
  FBook->Call(u"Range.RowHeight", [&] {
    // The property is set on the row collection of the range, so one call changes the height of
    // its rows together, while RowHeight reads just the first.
    Reference<css::beans::XPropertySet> rows(
        Reference<css::table::XColumnRowRange>(UnoRange(FSheet->Sheet, ClampToSheet(FSheet->Sheet, FBlock)), UNO_QUERY_THROW)->getRows(),
        UNO_QUERY_THROW);
    // The property is a 32-bit integer in hundredths of a millimetre, so the converted value must
    // be cast before it goes into the Any.
    rows->setPropertyValue("Height", Any(static_cast<sal_Int32>(PointsToHmm(points))));
  });
}

// The width is in points, the same unit SetColumnWidth takes, and is that of the first column of
// the range.
double Range::ColumnWidth() {
  return FBook->Call(u"Range.ColumnWidth", [&] {
    Reference<css::table::XColumnRowRange> cr(UnoRange(FSheet->Sheet, ClampToSheet(FSheet->Sheet, FBlock)), UNO_QUERY_THROW);
    sal_Int32 w = 0;
    Reference<css::beans::XPropertySet>(cr->getColumns()->getByIndex(0), UNO_QUERY_THROW)->getPropertyValue("Width") >>= w;
    return HmmToPoints(w);
  });
}

// Works like SetRowHeight: one property set on the range's column collection changes the columns
// together.
void Range::SetColumnWidth(double points) {
  FBook->Call(u"Range.ColumnWidth", [&] {
    Reference<css::beans::XPropertySet> cols(
        Reference<css::table::XColumnRowRange>(UnoRange(FSheet->Sheet, ClampToSheet(FSheet->Sheet, FBlock)), UNO_QUERY_THROW)->getColumns(),
        UNO_QUERY_THROW);
    cols->setPropertyValue("Width", Any(static_cast<sal_Int32>(PointsToHmm(points))));
  });
}

}  // namespace Excel
