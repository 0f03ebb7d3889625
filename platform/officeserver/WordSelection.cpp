// The selection (the view cursor of the document's window) and find/replace.
#include <com/sun/star/container/XIndexAccess.hpp>
#include <com/sun/star/container/XNameAccess.hpp>
#include <com/sun/star/document/XDocumentInsertable.hpp>
#include <com/sun/star/document/XTypeDetection.hpp>
#include <com/sun/star/style/BreakType.hpp>
#include <com/sun/star/text/ControlCharacter.hpp>
#include <com/sun/star/text/XPageCursor.hpp>
#include <com/sun/star/util/XReplaceable.hpp>
#include <com/sun/star/util/XSearchable.hpp>
#include <com/sun/star/view/XLineCursor.hpp>
#include <com/sun/star/view/XSelectionSupplier.hpp>
#include <filesystem>

#include "platform/officeserver/WordUnits.h"
#include "platform/officeserver/detail/WordImpl.h"

namespace officeserver::detail::word {

namespace units = ::Word::units;

namespace {

// The cell the view cursor is in (its table and 1-based row and column), if any.
struct CellPos {
  // Table doubles as the flag for being in a cell: Row and Column mean something only while it is
  // set, so callers test Table.is() before they use the numbers.
  Reference<text::XTextTable> Table;
  int Row = 0, Column = 0;
};
// Asks the cursor for its "Cell" property, which is empty outside a table; the result then has no
// table. Inside one, the position comes from the cell's name: "B3" gives row 3 and column 2. The
// cursor itself does not move.
CellPos ViewCell(const Reference<text::XTextViewCursor>& vc) {
  CellPos p;
  Any cell = GetProp(vc, "Cell");
  Reference<css::beans::XPropertySet> cps(cell, UNO_QUERY);
  if (!cps.is()) return p;
  p.Table.set(GetProp(vc, "TextTable"), UNO_QUERY);
  const String name = FromOU(cps->getPropertyValue("CellName").get<OUString>());
  // A name that does not parse drops the table again, so that callers see no cell at all rather
  // than a table with a wrong row and column.
  if (!units::ParseCellName(name, p.Row, p.Column)) p.Table.clear();
  return p;
}

// One search with its memory: What holds the text between calls and From the place to go on from,
// so that repeated calls of Execute step from match to match. With OfSelection set the view cursor
// takes over the part of From, and a match becomes the new selection.
class FindImpl : public Word::Find {
 public:
  FindImpl(Ctx c, Reference<text::XTextRange> from, bool selection)
      : C(std::move(c)), From(std::move(from)), OfSelection(selection) {}
  Ctx C;
  // Where the next search starts when OfSelection is false. Empty means that nothing has been
  // given or found yet, and the search then begins with findFirst.
  Reference<text::XTextRange> From;
  bool OfSelection;
  String What;

  void ClearFormatting() override {}  // the layer searches text only; there is no format to clear
  String Text() override { return What; }
  void SetText(const String& text) override { What = text; }

