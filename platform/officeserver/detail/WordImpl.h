#pragma once
// The inside of the word processor's object model: what every object keeps of its document,
// the helpers over UNO they share, and the factories one file uses for the objects of
// another. Included by the Word*.cpp files of platform/officeserver only.
#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/frame/XController.hpp>
#include <com/sun/star/frame/XFrame.hpp>
#include <com/sun/star/frame/XModel.hpp>
#include <com/sun/star/lang/XComponent.hpp>
#include <com/sun/star/table/XCell.hpp>
#include <com/sun/star/text/XText.hpp>
#include <com/sun/star/text/XTextCursor.hpp>
#include <com/sun/star/text/XTextDocument.hpp>
#include <com/sun/star/text/XTextTable.hpp>
#include <com/sun/star/text/XTextViewCursor.hpp>
#include <com/sun/star/container/XIndexAccess.hpp>
#include <com/sun/star/table/XCellRange.hpp>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/officeserver/WordObjects.h"
#include "platform/officeserver/detail/Connection.h"
#include "platform/officeserver/detail/Document.h"
#include "platform/officeserver/detail/Uno.h"

namespace officeserver::detail::word {

namespace text = css::text;

// Rows copied by Range.Copy: a snapshot of their cells, kept for Paste. One per application,
// as the clipboard is.
struct CopiedCell {
  OUString Text;
  Sequence<css::beans::PropertyValue> CharProps;  // of the cell's first paragraph
  Any BackColor;
};
struct CopiedRow {
  std::vector<CopiedCell> Cells;
  Any Height, IsAutoHeight;
};
struct RowClipboard {
  bool HasRows = false;
  std::vector<CopiedRow> Rows;
};

// Texts of whole table cells held for the end of the burst (see ConnectionCore::Hold). A
// table whose cells form a full grid gets them as blocks by position, as long as its row and
// column counts are still those seen when the first text was held; otherwise (merged cells,
// rows added or removed in the office's window meanwhile) cell by cell through the cells
// found when the texts were held.
struct HeldCells : ConnectionCore::HeldWrites {
  struct Cell {
    OUString Text;
    Reference<css::table::XCell> X;
  };
  struct Table {
    Reference<text::XTextTable> T;
    int Rows = 0, Cols = 0;
    bool Grid = false;
    std::map<std::pair<int, int>, Cell> Cells;  // (row, column), 1-based
  };
  std::mutex Lock;
  std::vector<Table> Tables;
  void Flush() override;
};

// What the objects of one document share, kept by the document (DocumentCore::State).
struct DocState : DocumentCore::ModelState {
  Reference<text::XTextDocument> Doc;
  Reference<css::container::XIndexAccess> Tables;  // the document's tables, a live collection
  // The tables Tables.Item found (the office's objects only: the objects of this layer hold
  // the document's state, which must not hold them back), valid for the burst they were found in.
  struct FoundTable {
    Reference<text::XTextTable> T;
    Reference<css::table::XCellRange> Cells;
  };
  std::uint64_t TablesBurst = 0;
  std::vector<FoundTable> TableByIndex;
  std::shared_ptr<HeldCells> Held = std::make_shared<HeldCells>();
};

// What every object of one document holds.
struct DocCtx {
  std::shared_ptr<ConnectionCore> Core;
  Reference<css::lang::XComponent> Component;
  Reference<text::XTextDocument> Doc;
  std::shared_ptr<RowClipboard> Clip;
  std::shared_ptr<DocState> State;
  // The document object these objects belong to (for Window.Document); weak: the document
  // owns nothing of them.
  std::weak_ptr<TOleDispatch> Owner;

  Reference<css::frame::XModel> Model() const;
  Reference<css::frame::XController> Controller() const;
  Reference<css::frame::XFrame> Frame() const;
  Reference<text::XTextViewCursor> ViewCursor() const;
  bool Headless() const;

