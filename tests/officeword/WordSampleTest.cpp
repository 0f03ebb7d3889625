// The sample document beside the launcher ("AWordTest.doc", made at build time), worked on as
// the Word host does: placeholders replaced, a bookmark refilled, cells written, a row group
// inserted under the title rows, the text box filled; checked in the saved .doc reopened.
#include "platform/officeserver/ExcelServer.h"
#include "tests/officeword/WordFixture.h"

using namespace wordtest;

namespace {

class WordSampleTest : public WordTest {
 protected:
  void SetUp() override {
    officetest::OfficeTest::SetUp();
    FStem = "sample-" + std::to_string(::getpid()) + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    const fs::path copy = Dir() / (FStem + ".doc");
    fs::copy_file(fs::path(HARBOR_SAMPLES_DIR) / "AWordTest.doc", copy);
    App.SetConnectKind(ckNewInstance);
    App.Connect();
    Doc = App.Documents().Open(Utf8ToString(copy.string()));
  }
};

}  // namespace

TEST_F(WordSampleTest, HostEditsReachTheSavedDocument) {
  // wdfReplaceString
  Doc->Bookmarks()->Item(u"\\StartOfDoc")->Select();
  auto find = App.Selection()->Find();
  find->ClearFormatting();
  EXPECT_TRUE(find->Execute(u"［宛先］", {}, {}, {}, {}, {}, {}, {}, {}, u"株式会社テスト", Word::wdReplaceAll));
  // wdfReplaceBookMark
  auto r = Doc->Bookmarks()->Item(u"Customer")->Range();
  r->Delete(Word::wdCharacter);
  r->InsertAfter(u"港湾運輸株式会社");
  r->Bookmarks()->Add(u"Customer");
  // wdfPutCellText on the first table
  Doc->Tables()->Item(1)->Cell(2, 1)->Range()->SetText(u"特注封筒");
  // wdfPutTextBox: the text box by its index among the shapes.
  auto shapes = Doc->Shapes();
  int box = 0;
  for (int i = 1; i <= shapes->Count(); ++i)
    if (shapes->Item(i)->Type() == 17) box = i;
  ASSERT_GT(box, 0);
  EXPECT_EQ(shapes->Item(box)->TextFrame()->TextRange()->Text(), u"テキストボックスの文章\r");
  shapes->Item(box)->TextFrame()->TextRange()->SetText(u"備考：至急");

  auto saved = SavedCopy(".doc");
  const std::string body = BodyText(*saved);
  EXPECT_NE(body.find("株式会社テスト　御中"), std::string::npos);
  EXPECT_EQ(body.find("［宛先］"), std::string::npos);
  EXPECT_EQ(BookmarkText(*saved, "Customer"), "港湾運輸株式会社");
  EXPECT_EQ(BookmarkText(*saved, "TotalAmount"), "162,000");
  EXPECT_EQ(GridOf(*saved, 1)[1][0], "特注封筒");
  // The text box read back through the saved file's own text (the box's frame or the shape's).
  EXPECT_NE(Read(*saved, [&] {
              std::string all;
              for (auto& s : ShapesOf(*saved)) {
                Reference<text::XTextFrame> f(s, UNO_QUERY);
                Reference<text::XText> t = f.is() ? f->getText() : Reference<text::XText>(s, UNO_QUERY);
                if (!t.is()) {
                  Reference<css::beans::XPropertySet> ps(s, UNO_QUERY);
                  try {
                    Reference<text::XTextFrame> content(ps->getPropertyValue("TextBoxContent"), UNO_QUERY);
                    if (content.is()) t = content->getText();
                  } catch (const css::uno::Exception&) {
                  }
                }
                if (t.is()) all += StringToUtf8(FromOU(t->getString())) + "|";
              }
              return all;
            }).find("備考：至急"),
            std::string::npos);
}

TEST_F(WordSampleTest, RowGroupInsertedUnderTheTitleRows) {
  const int titles = 2, inner = 2;
  const Grid before = GridOf(*Doc, 2);
  ASSERT_GE(before.size(), static_cast<std::size_t>(titles + 2 * inner));
  // wdfInsertRowEx(3, inner, titles, -1): an empty group above logical row 3 (the first group).
  auto t = Doc->Tables()->Item(2);
  const int p = titles + 1;
  auto s = t->Cell(p, 1)->Range();
  s->MoveEnd(Word::wdRow, inner);
  s->Copy();
  s->Move(Word::wdRow, -1);
  s->Paste();
  s->Delete();

  auto saved = SavedCopy(".doc");
  const Grid after = GridOf(*saved, 2);
  ASSERT_EQ(after.size(), before.size() + inner);
  for (int i = 0; i < titles; ++i) EXPECT_EQ(after[static_cast<std::size_t>(i)], before[static_cast<std::size_t>(i)]);
  for (int i = 0; i < inner; ++i)
    for (const auto& cell : after[static_cast<std::size_t>(titles + i)]) EXPECT_EQ(cell, "");
  for (std::size_t i = titles; i < before.size(); ++i) EXPECT_EQ(after[i + inner], before[i]);
}

// The sample Excel form's table copy: cells B6:F12 of a sheet copied in the spreadsheet, pasted
// at the end of the Word document (Bookmarks("\EndOfDoc").Select, Selection.Collapse, Paste).
TEST_F(WordSampleTest, SpreadsheetBlockPastedAtTheEndBecomesATable) {
  const fs::path book = Dir() / (FStem + ".xls");
  fs::copy_file(fs::path(HARBOR_SAMPLES_DIR) / "AExcelTest.xls", book);
  TExcelApplication xl(nullptr);
  xl.SetConnectKind(ckNewInstance);
  xl.Connect();
  auto wb = xl->Workbooks()->Open(Utf8ToString(book.string()));
  auto sheet = wb->Worksheets()->Item(OleVariant(u"第１四半期"));
  std::vector<std::string> expected;
  for (int r = 6; r <= 12; ++r)
    for (const char16_t* c : {u"B", u"C", u"D", u"E", u"F"})
      expected.push_back(StringToUtf8(sheet->Range(OleVariant(String(c) + IntToStr(r)))->Text()));
  sheet->Range(OleVariant(u"B6"), OleVariant(u"F12"))->Copy();

  const int tables = Doc->Tables()->Count();
  Doc->Bookmarks()->Item(u"\\EndOfDoc")->Select();
  App.Selection()->Collapse();
  App.Selection()->Paste();
  wb->Close(OleVariant(false));
  xl.Disconnect();

  auto saved = SavedCopy(".doc");
  ASSERT_EQ(Read(*saved, [&] {
              Reference<text::XTextTablesSupplier> s(saved->Core().Doc(), UNO_QUERY_THROW);
              return Reference<css::container::XIndexAccess>(s->getTextTables(), UNO_QUERY_THROW)->getCount();
            }),
            tables + 1);
  const Grid g = GridOf(*saved, tables + 1);
  ASSERT_EQ(g.size(), 7u);
  ASSERT_EQ(g[0].size(), 5u);
  std::vector<std::string> got;
  for (const auto& row : g) got.insert(got.end(), row.begin(), row.end());
  EXPECT_EQ(got, expected);
}