  // Runs one search and reports whether it found (or, for replace all, changed) anything. The
  // arguments are checked before the office is asked for anything. If there is no match, From and
  // the selection stay where they were.
  bool Execute(const OleVariant& FindText, const OleVariant& MatchCase, const OleVariant& MatchWholeWord,
               const OleVariant& MatchWildcards, const OleVariant& /*MatchSoundsLike*/,
               const OleVariant& /*MatchAllWordForms*/, const OleVariant& Forward, const OleVariant& /*Wrap*/,
               const OleVariant& /*Format*/, const OleVariant& ReplaceWith, const OleVariant& Replace) override {
    // A text passed here replaces What and stays for later calls; when it is left out, the text of
    // SetText or of the previous call is used.
    if (!FindText.IsEmpty()) What = FindText.AsString();
    if (What.empty()) Fail(u"Find needs a text to look for.");
    const int replace = IntArg(Replace, Word::wdReplaceNone);
    const bool forward = BoolArg(Forward, true);
    // Without a replacement text the replacement is empty, so replacing then deletes the match.
    const String with = ReplaceWith.IsEmpty() ? String() : ReplaceWith.AsString();
    if (BoolArg(MatchWildcards, false)) Fail(u"Wildcard searches are not supported.");
    return C->Call(u"Find.Execute", [&]() -> bool {
      Reference<css::util::XReplaceable> rep(C->Doc, UNO_QUERY_THROW);
      auto desc = rep->createReplaceDescriptor();
      desc->setSearchString(ToOU(What));
      desc->setReplaceString(ToOU(units::ToOfficeText(with)));
      Reference<css::beans::XPropertySet> dp(desc, UNO_QUERY_THROW);
      dp->setPropertyValue("SearchCaseSensitive", Any(BoolArg(MatchCase, false)));
      dp->setPropertyValue("SearchWords", Any(BoolArg(MatchWholeWord, false)));
      dp->setPropertyValue("SearchRegularExpression", Any(false));
      dp->setPropertyValue("SearchBackwards", Any(!forward));
      Reference<css::util::XSearchDescriptor> sd(desc.get());
      // Replacing all works on the whole document: it returns before the starting point is worked
      // out, and moves neither From nor the selection.
      if (replace == Word::wdReplaceAll) return rep->replaceAll(sd) > 0;
      Reference<text::XTextRange> start = From;
      if (OfSelection) {
        // The search leaves out what is selected now, or it would find the current match again.
        // With "abab" and the first "ab" selected, a forward search starts at offset 2 and finds
        // the second one; a backward search starts before the selection.
        auto vc = C->ViewCursor();
        start = forward ? vc->getEnd() : vc->getStart();
        if (vc->isCollapsed()) start = vc->getStart();
      }
      Reference<text::XTextRange> found;
      if (start.is())
        found.set(rep->findNext(start, sd), UNO_QUERY);
      else
        found.set(rep->findFirst(sd), UNO_QUERY);
      if (!found.is()) return false;
      // The replacement is written before the ends of the range are read below, so the selection
      // and From are taken from the range as it is after the change.
      if (replace == Word::wdReplaceOne) found->setString(ToOU(units::ToOfficeText(with)));
      if (OfSelection) {
        auto vc = C->ViewCursor();
        // Two steps make a selection: the first jump drops the old one and sets the fixed end, the
        // second extends from there to the end of the match.
        vc->gotoRange(found->getStart(), false);
        vc->gotoRange(found->getEnd(), true);
      }
      From = found->getEnd();
      return true;
    });
  }
};

// Keeps no position of its own: the methods fetch the view cursor when they are called, so this
// object follows whatever the user or other code has selected in the meantime.
class SelectionImpl : public Word::Selection {
 public:
  explicit SelectionImpl(Ctx c) : C(std::move(c)) {}
  Ctx C;

  OleVariant Information(int type) override {
    // The return type is spelled out because the cases return both int and bool, which a lambda
    // cannot deduce to one type.
    return C->Call(u"Selection.Information", [&]() -> OleVariant {
      auto vc = C->ViewCursor();
      switch (type) {
        case Word::wdActiveEndAdjustedPageNumber:
        case Word::wdActiveEndPageNumber: {
          Reference<text::XPageCursor> pc(vc, UNO_QUERY_THROW);
          return static_cast<int>(pc->getPage());
        }
        case Word::wdNumberOfPagesInDocument: return GetInt(C->Controller(), "PageCount");
        case Word::wdActiveEndSectionNumber: return 1;
        case Word::wdWithInTable: return ViewCell(vc).Table.is();
        // The start and end variants give the same answer, since both read the one cell the view
        // cursor reports. Outside a table the answer is -1, not an error.
        case Word::wdStartOfRangeRowNumber:
        case Word::wdEndOfRangeRowNumber: {
          auto p = ViewCell(vc);
          return p.Table.is() ? p.Row : -1;
        }
        case Word::wdStartOfRangeColumnNumber:
        case Word::wdEndOfRangeColumnNumber: {
          auto p = ViewCell(vc);
          return p.Table.is() ? p.Column : -1;
        }
        case Word::wdMaximumNumberOfRows: {
          auto p = ViewCell(vc);
          return p.Table.is() ? RowCount(p.Table) : -1;
        }
        case Word::wdMaximumNumberOfColumns: {
          auto p = ViewCell(vc);
          return p.Table.is() ? ColumnCount(p.Table) : -1;
        }
        default: Fail(u"This information is not available: " + IntToStr(type));
      }
    });
  }

