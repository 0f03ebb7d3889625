// The sample documents the build puts beside the launcher reopen in the office with what the
// host forms rely on. The office converts the built .doc and .xls back to flat ODF (read here
// as XML) and to PDF (read with poppler): a second reader, not the sources we wrote.
#include <gtest/gtest.h>

#include <poppler-document.h>
#include <poppler-page.h>

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QXmlStreamReader>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Has the office convert the built samples and checks their content through what comes out. Each
// test calls Converted, which runs Convert in the suite's temporary folder, and hands the result
// to ReadTextDocument, ReadWorkbook or ReadPdf; these fill plain structures that the test compares
// with the expected texts and figures. The folder, the office profile and the log in it are shared
// by the tests of the suite, so the profile made by the first conversion serves the later ones.
const fs::path kSamples = HARBOR_SAMPLES_DIR;

// Runs the office on a private profile; a fresh profile ends the first start early, hence
// the second try.
bool Convert(const fs::path& work, const fs::path& file, const std::string& to) {
  // The target may carry a filter name after a colon, which is not part of the extension.
  // AWordTest.doc with fodt gives AWordTest.fodt, the name the office itself chooses in the output
  // folder.
  const fs::path out = work / (file.stem().string() + "." + to.substr(0, to.find(':')));
  // The timeout ends a hung office after 180 seconds, and what the office prints is added to a log
  // in the work folder.
  const std::string cmd = "timeout 180 '" + std::string(HARBOR_SOFFICE_BIN) +
                          "' --headless --norestore --nologo --nodefault --nolockcheck "
                          "-env:UserInstallation=file://" +
                          (work / "profile").string() + " --convert-to '" + to + "' --outdir '" + work.string() +
                          "' '" + file.string() + "' >> '" + (work / "office.log").string() + "' 2>&1";
  // Makes at most three runs and stops once the output exists. A result already in the folder is
  // used again without starting the office.
  for (int attempt = 0; attempt < 3 && !fs::exists(out); ++attempt) {
    // The exit status is ignored on purpose of the check below: success is judged by the file
    // being there.
    const int rc = std::system(cmd.c_str());
    (void)rc;
  }
  return fs::exists(out);
}

// --- the word-processor document as flat ODF -----------------------------------------------

struct TextDocument {
  std::string Body;                            // every character of the body, in order
  std::string Header;                          // the header of the page style in use
  std::map<std::string, std::string> Marks;    // bookmark -> the text it spans
  std::vector<std::vector<std::vector<std::string>>> Tables;  // table -> row -> cell texts
  int TextBoxes = 0;
  std::vector<QByteArray> Pictures;            // decoded embedded pictures
  int PageBreaks = 0;
};

