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
  xl->Close();
  CloseForm();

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

// One row operation on a fresh copy of the sample: the table it works on, what the table's rows
// are afterwards (the sample's row numbers, 0 for a new or cleared row with no text at all,
// negative -n for row n with its first two cells cleared) and how many rows wdfRange spans
// afterwards (0: not checked).
struct RowCase {
  const char* Name;
  std::function<void(TzxWordFormEx&)> Run;
  int Table;
  std::vector<int> Rows;
  int RangeRows;
};

// Table 1 of the sample is a header row and four item rows; table 2 two title rows and three
// entries of two rows each.
const std::vector<RowCase>& RowCases() {
  static const std::vector<RowCase> cases = {
      {"AddRow", [](TzxWordFormEx& f) { f.wdfAddRow(1); }, 1, {1, 2, 3, 4, 5, 0}, 1},
      {"AddRowCopy", [](TzxWordFormEx& f) { f.wdfAddRowCopy(1); }, 1, {1, 2, 3, 4, 5, 5}, 0},
      {"AddTitleRowCopy", [](TzxWordFormEx& f) { f.wdfAddTitleRowCopy(1); }, 1, {1, 2, 3, 4, 5, 1}, 0},
      {"ClearRow", [](TzxWordFormEx& f) { f.wdfClearRow(1, 3); }, 1, {1, 2, 0, 4, 5}, 1},
      {"DeleteRow", [](TzxWordFormEx& f) { f.wdfDeleteRow(1, 3); }, 1, {1, 2, 4, 5}, 0},
      {"InsertRowAbove", [](TzxWordFormEx& f) { f.wdfInsertRow(1, 2, -1); }, 1, {1, 0, 2, 3, 4, 5}, 1},
      {"InsertRowBelow", [](TzxWordFormEx& f) { f.wdfInsertRow(1, 2, 1); }, 1, {1, 2, 0, 3, 4, 5}, 1},
      {"InsertRowZeroIsBelow", [](TzxWordFormEx& f) { f.wdfInsertRow(1, 5, 0); }, 1, {1, 2, 3, 4, 5, 0}, 1},
      {"WrongTableChangesNothing", [](TzxWordFormEx& f) { f.wdfDeleteRow(9, 1); }, 1, {1, 2, 3, 4, 5}, 0},
      // Groups of one row without titles act on the rows of their physical twins.
      {"DeleteRowExOfOnes", [](TzxWordFormEx& f) { f.wdfDeleteRowEx(1, 3, 1, 0); }, 1, {1, 2, 4, 5}, 0},
      {"InsertRowExOfOnesAbove", [](TzxWordFormEx& f) { f.wdfInsertRowEx(1, 2, 1, 0, -1); }, 1, {1, 0, 2, 3, 4, 5}, 1},
      {"ClearRowExOfOnes", [](TzxWordFormEx& f) { f.wdfClearRowEx(1, 4, 1, 0); }, 1, {1, 2, 3, 0, 5}, 1},
      // Two title rows, entries of two rows.
      {"DeleteRowExFirstEntry", [](TzxWordFormEx& f) { f.wdfDeleteRowEx(2, 3, 2, 2); }, 2, {1, 2, 5, 6, 7, 8}, 0},
      {"DeleteRowExLastEntry", [](TzxWordFormEx& f) { f.wdfDeleteRowEx(2, 5, 2, 2); }, 2, {1, 2, 3, 4, 5, 6}, 0},
      {"DeleteRowExTitle", [](TzxWordFormEx& f) { f.wdfDeleteRowEx(2, 1, 2, 2); }, 2, {2, 3, 4, 5, 6, 7, 8}, 0},
      {"ClearRowExEntry", [](TzxWordFormEx& f) { f.wdfClearRowEx(2, 4, 2, 2); }, 2, {1, 2, 3, 4, 0, 0, 7, 8}, 2},
      {"ClearRowExTitle", [](TzxWordFormEx& f) { f.wdfClearRowEx(2, 2, 2, 2); }, 2, {1, -2, 3, 4, 5, 6, 7, 8}, 0},
      {"InsertRowExAbove", [](TzxWordFormEx& f) { f.wdfInsertRowEx(2, 3, 2, 2, -1); }, 2,
       {1, 2, 0, 0, 3, 4, 5, 6, 7, 8}, 2},
      {"InsertRowExBelow", [](TzxWordFormEx& f) { f.wdfInsertRowEx(2, 3, 2, 2, 1); }, 2,
       {1, 2, 3, 4, 0, 0, 5, 6, 7, 8}, 2},
      {"InsertRowExBelowTheLast", [](TzxWordFormEx& f) { f.wdfInsertRowEx(2, 5, 2, 2, 7); }, 2,
       {1, 2, 3, 4, 5, 6, 7, 8, 0, 0}, 2},
      {"InsertRowExTitleDoesNothing", [](TzxWordFormEx& f) { f.wdfInsertRowEx(2, 2, 2, 2, 1); }, 2,
       {1, 2, 3, 4, 5, 6, 7, 8}, 0},
      {"InsertRowExZeroOnlyCopies", [](TzxWordFormEx& f) { f.wdfInsertRowEx(2, 4, 2, 2, 0); }, 2,
       {1, 2, 3, 4, 5, 6, 7, 8}, 2},
      {"AddRowEx", [](TzxWordFormEx& f) { f.wdfAddRowEx(2, 2); }, 2, {1, 2, 3, 4, 5, 6, 7, 8, 0, 0}, 2},
  };
  return cases;
}

