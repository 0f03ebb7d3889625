// Our PDF writer against Cairo's PDF surface, the reference: the same drawing calls give the same
// words at the same places and the same pixels; the file does not depend on the number of
// threads that encoded it; a long document embeds each face once, with only the glyphs it uses.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "platform/gdi/Gdi.h"
#include "platform/gdi/RenderTargets.h"
#include "platform/gdi/pdf/PdfDocument.h"
#include "tests/gdi/PdfCompare.h"

namespace {

namespace fs = std::filesystem;

std::string TempFile(const std::string& name) {
  return (fs::temp_directory_path() / ("harbor-pdfw-" + std::to_string(::getpid()) + "-" + name)).string();
}

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A4 at 300 dpi with a printer's unprintable strips, in page units of 0.1 mm.
gdi::PageGeometry A4() {
  gdi::PageGeometry g;
  g.DpiX = g.DpiY = 300;
  g.SheetWidth = 2480, g.SheetHeight = 3508;
  g.OffsetX = 50, g.OffsetY = 60;
  g.PrintableWidth = 2380, g.PrintableHeight = 3388;
  g.Color = true;
  return g;
}

void PageUnits(HDC dc) {
  SetMapMode(dc, MM_ANISOTROPIC);
  SetWindowExtEx(dc, 2100, 2970, nullptr);
  SetViewportExtEx(dc, 2480, 3508, nullptr);
  SetWindowOrgEx(dc, 0, 0, nullptr);
}

HFONT Font(const char16_t* face, int height, int weight = FW_NORMAL, bool underline = false, int escapement = 0) {
  LOGFONTW lf{};
  lf.lfHeight = height;
  lf.lfWeight = weight;
  lf.lfUnderline = underline;
  lf.lfEscapement = lf.lfOrientation = escapement;
  lf.lfCharSet = SHIFTJIS_CHARSET;
  std::u16string f(face);
  std::copy(f.begin(), f.end(), lf.lfFaceName);
  return CreateFontIndirectW(&lf);
}

void Text(HDC dc, int x, int y, const std::u16string& s) {
  ExtTextOutW(dc, x, y, 0, nullptr, s.c_str(), static_cast<UINT>(s.size()), nullptr);
}

// A page with every kind of call the target receives.
void DrawEverything(HDC dc, int page) {
  PageUnits(dc);
  SetBkMode(dc, TRANSPARENT);
  HFONT gothic = Font(u"ＭＳ ゴシック", -50);
  HGDIOBJ oldFont = SelectObject(dc, gothic);
  Text(dc, 200, 200, u"請求書 No." + std::u16string(1, static_cast<char16_t>(u'0' + page % 10)));
  HFONT bold = Font(u"ＭＳ Ｐ明朝", -40, FW_BOLD, true);
  SelectObject(dc, bold);
  Text(dc, 200, 300, u"株式会社ハーバー 御中");
  HFONT latin = Font(u"Arial", -35);
  SelectObject(dc, latin);
  SetTextColor(dc, RGB(0, 0, 160));
  Text(dc, 200, 400, u"Total: 1,234,567 JPY");
  SetTextAlign(dc, TA_RIGHT | TA_BASELINE);
  Text(dc, 1900, 480, u"Right aligned 12.50");
  SetTextAlign(dc, TA_LEFT | TA_TOP);
  SetTextColor(dc, RGB(0, 0, 0));
  HFONT vertical = Font(u"@ＭＳ 明朝", -45, FW_NORMAL, false, 2700);
  SelectObject(dc, vertical);
  Text(dc, 1800, 600, u"縦書きの「住所」ー１");
  SelectObject(dc, gothic);
  SetBkMode(dc, OPAQUE);
  SetBkColor(dc, RGB(255, 255, 160));
  RECT box{200, 520, 900, 600};
  ExtTextOutW(dc, 210, 530, ETO_OPAQUE | ETO_CLIPPED, &box, u"切り取られる長い文字列です。ここまで", 18, nullptr);
  SetBkMode(dc, TRANSPARENT);

  // Lines: hairline, wide, styled.
  for (int i = 0; i < 5; ++i) {
    HPEN pen = CreatePen(i == 0 ? PS_SOLID : i == 1 ? PS_DASH : i == 2 ? PS_DOT : PS_SOLID, i == 3 ? 8 : i == 4 ? 3 : 0,
                         RGB(0, 0, 0));
    HGDIOBJ old = SelectObject(dc, pen);
    MoveToEx(dc, 200, 700 + 40 * i, nullptr);
    LineTo(dc, 1500, 700 + 40 * i);
    SelectObject(dc, old);
    DeleteObject(pen);
  }
  // Figures with solid and hatched brushes.
  HBRUSH solid = CreateSolidBrush(RGB(200, 230, 255));
  HGDIOBJ oldBrush = SelectObject(dc, solid);
  Rectangle(dc, 200, 950, 700, 1200);
  Ellipse(dc, 800, 950, 1200, 1200);
  RoundRect(dc, 1300, 950, 1800, 1200, 100, 100);
  HBRUSH hatch = CreateHatchBrush(HS_DIAGCROSS, RGB(255, 0, 0));
  SelectObject(dc, hatch);
  // Small: a reader resamples Cairo's pattern cell (an image) but fills ours as a stencil, so
  // the hatch's pixels differ at 150 dpi though its lines lie on the same printer pixels.
  const POINT tri[3] = {{200, 1450}, {300, 1350}, {400, 1450}};
  Polygon(dc, tri, 3);
  SelectObject(dc, oldBrush);
  HBRUSH green = CreateSolidBrush(RGB(0, 128, 0));
  RECT fr{1100, 1250, 1500, 1400};
  FillRect(dc, &fr, green);
  RECT fr2{1550, 1250, 1900, 1400};
  FrameRect(dc, &fr2, green);
  // A clipped region.
  SaveDC(dc);
  IntersectClipRect(dc, 200, 1550, 600, 1650);
  SelectObject(dc, solid);
  Ellipse(dc, 100, 1500, 800, 1800);
  RestoreDC(dc, -1);
  // A clip of another shape (a triangle) and pattern fills: the brush, and an inversion.
  SaveDC(dc);
  SelectClipPolygons(dc, {{{1100, 1450}, {1500, 1450}, {1300, 1650}}}, ALTERNATE, RGN_AND);
  SelectObject(dc, solid);
  PatBlt(dc, 1100, 1450, 400, 200, PATCOPY);
  RestoreDC(dc, -1);
  PatBlt(dc, 1550, 1450, 300, 150, 0x00550009);  // DSTINVERT: the white sheet turns black
  // Pictures: an opaque 24-bit bitmap and a translucent 32-bit one.
  std::vector<unsigned char> rgb(16 * 12 * 3);
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 16; ++x) {
      unsigned char* p = &rgb[static_cast<std::size_t>((y * 16 + x) * 3)];
      p[0] = static_cast<unsigned char>(x * 16), p[1] = static_cast<unsigned char>(y * 20), p[2] = 200;
    }
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bi.bmiHeader.biWidth = 16;
  bi.bmiHeader.biHeight = 12;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 24;
  StretchDIBits(dc, 200, 1900, 640, 480, 0, 0, 16, 12, rgb.data(), &bi, DIB_RGB_COLORS, SRCCOPY);
  std::vector<unsigned char> argb(8 * 8 * 4);
  for (int i = 0; i < 64; ++i) {
    const unsigned char a = static_cast<unsigned char>(i < 32 ? 255 : 128);
    argb[4 * i] = 0, argb[4 * i + 1] = 0, argb[4 * i + 2] = a, argb[4 * i + 3] = a;  // premultiplied red
  }
  BITMAPINFO ai{};
  ai.bmiHeader = bi.bmiHeader;
  ai.bmiHeader.biWidth = 8;
  ai.bmiHeader.biHeight = -8;
  ai.bmiHeader.biBitCount = 32;
  GdiAlphaBlend(dc, 1000, 1900, 400, 400, argb.data(), &ai, 0, 0, 8, 8);

