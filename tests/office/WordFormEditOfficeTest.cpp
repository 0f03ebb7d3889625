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

// The filling operations on one copy of the sample, saved by the form and read back by a
// separate connection: text replaced everywhere, a bookmark refilled (and a missing one left
// alone), a cell, the text box by index, by name and with its format, a picture, a box and an
// ellipse given corner first or last, a dotted line, an arrow, page jumps and a file inserted
// after a page break.
TEST_F(WordFormOfficeTest, FillingTextBookmarksCellsTextBoxesAndDrawings) {
  ShowWithCopy();
  TzxWordFormEx& f = *Form;
  const fs::path inserted = FDir / "inserted.doc";
  fs::copy_file(fs::path(HARBOR_SAMPLES_DIR) / "AWordTest.doc", inserted);

  f.wdfReplaceString(u"御見積書", u"御請求書");
  f.wdfReplaceBookMark(u"Customer", u"株式会社テスト");
  EXPECT_EQ(f.wdfGetBookMarkText(u"Customer"), u"株式会社テスト");
  ASSERT_NE(f.wdfRange(), nullptr);
  EXPECT_EQ(f.wdfRange()->Text(), u"株式会社テスト");
  const Word::RangePtr before = f.wdfRange();
  f.wdfReplaceBookMark(u"NoSuchMark", u"x");
  EXPECT_EQ(f.wdfGetBookMarkText(u"NoSuchMark"), u"");
  EXPECT_EQ(f.wdfRange(), before) << "a failed lookup leaves wdfRange";

  f.wdfPutCellText(1, 2, 1, u"特注用紙");
  EXPECT_EQ(f.wdfGetCellText(1, 2, 1), u"特注用紙");
  EXPECT_EQ(f.wdfGetCellText(9, 1, 1), u"");

  // The sample's text box is the first shape (its name does not survive the .doc format); a
  // second one, added here, is reached by the name the office gave it.
  EXPECT_TRUE(f.wdfPutTextBox(1, u"番号で"));
  EXPECT_EQ(f.wdfGetTextBoxText(1), u"番号で");
  const String boxName = f.wdfWordDoc()->Shapes()->AddTextbox(1, 300, 500, 120, 40)->Name();
  ASSERT_FALSE(boxName.empty());
  EXPECT_TRUE(f.wdfPutTextBoxSP(boxName, u"名前で"));
  EXPECT_EQ(f.wdfGetTextBoxTextSP(boxName), u"名前で");
  EXPECT_FALSE(f.wdfPutTextBox(99, u"x"));
  EXPECT_FALSE(f.wdfPutTextBoxSP(u"NoSuchBox", u"x"));
  EXPECT_EQ(f.wdfGetTextBoxTextSP(u"NoSuchBox"), u"");
  EXPECT_TRUE(f.wdfPutTextBoxEx(1, 18, 14, u"IPAexMincho", 2, u"書式つき"));
  EXPECT_FALSE(f.wdfPutTextBoxEx(99, 18, 14, u"IPAexMincho", 2, u"x"));

  const int shapes = f.wdfWordDoc()->Shapes()->Count();
  EXPECT_TRUE(f.wdfPutShape(200, 300, 400, 200, Utf8ToString(HARBOR_WORD_DATA_DIR "/red8x4.png")));
  EXPECT_FALSE(f.wdfPutShape(0, 0, 10, 10, Utf8ToString((FDir / "missing.png").string())));
  f.wdfPutBox(100, 0, 50, 0, 5, psDash, clRed);
  f.wdfPutCircle(500, 700, 900, 600, 10, psDot, clBlue);
  EXPECT_EQ(f.wdfShape()->Line()->DashStyle(), Word::wdLineRoundDot);
  f.wdfPutLine(100, 600, 1000, 1100, 3, psDot, clGreen);
  f.wdfPutArrow(700, 200, 1200, 1200, 3, psSolid, clBlack, false, true);
  EXPECT_EQ(f.wdfWordDoc()->Shapes()->Count(), shapes + 5);
  ASSERT_NE(f.wdfShape(), nullptr);
  EXPECT_EQ(f.wdfShape()->Line()->EndArrowheadStyle(), Word::wdArrowheadTriangle) << "wdfShape is the arrow";

  f.wdfJumpPage(2);
  EXPECT_EQ(f.wdfWordApp()->Selection()->Information(Word::wdActiveEndPageNumber).AsInteger(), 2);
  f.wdfJumpPage(1);
  EXPECT_EQ(f.wdfWordApp()->Selection()->Information(Word::wdActiveEndPageNumber).AsInteger(), 1);
  f.wdfWordDoc()->Bookmarks()->Item(u"\\EndOfDoc")->Select();
  f.wdfInsertFile(Utf8ToString(inserted.string()), 1);

  const fs::path saved = FDir / "filled.doc";
  ASSERT_TRUE(f.wdfWordFileSave(Utf8ToString(saved.string())));
  CloseForm();

  struct Seen {
    std::string Text, Customer, Cell, Box, Named;
    double BoxFont = 0;
    int BoxAlign = -1;
    struct S {
      int Type;
      double L, T, W, H, Weight;
      int Dash, Rgb, Begin, End;
    };
    std::vector<S> Shapes;
  };
  const Seen seen = InFile(saved, [&](TWordDocument& d) {
    Seen s;
    s.Text = StringToUtf8(officetest::TextOf(d));
    s.Customer = StringToUtf8(d.Bookmarks()->Item(u"Customer")->Range()->Text());
    s.Cell = StringToUtf8(d.Tables()->Item(1)->Cell(2, 1)->Range()->Text());
    auto box = d.Shapes()->Item(1)->TextFrame()->TextRange();
    s.Box = StringToUtf8(box->Text());
    s.BoxFont = box->Font()->Size();
    s.BoxAlign = box->ParagraphFormat()->Alignment();
    for (int i = 1; i <= d.Shapes()->Count(); ++i) {
      try {
        if (d.Shapes()->Item(i)->TextFrame()->TextRange()->Text() == u"名前で\r") s.Named = "found";
      } catch (const Exception&) {
        // a drawing without text
      }
    }
    for (int i = 1; i <= d.Shapes()->Count(); ++i) {
      auto sh = d.Shapes()->Item(i);
      Seen::S x{sh->Type(), sh->Left(), sh->Top(), sh->Width(), sh->Height(), 0, 0, 0, 0, 0};
      if (x.Type == 1 || x.Type == 9) {
        auto line = sh->Line();
        x.Weight = line->Weight();
        x.Dash = line->DashStyle();
        x.Rgb = line->ForeColor()->RGB();
        x.Begin = line->BeginArrowheadStyle();
        x.End = line->EndArrowheadStyle();
      }
      s.Shapes.push_back(x);
    }
    return s;
  });
  EXPECT_NE(seen.Text.find("御請求書"), std::string::npos);
  EXPECT_NE(seen.Text.find("御見積書"), std::string::npos) << "the inserted file's own title";
  EXPECT_EQ(seen.Customer, "株式会社テスト");
  EXPECT_EQ(seen.Cell, "特注用紙\a");
  EXPECT_EQ(seen.Box, "書式つき\r");
  EXPECT_DOUBLE_EQ(seen.BoxFont, 14);
  EXPECT_EQ(seen.Named, "found") << "the text box filled by name";
  EXPECT_EQ(seen.BoxAlign, Word::wdAlignParagraphCenter);

  const double k = 72.0 / 254;
  const auto find = [&](int type, double left, double top) -> const Seen::S* {
    for (const auto& x : seen.Shapes)
      if (x.Type == type && std::abs(x.L - left) < 0.6 && std::abs(x.T - top) < 0.6) return &x;
    return nullptr;
  };
  const auto* picture = find(13, 200 * k, 300 * k);
  ASSERT_NE(picture, nullptr) << "the picture at 20 mm, 30 mm";
  EXPECT_NEAR(picture->W, 400 * k, 0.6);
  EXPECT_NEAR(picture->H, 200 * k, 0.6);
  const auto* box = find(1, 0, 0);
  ASSERT_NE(box, nullptr) << "the box from its far corner";
  EXPECT_NEAR(box->W, 28.35, 0.6);
  EXPECT_NEAR(box->H, 14.17, 0.6);
  EXPECT_NEAR(box->Weight, 5 * k, 0.1);
  EXPECT_EQ(box->Dash, Word::wdLineSolid) << "a dashed pen draws solid";
  EXPECT_EQ(box->Rgb, 255);
  const auto* circle = find(1, 500 * k, 600 * k);
  ASSERT_NE(circle, nullptr);
  EXPECT_NEAR(circle->W, 200 * k, 0.6);
  EXPECT_NEAR(circle->H, 300 * k, 0.6);
  // The .doc format keeps a dotted line as square dots.
  EXPECT_TRUE(circle->Dash == Word::wdLineRoundDot || circle->Dash == Word::wdLineSquareDot) << circle->Dash;
  EXPECT_EQ(circle->Rgb, 0xFF * 65536);
  const auto* line = find(9, 100 * k, 1000 * k);
  ASSERT_NE(line, nullptr);
  EXPECT_NEAR(line->W, 500 * k, 0.6);
  EXPECT_TRUE(line->Dash == Word::wdLineRoundDot || line->Dash == Word::wdLineSquareDot) << line->Dash;
  EXPECT_EQ(line->Rgb, 0x80 * 256);
  EXPECT_EQ(line->End, Word::wdArrowheadNone);
  const auto* arrow = find(9, 200 * k, 1200 * k);
  ASSERT_NE(arrow, nullptr);
  EXPECT_EQ(arrow->Begin, Word::wdArrowheadNone);
  EXPECT_EQ(arrow->End, Word::wdArrowheadTriangle);
}

}  // namespace
