// The word-processor host form's editing, against a real, windowed office on a real X server,
// each test on its own copy of the sample document. Results are read back from the saved
// document by a separate connection once the form has let its office go.
#include "office/zxExcelEx.h"
#include "tests/office/WordFormFixture.h"

namespace {

using namespace wordformtest;

// The launcher's table copy: a block of cells copied in the spreadsheet form's office lands as
// a table at the end of the document of the word-processor form's office (the two offices
// share the X server's clipboard).
TEST_F(WordFormOfficeTest, SpreadsheetCellsPastedAtTheEndOfTheFormsDocumentBecomeATable) {
  const fs::path book = CopyOf("AExcelTest.xls");
  auto* xl = Create<TzxExcelFormEx>(Owner.get());
  xl->SetBounds(60, 60, 800, 600);
  xl->SetxlfActiveSheetName(u"第１四半期");
  xl->SetxlfBookFullPath(Utf8ToString(book.string()));
  xl->Show();
  ASSERT_TRUE(WaitFor([&] { return xl->Visible() && xl->xlfExcelSheet() && xl->xlfExcelSheet()->Connected(); }));
  std::vector<std::string> expected;
  for (int r = 6; r <= 12; ++r)
    for (const char16_t* c : {u"B", u"C", u"D", u"E", u"F"})
      expected.push_back(StringToUtf8((*xl->xlfExcelSheet())->Range(OleVariant(String(c) + IntToStr(r)))->Text()));
  ASSERT_FALSE(expected.front().empty());

  ShowWithCopy();
  const int tables = Form->wdfWordDoc()->Tables()->Count();
  (*xl->xlfExcelSheet())->Range(OleVariant(u"B6"), OleVariant(u"F12"))->Copy();
  Form->wdfWordDoc()->Bookmarks()->Item(u"\\EndOfDoc")->Select();
  Form->wdfWordApp()->Selection()->Collapse();
  Form->wdfWordApp()->Selection()->Paste();
  const fs::path saved = FDir / "pasted.doc";
  ASSERT_TRUE(Form->wdfWordFileSave(Utf8ToString(saved.string())));
  Form->Close();
  xl->Close();
  ASSERT_FALSE(Form->Visible());

  const std::vector<Grid> all = TablesInFile(saved);
  ASSERT_EQ(all.size(), static_cast<std::size_t>(tables + 1));
  const Grid& g = all.back();
  ASSERT_EQ(g.size(), 7u);
  ASSERT_EQ(g[0].size(), 5u);
  std::vector<std::string> got;
  for (const auto& row : g) got.insert(got.end(), row.begin(), row.end());
  EXPECT_EQ(got, expected);
  // The document before the table is still there.
  EXPECT_NE(InFile(saved, [](TWordDocument& d) { return StringToUtf8(officetest::TextOf(d)); }).find("御見積書"),
            std::string::npos);
}

}  // namespace