  Word::RangePtr Range() override {
    return C->Call(u"Selection.Range", [&]() -> Word::RangePtr {
      auto vc = C->ViewCursor();
      auto p = ViewCell(vc);
      // The range of a selection in a cell knows its cell (for the row operations).
      if (p.Table.is()) return MakeTextRangeInCell(C, vc->getText(), vc->getStart(), vc->getEnd(), p.Table, p.Row, p.Column);
      return MakeTextRange(C, vc->getText(), vc->getStart(), vc->getEnd());
    });
  }
  String Text() override {
    return C->Call(u"Selection.Text", [&] { return units::FromOfficeText(FromOU(C->ViewCursor()->getString())); });
  }
  void SetText(const String& text) override {
    C->Call(u"Selection.Text", [&] { C->ViewCursor()->setString(ToOU(units::ToOfficeText(text))); });
  }
  // No starting range is needed, because a search of the selection reads the view cursor at each
  // Execute. The object is new on each call, so its search text starts out empty.
  Word::FindPtr Find() override { return MakeFind(C, {}, true); }

  // Moves the view cursor to the start of a page and returns an empty range there. Left-out
  // arguments mean page, absolute and 1, so a call with no arguments goes to the first page.
  Word::RangePtr GoTo(const OleVariant& What, const OleVariant& Which, const OleVariant& Count,
                      const OleVariant& /*Name*/) override {
    const int what = IntArg(What, Word::wdGoToPage);
    const int which = IntArg(Which, Word::wdGoToAbsolute);
    const int count = IntArg(Count, 1);
    if (what != Word::wdGoToPage) Fail(u"GoTo goes to pages only here.");
    return C->Call(u"Selection.GoTo", [&]() -> Word::RangePtr {
      auto vc = C->ViewCursor();
      Reference<text::XPageCursor> pc(vc, UNO_QUERY_THROW);
      const int pages = GetInt(C->Controller(), "PageCount");
      // Count is the page number itself for an absolute jump and a distance for next and previous.
      // On page 8 of 10, next with 5 gives 13, which is held to 10; previous with 9 gives -1,
      // which is held to 1.
      int target = count;
      if (which == Word::wdGoToNext) target = pc->getPage() + count;
      else if (which == Word::wdGoToPrevious) target = pc->getPage() - count;
      else if (which == Word::wdGoToLast) target = pages;
      // Past either end the selection stops at the first or the last page.
      target = std::clamp(target, 1, std::max(pages, 1));
      // The page number is within range by now; the upper limit above is at least 1 because
      // std::clamp needs its limits in order, even for a page count of 0.
      pc->jumpToPage(static_cast<sal_Int16>(target));
      pc->jumpToStartOfPage();
      return MakeTextRange(C, vc->getText(), vc->getStart(), vc->getStart());
    });
  }

  void InsertBreak(const OleVariant& Type) override {
    // A break type left out (or empty) is a page break.
    const int type = IntArg(Type, Word::wdPageBreak);
    // The type is checked before the selected text is removed, so an unknown type leaves the
    // document as it was.
    auto kind = units::ToBreakKind(type);
    if (!kind) Fail(u"Unknown break type: " + IntToStr(type));
    C->Call(u"Selection.InsertBreak", [&] {
      auto vc = C->ViewCursor();
      auto t = vc->getText();
      // The break replaces the selection.
      if (!vc->isCollapsed()) vc->setString(OUString());
      auto at = t->createTextCursorByRange(vc->getStart());
      // Only a line break stays within the paragraph. The other kinds split it, because page and
      // column breaks are properties of a paragraph and not characters in the text.
      const auto ctl = *kind == units::BreakKind::LineBreak ? text::ControlCharacter::LINE_BREAK
                                                            : text::ControlCharacter::PARAGRAPH_BREAK;
      t->insertControlCharacter(Reference<text::XTextRange>(at.get()), ctl, false);
      // Set after the split, on the paragraph the text cursor is in then. A kind that is neither
      // page nor column gets no break property and remains a plain paragraph break.
      if (*kind == units::BreakKind::PageBefore)
        SetProp(at, "BreakType", Any(css::style::BreakType_PAGE_BEFORE));
      else if (*kind == units::BreakKind::ColumnBefore)
        SetProp(at, "BreakType", Any(css::style::BreakType_COLUMN_BEFORE));
      vc->gotoRange(at->getStart(), false);
    });
  }

