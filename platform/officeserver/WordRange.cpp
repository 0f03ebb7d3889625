// Ranges: text ranges over the office's text cursors, table ranges over cells and rows, and
// insertion points between rows; their fonts and paragraph formats.
#include <com/sun/star/container/XEnumerationAccess.hpp>
#include <com/sun/star/style/LineSpacing.hpp>
#include <com/sun/star/style/ParagraphAdjust.hpp>
#include <com/sun/star/table/XCellRange.hpp>
#include <com/sun/star/text/XParagraphCursor.hpp>
#include <com/sun/star/text/XTextRangeCompare.hpp>
#include <com/sun/star/text/XTextTableCursor.hpp>
#include <com/sun/star/text/XWordCursor.hpp>
#include <com/sun/star/view/XSelectionSupplier.hpp>

#include "platform/officeserver/WordUnits.h"
#include "platform/officeserver/detail/WordImpl.h"

namespace officeserver::detail::word {

using css::uno::XInterface;
namespace units = ::Word::units;

namespace {

// These are plain ints because IntArg hands the unit over as an int and every comparison below is
// between ints.
constexpr int kUnitCharacter = Word::wdCharacter;
constexpr int kUnitParagraph = Word::wdParagraph;
constexpr int kUnitStory = Word::wdStory;
constexpr int kUnitRow = Word::wdRow;
constexpr int kUnitCell = Word::wdCell;

// XTextCursor derives from XTextRange, so this is a plain pointer upcast and needs no interface
// query to the office.
Reference<text::XTextRange> AsRange(const Reference<text::XTextCursor>& c) { return Reference<text::XTextRange>(c.get()); }

// The comparison is the second test, for a cursor that does not report itself collapsed although
// both ends start at the same place. A text without XTextRangeCompare relies on the cursor's own
// answer alone.
bool Collapsed(const Reference<text::XText>& t, const Reference<text::XTextCursor>& cur) {
  if (cur->isCollapsed()) return true;
  Reference<text::XTextRangeCompare> cmp(t, UNO_QUERY);
  return cmp.is() && cmp->compareRegionStarts(cur->getStart(), cur->getEnd()) == 0;
}

class RangeImpl;
using RangeImplPtr = std::shared_ptr<RangeImpl>;

class RowsInRange;

// One object serves three kinds and changes kind in place, so a caller's pointer stays valid:
// MoveEnd by cells or rows turns a text range in a cell into Cells, while Collapse, a Move by rows
// and deleting the rows leave a RowPoint. Methods therefore test K on every call. The range must
// be owned by a shared_ptr, as the factories below arrange, because Rows, Bookmarks and Find call
// shared_from_this.
class RangeImpl : public Word::Range {
 public:
  // Text uses T and Cur, plus Tbl, R1 and C1 when it lies in a cell. Cells uses Tbl and both
  // corners. RowPoint uses Tbl and R1, the row it stands before.
  enum class Kind { Text, Cells, RowPoint };

  // Text kind
  RangeImpl(Ctx c, Reference<text::XText> t, Reference<text::XTextCursor> cur, char16_t mark)
      : C(std::move(c)), K(Kind::Text), T(std::move(t)), Cur(std::move(cur)), Mark(mark) {}
  // Cells kind (r1,c1)..(r2,c2), or a row point before row r1 (1..count+1)
  RangeImpl(Ctx c, Kind k, Reference<text::XTextTable> tbl, int r1, int c1, int r2, int c2)
      : C(std::move(c)), K(k), Tbl(std::move(tbl)), R1(r1), C1(c1), R2(r2), C2(c2) {}

  Ctx C;
  Kind K;
  Reference<text::XText> T;
  Reference<text::XTextCursor> Cur;
  // This character is added by Text() and is not part of the office's text, so Position does not
  // count it; zero means there is none.
  char16_t Mark = 0;
  // A text range that is one table cell knows it (for MoveEnd by cells and rows).
  Reference<text::XTextTable> Tbl;
  // Rows and columns count from 1. They are numbers and not handles, so rows inserted or removed
  // above through another object do not shift them.
  int R1 = 0, C1 = 0, R2 = 0, C2 = 0;