  template <class F>
  auto Call(std::u16string_view what, F&& f) const -> decltype(f()) {
    return Core->Call(what, std::forward<F>(f));
  }
};
using Ctx = std::shared_ptr<DocCtx>;

// ---- errors ----
// An automation error of this layer (bad argument, missing member of a collection...).
[[noreturn]] void Fail(const String& message);
[[noreturn]] void FailIndex(std::u16string_view collection, int index);

// ---- property helpers ----
Reference<css::beans::XPropertySet> Props(const Reference<css::uno::XInterface>& x);
Any GetProp(const Reference<css::uno::XInterface>& x, const char* name);
void SetProp(const Reference<css::uno::XInterface>& x, const char* name, const Any& value);
int GetInt(const Reference<css::uno::XInterface>& x, const char* name);
// Runs a dispatch command (".uno:Paste") on the document's frame and waits for it.
void Dispatch(const DocCtx& c, const char* command, const Sequence<css::beans::PropertyValue>& args = {});

// ---- optional arguments ----
int IntArg(const OleVariant& v, int def);
double DblArg(const OleVariant& v, double def);
bool BoolArg(const OleVariant& v, bool def);

// ---- factories across files ----
// A range over [start, end] of a text (a cursor spanning it). mark: what Text() appends
// (0, u'\a' for a cell, u'\r' for a story that ends with its paragraph mark).
Word::RangePtr MakeTextRange(const Ctx& c, const Reference<text::XText>& t, const Reference<text::XTextRange>& start,
                             const Reference<text::XTextRange>& end, char16_t mark = 0);
// A text range inside one table cell (row, column 1-based).
Word::RangePtr MakeTextRangeInCell(const Ctx& c, const Reference<text::XText>& t, const Reference<text::XTextRange>& start,
                                   const Reference<text::XTextRange>& end, const Reference<text::XTextTable>& table,
                                   int row, int column);
// The whole text of a story.
Word::RangePtr MakeStoryRange(const Ctx& c, const Reference<text::XText>& t, char16_t mark);
// A cell's range (the cell's whole text; it knows its table for MoveEnd by cells and rows).
Word::RangePtr MakeCellRange(const Ctx& c, const Reference<text::XTextTable>& table, int row, int column,
                             const Reference<css::table::XCell>& known = {});
// Rows [first, last] of a table, whole.
Word::RangePtr MakeRowsRange(const Ctx& c, const Reference<text::XTextTable>& table, int first, int last);
Word::RowsPtr MakeRows(const Ctx& c, const Reference<text::XTextTable>& table, int first, int last, bool whole);
Word::FindPtr MakeFind(const Ctx& c, const Reference<text::XTextRange>& from, bool selection);
Word::BookmarksPtr MakeBookmarks(const Ctx& c, const Word::RangePtr& scope);
Word::SelectionPtr MakeSelection(const Ctx& c);
Word::TablesPtr MakeTables(const Ctx& c);
Word::SectionsPtr MakeSections(const Ctx& c);
Word::ShapesPtr MakeShapes(const Ctx& c);
Word::WindowPtr MakeWindow(const Ctx& c);
Word::DialogsPtr MakeDialogs(const Ctx& c);
Word::FontPtr MakeFont(const Ctx& c, std::vector<Reference<css::uno::XInterface>> targets);
Word::ParagraphsPtr MakeParagraphs(const Ctx& c, std::vector<Reference<css::uno::XInterface>> targets);

// The office's text range behind a range of this layer (a table range gives its first
// cell's text); nullptr for an insertion point between rows.
Reference<text::XTextRange> OfficeRange(const Word::RangePtr& r);
// A table's cell by 1-based row and column (cr: the table as a cell range, when known).
Reference<css::table::XCell> CellAt(const Reference<text::XTextTable>& table, int row, int column,
                                    const Reference<css::table::XCellRange>& cr = {});
// Holds text for a whole cell found in this burst (false when it cannot be held: another
// thread; then the caller writes it at once). Raises at once when the office is gone.
bool HoldCellText(const Ctx& c, const Reference<text::XTextTable>& table, int row, int column,
                  const Reference<css::table::XCell>& cell, const OUString& text);
int RowCount(const Reference<text::XTextTable>& table);
int ColumnCount(const Reference<text::XTextTable>& table);

// Copies rows [first, last] of a table into the clipboard snapshot (and the office's own
// clipboard, best effort); pastes the snapshot as new rows above row `before` (1..count+1).
void CopyRows(const Ctx& c, const Reference<text::XTextTable>& table, int first, int last);
// Selects cells (r1, c1)..(r2, c2) in the document's view.
void SelectCells(const Ctx& c, const Reference<text::XTextTable>& table, int r1, int c1, int r2, int c2);
// Returns the number of rows pasted (0 when the clipboard holds no rows).
int PasteRows(const Ctx& c, const Reference<text::XTextTable>& table, int before);

}  // namespace officeserver::detail::word