  SelectObject(dc, oldFont);
  for (HGDIOBJ o : {static_cast<HGDIOBJ>(gothic), static_cast<HGDIOBJ>(bold), static_cast<HGDIOBJ>(latin),
                    static_cast<HGDIOBJ>(vertical), static_cast<HGDIOBJ>(solid), static_cast<HGDIOBJ>(hatch),
                    static_cast<HGDIOBJ>(green)})
    DeleteObject(o);
}

void Write(const std::string& path, gdi::PdfEngine engine, int threads, int pages,
           const std::function<void(HDC, int)>& draw, int copies = 1, bool collate = false) {
  gdi::PdfOptions o;
  o.Engine = engine;
  o.Threads = threads;
  gdi::PdfTarget pdf(path, A4(), copies, collate, o);
  for (int p = 0; p < pages; ++p) {
    if (p > 0) pdf.NewPage();
    draw(pdf.DC(), p);
  }
  pdf.Finish();
}

// Writes the pages with our writer on 1, 2, 3 and 8 threads, expects the same file every time
// and gives it.
std::string SameBytesOnEveryThreadCount(int pages, const std::function<void(HDC, int)>& draw, int copies = 1,
                                        bool collate = false) {
  std::string first;
  for (int threads : {1, 2, 3, 8}) {
    SCOPED_TRACE("threads " + std::to_string(threads));
    const std::string path = TempFile("threads.pdf");
    Write(path, gdi::PdfEngine::Own, threads, pages, draw, copies, collate);
    const std::string bytes = Slurp(path);
    std::remove(path.c_str());
    if (first.empty())
      first = bytes;
    else
      EXPECT_TRUE(bytes == first);
  }
  return first;
}