  // A range of one whole cell made by Cell.Range asks the office for nothing until it is used:
  // then it is a text range over the cell's text. Until then its text can be held
  // (HoldCellText) when it was made in the current burst (its row and column still name it).
  Reference<css::table::XCell> LazyCell;
  // The value of Core->Burst() when the range was made; SetText compares it with the current one
  // before it trusts R1 and C1 to name LazyCell.
  std::uint64_t Burst = 0;
  // Fills T and Cur from LazyCell. LazyCell is cleared last, so if the office throws on the way
  // the range stays unresolved and the next call tries again.
  void Resolve() {
    if (!LazyCell.is()) return;
    Reference<text::XText> ct(LazyCell, UNO_QUERY_THROW);
    // The cell's text is itself a text range, so a cursor made over it spans the whole content of
    // the cell.
    Cur = ct->createTextCursorByRange(Reference<text::XTextRange>(ct.get()));
    T = ct;
    LazyCell.clear();
  }
  // A call of the range: what is held is written first (ConnectionCore::Call), then the range
  // finds its text.
  template <class F>
  auto Do(std::u16string_view what, F&& f) -> decltype(f()) {
    return C->Call(what, [&]() -> decltype(f()) {
      Resolve();
      return f();
    });
  }

  bool InCell() const { return K == Kind::Text && Tbl.is(); }

  // ---- Cells helpers ----
  int Cols() const { return ColumnCount(Tbl); }
  // Visits cells in reading order, not as a rectangle: the first row starts at C1, the last ends
  // at C2 and the rows between are taken in full. In a table of 4 columns, (1,3)..(3,2) gives
  // columns 3-4 of row 1, 1-4 of row 2 and 1-2 of row 3.
  template <class F>
  void ForCells(F&& f) const {
    const int cols = Cols();
    for (int r = R1; r <= R2; ++r) {
      const int from = r == R1 ? C1 : 1;
      const int to = r == R2 ? C2 : cols;
      for (int col = from; col <= to; ++col) {
        Reference<css::table::XCell> cell;
        try {
          cell = CellAt(Tbl, r, col);
        } catch (const css::uno::Exception&) {
          continue;  // merged cells leave holes in the grid
        }
        if (cell.is()) f(r, col, cell);
      }
    }
  }
  // The column count is asked for anew each time, so the answer follows the table as it is now.
  bool WholeRows() const { return K == Kind::Cells && C1 == 1 && C2 >= Cols(); }

  // Tbl must already be set, and it is kept. The corners come by value, so a caller may pass the
  // range's own members. Mark is zeroed because Text() ends each cell of a Cells range itself.
  void ToCells(int r1, int c1, int r2, int c2) {
    LazyCell.clear();
    K = Kind::Cells;
    R1 = r1;
    C1 = c1;
    R2 = r2;
    C2 = c2;
    T.clear();
    Cur.clear();
    Mark = 0;
  }
  // Clamps to 1..rows+1, where rows+1 means after the last row: with 3 rows, 7 becomes 4 and -2
  // becomes 1. The rows are counted here, so after a deletion the limit is already the new one.
  void ToRowPoint(int before) {
    LazyCell.clear();
    const int rows = RowCount(Tbl);
    K = Kind::RowPoint;
    R1 = R2 = std::clamp(before, 1, rows + 1);
    C1 = C2 = 1;
    T.clear();
    Cur.clear();
    Mark = 0;
  }
  void ToText(Reference<text::XText> t, Reference<text::XTextCursor> cur, char16_t mark, bool keepTable) {
    LazyCell.clear();
    K = Kind::Text;
    T = std::move(t);
    Cur = std::move(cur);
    Mark = mark;
    if (!keepTable) Tbl.clear();
  }

  // ---- Range ----
  String Text() override {
    return Do(u"Range.Text", [&] {
      // Line ends are converted from the office's form first, and the mark is added afterwards, so
      // the conversion never sees it.
      if (K == Kind::Text) return units::FromOfficeText(FromOU(Cur->getString())) + (Mark ? String(1, Mark) : String());
      String s;
      if (K == Kind::Cells) {
        ForCells([&](int, int, const Reference<css::table::XCell>& cell) {
          Reference<text::XText> ct(cell, UNO_QUERY);
          s += units::FromOfficeText(FromOU(ct->getString()));
          s += u'\a';
        });
      }
      return s;
    });
  }

  void SetText(const String& text) override {
    // The quick path for filling tables: the text is handed to HoldCellText and the range stays
    // lazy. If the burst has moved on, or HoldCellText declines, the text is written through Do
    // below.
    if (LazyCell.is() && Burst == C->Core->Burst() &&
        HoldCellText(C, Tbl, R1, C1, LazyCell, ToOU(units::ToOfficeText(text))))
      return;
    Do(u"Range.Text", [&] {
      const OUString t = ToOU(units::ToOfficeText(text));
      if (K == Kind::Text) {
        // Replacing keeps the character attributes of the text's start, and the cursor spans
        // the new text.
        T->insertString(AsRange(Cur), t, true);
      } else if (K == Kind::Cells) {
        // The whole text goes into the first cell visited and the others are emptied, so the range
        // as a whole reads back as that text plus the cell marks.
        bool first = true;
        ForCells([&](int, int, const Reference<css::table::XCell>& cell) {
          Reference<text::XText> ct(cell, UNO_QUERY);
          ct->setString(first ? t : OUString());
          first = false;
        });
      } else {
        Fail(u"There is no text between two table rows.");
      }
    });
  }

