// Find/replace, bookmarks, the selection, page jumps, breaks and inserted files, headers and
// undo, through the layer as the Word host calls it; checked in the saved file.
#include <functional>
#include <vector>

#include "tests/officeword/WordFixture.h"

using namespace wordtest;

namespace {

bool Contains(const std::string& s, const std::string& part) { return s.find(part) != std::string::npos; }
// Counts matches that do not overlap, since each search resumes just behind the last hit: "aa" is
// found once in "aaa". The part must not be empty, or the search would resume at the same place
// and the loop would not end.
int Occurrences(const std::string& s, const std::string& part) {
  int n = 0;
  for (auto p = s.find(part); p != std::string::npos; p = s.find(part, p + part.size())) ++n;
  return n;
}

}  // namespace

// One Find object serves both calls. The second call proves that the first left nothing behind,
// and the saved copy then shows the same thing independently of the running office.
TEST_F(WordTest, ReplaceAllByNameFromTheStartOfTheDocument) {
  // As the host does it: select "\StartOfDoc", then Find by name with named arguments.
  Doc->Bookmarks()->Item(u"\\StartOfDoc")->Select();
  // The typed selection is cast to its dispatch base so that members are looked up by name at run
  // time, the way a late-bound caller reaches them, instead of through the C++ methods.
  OleVariant find = OleVariant(std::static_pointer_cast<TOleDispatch>(App.Selection())).Get(u"Find");
  find.Invoke(u"ClearFormatting");
  // The empty list means no positional arguments. Replace 2 is Word's wdReplaceAll, so this single
  // call has to change both places that are counted in the saved text below.
  OleVariant found = find.Invoke(u"Execute", {}, {{u"FindText", u"{{DATE}}"}, {u"ReplaceWith", u"令和8年12月21日"}, {u"Replace", 2}});
  EXPECT_TRUE(found.AsBool());
  // Nothing left to replace: reported as not found.
  EXPECT_FALSE(find.Invoke(u"Execute", {}, {{u"FindText", u"{{DATE}}"}, {u"ReplaceWith", u"x"}, {u"Replace", 2}}).AsBool());

  auto saved = SavedCopy(".doc");
  const std::string body = BodyText(*saved);
  EXPECT_FALSE(Contains(body, "{{DATE}}"));
  EXPECT_EQ(Occurrences(body, "令和8年12月21日"), 2);
  EXPECT_TRUE(Contains(body, "PAGE-3 END-MARK"));
}

// A search without replacement text moves the selection onto the match. The sel object taken
// before the search reports the new text and page, so it follows the current selection and is no
// snapshot.
TEST_F(WordTest, FindWithoutReplaceSelectsTheText) {
  auto sel = App.Selection();
  Doc->Bookmarks()->Item(u"\\StartOfDoc")->Select();
  EXPECT_TRUE(sel->Find()->Execute(u"END-MARK"));
  EXPECT_EQ(sel->Text(), u"END-MARK");
  EXPECT_EQ(sel->Information(Word::wdActiveEndPageNumber).AsInteger(), 3);
  EXPECT_FALSE(sel->Find()->Execute(u"NOT-IN-THE-TEXT"));
}

// The range r outlives the deletion: it keeps its place, InsertAfter stretches it over the new
// name, and the bookmark is then set again on exactly that stretch. Adding the bookmark before the
// insertion would not be the same sequence, as r would still be empty.
TEST_F(WordTest, BookmarkIsReplacedAndKeepsItsName) {
  // wdfReplaceBookMark: Delete(character), InsertAfter, Bookmarks.Add with the range left out.
  auto r = Doc->Bookmarks()->Item(u"BM_NAME")->Range();
  EXPECT_EQ(r->Text(), u"山田太郎");
  r->Delete(Word::wdCharacter);
  r->InsertAfter(u"佐藤花子");
  EXPECT_EQ(r->Text(), u"佐藤花子");
  r->Bookmarks()->Add(u"BM_NAME");
  EXPECT_EQ(Doc->Bookmarks()->Item(u"BM_NAME")->Range()->Text(), u"佐藤花子");

  auto saved = SavedCopy(".doc");
  EXPECT_EQ(BookmarkText(*saved, "BM_NAME"), "佐藤花子");
  // The label before the name and the suffix after it must survive, which shows that the deletion
  // took the bookmarked characters and nothing around them.
  EXPECT_TRUE(Contains(BodyText(*saved), "氏名: 佐藤花子 様"));
}