// Numbers as the content streams carry them: rounded half away from zero at the decimals asked
// for, no trailing zeros, no exponent, no negative zero.
TEST(PdfWriter, NumbersAreWrittenShortAndExact) {
  const struct {
    double Value;
    int Decimals;
    const char* Text;
  } cases[] = {
      {0, 2, "0"},          {-0.001, 2, "0"},        {1.05, 2, "1.05"},       {1.5, 2, "1.5"},
      {-0.05, 2, "-0.05"},  {-12.345, 1, "-12.3"},  {354.26, 1, "354.3"},    {118.1, 1, "118.1"},
      {2.0000001, 5, "2"},  {0.30273, 5, "0.30273"}, {-1e12, 2, "-1000000000"}, {7015.75, 1, "7015.8"},
      {0.125, 2, "0.13"},   {99.995, 0, "100"},     {1.0 / 3, 5, "0.33333"}, {-0.00001, 5, "-0.00001"},
  };
  for (const auto& c : cases) {
    std::string out;
    detail::pdf::AppendNumber(out, c.Value, c.Decimals);
    EXPECT_EQ(out, c.Text) << c.Value << " at " << c.Decimals;
  }
}

TEST(PdfWriter, GivesCairosWordsPositionsAndPixels) {
  const std::string ours = TempFile("ours.pdf"), cairo = TempFile("cairo.pdf");
  Write(ours, gdi::PdfEngine::Own, 2, 2, DrawEverything);
  Write(cairo, gdi::PdfEngine::Cairo, 0, 2, DrawEverything);
  pdf_compare::ExpectSamePages(ours, cairo, {"株式会社ハーバー", "御中"});
  // What the comparison rests on is there: the Japanese words, the vertical run, the Latin one.
  auto doc = pdf_compare::Open(ours);
  std::string all;
  for (const pdf_compare::Word& w : pdf_compare::Words(*doc, 0)) all += w.Text + " ";
  EXPECT_NE(all.find("請求書"), std::string::npos) << all;
  // Vertical text extracts a character a word, down the column.
  EXPECT_NE(all.find("縦 書 き の 「 住 所 」"), std::string::npos) << all;
  EXPECT_NE(all.find("1,234,567"), std::string::npos) << all;
  EXPECT_NE(all.find("御中"), std::string::npos) << all;
  EXPECT_NE(all.find("切り取られる"), std::string::npos) << all;
  if (!HasFailure()) {
    std::remove(ours.c_str());
    std::remove(cairo.c_str());
  }
}