  // Measures the distance from the start of T to the wanted end by spanning it with a cursor and
  // taking the string's length, in UTF-16 units. T is the cell's own text for a range in a cell,
  // so positions there count from the start of the cell. The cost grows with the distance. Table
  // ranges and row points give 0.
  int Position(bool end) {
    return Do(u"Range.Start", [&] {
      if (K != Kind::Text) return 0;
      auto probe = T->createTextCursor();
      probe->gotoStart(false);
      probe->gotoRange(end ? Cur->getEnd() : Cur->getStart(), true);
      return probe->getString().getLength();
    });
  }
  int Start() override { return Position(false); }
  int End() override { return Position(true); }

  void Select() override {
    Do(u"Range.Select", [&] {
      if (K == Kind::Text) {
        auto vc = C->ViewCursor();
        // The first jump drops any earlier selection and sets the fixed end; the second extends
        // from there. Passing true in the first would stretch the old selection instead.
        vc->gotoRange(Cur->getStart(), false);
        vc->gotoRange(Cur->getEnd(), true);
        return;
      }
      if (K == Kind::Cells) {
        SelectCells(C, Tbl, R1, C1, R2, std::max(C2, 1));
        return;
      }
      // An insertion point between rows: the start of the row below, or after the table.
      auto vc = C->ViewCursor();
      // R1 may be rows+1, which names no cell, so CellAt can only be asked when a row really
      // follows the point.
      if (R1 <= RowCount(Tbl)) {
        Reference<text::XText> ct(CellAt(Tbl, R1, 1), UNO_QUERY_THROW);
        vc->gotoRange(ct->getStart(), false);
      } else {
        Reference<text::XTextContent> tc(Tbl, UNO_QUERY_THROW);
        auto anchor = tc->getAnchor();
        vc->gotoRange(anchor->getEnd(), false);
        vc->goRight(1, false);
      }
    });
  }

  void Copy() override {
    Do(u"Range.Copy", [&] {
      // Only row numbers are passed on, so the columns of the range play no part in the copy. The
      // rows go to C->Clip, which Paste looks at before the office's clipboard.
      if (K == Kind::Cells) {
        CopyRows(C, Tbl, R1, R2);
        return;
      }
      if (K == Kind::RowPoint) return;
      // Without this, a Paste in a table after copying text would still insert the rows of an
      // earlier copy.
      C->Clip->HasRows = false;
      // The .uno commands act on the view's selection and not on Cur, so the range has to be
      // selected before the dispatch.
      Select();
      Dispatch(*C, ".uno:Copy");
    });
  }

  void Paste() override {
    Do(u"Range.Paste", [&] {
      // Copied rows go in before R1; whole rows that the range covers are not replaced. Afterwards
      // the range covers what was pasted: 2 rows pasted before row 3 give rows 3 to 4. If nothing
      // was pasted, the range stays as it was.
      if (C->Clip->HasRows && (K == Kind::RowPoint || WholeRows())) {
        const int before = R1;
        const int n = PasteRows(C, Tbl, before);
        if (n > 0) ToCells(before, 1, before + n - 1, Cols());
        return;
      }
      // A text range in a cell takes copied rows too, before the row of its cell, and becomes a
      // Cells range over them.
      if (C->Clip->HasRows && InCell()) {
        const int before = R1;
        const int n = PasteRows(C, Tbl, before);
        if (n > 0) ToCells(before, 1, before + n - 1, Cols());
        return;
      }
      Select();
      Dispatch(*C, ".uno:Paste");
    });
  }