// Reads the file in one forward pass. Flags and counters remember which elements are open, and
// each piece of text goes where they point.
TextDocument ReadTextDocument(const fs::path& file) {
  QFile f(QString::fromStdString(file.string()));
  EXPECT_TRUE(f.open(QIODevice::ReadOnly));
  QXmlStreamReader x(&f);
  TextDocument d;
  // A map, because bookmarks may overlap and several can be open at the same time.
  std::map<std::string, bool> open;  // bookmarks being read
  std::map<QString, bool> breakStyles;
  QString styleName;
  bool inHeader = false, inBody = false, inCell = false, inBinary = false;
  int inParagraph = 0;  // text counts only inside paragraphs: the rest is the file's indenting
  std::string cell;
  QByteArray binary;
  while (!x.atEnd()) {
    x.readNext();
    const QStringView n = x.name();
    if (x.isStartElement()) {
      // The break setting sits in a child element that does not repeat the style's name, so the
      // name is kept until that child arrives. Styles come before the body in flat ODF, so
      // breakStyles is filled by the time paragraphs are read.
      if (n == u"style" ) styleName = x.attributes().value("style:name").toString();
      if (n == u"paragraph-properties" && x.attributes().value("fo:break-before") == u"page")
        breakStyles[styleName] = true;
      if (n == u"header") inHeader = true;
      // The local name text is not unique, so the namespace is checked too; the body is the one
      // from the office namespace.
      if (n == u"text" && x.namespaceUri().endsWith(u"office:1.0")) inBody = true;
      if (n == u"bookmark-start") open[x.attributes().value("text:name").toString().toStdString()] = true;
      if (n == u"bookmark-end") open.erase(x.attributes().value("text:name").toString().toStdString());
      // A bookmark that marks a point spans no text. Looking it up in the map creates an empty
      // entry, so it still counts as present.
      if (n == u"bookmark") d.Marks[x.attributes().value("text:name").toString().toStdString()];
      if (n == u"table" && x.namespaceUri().contains(u"table")) d.Tables.emplace_back();
      if (n == u"table-row") d.Tables.back().emplace_back();
      if (n == u"table-cell") inCell = true, cell.clear();
      if (n == u"text-box") ++d.TextBoxes;
      // Counted, not flagged, because paragraphs nest: a text box anchored in a paragraph has
      // paragraphs of its own, and the end of an inner one must not end the outer one.
      if (n == u"p" || n == u"h") ++inParagraph;
      if (n == u"binary-data") inBinary = true, binary.clear();
      if (n == u"p" && inBody && breakStyles.count(x.attributes().value("text:style-name").toString()))
        ++d.PageBreaks;
    } else if (x.isEndElement()) {
      if (n == u"header") inHeader = false;
      if (n == u"p" || n == u"h") --inParagraph;
      // Cells covered by a merged neighbour have a different element name and add no entry here,
      // so a row's size is the number of its real cells.
      if (n == u"table-cell") {
        inCell = false;
        d.Tables.back().back().push_back(cell);
      }
      if (n == u"binary-data") {
        inBinary = false;
        // The picture arrives as base64 broken into lines; fromBase64 skips the line breaks, so
        // the collected text needs no cleaning first.
        d.Pictures.push_back(QByteArray::fromBase64(binary));
      }
    } else if (x.isCharacters()) {
      const std::string s = x.text().toString().toStdString();
      // Picture data is tested first because a picture can sit inside a paragraph of the body,
      // where its base64 would otherwise end up in Body and in open bookmarks.
      if (inBinary) binary += x.text().toLatin1();
      else if (inParagraph == 0) continue;
      else if (inHeader) d.Header += s;
      else if (inBody) {
        d.Body += s;
        if (inCell) cell += s;
        // The text is added to each open bookmark, so overlapping ones all receive it.
        for (const auto& [name, on] : open) d.Marks[name] += s;
      }
    }
  }
  // Broken XML also ends the loop, so without this check a file cut short would look like a short
  // document.
  EXPECT_FALSE(x.hasError()) << x.errorString().toStdString();
  return d;
}

// --- the workbook as flat ODF ----------------------------------------------------------------

struct Cell {
  // Value holds the raw number and Text what the cell displays. Formula is empty for a figure that
  // was typed in.
  std::string Type, Value, Formula, Text;
};
struct Sheet {
  std::string Name;
  std::map<std::pair<int, int>, Cell> Cells;  // (row, column), both from 1
  // Takes an address with a single column letter: B6 becomes column 2, row 6. A cell that was not
  // stored gives one shared empty cell, so callers need not test for it. The reference stays valid
  // as long as the sheet does.
  const Cell& At(const std::string& a1) const {
    static const Cell none;
    const int col = a1[0] - 'A' + 1;
    const int row = std::stoi(a1.substr(1));
    auto it = Cells.find({row, col});
    return it == Cells.end() ? none : it->second;
  }
  // A cell that is not a plain number fails the test but does not stop it; an empty value counts
  // as 0 so that stod does not throw.
  double Number(const std::string& a1) const {
    const Cell& c = At(a1);
    EXPECT_EQ(c.Type, "float") << Name << "!" << a1;
    return c.Value.empty() ? 0 : std::stod(c.Value);
  }
};