  void InsertFile(const String& FileName, const OleVariant& /*Range*/, const OleVariant& /*ConfirmConversions*/,
                  const OleVariant& Link, const OleVariant& /*Attachment*/) override {
    if (BoolArg(Link, false)) Fail(u"Linked files are not supported.");
    // With an error code is_regular_file does not throw; a path that cannot be examined counts as
    // a missing file.
    std::error_code ec;
    if (FileName.empty() || !std::filesystem::is_regular_file(std::filesystem::path(StringToUtf8(FileName)), ec))
      throw EOleException(u"The file does not exist: " + FileName, STG_E_FILENOTFOUND, u"harbor.officeserver");
    C->Call(u"Selection.InsertFile", [&] {
      auto vc = C->ViewCursor();
      auto t = vc->getText();
      auto at = t->createTextCursorByRange(vc->getStart());
      Reference<css::document::XDocumentInsertable> ins(at, UNO_QUERY_THROW);
      // The cursor does not detect the file's format itself: ask the office's type detection
      // for the filter.
      const OUString url = PathToUrl(FileName);
      auto inst = C->Core->Instance();
      Reference<css::document::XTypeDetection> td(
          inst->ServiceManager()->createInstanceWithContext("com.sun.star.document.TypeDetection", inst->Context()),
          UNO_QUERY_THROW);
      // The type is guessed from the URL. It leads to the filter in two steps: the type's entry is
      // looked up by name, and its "PreferredFilter" property names the filter to load with.
      const OUString type = td->queryTypeByURL(url);
      OUString filter;
      Reference<css::container::XNameAccess> types(td, UNO_QUERY);
      if (!type.isEmpty() && types.is() && types->hasByName(type)) {
        Sequence<css::beans::PropertyValue> props;
        types->getByName(type) >>= props;
        for (const auto& p : props)
          if (p.Name == "PreferredFilter") p.Value >>= filter;
      }
      // Covers both an unknown type and a type without a preferred filter, since filter stays
      // empty in either case.
      if (filter.isEmpty()) Fail(u"The office does not know the format of " + FileName);
      // The office inserts nothing from flat XML files, and says nothing about it.
      if (filter.indexOf("Flat XML") >= 0) Fail(u"Flat XML files cannot be inserted: " + FileName);
      const css::beans::PropertyValue f = Prop("FilterName", Any(filter));
      ins->insertDocumentFromURL(url, Sequence<css::beans::PropertyValue>(&f, 1));
    });
  }

  void Collapse(const OleVariant& Direction) override {
    const int dir = IntArg(Direction, Word::wdCollapseStart);
    C->Call(u"Selection.Collapse", [&] {
      auto vc = C->ViewCursor();
      // Any direction other than wdCollapseEnd collapses to the start.
      if (dir == Word::wdCollapseEnd)
        vc->collapseToEnd();
      else
        vc->collapseToStart();
    });
  }

  void Paste() override {
    // Runs the office's own paste command, which works at the view cursor, so the cursor needs no
    // handling here.
    C->Call(u"Selection.Paste", [&] { Dispatch(*C, ".uno:Paste"); });
  }

  // Unlike SetText, this leaves the cursor collapsed after the new text, so that successive calls
  // append to one another instead of overwriting.
  void TypeText(const String& text) override {
    C->Call(u"Selection.TypeText", [&] {
      auto vc = C->ViewCursor();
      vc->setString(ToOU(units::ToOfficeText(text)));
      vc->collapseToEnd();
    });
  }
  void HomeKey(const OleVariant& Unit, const OleVariant& Extend) override { Key(Unit, Extend, false); }
  void EndKey(const OleVariant& Unit, const OleVariant& Extend) override { Key(Unit, Extend, true); }
  // Shared by HomeKey and EndKey; end chooses the direction. wdStory goes to the start or end of
  // the text, and every other unit is treated as a line. Any nonzero Extend keeps the fixed end
  // and stretches the selection.
  void Key(const OleVariant& Unit, const OleVariant& Extend, bool end) {
    const int unit = IntArg(Unit, Word::wdLine);
    const bool extend = IntArg(Extend, 0) != 0;
    C->Call(u"Selection.HomeKey", [&] {
      auto vc = C->ViewCursor();
      if (unit == Word::wdStory) {
        if (end)
          vc->gotoEnd(extend);
        else
          vc->gotoStart(extend);
        return;
      }
      Reference<css::view::XLineCursor> lc(vc, UNO_QUERY_THROW);
      if (end)
        lc->gotoEndOfLine(extend);
      else
        lc->gotoStartOfLine(extend);
    });
  }
};

}  // namespace

// An empty from searches from the beginning of the document. When selection is true, from is not
// used as the starting point.
Word::FindPtr MakeFind(const Ctx& c, const Reference<text::XTextRange>& from, bool selection) {
  return std::make_shared<FindImpl>(c, from, selection);
}
Word::SelectionPtr MakeSelection(const Ctx& c) { return std::make_shared<SelectionImpl>(c); }

}  // namespace officeserver::detail::word