TEST(PdfWriter, TheFileIsTheSameBytesWhateverTheNumberOfThreads) {
  const std::string first = SameBytesOnEveryThreadCount(40, DrawEverything, 2, true);
  ASSERT_GT(first.size(), 1000u);
  // And it reads: 40 pages, collated twice.
  const std::string path = TempFile("threads-read.pdf");
  {
    std::ofstream out(path, std::ios::binary);
    out << first;
  }
  auto doc = pdf_compare::Open(path);
  ASSERT_TRUE(doc);
  EXPECT_EQ(doc->pages(), 80);
  const auto w1 = pdf_compare::Words(*doc, 1), w41 = pdf_compare::Words(*doc, 41);
  ASSERT_FALSE(w1.empty());
  EXPECT_EQ(w1.front().Text, w41.front().Text);
  std::remove(path.c_str());
}

// Pages as the preview prints them: stored metafiles played onto the job's context (each played
// on a worker), with calls made straight on the context before and after. Every third page
// draws a vertical line and then one line across, so that the pages use their fonts in
// different orders.
struct RecordedPages {
  std::vector<HENHMETAFILE> Pages;
  explicit RecordedPages(int n) {
    for (int p = 0; p < n; ++p) {
      HDC rec = CreateEnhMetaFileW(nullptr, nullptr, nullptr, nullptr);
      if (p % 3 == 2) {
        PageUnits(rec);
        HFONT vertical = Font(u"@ＭＳ 明朝", -45, FW_NORMAL, false, 2700);
        HGDIOBJ old = SelectObject(rec, vertical);
        Text(rec, 1800, 600, u"縦の頁");
        HFONT gothic = Font(u"ＭＳ ゴシック", -50);
        SelectObject(rec, gothic);
        Text(rec, 300, 300, u"横の行 " + std::u16string(1, static_cast<char16_t>(u'0' + p % 10)));
        SelectObject(rec, old);
        DeleteObject(vertical);
        DeleteObject(gothic);
      } else {
        DrawEverything(rec, p);
      }
      Pages.push_back(CloseEnhMetaFile(rec));
    }
  }
  ~RecordedPages() {
    for (HENHMETAFILE mf : Pages) DeleteEnhMetaFile(mf);
  }
  void Draw(HDC dc, int page) const {
    SetMapMode(dc, MM_TEXT);
    HFONT gothic = Font(u"ＭＳ ゴシック", -40);
    HGDIOBJ old = SelectObject(dc, gothic);
    Text(dc, 100, 80, u"見出し " + std::u16string(1, static_cast<char16_t>(u'0' + page % 10)));
    const RECT r{0, 0, 2380, 3388};
    PlayEnhMetaFile(dc, Pages[static_cast<std::size_t>(page)], &r);
    SetMapMode(dc, MM_TEXT);
    Text(dc, 100, 3300, u"頁末");
    SelectObject(dc, old);
    DeleteObject(gothic);
  }
};

TEST(PdfWriter, PagesPlayedFromMetafilesOnWorkersAreTheSameBytesWhateverTheNumberOfThreads) {
  const RecordedPages recorded(9);
  const auto draw = [&](HDC dc, int page) { recorded.Draw(dc, page); };
  const std::string first = SameBytesOnEveryThreadCount(9, draw);
  ASSERT_GT(first.size(), 1000u);
  // And the pages are Cairo's: the same words at the same places, the same pixels, with the
  // calls around the metafile where they were made.
  const std::string ours = TempFile("played-ours.pdf"), cairo = TempFile("played-cairo.pdf");
  {
    std::ofstream out(ours, std::ios::binary);
    out << first;
  }
  Write(cairo, gdi::PdfEngine::Cairo, 0, 9, draw);
  pdf_compare::ExpectSamePages(ours, cairo, {"株式会社ハーバー", "御中"});
  auto doc = pdf_compare::Open(ours);
  ASSERT_TRUE(doc);
  ASSERT_EQ(doc->pages(), 9);
  for (int page : {0, 2, 8}) {
    SCOPED_TRACE("page " + std::to_string(page));
    std::string all;
    for (const pdf_compare::Word& w : pdf_compare::Words(*doc, page)) all += w.Text + " ";
    EXPECT_NE(all.find("見出し"), std::string::npos) << all;
    EXPECT_NE(all.find("頁末"), std::string::npos) << all;
    EXPECT_NE(all.find(page % 3 == 2 ? "横の行" : "1,234,567"), std::string::npos) << all;
  }
  if (!HasFailure()) {
    std::remove(ours.c_str());
    std::remove(cairo.c_str());
  }
}