TEST_F(WordTest, MissingBookmarkRaisesAndChangesNothing) {
  EXPECT_THROW(Doc->Bookmarks()->Item(u"NO_SUCH_MARK"), EOleError);
  EXPECT_FALSE(Doc->Bookmarks()->Exists(u"NO_SUCH_MARK"));
  EXPECT_TRUE(Doc->Bookmarks()->Exists(u"BM_NAME"));
  // Only BM_NAME is counted. Built-in names such as \EndOfDoc can be asked for through Item but
  // are not part of this number.
  EXPECT_EQ(Doc->Bookmarks()->Count(), 1);
  auto saved = SavedCopy();
  EXPECT_EQ(BookmarkText(*saved, "BM_NAME"), "山田太郎");
}

TEST_F(WordTest, EndOfDocSelectCollapseAndTypeAppends) {
  Doc->Bookmarks()->Item(u"\\EndOfDoc")->Select();
  auto sel = App.Selection();
  sel->Collapse();
  sel->TypeText(u"APPENDED");
  auto saved = SavedCopy();
  const std::string body = BodyText(*saved);
  // Comparing the last 16 bytes ties the typed text to the very end: even a line break behind it
  // would fail. A body shorter than that makes the unsigned subtraction wrap, and substr then
  // throws.
  EXPECT_EQ(body.substr(body.size() - std::string("END-MARKAPPENDED").size()), "END-MARKAPPENDED");
}

TEST_F(WordTest, PageInformationAndGoTo) {
  auto sel = App.Selection();
  EXPECT_EQ(sel->Information(Word::wdNumberOfPagesInDocument).AsInteger(), 3);
  EXPECT_EQ(sel->Information(Word::wdActiveEndPageNumber).AsInteger(), 1);
  sel->GoTo(Word::wdGoToPage, Word::wdGoToAbsolute, 2);
  EXPECT_EQ(sel->Information(Word::wdActiveEndPageNumber).AsInteger(), 2);
  // Past the last page the selection stops on the last one.
  sel->GoTo(Word::wdGoToPage, Word::wdGoToAbsolute, 9);
  EXPECT_EQ(sel->Information(Word::wdActiveEndPageNumber).AsInteger(), 3);
  EXPECT_FALSE(sel->Information(Word::wdWithInTable).AsBool());
  // Outside a table the row number is -1 and raises nothing, so callers can ask for it without
  // checking wdWithInTable first. An unknown information code, like 99 below, does raise.
  EXPECT_EQ(sel->Information(Word::wdStartOfRangeRowNumber).AsInteger(), -1);
  EXPECT_THROW(sel->Information(99), EOleError);
}

TEST_F(WordTest, SelectionInsideATableReportsRowAndColumn) {
  Doc->Tables()->Item(2)->Cell(5, 2)->Range()->Select();
  auto sel = App.Selection();
  EXPECT_TRUE(sel->Information(Word::wdWithInTable).AsBool());
  EXPECT_EQ(sel->Information(Word::wdStartOfRangeRowNumber).AsInteger(), 5);
  EXPECT_EQ(sel->Information(Word::wdStartOfRangeColumnNumber).AsInteger(), 2);
  EXPECT_EQ(sel->Information(Word::wdMaximumNumberOfRows).AsInteger(), 8);
  // The selection's range knows its row: its rows can be deleted.
  sel->Range()->Rows()->Delete();
  auto saved = SavedCopy();
  auto g = GridOf(*saved, 2);
  ASSERT_EQ(g.size(), 7u);
  // Rows count from 1 in the layer and from 0 in the grid. With row 5 of 8 deleted, seven rows
  // remain and the former row 6, "G2b", moves up to index 4.
  EXPECT_EQ(g[4][0], "G2b");
}