  int Move(const OleVariant& Unit, const OleVariant& Count) override {
    const int unit = IntArg(Unit, kUnitCharacter);
    const int count = IntArg(Count, 1);
    return Do(u"Range.Move", [&]() -> int {
      // A row move ends in a point between rows. Forward counts from the last row and backward
      // from the first: from row 2, +1 gives the point before row 3, and from a cell in row 3, -1
      // gives the point before row 3 itself.
      if (unit == kUnitRow) {
        if (!Tbl.is()) Fail(u"The range is not in a table.");
        // A text range lies in one row, so its last row is set to its first before R2 is used.
        if (K == Kind::Text) R2 = R1;
        if (count == 0) return 0;
        ToRowPoint(count > 0 ? R2 + count : R1 + count + 1);
        return count;
      }
      if (K != Kind::Text) Fail(u"This unit cannot move a table range.");
      if (count == 0) return 0;
      // The range collapses towards the side it moves to, so the steps are counted from that edge
      // and the result is an insertion point.
      if (count > 0)
        Cur->collapseToEnd();
      else
        Cur->collapseToStart();
      return MoveCursor(unit, count, false);
    });
  }

  // Moves Cur step by step and returns the steps done, with the sign of count: -5 with only 3
  // characters before the cursor returns -3. With expand the other end stays in place. Callers
  // handle count and the kind first, as Cur must be set.
  int MoveCursor(int unit, int count, bool expand) {
    int moved = 0;
    if (unit == kUnitCharacter) {
      for (int i = 0; i < std::abs(count); ++i) {
        if (!(count > 0 ? Cur->goRight(1, expand) : Cur->goLeft(1, expand))) break;
        ++moved;
      }
    } else if (unit == kUnitParagraph) {
      Reference<text::XParagraphCursor> pc(Cur, UNO_QUERY_THROW);
      for (int i = 0; i < std::abs(count); ++i) {
        // A step first finishes the current paragraph and crosses to the neighbour only from its
        // edge. From the middle of paragraph 2, a count of 2 stops at the end of 2 and then at the
        // end of 3.
        bool ok = count > 0 ? (pc->isEndOfParagraph() ? pc->gotoNextParagraph(expand) && pc->gotoEndOfParagraph(expand)
                                                      : pc->gotoEndOfParagraph(expand))
                            : (pc->isStartOfParagraph() ? pc->gotoPreviousParagraph(expand) : pc->gotoStartOfParagraph(expand));
        if (!ok) break;
        ++moved;
      }
    } else if (unit == Word::wdWord) {
      Reference<text::XWordCursor> wc(Cur, UNO_QUERY_THROW);
      for (int i = 0; i < std::abs(count); ++i) {
        if (!(count > 0 ? wc->gotoNextWord(expand) : wc->gotoPreviousWord(expand))) break;
        ++moved;
      }
    } else if (unit == kUnitStory) {
      if (count > 0)
        Cur->gotoEnd(expand);
      else
        Cur->gotoStart(expand);
      // A story has a single end in each direction, so the size of count does not matter and the
      // result is 1 or -1.
      moved = count > 0 ? 1 : -1;
      return moved;
    } else {
      Fail(u"This unit is not supported here.");
    }
    return count > 0 ? moved : -moved;
  }

  int MoveEnd(const OleVariant& Unit, const OleVariant& Count) override {
    const int unit = IntArg(Unit, kUnitCharacter);
    const int count = IntArg(Count, 1);
    return Do(u"Range.MoveEnd", [&]() -> int {
      if (unit == kUnitCell || unit == kUnitRow) {
        if (!Tbl.is()) Fail(u"The range is not in a table.");
        if (count < 0) Fail(u"A table range cannot shrink by rows or cells.");
        const int cols = Cols(), rows = RowCount(Tbl);
        if (K == Kind::RowPoint) Fail(u"There is no range between two table rows.");
        // The cell becomes a Cells range before count is looked at, so even a count of 0 changes
        // the kind.
        if (K == Kind::Text) {  // one cell
          R2 = R1;
          C2 = C1;
          ToCells(R1, C1, R2, C2);
        }
        if (count == 0) return 0;
        if (unit == kUnitCell) {
          // Cells are numbered from 0 across the rows. With 4 columns, a range ending at (2,3) and
          // extended by 2 gives 4 + 2 + 2 = 8, which is row 3, column 1. The minimum keeps the
          // result on the last cell of the table.
          int idx = (R2 - 1) * cols + (C2 - 1) + count;
          idx = std::min(idx, rows * cols - 1);
          R2 = idx / cols + 1;
          C2 = idx % cols + 1;
        } else {
          // Reaching the end of the row the range ends in counts as the first row.
          const int add = C2 >= cols ? count : count - 1;
          R2 = std::min(R2 + add, rows);
          C2 = cols;
        }
        return count;
      }
      if (K != Kind::Text) Fail(u"This unit cannot extend a table range.");
      // Extend (or shrink) the end only: a cursor whose moving end is the range's end.
      auto end = T->createTextCursorByRange(Cur->getStart());
      end->gotoRange(Cur->getEnd(), true);
      Cur = end;
      return MoveCursor(unit, count, true);
    });
  }