// Each case on its own copy, saved under a new name by the form; all read back at the end by
// one separate connection and compared with the untouched sample.
TEST_F(WordFormOfficeTest, RowOperationsLeaveTheRowsTheirArithmeticNames) {
  ShowWithCopy();
  std::vector<fs::path> outputs{FCopy};
  std::vector<int> rangeRows;
  int n = 0;
  for (const RowCase& c : RowCases()) {
    SCOPED_TRACE(c.Name);
    const fs::path in = FDir / ("case" + std::to_string(++n) + ".doc");
    fs::copy_file(fs::path(HARBOR_SAMPLES_DIR) / "AWordTest.doc", in);
    ASSERT_EQ(Form->wdfWordFileOpen(Utf8ToString(in.string()), false), Utf8ToString(in.string()));
    Form->SetwdfRange(nullptr);
    c.Run(*Form);
    int spans = -1;
    if (c.RangeRows > 0 && Form->wdfRange()) spans = Form->wdfRange()->Rows()->Count();
    rangeRows.push_back(spans);
    const fs::path out = FDir / (std::string(c.Name) + ".doc");
    ASSERT_TRUE(Form->wdfWordFileSave(Utf8ToString(out.string())));
    outputs.push_back(out);
  }
  CloseForm();

  const auto all = TablesInFiles(outputs);
  const std::vector<Grid>& sample = all[0];
  ASSERT_EQ(sample.size(), 2u);
  ASSERT_EQ(sample[0].size(), 5u);
  ASSERT_EQ(sample[1].size(), 8u);
  ASSERT_EQ(all.size(), RowCases().size() + 1);
  for (std::size_t i = 0; i < RowCases().size(); ++i) {
    const RowCase& c = RowCases()[i];
    SCOPED_TRACE(c.Name);
    if (c.RangeRows > 0) {
      EXPECT_EQ(rangeRows[i], c.RangeRows) << "rows of wdfRange";
    }
    const std::vector<Grid>& got = all[i + 1];
    ASSERT_EQ(got.size(), 2u);
    const Grid& before = sample[static_cast<std::size_t>(c.Table - 1)];
    Grid want;
    for (int r : c.Rows) {
      if (r > 0) {
        want.push_back(before[static_cast<std::size_t>(r - 1)]);
      } else {
        std::vector<std::string> row = before[static_cast<std::size_t>(r == 0 ? 0 : -r - 1)];
        const std::size_t cleared = r == 0 ? row.size() : 2;
        for (std::size_t k = 0; k < cleared && k < row.size(); ++k)
          if (row[k] != "<none>") row[k].clear();
        want.push_back(row);
      }
    }
    EXPECT_EQ(got[static_cast<std::size_t>(c.Table - 1)], want);
    // The other table is untouched.
    const std::size_t other = c.Table == 1 ? 1 : 0;
    EXPECT_EQ(got[other], sample[other]);
  }
}

}  // namespace