// Walks through the sheets while keeping the current row and column, because flat ODF gives cells
// no address, just repeat counts.
std::vector<Sheet> ReadWorkbook(const fs::path& file) {
  QFile f(QString::fromStdString(file.string()));
  EXPECT_TRUE(f.open(QIODevice::ReadOnly));
  QXmlStreamReader x(&f);
  std::vector<Sheet> sheets;
  int row = 0, col = 0, rowRepeat = 1, colRepeat = 1;
  Cell cell;
  bool inCell = false;
  while (!x.atEnd()) {
    x.readNext();
    const QStringView n = x.name();
    const auto attr = [&](const char* a) { return x.attributes().value(a).toString().toStdString(); };
    if (x.isStartElement()) {
      if (n == u"table" && x.namespaceUri().contains(u"table")) {
        sheets.push_back({attr("table:name"), {}});
        row = 0;
      } else if (n == u"table-row") {
        const std::string r = attr("table:number-rows-repeated");
        // A row that stands for several is entered at its first number and the rest is added at
        // its end. With 3 repeats at row 5, the cells are stored in row 5, the end adds 2 and the
        // next row is 8.
        rowRepeat = r.empty() ? 1 : std::stoi(r);
        ++row;
        col = 0;
      } else if (n == u"table-cell" || n == u"covered-table-cell") {
        const std::string c = attr("table:number-columns-repeated");
        colRepeat = c.empty() ? 1 : std::stoi(c);
        cell = {attr("office:value-type"), attr("office:value"), attr("table:formula"), ""};
        inCell = true;
      }
    } else if (x.isEndElement()) {
      if (n == u"table-cell" || n == u"covered-table-cell") {
        inCell = false;
        // Cells without a value type are empty and are not stored, so the long repeated blanks at
        // the end of a row cost nothing.
        if (!cell.Type.empty())
          for (int i = 0; i < colRepeat; ++i) sheets.back().Cells[{row, col + 1 + i}] = cell;
        // The column moves on for empty cells too. From column 1, a cell repeated 3 times fills 2,
        // 3 and 4, and the next one is column 5.
        col += colRepeat;
      } else if (n == u"table-row") {
        row += rowRepeat - 1;
      }
    } else if (x.isCharacters() && inCell) {
      cell.Text += x.text().toString().toStdString();
    }
  }
  EXPECT_FALSE(x.hasError()) << x.errorString().toStdString();
  return sheets;
}

struct Pdf {
  int Pages = 0;
  std::vector<std::string> Text;  // per page
};
// A file that cannot be loaded gives 0 pages, so callers assert the page count before they index
// Text. The library hands over ownership of the document and of each page, hence the smart
// pointers.
Pdf ReadPdf(const fs::path& file) {
  Pdf p;
  std::unique_ptr<poppler::document> doc(poppler::document::load_from_file(file.string()));
  if (!doc) return p;
  p.Pages = doc->pages();
  for (int i = 0; i < p.Pages; ++i) {
    std::unique_ptr<poppler::page> page(doc->create_page(i));
    const poppler::byte_array utf8 = page->text().to_utf8();
    // The byte array has no terminating zero, so the string is built from its range.
    p.Text.emplace_back(utf8.begin(), utf8.end());
  }
  return p;
}

// The folder belongs to the suite and not to a test, since starting the office on a fresh profile
// is slow.
class SampleDocuments : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    const char* tmp = std::getenv("TMPDIR");
    std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/harbor-samples-XXXXXX";
    // mkdtemp writes the final name into its argument, which therefore has to be a writable buffer
    // ending in a zero.
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back('\0');
    Work = new fs::path(::mkdtemp(buf.data()));
  }
  static void TearDownTestSuite() {
    std::error_code ec;
    fs::remove_all(*Work, ec);
    delete Work;
    Work = nullptr;
  }
  // Returns the path even when the conversion failed. Fatal assertions need a function returning
  // void, so the failure is just recorded here and the reader then meets the missing file.
  static fs::path Converted(const std::string& sample, const std::string& to) {
    const fs::path in = kSamples / sample;
    EXPECT_TRUE(fs::exists(in)) << in << " was not built";
    // Must build the name exactly as Convert does, or the reader would look for a file that was
    // never written.
    const fs::path out = *Work / (in.stem().string() + "." + to.substr(0, to.find(':')));
    EXPECT_TRUE(Convert(*Work, in, to)) << "the office did not convert " << in;
    return out;
  }
  static fs::path* Work;
};
fs::path* SampleDocuments::Work = nullptr;