  int Delete(const OleVariant& Unit, const OleVariant& Count) override {
    return Do(u"Range.Delete", [&]() -> int {
      if (K == Kind::Cells) {
        // Only the contents are cleared. The cells and rows stay; Rows().Delete() is what removes
        // rows.
        ForCells([&](int, int, const Reference<css::table::XCell>& cell) {
          Reference<text::XText> ct(cell, UNO_QUERY);
          ct->setString(OUString());
        });
        return 1;
      }
      if (K == Kind::RowPoint) return 0;
      if (!Collapsed(T, Cur)) {
        // Inserting an empty string with the absorb flag set replaces the spanned text with
        // nothing.
        T->insertString(AsRange(Cur), OUString(), true);
        return 1;
      }
      const int unit = IntArg(Unit, kUnitCharacter);
      const int count = IntArg(Count, 1);
      // An insertion point has nothing to remove, so it is first stretched by Unit and Count, one
      // character forward by default. A negative count takes the text before the point and returns
      // a negative number.
      auto probe = T->createTextCursorByRange(Cur->getStart());
      Cur = probe;
      const int moved = MoveCursor(unit, count, true);
      if (moved == 0) return 0;
      T->insertString(AsRange(Cur), OUString(), true);
      return moved;
    });
  }

  void Insert(const String& text, bool after) {
    Do(u"Range.InsertAfter", [&] {
      const OUString t = ToOU(units::ToOfficeText(text));
      if (K == Kind::Cells) {
        // For a table range the text goes at the very end of its last cell or the very start of
        // its first, and the range keeps its corners.
        Reference<text::XText> ct(CellAt(Tbl, after ? R2 : R1, after ? C2 : C1), UNO_QUERY_THROW);
        auto at = ct->createTextCursorByRange(after ? ct->getEnd() : ct->getStart());
        ct->insertString(AsRange(at), t, true);
        return;
      }
      if (K == Kind::RowPoint) Fail(u"There is no text between two table rows.");
      // Taken before the insertion, because afterwards the cursor no longer tells whether the
      // range was empty.
      const bool collapsed = Collapsed(T, Cur);
      auto piece = T->createTextCursorByRange(after ? Cur->getEnd() : Cur->getStart());
      T->insertString(AsRange(piece), t, true);  // piece spans the new text
      if (collapsed) {
        Cur = piece;
      } else if (after) {
        // The range is rebuilt from its old start to the end of the new piece, so the result does
        // not depend on whether the office stretched Cur during the insertion. The other branch
        // does the same from the piece's start.
        auto grown = T->createTextCursorByRange(Cur->getStart());
        grown->gotoRange(piece->getEnd(), true);
        Cur = grown;
      } else {
        auto grown = T->createTextCursorByRange(piece->getStart());
        grown->gotoRange(Cur->getEnd(), true);
        Cur = grown;
      }
    });
  }
  void InsertAfter(const String& text) override { Insert(text, true); }
  void InsertBefore(const String& text) override { Insert(text, false); }

  void Collapse(const OleVariant& Direction) override {
    const int dir = IntArg(Direction, Word::wdCollapseStart);
    Do(u"Range.Collapse", [&] {
      if (K == Kind::Text) {
        if (dir == Word::wdCollapseEnd)
          Cur->collapseToEnd();
        else
          Cur->collapseToStart();
      } else if (K == Kind::Cells) {
        // The end gives the point below the last row and the start the point above the first: rows
        // 2 to 3 collapse to the point before row 4 or before row 2. A row point is already
        // collapsed and stays.
        ToRowPoint(dir == Word::wdCollapseEnd ? R2 + 1 : R1);
      }
    });
  }

  Word::RowsPtr Rows() override;

  Word::BookmarksPtr Bookmarks() override {
    return MakeBookmarks(C, std::static_pointer_cast<Word::Range>(shared_from_this()));
  }