TEST_F(WordTest, InsertBreakAndFileAtTheEnd) {
  // wdfInsertFile with InsertType 1: a page break, then the file.
  Doc->Bookmarks()->Item(u"\\EndOfDoc")->Select();
  auto sel = App.ActiveWindow()->Selection();
  sel->InsertBreak(Word::wdPageBreak);
  sel->InsertFile(MakeDocFile("insert.doc", u"INSERTED-FILE-TEXT"));
  // The document starts with three pages, and the break puts the inserted text on a fourth. The
  // saved copy is counted again below, because the break must also survive the file format.
  EXPECT_EQ(App.Selection()->Information(Word::wdNumberOfPagesInDocument).AsInteger(), 4);
  auto saved = SavedCopy(".doc");
  EXPECT_TRUE(Contains(BodyText(*saved), "INSERTED-FILE-TEXT"));
  EXPECT_EQ(saved->PageCount(), 4);
  // The failing calls come after the copy has been saved, so they cannot affect the content
  // checked above.
  EXPECT_THROW(sel->InsertFile(File("missing.doc")), EOleException);
  EXPECT_THROW(sel->InsertBreak(42), EOleError);
}

// The same steps as with a page break, but a continuous break only starts a new paragraph, so the
// short inserted text still fits on page 3.
TEST_F(WordTest, ContinuousBreakKeepsThePageCount) {
  Doc->Bookmarks()->Item(u"\\EndOfDoc")->Select();
  auto sel = App.Selection();
  sel->InsertBreak(Word::wdSectionBreakContinuous);
  sel->InsertFile(MakeDocFile("insert.doc", u"INSERTED-FILE-TEXT"));
  auto saved = SavedCopy();
  EXPECT_EQ(saved->PageCount(), 3);
  const std::string body = BodyText(*saved);
  ASSERT_TRUE(Contains(body, "INSERTED-FILE-TEXT"));
  // If END-MARK were missing, find would return npos, the largest value, and this comparison would
  // fail as well.
  EXPECT_GT(body.find("INSERTED-FILE-TEXT"), body.find("END-MARK"));
}

TEST_F(WordTest, HeaderTextDeletedAndBroughtBackByUndo) {
  auto header = Doc->Sections()->Item(1)->Headers()->Item(Word::wdHeaderFooterPrimary);
  EXPECT_TRUE(header->Exists());
  EXPECT_EQ(header->Range()->Text(), u"HEADER-TEXT");
  header->Range()->Delete();
  {
    // The inner scope ends the use of the first copy before the undo, and lets the second copy
    // have the same name.
    auto saved = SavedCopy();
    EXPECT_EQ(HeaderText(*saved), "");
    EXPECT_TRUE(Contains(BodyText(*saved), "PAGE-1"));  // only the header went
  }
  // One undo step must bring the whole header back, so the deletion has to count as a single step
  // and saving a copy must not add one of its own.
  Doc->Undo(1);
  auto saved = SavedCopy();
  EXPECT_EQ(HeaderText(*saved), "HEADER-TEXT");
  EXPECT_THROW(Doc->Sections()->Item(2), EOleError);
}

TEST_F(WordTest, RangeTextParagraphsAndPositions) {
  auto content = Doc->Content();
  const String all = content->Text();
  EXPECT_EQ(all.substr(0, 7), u"PAGE-1 ");
  EXPECT_EQ(all.back(), u'\r');
  // Positions count from 0 and the end is exclusive: 0 to 6 covers the six characters of "PAGE-1"
  // and leaves the space behind it alone.
  auto r = Doc->Range(0, 6);
  EXPECT_EQ(r->Text(), u"PAGE-1");
  EXPECT_EQ(r->Start(), 0);
  EXPECT_EQ(r->End(), 6);
  r->SetText(u"FIRST\rSECOND");
  auto saved = SavedCopy();
  const std::string body = BodyText(*saved);
  // The layer's \r comes out as a line break in the saved text. The 13 characters are 5 + 1 + 6
  // plus the space that lay outside the replaced range.
  EXPECT_EQ(body.substr(0, 13), "FIRST\nSECOND ");
}