TEST_F(SampleDocuments, BesideTheLauncher) {
  EXPECT_TRUE(fs::exists(kSamples / "harbor3"));
  EXPECT_TRUE(fs::exists(kSamples / "AWordTest.doc"));
  EXPECT_TRUE(fs::exists(kSamples / "AExcelTest.xls"));
}

TEST_F(SampleDocuments, WordDocumentHasWhatTheHostEdits) {
  const TextDocument d = ReadTextDocument(Converted("AWordTest.doc", "fodt"));

  EXPECT_NE(d.Header.find("株式会社ハーバー商事"), std::string::npos) << d.Header;

  // Bookmarks span their own text only.
  const std::map<std::string, std::string> marks{{"EstimateDate", "［日付］"},
                                                 {"Customer", "株式会社サンプル"},
                                                 {"TotalAmount", "162,000"},
                                                 {"Remarks", "納期はご注文から二週間です。"}};
  for (const auto& [name, text] : marks) {
    // Ends the test with the bookmark's name in the message; at would throw for a missing one.
    ASSERT_TRUE(d.Marks.count(name)) << "no bookmark " << name;
    EXPECT_EQ(d.Marks.at(name), text) << name;
  }

  // Placeholders for replacing: ［担当者］ stands twice, once in each of two places.
  for (const char* p : {"［宛先］", "［日付］"}) EXPECT_NE(d.Body.find(p), std::string::npos) << p;
  const std::string staff = "［担当者］";
  const size_t first = d.Body.find(staff);
  ASSERT_NE(first, std::string::npos);
  // The search starts one byte after the first hit, so it cannot find the same place again.
  EXPECT_NE(d.Body.find(staff, first + 1), std::string::npos);

  // Table 1: a title row and four items of four columns. Table 2: two title rows, then three
  // groups of two physical rows, each group starting with a date.
  ASSERT_EQ(d.Tables.size(), 2u);
  ASSERT_EQ(d.Tables[0].size(), 5u);
  for (const auto& r : d.Tables[0]) EXPECT_EQ(r.size(), 4u);
  EXPECT_EQ(d.Tables[0][0][0], "品名");
  EXPECT_EQ(d.Tables[0][4][3], "27,272");
  ASSERT_EQ(d.Tables[1].size(), 8u);
  for (const auto& r : d.Tables[1]) EXPECT_EQ(r.size(), 3u);
  EXPECT_EQ(d.Tables[1][1][0], "日付／担当");
  const std::vector<std::pair<std::string, std::string>> groups{
      {"4月1日", "山田"}, {"4月8日", "佐藤"}, {"4月15日", "鈴木"}};
  // After the two title rows, group g takes rows 2 + 2g and 3 + 2g: the last, g = 2, reads rows 6
  // and 7 of the 8. The date is in the first and the name below it.
  for (size_t g = 0; g < groups.size(); ++g) {
    EXPECT_EQ(d.Tables[1][2 + 2 * g][0], groups[g].first);
    EXPECT_EQ(d.Tables[1][3 + 2 * g][0], groups[g].second);
  }

  // One text box, one embedded picture (the 96 x 64 PNG).
  EXPECT_EQ(d.TextBoxes, 1);
  ASSERT_EQ(d.Pictures.size(), 1u);
  const QByteArray& png = d.Pictures[0];
  // Width and height are the 4-byte numbers at offsets 16 and 20 of a PNG, so 24 bytes must be
  // there before be32 reads them.
  ASSERT_GE(png.size(), 24);
  EXPECT_TRUE(png.startsWith("\x89PNG"));
  // Puts the bytes together with the highest first. The casts keep a byte of 0x80 or more from
  // turning negative and spoiling the higher bits.
  const auto be32 = [&](int at) {
    return (static_cast<unsigned char>(png[at]) << 24) | (static_cast<unsigned char>(png[at + 1]) << 16) |
           (static_cast<unsigned char>(png[at + 2]) << 8) | static_cast<unsigned char>(png[at + 3]);
  };
  EXPECT_EQ(be32(16), 96u);
  EXPECT_EQ(be32(20), 64u);
}