  // What fonts and paragraph formats act on: the range's own cursor for text, or one cursor over
  // the full content of each cell. The text cursor is shared and not copied, so collapsing the
  // range later also collapses the target. The list is never empty, which the getters that read
  // T.front() need.
  std::vector<Reference<XInterface>> Targets() {
    std::vector<Reference<XInterface>> out;
    if (K == Kind::Text) {
      out.push_back(Cur);
    } else if (K == Kind::Cells) {
      ForCells([&](int, int, const Reference<css::table::XCell>& cell) {
        Reference<text::XText> ct(cell, UNO_QUERY);
        auto all = ct->createTextCursor();
        all->gotoStart(false);
        all->gotoEnd(true);
        out.push_back(all);
      });
    }
    if (out.empty()) Fail(u"There is no text between two table rows.");
    return out;
  }
  Word::FontPtr Font() override { return MakeFont(C, Do(u"Range.Font", [&] { return Targets(); })); }
  // One object serves as both the paragraph format and the paragraph list, so the two act on the
  // same targets.
  Word::ParagraphFormatPtr ParagraphFormat() override { return Paragraphs(); }
  Word::ParagraphsPtr Paragraphs() override {
    return MakeParagraphs(C, Do(u"Range.Paragraphs", [&] { return Targets(); }));
  }
  Word::FindPtr Find() override {
    return MakeFind(C, Do(u"Range.Find", [&] { return OfficeRange(std::static_pointer_cast<Word::Range>(shared_from_this())); }),
                    false);
  }

