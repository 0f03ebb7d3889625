// Tables, rows and cells; copying and pasting whole rows.
#include <com/sun/star/container/XIndexAccess.hpp>
#include <com/sun/star/lang/DisposedException.hpp>
#include <com/sun/star/lang/IndexOutOfBoundsException.hpp>
#include <com/sun/star/sheet/XCellRangeData.hpp>
#include <com/sun/star/container/XNamed.hpp>
#include <com/sun/star/table/XCellRange.hpp>
#include <com/sun/star/table/XTableColumns.hpp>
#include <com/sun/star/table/XTableRows.hpp>
#include <com/sun/star/text/XTextTableCursor.hpp>
#include <com/sun/star/text/XTextTablesSupplier.hpp>
#include <com/sun/star/view/XSelectionSupplier.hpp>

#include "platform/officeserver/WordUnits.h"
#include "platform/officeserver/detail/HeldBlocks.h"
#include "platform/officeserver/detail/WordImpl.h"

namespace officeserver::detail::word {

namespace units = ::Word::units;

// Takes one-based row and column and turns them into the office's zero-based position, column
// first. A caller that already holds the table as a cell range passes it in known and saves the
// query; an empty known is queried here. A missing cell ends in Fail, whether the numbers are
// below 1 or the lookup by name finds nothing.
Reference<css::table::XCell> CellAt(const Reference<text::XTextTable>& table, int row, int column,
                                    const Reference<css::table::XCellRange>& known) {
  if (row < 1 || column < 1) Fail(u"The table has no cell at row " + IntToStr(row) + u", column " + IntToStr(column) + u".");
  Reference<css::table::XCellRange> cr = known;
  if (!cr.is()) cr.set(table, UNO_QUERY_THROW);
  try {
    return cr->getCellByPosition(column - 1, row - 1);
  } catch (const css::lang::IndexOutOfBoundsException&) {
    // Tables with merged cells have no full grid; the office still knows the cell by name.
    auto cell = table->getCellByName(ToOU(units::CellName(row, column)));
    if (!cell.is()) Fail(u"The table has no cell at row " + IntToStr(row) + u", column " + IntToStr(column) + u".");
    return cell;
  }
}

int RowCount(const Reference<text::XTextTable>& table) { return table->getRows()->getCount(); }
int ColumnCount(const Reference<text::XTextTable>& table) { return table->getColumns()->getCount(); }

// ---- held cell texts ----

namespace {

// A full grid: every cell of rows x cols is there under its own name (no merged or split cells).
bool FullGrid(const Reference<text::XTextTable>& table, int rows, int cols) {
  // Relies on the names coming row by row, so the cell at row 2, column 1 of a three-column table
  // is expected at index 3. A name out of place, or a count other than rows * cols, makes the
  // table unfit for block writes.
  const auto names = table->getCellNames();
  if (names.getLength() != rows * cols) return false;
  for (int r = 1; r <= rows; ++r)
    for (int c = 1; c <= cols; ++c)
      if (names[(r - 1) * cols + c - 1] != ToOU(units::CellName(r, c))) return false;
  return true;
}

}  // namespace

// Puts off a cell write: the text is recorded in the state's held cells and reaches the office in
// HeldCells::Flush. False means nothing was held, which happens on any thread but the core's own,
// so the write is still to be done. The caller supplies the cell itself because the flush may have
// to write through it instead of by position.
bool HoldCellText(const Ctx& c, const Reference<text::XTextTable>& table, int row, int column,
                  const Reference<css::table::XCell>& cell, const OUString& text) {
  auto& core = *c->Core;
  if (!core.OwnThread()) return false;
  core.Instance();  // a dead office raises here, from the write
  auto& held = *c->State->Held;
  std::unique_lock g(held.Lock);
  HeldCells::Table* t = nullptr;
  for (auto& h : held.Tables)
    if (h.T == table) t = &h;
  if (!t) {
    // The table's shape as the blocks will need it, once per table and burst.
    g.unlock();
    HeldCells::Table fresh;
    fresh.T = table;
    // The office is asked for the shape while the lock is released, so the lock is not kept across
    // these calls. Flush compares Rows and Cols with the table's shape at that time.
    core.Lookup(u"Range.Text", [&] {
      fresh.Rows = RowCount(table);
      fresh.Cols = ColumnCount(table);
      fresh.Grid = FullGrid(table, fresh.Rows, fresh.Cols);
    });
    g.lock();
    held.Tables.push_back(std::move(fresh));
    // The pointer is taken after push_back, which may move the vector's elements, and is used only
    // while the lock is held.
    t = &held.Tables.back();
  }
  // Keyed by row and column, so a second text for the same cell replaces the first and only the
  // last one is written.
  t->Cells[{row, column}] = HeldCells::Cell{text, cell};
  g.unlock();
  core.Hold(c->State->Held);
  return true;
}

// Writes out the held texts, in rectangular blocks where the table allows it and cell by cell
// otherwise. The list is swapped out under the lock, so the office calls run without it and texts
// held meanwhile collect in an empty list. From then on the texts live only in the local vector
// and are not put back if a write throws.
void HeldCells::Flush() {
  std::vector<Table> tables;
  {
    std::lock_guard g(Lock);
    tables.swap(Tables);
  }
  for (const auto& t : tables) {
    // Rows or columns may have come or gone since the texts were held, and block positions would
    // then hit other cells. In that case the cell references below are used. Without a grid the
    // office is not asked at all.
    bool blocks = t.Grid && RowCount(t.T) == t.Rows && ColumnCount(t.T) == t.Cols;
    if (blocks) {
      std::map<std::pair<int, int>, OUString> texts;
      for (const auto& [at, cell] : t.Cells) texts[at] = cell.Text;
      Reference<css::table::XCellRange> cr(t.T, UNO_QUERY_THROW);
      // Each position inside a rectangle must be a held cell: the fallback below looks them up
      // with at(), which throws for a missing key.
      const auto rects = Rectangles(texts);
      // Counts the blocks already written. It lives outside the try so that the handler knows
      // where to resume.
      std::size_t done = 0;
      try {
        for (; done < rects.size(); ++done) {
          const auto& b = rects[done];
          // The data must have the same shape as the range: one inner sequence per row, one value
          // per column. A block over rows 2 to 3 and columns 1 to 3 gives two sequences of three
          // values for the range (0, 1, 2, 2).
          Sequence<Sequence<Any>> rows(static_cast<sal_Int32>(b.Rows.size()));
          for (std::size_t i = 0; i < b.Rows.size(); ++i) {
            Sequence<Any> row(static_cast<sal_Int32>(b.Rows[i].size()));
            for (std::size_t j = 0; j < b.Rows[i].size(); ++j) row.getArray()[j] <<= b.Rows[i][j];
            rows.getArray()[i] = row;
          }
          // The order is left, top, right, bottom, zero-based, with both ends included.
          Reference<css::sheet::XCellRangeData> data(
              cr->getCellRangeByPosition(b.Col1 - 1, b.Row1 - 1, b.Col2 - 1, b.Row2 - 1), UNO_QUERY_THROW);
          data->setDataArray(rows);
        }
        // All blocks are written, so the cell-by-cell loop at the end is skipped for this table.
        continue;
      } catch (const css::lang::DisposedException&) {
        // DisposedException is itself a css::uno::Exception, so it has to be caught first;
        // otherwise a dead office would be taken for a refused block and every cell tried again.
        throw;  // a dead office
      } catch (const css::uno::Exception&) {
        // The office refused the block: the rest cell by cell.
        if (done > 0) {
          // What the blocks wrote stays; only the remaining cells follow below.
          std::map<std::pair<int, int>, Cell> rest;
          // Starts with the refused block itself, since done was not advanced for it. If the very
          // first block was refused, done is 0 and the loop below writes all the cells instead.
          for (std::size_t k = done; k < rects.size(); ++k)
            for (int r = rects[k].Row1; r <= rects[k].Row2; ++r)
              for (int col = rects[k].Col1; col <= rects[k].Col2; ++col) rest[{r, col}] = t.Cells.at({r, col});
          for (const auto& [at, cell] : rest) Reference<text::XText>(cell.X, UNO_QUERY_THROW)->setString(cell.Text);
          continue;
        }
      }
    }
    // Reached without a full grid, after a change of shape, or when the first block was refused.
    // The references held with the texts are used, so no position has to be worked out.
    for (const auto& [at, cell] : t.Cells) Reference<text::XText>(cell.X, UNO_QUERY_THROW)->setString(cell.Text);
  }
}

namespace {

// Read at the start of a copied cell by Snapshot and set over the whole text of the pasted cell by
// PasteRows.
const char* const kCellCharProps[] = {"CharFontName", "CharFontNameAsian", "CharHeight", "CharHeightAsian",
                                      "CharWeight", "CharWeightAsian", "CharColor", "ParaAdjust"};

// Reads one row, numbered from 1, into plain values, so a paste still works after the source row
// has changed or gone. What cannot be read stays empty, and PasteRows skips empty heights and
// colours.
CopiedRow Snapshot(const Reference<text::XTextTable>& table, int row) {
  CopiedRow out;
  const int cols = ColumnCount(table);
  Reference<css::container::XIndexAccess> rows(table->getRows(), UNO_QUERY_THROW);
  Reference<css::uno::XInterface> rowObj(rows->getByIndex(row - 1), UNO_QUERY);
  try {
    out.Height = GetProp(rowObj, "Height");
    out.IsAutoHeight = GetProp(rowObj, "IsAutoHeight");
  } catch (const css::uno::Exception&) {
  }
  for (int c = 1; c <= cols; ++c) {
    CopiedCell cell;
    Reference<css::table::XCell> xc;
    try {
      xc = CellAt(table, row, c);
    } catch (const Exception&) {
      // An unreachable cell still takes its place in the list, because PasteRows matches cells to
      // columns by position.
      out.Cells.push_back(cell);
      continue;
    }
    Reference<text::XText> ct(xc, UNO_QUERY_THROW);
    cell.Text = ct->getString();
    try {
      cell.BackColor = GetProp(xc, "BackColor");
    } catch (const css::uno::Exception&) {
    }
    // The character properties come from the start of the text only, so a cell with mixed
    // formatting is remembered by its beginning.
    auto start = ct->createTextCursor();
    start->gotoStart(false);
    std::vector<css::beans::PropertyValue> props;
    // Each property has its own try: one the office does not give is left out and the others are
    // still kept.
    for (const char* n : kCellCharProps) {
      try {
        props.push_back(Prop(n, GetProp(start, n)));
      } catch (const css::uno::Exception&) {
      }
    }
    cell.CharProps = Sequence<css::beans::PropertyValue>(props.data(), static_cast<sal_Int32>(props.size()));
    out.Cells.push_back(std::move(cell));
  }
  return out;
}

}  // namespace

// Copies rows first to last, one-based and both included. The snapshot is built in a local and
// moved into the clipboard at the end, so a failure while reading leaves the earlier clipboard
// content in place.
void CopyRows(const Ctx& c, const Reference<text::XTextTable>& table, int first, int last) {
  const int rows = RowCount(table);
  if (first < 1 || last > rows || first > last) Fail(u"The rows to copy are not in the table.");
  RowClipboard clip;
  clip.HasRows = true;
  for (int r = first; r <= last; ++r) clip.Rows.push_back(Snapshot(table, r));
  *c->Clip = std::move(clip);
  // The office's clipboard is offered the rows too (selected in the view and copied there);
  // the office takes no cell selection from the API, so it may stay as it was. The snapshot
  // above is what this layer's Paste uses.
  try {
    SelectCells(c, table, first, 1, last, ColumnCount(table));
    Dispatch(*c, ".uno:Copy");
  } catch (const css::uno::RuntimeException&) {
    throw;  // a dead office: the caller's call wrapper reports it
  } catch (const css::uno::Exception&) {
  }
}

void SelectCells(const Ctx& c, const Reference<text::XTextTable>& table, int r1, int c1, int r2, int c2) {
  // The view selects cells from a table cursor spanning them (a cell range given to the
  // controller's select leaves the selection empty, and the view cursor cannot span cells).
  auto tc = table->createCursorByCellName(ToOU(units::CellName(r1, c1)));
  // True extends the cursor from the first cell to this one; false would only move it and leave a
  // single cell selected.
  tc->gotoCellByName(ToOU(units::CellName(r2, c2)), true);
  Reference<css::view::XSelectionSupplier> sel(c->Controller(), UNO_QUERY_THROW);
  sel->select(Any(tc));
}

// Inserts the copied rows above row before and returns how many were inserted, or 0 when no rows
// were copied. The new rows are created empty in one call and then filled from the snapshot.
int PasteRows(const Ctx& c, const Reference<text::XTextTable>& table, int before) {
  if (!c->Clip->HasRows || c->Clip->Rows.empty()) return 0;
  const auto snapshot = c->Clip->Rows;  // the table may be the one copied from
  const int rows = RowCount(table);
  // The upper limit rows + 1 means appending: with 4 rows, a before of 9 becomes 5 and the rows go
  // in at zero-based index 4.
  before = std::clamp(before, 1, rows + 1);
  const int n = static_cast<int>(snapshot.size());
  table->getRows()->insertByIndex(before - 1, n);
  const int cols = ColumnCount(table);
  Reference<css::container::XIndexAccess> rowAccess(table->getRows(), UNO_QUERY_THROW);
  for (int i = 0; i < n; ++i) {
    const auto& src = snapshot[static_cast<std::size_t>(i)];
    const int r = before + i;
    Reference<css::uno::XInterface> rowObj(rowAccess->getByIndex(r - 1), UNO_QUERY);
    try {
      if (src.IsAutoHeight.hasValue()) SetProp(rowObj, "IsAutoHeight", src.IsAutoHeight);
      if (src.Height.hasValue()) SetProp(rowObj, "Height", src.Height);
    } catch (const css::uno::Exception&) {
    }
    // Stops at the narrower of the two: copied cells beyond the table's last column are dropped,
    // and table columns beyond the copied ones are left as the insertion made them.
    for (int col = 1; col <= cols && col <= static_cast<int>(src.Cells.size()); ++col) {
      const auto& cell = src.Cells[static_cast<std::size_t>(col - 1)];
      Reference<css::table::XCell> xc;
      try {
        xc = CellAt(table, r, col);
      } catch (const Exception&) {
        continue;
      }
      Reference<text::XText> ct(xc, UNO_QUERY_THROW);
      ct->setString(cell.Text);
      try {
        if (cell.BackColor.hasValue()) SetProp(xc, "BackColor", cell.BackColor);
      } catch (const css::uno::Exception&) {
      }
      // Created after setString so that it can span the new text; the copied formatting then
      // applies to all of it.
      auto all = ct->createTextCursor();
      all->gotoStart(false);
      all->gotoEnd(true);
      for (const auto& p : cell.CharProps) {
        try {
          Props(all)->setPropertyValue(p.Name, p.Value);
        } catch (const css::uno::Exception&) {
        }
      }
    }
  }
  return n;
}

namespace {

// A handle on one cell. The row and column are those it was created with and are not renumbered
// when rows are inserted or removed above it.
class CellImpl : public Word::Cell {
 public:
  CellImpl(Ctx c, Reference<text::XTextTable> t, int r, int col, Reference<css::table::XCell> cell)
      : C(std::move(c)), T(std::move(t)), R(r), Col(col), X(std::move(cell)) {}
  Ctx C;
  Reference<text::XTextTable> T;
  int R, Col;
  Reference<css::table::XCell> X;
  // No call: the range asks the office for the cell's text only when it needs it.
  Word::RangePtr Range() override { return MakeCellRange(C, T, R, Col, X); }
  int RowIndex() override { return R; }
  int ColumnIndex() override { return Col; }
};

// A handle on a row by its number, not by the row itself: after a row above is deleted, the same R
// refers to the row that moved up. Hence the checks against the current row count before each use.
class RowImpl : public Word::Row {
 public:
  RowImpl(Ctx c, Reference<text::XTextTable> t, int r) : C(std::move(c)), T(std::move(t)), R(r) {}
  Ctx C;
  Reference<text::XTextTable> T;
  int R;
  Word::RangePtr Range() override {
    return C->Call(u"Row.Range", [&] {
      if (R > RowCount(T)) Fail(u"The row is no longer in the table.");
      return MakeRowsRange(C, T, R, R);
    });
  }
  int Index() override { return R; }
  void Delete() override {
    C->Call(u"Row.Delete", [&] {
      if (R > RowCount(T)) Fail(u"The row is no longer in the table.");
      T->getRows()->removeByIndex(R - 1, 1);
    });
  }
};

// A run of rows from First to Last, one-based and both included. With Whole set, Last is not
// consulted and the end is counted afresh on each call.
class RowsImpl : public Word::Rows {
 public:
  RowsImpl(Ctx c, Reference<text::XTextTable> t, int first, int last, bool whole)
      : C(std::move(c)), T(std::move(t)), First(first), Last(last), Whole(whole) {}
  Ctx C;
  Reference<text::XTextTable> T;
  int First, Last;
  bool Whole;  // every row of the table, however many there are by now
  int LastRow() { return Whole ? RowCount(T) : Last; }
  int Count() override {
    return C->Call(u"Rows.Count", [&] { return LastRow() - First + 1; });
  }
  Word::RowPtr Item(int index) override {
    return C->Call(u"Rows.Item", [&]() -> Word::RowPtr {
      // The index counts from the start of this run: with First at 3, item 2 is table row 4.
      if (!units::ValidIndex(index, LastRow() - First + 1)) FailIndex(u"Rows", index);
      return std::make_shared<RowImpl>(C, T, First + index - 1);
    });
  }
  Word::RowPtr Add(const OleVariant& BeforeRow) override {
    return C->Call(u"Rows.Add", [&]() -> Word::RowPtr {
      // Without BeforeRow the new row goes to the end of the table, even when this object covers
      // only some of its rows.
      int before = RowCount(T) + 1;
      if (!BeforeRow.IsEmpty()) {
        auto row = std::dynamic_pointer_cast<RowImpl>(BeforeRow.AsObject());
        // A row's number means something only in its own table, so a row of another table, or an
        // object that is not a row, is refused.
        if (!row || row->T != T) Fail(u"BeforeRow is not a row of this table.");
        before = row->R;
      }
      T->getRows()->insertByIndex(before - 1, 1);
      // Keeps a partial run in step. With rows 2 to 3, inserting before row 4 raises Last to 4,
      // while inserting before row 5 leaves it. A whole run needs nothing, as LastRow counts
      // again.
      if (!Whole && before <= Last + 1) ++Last;
      return std::make_shared<RowImpl>(C, T, before);
    });
  }
  void Delete() override {
    C->Call(u"Rows.Delete", [&] {
      const int last = LastRow();
      if (First > last || last > RowCount(T)) Fail(u"The rows are no longer in the table.");
      T->getRows()->removeByIndex(First - 1, last - First + 1);
      // Leaves a partial run empty: Count gives 0, and a second Delete fails the check above
      // instead of removing the rows that moved up.
      Last = First - 1;
    });
  }
};

class TableImpl : public Word::Table {
 public:
  TableImpl(Ctx c, Reference<text::XTextTable> t, Reference<css::table::XCellRange> cells = {})
      : C(std::move(c)), T(std::move(t)), CR(std::move(cells)) {}
  Ctx C;
  Reference<text::XTextTable> T;
  // The 0 is a filler for the last row, which is ignored when whole is true.
  Word::RowsPtr Rows() override { return MakeRows(C, T, 1, 0, true); }
  Reference<css::table::XCellRange> CR;  // the table as a cell range, asked once
  Word::CellPtr Cell(int row, int column) override {
    // A lookup: texts held for other cells stay held (filling a table cell by cell).
    return C->Core->Lookup(u"Table.Cell", [&]() -> Word::CellPtr {
      // Queried on the first cell lookup unless Tables.Item already supplied it, then kept for the
      // later ones.
      if (!CR.is()) CR.set(T, UNO_QUERY_THROW);
      // Raises for a cell the table does not have.
      return std::make_shared<CellImpl>(C, T, row, column, CellAt(T, row, column, CR));
    });
  }
  Word::RangePtr Range() override {
    return C->Call(u"Table.Range", [&] { return MakeRowsRange(C, T, 1, RowCount(T)); });
  }
  int ColumnCount() override {
    // The qualifier is needed: inside the class the plain name finds this method, which hides the
    // free function.
    return C->Call(u"Table.Columns", [&] { return word::ColumnCount(T); });
  }
  String Name() override {
    return C->Call(u"Table.Name", [&] {
      Reference<css::container::XNamed> n(T, UNO_QUERY_THROW);
      return FromOU(n->getName());
    });
  }
};

class TablesImpl : public Word::Tables {
 public:
  explicit TablesImpl(Ctx c) : C(std::move(c)) {}
  Ctx C;
  Reference<css::container::XIndexAccess> All() {
    // The office keeps one live collection per document: asked for once.
    auto& st = *C->State;
    if (!st.Tables.is()) {
      Reference<text::XTextTablesSupplier> s(C->Doc, UNO_QUERY_THROW);
      st.Tables.set(s->getTextTables(), UNO_QUERY_THROW);
    }
    return st.Tables;
  }
  int Count() override {
    return C->Call(u"Tables.Count", [&] { return All()->getCount(); });
  }
  Word::TablePtr Item(int index) override {
    // Within one burst of calls the same index finds the same table without asking again
    // (the host names the table again for every cell it fills).
    auto& st = *C->State;
    auto& core = *C->Core;
    // The cache is read and filled only on the core's own thread; calls from other threads always
    // ask the office.
    const bool own = core.OwnThread();
    // An entry counts only within the burst it was stored in, so a table added or removed later
    // cannot leave an index pointing at the wrong one. The is() test is needed because the vector
    // can have gaps.
    if (own && st.TablesBurst == core.Burst() && index >= 1 && index <= static_cast<int>(st.TableByIndex.size()) &&
        st.TableByIndex[static_cast<std::size_t>(index - 1)].T.is()) {
      const auto& found = st.TableByIndex[static_cast<std::size_t>(index - 1)];
      return std::make_shared<TableImpl>(C, found.T, found.Cells);
    }
    return core.Lookup(u"Tables.Item", [&]() -> Word::TablePtr {
      if (index < 1) FailIndex(u"Tables", index);
      try {
        Reference<text::XTextTable> t(All()->getByIndex(index - 1), UNO_QUERY_THROW);
        Reference<css::table::XCellRange> cells(t, UNO_QUERY_THROW);
        if (own) {
          // The first lookup of a new burst throws away all entries of the old one before storing
          // its own.
          if (st.TablesBurst != core.Burst()) {
            st.TableByIndex.clear();
            st.TablesBurst = core.Burst();
          }
          // Asking for table 3 first makes the vector three long, with entries 1 and 2 empty until
          // they are looked up.
          if (static_cast<int>(st.TableByIndex.size()) < index) st.TableByIndex.resize(static_cast<std::size_t>(index));
          st.TableByIndex[static_cast<std::size_t>(index - 1)] = {t, cells};
        }
        return std::make_shared<TableImpl>(C, t, cells);
      } catch (const css::lang::IndexOutOfBoundsException&) {
        // An index past the end shows up as the office's exception, so no separate count is needed
        // beforehand.
        FailIndex(u"Tables", index);
      }
    });
  }
};

}  // namespace

Word::RowsPtr MakeRows(const Ctx& c, const Reference<text::XTextTable>& table, int first, int last, bool whole) {
  return std::make_shared<RowsImpl>(c, table, first, last, whole);
}
Word::TablesPtr MakeTables(const Ctx& c) { return std::make_shared<TablesImpl>(c); }

}  // namespace officeserver::detail::word