TEST_F(SampleDocuments, WordDocumentPrintsThreePagesWithTheHeader) {
  const Pdf pdf = ReadPdf(Converted("AWordTest.doc", "pdf"));
  // The assertion protects the page indexes used below.
  ASSERT_EQ(pdf.Pages, 3);
  for (int i = 0; i < pdf.Pages; ++i)
    EXPECT_NE(pdf.Text[i].find("株式会社ハーバー商事"), std::string::npos) << "page " << i + 1;
  EXPECT_NE(pdf.Text[0].find("御見積書"), std::string::npos);
  EXPECT_NE(pdf.Text[1].find("作業記録"), std::string::npos);
  EXPECT_NE(pdf.Text[2].find("備考"), std::string::npos);
}

TEST_F(SampleDocuments, WorkbookIsAYearlyReport) {
  const std::vector<Sheet> sheets = ReadWorkbook(Converted("AExcelTest.xls", "fods"));
  const std::vector<std::string> names{"第１四半期", "第２四半期", "第３四半期", "第４四半期", "年度計"};
  ASSERT_EQ(sheets.size(), names.size());
  for (size_t i = 0; i < names.size(); ++i) EXPECT_EQ(sheets[i].Name, names[i]);

  const std::string cols = "BCDEF";
  for (size_t q = 0; q < 4; ++q) {
    const Sheet& s = sheets[q];
    // Rows 6 to 12 hold figures in columns B to F and their sum in G. The figures must be typed
    // in, the sum must be a formula, and its stored result must match an addition done here.
    for (int r = 6; r <= 12; ++r) {
      double rowSum = 0;
      for (char c : cols) {
        const std::string a1 = std::string(1, c) + std::to_string(r);
        EXPECT_TRUE(s.At(a1).Formula.empty()) << s.Name << "!" << a1 << " should be a figure";
        EXPECT_GT(s.Number(a1), 0) << s.Name << "!" << a1;
        rowSum += s.Number(a1);
      }
      EXPECT_NE(s.At("G" + std::to_string(r)).Formula.find("SUM"), std::string::npos);
      EXPECT_DOUBLE_EQ(s.Number("G" + std::to_string(r)), rowSum);
    }
  }
  // Pins one known figure, since the checks above compare the sheet just with itself.
  EXPECT_DOUBLE_EQ(sheets[0].Number("B6"), 500);

  // The year total adds the quarters cell by cell, by formula.
  const Sheet& year = sheets[4];
  for (int r = 6; r <= 12; ++r)
    for (char c : cols) {
      const std::string a1 = std::string(1, c) + std::to_string(r);
      const Cell& cell = year.At(a1);
      // The formula must name all four quarter sheets. A typed-in total with the right value would
      // pass the sum below but fail here.
      for (size_t q = 0; q < 4; ++q) EXPECT_NE(cell.Formula.find(names[q]), std::string::npos) << a1 << cell.Formula;
      double sum = 0;
      for (size_t q = 0; q < 4; ++q) sum += sheets[q].Number(a1);
      EXPECT_DOUBLE_EQ(year.Number(a1), sum) << a1;
    }
  double quarters = 0;
  // Rows 18 to 21 hold one total per quarter. Their sum must appear both under that list in B22
  // and in the corner of the main table in G13, so the two ways of adding up the year agree.
  for (int r = 18; r <= 21; ++r) quarters += year.Number("B" + std::to_string(r));
  EXPECT_DOUBLE_EQ(year.Number("B22"), quarters);
  EXPECT_DOUBLE_EQ(year.Number("G13"), quarters);
}

TEST_F(SampleDocuments, WorkbookPrintsOnePagePerQuarterAndTwoForTheYear) {
  const Pdf pdf = ReadPdf(Converted("AExcelTest.xls", "pdf"));
  // Four quarters with a page each and two pages for the year make 6, so the year's pages have
  // indexes 4 and 5.
  ASSERT_EQ(pdf.Pages, 6);
  EXPECT_NE(pdf.Text[4].find("年度計"), std::string::npos);
  EXPECT_NE(pdf.Text[5].find("四半期別合計"), std::string::npos);
}

}  // namespace