TEST_F(WordTest, ApplicationMembersByName) {
  OleVariant app = App.Application();
  // No global template could be dirty: Saved stays true, as the host sets it before quitting.
  app.Get(u"NormalTemplate").Put(u"Saved", OleVariant(true));
  EXPECT_TRUE(app.Get(u"NormalTemplate").Get(u"Saved").AsBool());
  app.Put(u"WindowState", OleVariant(Word::wdWindowStateMaximize));
  // The value was put by name and is read here through the typed getter, so both ways must share
  // one state.
  EXPECT_EQ(App.WindowState(), Word::wdWindowStateMaximize);
  EXPECT_THROW(app.Put(u"WindowState", OleVariant(7)), EOleError);
  app.Put(u"Visible", OleVariant(false));
  EXPECT_FALSE(app.Get(u"Visible").AsBool());
  app.Invoke(u"ScreenRefresh");
  app.Invoke(u"Activate");
  EXPECT_EQ(app.Get(u"Version").AsString(), u"16.0");
  // The macro object: only Ctrl+P is known to SendKeys, and a headless office shows no dialog.
  OleVariant basic = app.Get(u"WordBasic");
  EXPECT_THROW(basic.Invoke(u"SendKeys", {u"%{F4}"}), EOleError);
  EXPECT_THROW(basic.Invoke(u"SendKeys", {u"^p"}), EOleError);
  // A name that does not exist raises EOleSysError, while a known member given a bad value raises
  // EOleError, as above.
  EXPECT_THROW(app.Get(u"NoSuchMember"), EOleSysError);
}

// The objects are fetched before the kill, so the errors come from using references already held
// and not from looking them up.
TEST_F(WordTest, KilledOfficeMakesObjectCallsRaise) {
  auto tables = Doc->Tables();
  auto cell = tables->Item(1)->Cell(1, 1)->Range();
  const pid_t pid = App.Connection().OfficeProcessId();
  ASSERT_GT(pid, 0);
  ASSERT_EQ(::kill(pid, SIGKILL), 0);
  EXPECT_TRUE(officetest::GoneFromProcessTable(pid));
  try {
    cell->SetText(u"lost");
    FAIL() << "a killed office answered";
  } catch (const EOleSysError& e) {
    EXPECT_EQ(e.ErrorCode(), RPC_E_DISCONNECTED) << e.what();
  }
  EXPECT_THROW(tables->Count(), EOleSysError);
  // The application's calls say the office is gone (not that no document is open).
  for (const auto& call : std::vector<std::function<void()>>{[&] { App.Selection(); }, [&] { App.ActiveDocument(); },
                                                             [&] { App.ActiveWindow(); }}) {
    try {
      call();
      // ADD_FAILURE records the failure and goes on, so the remaining calls are still tried. FAIL,
      // used above, would leave the test at once.
      ADD_FAILURE() << "a killed office answered";
    } catch (const EOleSysError& e) {
      EXPECT_EQ(e.ErrorCode(), RPC_E_DISCONNECTED) << e.what();
    }
  }
}

TEST_F(WordTest, TextCopiedAndPastedThroughTheClipboard) {
  Doc->Range(0, 6)->Copy();
  auto end = Doc->Bookmarks()->Item(u"\\EndOfDoc")->Range();
  end->Paste();
  auto saved = SavedCopy();
  const std::string body = BodyText(*saved);
  // The tail is the 8 characters of END-MARK followed by the 6 copied ones, so the paste must add
  // no paragraph of its own.
  EXPECT_EQ(body.substr(body.size() - std::string("END-MARKPAGE-1").size()), "END-MARKPAGE-1");
}