// Dark pixels of page 1 at 150 dpi within a rectangle in page units (0.1 mm, from the sheet's
// printable corner of A4()).
int DarkPixels(const std::string& file, int left, int top, int right, int bottom) {
  auto doc = pdf_compare::Open(file);
  if (!doc) return -1;
  std::unique_ptr<poppler::page> page(doc->create_page(0));
  poppler::page_renderer r;
  const poppler::image im = r.render_page(page.get(), 150, 150);
  const auto px = [](int units, int offset) { return static_cast<int>((units * 300.0 / 254 + offset) / 2); };
  int dark = 0;
  for (int y = px(top, 60); y < px(bottom, 60); ++y) {
    const auto* row = reinterpret_cast<const unsigned char*>(im.const_data() + y * im.bytes_per_row());
    for (int x = px(left, 50); x < px(right, 50); ++x)
      if (row[4 * x] < 128 && row[4 * x + 1] < 128 && row[4 * x + 2] < 128) ++dark;
  }
  return dark;
}

// Text clipped to a cell: a run that overflows it is cut at its edge, one inside it is whole
// (a clip that cuts nothing is left out of the file), the words and pixels as Cairo's.
TEST(PdfWriter, TextClippedToItsCellIsCutAtTheEdgeAndWholeInside) {
  const auto draw = [](HDC dc, int) {
    PageUnits(dc);
    SetBkMode(dc, TRANSPARENT);
    HFONT gothic = Font(u"ＭＳ ゴシック", -50);
    HGDIOBJ old = SelectObject(dc, gothic);
    const RECT over{200, 200, 600, 280}, inside{200, 400, 1400, 480};
    const std::u16string a = u"はみ出す長い文字列のセル", b = u"収まる文字列";
    ExtTextOutW(dc, 210, 215, ETO_CLIPPED, &over, a.c_str(), static_cast<UINT>(a.size()), nullptr);
    ExtTextOutW(dc, 210, 415, ETO_CLIPPED, &inside, b.c_str(), static_cast<UINT>(b.size()), nullptr);
    SelectObject(dc, old);
    DeleteObject(gothic);
  };
  const std::string ours = TempFile("cell-ours.pdf"), cairo = TempFile("cell-cairo.pdf");
  Write(ours, gdi::PdfEngine::Own, 1, 1, draw);
  Write(cairo, gdi::PdfEngine::Cairo, 0, 1, draw);
  EXPECT_GT(DarkPixels(ours, 200, 200, 600, 280), 200);
  EXPECT_EQ(DarkPixels(ours, 602, 200, 1400, 280), 0);  // beyond the first cell's edge
  EXPECT_EQ(DarkPixels(cairo, 602, 200, 1400, 280), 0);
  const int whole = DarkPixels(ours, 200, 400, 1400, 480);
  EXPECT_GT(whole, 300);
  EXPECT_NEAR(whole, DarkPixels(cairo, 200, 400, 1400, 480), whole / 10);
  pdf_compare::ExpectSamePages(ours, cairo);
  auto doc = pdf_compare::Open(ours);
  ASSERT_TRUE(doc);
  std::string all;
  for (const pdf_compare::Word& w : pdf_compare::Words(*doc, 0)) all += w.Text + " ";
  EXPECT_NE(all.find("収まる文字列"), std::string::npos) << all;
  if (!HasFailure()) {
    std::remove(ours.c_str());
    std::remove(cairo.c_str());
  }
}