  OleVariant Information(int type) override {
    return Do(u"Range.Information", [&]() -> OleVariant {
      switch (type) {
        case Word::wdWithInTable: return Tbl.is();
        // Outside a table the row and column answers are -1. For a text range both ends report its
        // single cell, so R2 and C2 are not consulted.
        case Word::wdStartOfRangeRowNumber: return Tbl.is() ? R1 : -1;
        case Word::wdEndOfRangeRowNumber: return Tbl.is() ? (K == Kind::Text ? R1 : R2) : -1;
        case Word::wdStartOfRangeColumnNumber: return Tbl.is() ? C1 : -1;
        case Word::wdEndOfRangeColumnNumber: return Tbl.is() ? (K == Kind::Text ? C1 : C2) : -1;
        case Word::wdMaximumNumberOfRows: return Tbl.is() ? RowCount(Tbl) : -1;
        case Word::wdMaximumNumberOfColumns: return Tbl.is() ? Cols() : -1;
        default: Fail(u"This information is not available for a range: " + IntToStr(type));
      }
    });
  }
};

// The rows a range covers; Delete removes them.
class RowsOfRange : public Word::Rows {
 public:
  RowsOfRange(std::shared_ptr<RangeImpl> r) : R(std::move(r)) {}
  std::shared_ptr<RangeImpl> R;
  // Built anew for each call, so the rows follow the range if it has moved since. A text range in
  // a cell stands for the one row it lies in.
  Word::RowsPtr Inner() {
    if (!R->Tbl.is()) Fail(u"The range is not in a table.");
    if (R->K == RangeImpl::Kind::RowPoint) Fail(u"There are no rows between two table rows.");
    const int last = R->K == RangeImpl::Kind::Text ? R->R1 : R->R2;
    return MakeRows(R->C, R->Tbl, R->R1, last, false);
  }
  int Count() override { return Inner()->Count(); }
  Word::RowPtr Item(int index) override { return Inner()->Item(index); }
  Word::RowPtr Add(const OleVariant& BeforeRow) override { return Inner()->Add(BeforeRow); }
  void Delete() override {
    // Runs after the deletion so that the clamp uses the new row count. With rows 2 to 3 of 5
    // gone, the point is before row 2, which was row 4. From then on Inner() refuses, as the range
    // no longer covers rows.
    Inner()->Delete();
    // What is left is the place the rows were.
    R->C->Call(u"Rows.Delete", [&] { R->ToRowPoint(R->R1); });
  }
};

// Defined out here because RowsOfRange has to be complete first, and it in turn uses RangeImpl.
Word::RowsPtr RangeImpl::Rows() {
  return std::make_shared<RowsOfRange>(std::static_pointer_cast<RangeImpl>(shared_from_this()));
}

// ---- fonts and paragraph formats over one or more property targets ----
class FontImpl : public Word::Font {
 public:
  FontImpl(Ctx c, std::vector<Reference<XInterface>> t) : C(std::move(c)), T(std::move(t)) {}
  Ctx C;
  // Getters answer for the first target alone, while setters write to all, so a range with mixed
  // formatting reports only how it begins.
  std::vector<Reference<XInterface>> T;
  template <class F>
  void Each(F&& f) {
    for (auto& x : T) f(x);
  }
  String Name() override {
    return C->Call(u"Font.Name", [&] { return FromOU(GetProp(T.front(), "CharFontName").get<OUString>()); });
  }
  void SetName(const String& name) override {
    C->Call(u"Font.Name", [&] {
      // Japanese text takes the Asian font: set both, as one name serves both in the host.
      Each([&](auto& x) {
        SetProp(x, "CharFontName", Any(ToOU(name)));
        SetProp(x, "CharFontNameAsian", Any(ToOU(name)));
      });
    });
  }
  double Size() override {
    return C->Call(u"Font.Size", [&] { return static_cast<double>(GetProp(T.front(), "CharHeight").get<float>()); });
  }
  void SetSize(double points) override {
    // Written as a negated range test so that NaN is refused as well. It comes before the call, so
    // a bad size reaches no target.
    if (!(points >= 1 && points <= 1638)) Fail(u"The font size is out of range.");
    C->Call(u"Font.Size", [&] {
      Each([&](auto& x) {
        SetProp(x, "CharHeight", Any(static_cast<float>(points)));
        SetProp(x, "CharHeightAsian", Any(static_cast<float>(points)));
        SetProp(x, "CharHeightComplex", Any(static_cast<float>(points)));
      });
    });
  }
  bool Bold() override {
    // Weights above 150 also count as bold, while anything lighter reads as not bold.
    return C->Call(u"Font.Bold", [&] { return GetProp(T.front(), "CharWeight").get<float>() >= 150.0f; });
  }
  void SetBold(bool on) override {
    C->Call(u"Font.Bold", [&] {
      const float w = on ? 150.0f : 100.0f;
      Each([&](auto& x) {
        SetProp(x, "CharWeight", Any(w));
        SetProp(x, "CharWeightAsian", Any(w));
      });
    });
  }
};

class ParagraphsImpl : public Word::Paragraphs {
 public:
  ParagraphsImpl(Ctx c, std::vector<Reference<XInterface>> t) : C(std::move(c)), T(std::move(t)) {}
  Ctx C;
  std::vector<Reference<XInterface>> T;
  units::LineSpacing Spacing() {
    auto ls = GetProp(T.front(), "ParaLineSpacing").get<css::style::LineSpacing>();
    return units::LineSpacing{ls.Mode, ls.Height};
  }
  void SetSpacing(const units::LineSpacing& s) {
    css::style::LineSpacing ls;
    ls.Mode = static_cast<sal_Int16>(s.Mode);
    // Height is a 16-bit field in the office's struct; without the clamp a larger value would
    // wrap, 40000 turning into -25536.
    ls.Height = static_cast<sal_Int16>(std::clamp(s.Height, 0, 32767));
    for (auto& x : T) SetProp(x, "ParaLineSpacing", Any(ls));
  }
  int Alignment() override {
    return C->Call(u"ParagraphFormat.Alignment", [&] {
      // Both properties are read because the conversion needs the last line's adjustment as well
      // as the paragraph's; SetAlignment writes them as a pair for the same reason.
      const int adj = GetInt(T.front(), "ParaAdjust");
      const int last = GetInt(T.front(), "ParaLastLineAdjust");
      return units::ParaAdjustToAlignment(adj, last);
    });
  }
  void SetAlignment(int wdAlignment) override {
    auto a = units::AlignmentToParaAdjust(wdAlignment);
    if (!a) Fail(u"Unknown paragraph alignment: " + IntToStr(wdAlignment));
    C->Call(u"ParagraphFormat.Alignment", [&] {
      for (auto& x : T) {
        SetProp(x, "ParaAdjust", Any(static_cast<css::style::ParagraphAdjust>(a->Adjust)));
        SetProp(x, "ParaLastLineAdjust", Any(static_cast<sal_Int16>(a->LastLine)));
      }
    });
  }
  int LineSpacingRule() override {
    return C->Call(u"Paragraphs.LineSpacingRule", [&] { return units::LineSpacingRule(Spacing()); });
  }
  void SetLineSpacingRule(int rule) override {
    C->Call(u"Paragraphs.LineSpacingRule", [&] {
      // The rule keeps the spacing in points where it has one.
      auto s = units::ToLineSpacing(rule, units::LineSpacingPoints(Spacing()));
      if (!s) Fail(u"Unknown line spacing rule: " + IntToStr(rule));
      SetSpacing(*s);
    });
  }
  double LineSpacing() override {
    return C->Call(u"Paragraphs.LineSpacing", [&] { return units::LineSpacingPoints(Spacing()); });
  }
  void SetLineSpacing(double points) override {
    if (!(points > 0 && points <= 1584)) Fail(u"The line spacing is out of range.");
    C->Call(u"Paragraphs.LineSpacing", [&] {
      // The counterpart of SetLineSpacingRule: here the present rule is kept and the points
      // change.
      auto s = units::ToLineSpacing(units::LineSpacingRule(Spacing()), points);
      if (!s) Fail(u"The line spacing cannot be set.");
      SetSpacing(*s);
    });
  }
  // Adds up the paragraphs of all targets, so three cells with one paragraph each give 3. A cursor
  // that cannot be enumerated counts as one paragraph, and a target that is no text cursor is left
  // out.
  int Count() override {
    return C->Call(u"Paragraphs.Count", [&] {
      int n = 0;
      for (auto& x : T) {
        Reference<text::XTextCursor> cur(x, UNO_QUERY);
        if (!cur.is()) continue;
        Reference<css::container::XEnumerationAccess> ea(cur, UNO_QUERY);
        if (!ea.is()) {
          ++n;
          continue;
        }
        auto en = ea->createEnumeration();
        while (en->hasMoreElements()) {
          en->nextElement();
          ++n;
        }
      }
      return n;
    });
  }
};

}  // namespace

// Both start and end must lie in t, since the cursor is created by t and then stretched to end.
Word::RangePtr MakeTextRange(const Ctx& c, const Reference<text::XText>& t, const Reference<text::XTextRange>& start,
                             const Reference<text::XTextRange>& end, char16_t mark) {
  auto cur = t->createTextCursorByRange(start);
  cur->gotoRange(end, true);
  return std::make_shared<RangeImpl>(c, t, cur, mark);
}

// Like MakeTextRange, but setting the table and cell lets the range move and extend by rows and
// cells. The mark is 0, as a piece of a cell's text does not include the end of the cell.
Word::RangePtr MakeTextRangeInCell(const Ctx& c, const Reference<text::XText>& t, const Reference<text::XTextRange>& start,
                                   const Reference<text::XTextRange>& end, const Reference<text::XTextTable>& table,
                                   int row, int column) {
  auto cur = t->createTextCursorByRange(start);
  cur->gotoRange(end, true);
  auto r = std::make_shared<RangeImpl>(c, t, cur, 0);
  r->Tbl = table;
  r->R1 = r->R2 = row;
  r->C1 = r->C2 = column;
  return r;
}

Word::RangePtr MakeStoryRange(const Ctx& c, const Reference<text::XText>& t, char16_t mark) {
  auto cur = t->createTextCursor();
  cur->gotoStart(false);
  cur->gotoEnd(true);
  return std::make_shared<RangeImpl>(c, t, cur, mark);
}

Word::RangePtr MakeCellRange(const Ctx& c, const Reference<text::XTextTable>& table, int row, int column,
                             const Reference<css::table::XCell>& known) {
  // No call yet (filling tables cell by cell is the hot path): the range finds the cell's text
  // when it is first used.
  auto r = std::make_shared<RangeImpl>(c, Reference<text::XText>(), Reference<text::XTextCursor>(), u'\a');
  // A caller that already has the cell passes it in and saves the lookup in the table.
  r->LazyCell = known.is() ? known : CellAt(table, row, column);
  r->Burst = c->Core->Burst();
  r->Tbl = table;
  r->R1 = r->R2 = row;
  r->C1 = r->C2 = column;
  return r;
}

// Spans from column 1 to the last column, so WholeRows() holds and Paste treats the range as full
// rows.
Word::RangePtr MakeRowsRange(const Ctx& c, const Reference<text::XTextTable>& table, int first, int last) {
  return std::make_shared<RangeImpl>(c, RangeImpl::Kind::Cells, table, first, 1, last, ColumnCount(table));
}

Word::FontPtr MakeFont(const Ctx& c, std::vector<Reference<XInterface>> targets) {
  return std::make_shared<FontImpl>(c, std::move(targets));
}
Word::ParagraphsPtr MakeParagraphs(const Ctx& c, std::vector<Reference<XInterface>> targets) {
  return std::make_shared<ParagraphsImpl>(c, std::move(targets));
}

// Gives the office's own range for a text range, the full content of the first cell for a table
// range, and an empty reference for a point between rows, which callers have to check for.
Reference<text::XTextRange> OfficeRange(const Word::RangePtr& r) {
  auto impl = std::dynamic_pointer_cast<RangeImpl>(r);
  if (!impl) Fail(u"The range is not one of this document.");
  impl->Resolve();
  if (impl->K == RangeImpl::Kind::Text) return AsRange(impl->Cur);
  if (impl->K == RangeImpl::Kind::Cells) {
    Reference<text::XText> ct(CellAt(impl->Tbl, impl->R1, impl->C1), UNO_QUERY_THROW);
    auto cur = ct->createTextCursor();
    cur->gotoStart(false);
    cur->gotoEnd(true);
    return AsRange(cur);
  }
  return {};
}

}  // namespace officeserver::detail::word