TEST(PdfWriter, ALongDocumentEmbedsEachFaceOnceWithTheGlyphsItUses) {
  const std::string path = TempFile("long.pdf");
  Write(path, gdi::PdfEngine::Own, 0, 1000, [](HDC dc, int page) {
    PageUnits(dc);
    HFONT f = Font(u"ＭＳ 明朝", -40);
    HGDIOBJ old = SelectObject(dc, f);
    Text(dc, 200, 200, u"明細 " + std::u16string(1, static_cast<char16_t>(u'0' + page % 10)));
    HFONT a = Font(u"Arial", -40);
    SelectObject(dc, a);
    Text(dc, 200, 300, u"Page");
    SelectObject(dc, old);
    DeleteObject(f);
    DeleteObject(a);
  });
  auto doc = pdf_compare::Open(path);
  ASSERT_TRUE(doc);
  ASSERT_EQ(doc->pages(), 1000);
  std::multiset<std::string> families;
  for (const poppler::font_info& f : doc->fonts()) {
    EXPECT_TRUE(f.is_embedded());
    EXPECT_TRUE(f.is_subset());
    std::string name = f.name();
    families.insert(name.substr(name.find('+') + 1));
  }
  EXPECT_EQ(families.size(), 2u);
  EXPECT_EQ(families.count("IPAMincho"), 1u);
  EXPECT_EQ(families.count("LiberationSans"), 1u);
  // A page costs its content and its page object, well under a kilobyte; the fonts are there
  // once, with the handful of glyphs used (the Japanese face alone is megabytes).
  const auto size = fs::file_size(path);
  EXPECT_LT(size, 1000u * 600u);
  const auto w = pdf_compare::Words(*doc, 999);
  ASSERT_EQ(w.size(), 3u);
  EXPECT_EQ(w[1].Text, "9");
  std::remove(path.c_str());
}

}  // namespace

namespace {

// The second path for positions: each character where the advances put it. Device units, so
// that the expected places are plain numbers; a long Latin line, where a writer that loses
// its rounding drifts.
TEST(PdfWriter, GlyphsSitWhereTheAdvancesPutThem) {
  const std::string path = TempFile("advances.pdf");
  const std::u16string text = u"Quarterly statement of account 2026 JPY total";
  std::vector<int> dx(text.size());
  for (std::size_t i = 0; i < dx.size(); ++i) dx[i] = 23 + static_cast<int>(i % 3);  // printer pixels
  {
    gdi::PdfOptions o;
    o.Engine = gdi::PdfEngine::Own;
    gdi::PdfTarget pdf(path, A4(), 1, false, o);
    HFONT f = Font(u"Arial", -42);
    HGDIOBJ old = SelectObject(pdf.DC(), f);
    SetTextAlign(pdf.DC(), TA_LEFT | TA_BASELINE);
    ExtTextOutW(pdf.DC(), 300, 500, 0, nullptr, text.c_str(), static_cast<UINT>(text.size()), dx.data());
    SelectObject(pdf.DC(), old);
    DeleteObject(f);
    pdf.Finish();
  }
  auto doc = pdf_compare::Open(path);
  ASSERT_TRUE(doc);
  std::unique_ptr<poppler::page> page(doc->create_page(0));
  const double pt = 72.0 / 300;
  int checked = 0;
  // Character i of the line starts at the printable corner + 300 + the advances before it.
  std::size_t index = 0;
  for (const poppler::text_box& b : page->text_list()) {
    const std::string word = b.text().to_latin1();
    const std::size_t at = text.size() > index ? std::u16string(text).find(std::u16string(word.begin(), word.end()), index)
                                                : std::u16string::npos;
    ASSERT_NE(at, std::u16string::npos) << word;
    for (std::size_t c = 0; c < word.size(); ++c) {
      int before = 0;
      for (std::size_t k = 0; k < at + c; ++k) before += dx[k];
      EXPECT_NEAR(b.char_bbox(static_cast<int>(c)).left(), (A4().OffsetX + 300 + before) * pt, 0.01)
          << word << " character " << c;
      ++checked;
    }
    index = at + word.size();
  }
  EXPECT_EQ(checked, 39);  // the characters that are not blanks
  std::remove(path.c_str());
}

}  // namespace
