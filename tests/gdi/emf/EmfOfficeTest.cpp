// Our page images open in another program: LibreOffice converts an EMF we recorded to PDF and
// the PDF holds our text, in our order. Needs soffice (package libreoffice-draw) and pdftotext
// (poppler-utils); without them the test fails and says so.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>
#include <unistd.h>

#include "platform/base/Rounding.h"
#include "platform/gdi/Gdi.h"
#include "platform/gdi/RenderTargets.h"
#include "tests/gdi/emf/EmfTestUtil.h"

namespace {

namespace fs = std::filesystem;

bool OnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "");
  for (std::string dir; std::getline(dirs, dir, ':');)
    if (!dir.empty() && fs::exists(fs::path(dir) / program)) return true;
  return false;
}

std::string Quote(const fs::path& p) { return "'" + p.string() + "'"; }

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class EmfInOffice : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(OnPath("soffice")) << "soffice is not installed: the integration tests need the Debian package "
                                      "libreoffice-draw (scripts/setup-deps installs it)";
    ASSERT_TRUE(OnPath("pdftotext")) << "pdftotext is not installed: it comes with the package poppler-utils";
    FDir = fs::temp_directory_path() / ("emf-office-" + std::to_string(::getpid()));
    fs::create_directories(FDir);
  }
  void TearDown() override {
    std::error_code ec;
    if (!FDir.empty()) fs::remove_all(FDir, ec);
  }

  // Converts the file to PDF (or another format) in a private profile; a fresh profile
  // sometimes makes the first start end early, so one more try.
  fs::path ToPdf(const fs::path& file, const std::string& format = "pdf") {
    const fs::path out = FDir / (file.stem().string() + "." + format);
    const std::string cmd = "timeout 180 soffice --headless --norestore --nologo -env:UserInstallation=file://" +
                            (FDir / "profile").string() + " --convert-to " + format + " --outdir " + Quote(FDir) +
                            " " + Quote(file) + " > " + Quote(FDir / "soffice.log") + " 2>&1";
    for (int attempt = 0; attempt < 2 && !fs::exists(out); ++attempt) std::system(cmd.c_str());
    return out;
  }

  fs::path FDir;
};

// A grey image: 0 black .. 255 white, row-major.
struct Grey {
  int Width = 0, Height = 0;
  std::vector<int> Pixels;
  int At(int x, int y) const { return Pixels[static_cast<std::size_t>(y) * Width + x]; }
};

// The first page of a PDF, rasterised by pdftoppm (a binary PGM), at dpi or to a size.
Grey RasterisePdf(const fs::path& pdf, const fs::path& prefix, int dpi, int width = 0, int height = 0) {
  Grey g;
  const std::string size = width > 0 ? "-scale-to-x " + std::to_string(width) + " -scale-to-y " + std::to_string(height)
                                     : "-r " + std::to_string(dpi);
  const std::string cmd = "pdftoppm -gray -singlefile " + size + " " + Quote(pdf) + " " + Quote(prefix) + " 2>/dev/null";
  if (std::system(cmd.c_str()) != 0) return g;
  std::ifstream in(prefix.string() + ".pgm", std::ios::binary);
  std::string magic;
  int maxval = 0;
  in >> magic >> g.Width >> g.Height >> maxval;
  in.get();
  if (magic != "P5" || maxval != 255 || g.Width <= 0 || g.Height <= 0) return Grey{};
  std::string bytes(static_cast<std::size_t>(g.Width) * g.Height, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  for (char c : bytes) g.Pixels.push_back(static_cast<unsigned char>(c));
  return g;
}

// Grey as pdftoppm -gray makes it from a colour.
int Luma(std::uint32_t rgb) {
  return static_cast<int>(((rgb >> 16 & 0xFF) * 299 + (rgb >> 8 & 0xFF) * 587 + (rgb & 0xFF) * 114 + 500) / 1000);
}

Grey FromImage(const gdi::ImageTarget& img) {
  Grey g{img.Width(), img.Height(), {}};
  for (int y = 0; y < g.Height; ++y)
    for (int x = 0; x < g.Width; ++x) {
      const std::uint32_t p = img.Pixel(x, y);
      g.Pixels.push_back(Luma(p));
    }
  return g;
}

// An office's export to a metafile format ("emf" or "wmf"), played by us onto 800 x 400.
void PlayExport(const fs::path& file, const std::string& format, Grey& out) {
  ASSERT_TRUE(fs::exists(file)) << "soffice made no " << format << ":\n" << ReadAll(file.parent_path() / "soffice.log");
  const std::string bytes = ReadAll(file);
  const auto* data = reinterpret_cast<const BYTE*>(bytes.data());
  EmfHandle mf(format == "emf" ? SetEnhMetaFileBits(static_cast<UINT>(bytes.size()), data)
                               : SetWinMetaFileBits(static_cast<UINT>(bytes.size()), data));
  ASSERT_TRUE(mf) << format;
  gdi::ImageTarget t(800, 400);
  const RECT all{0, 0, 800, 400};
  ASSERT_TRUE(PlayEnhMetaFile(t.DC(), mf.get(), &all));
  out = FromImage(t);
}

// The dark runs of one row, each as its ink-weighted centre (so that smoothed edges measure
// where the line runs, not how wide it was drawn).
std::vector<double> InkCentres(const Grey& g, int y) {
  std::vector<double> centres;
  double ink = 0, moment = 0;
  for (int x = 0; x <= g.Width; ++x) {
    const int v = x < g.Width ? 255 - g.At(x, y) : 0;
    if (v > 40) {
      ink += v;
      moment += v * (x + 0.5);
    } else if (ink > 0) {
      centres.push_back(moment / ink);
      ink = moment = 0;
    }
  }
  return centres;
}

// A box's width measured against two reference lines 400 units apart, on every row that
// crosses the box's two sides and both lines; the median of the rows. -1 when no row does.
double BoxWidthInUnits(const Grey& g) {
  std::vector<double> widths;
  for (int y = 0; y < g.Height; ++y) {
    const std::vector<double> c = InkCentres(g, y);
    if (c.size() != 4) continue;
    const double unit = (c[3] - c[2]) / 400;
    if (unit > 0) widths.push_back((c[1] - c[0]) / unit);
  }
  if (widths.empty()) return -1;
  std::sort(widths.begin(), widths.end());
  return widths[widths.size() / 2];
}

// The box records hold their right and bottom edges inclusive: a box we record is as wide in
// LibreOffice's drawing of our file as in our own player's. Measured against two vertical
// lines, whose records are plain points in every reader.
TEST_F(EmfInOffice, RecordedBoxIsAsWideInTheConversionAsInOurPlayer) {
  ASSERT_TRUE(OnPath("pdftoppm")) << "pdftoppm is not installed: it comes with the package poppler-utils";
  auto screen = CreateReferenceContext(gdi::ScreenCaps());
  const fs::path emf = FDir / "box.emf";
  // 1100 x 400 pixels of the 96 dpi reference, in 0.01 mm.
  const RECT frame{0, 0, MulDiv(1100, 2540, 96), MulDiv(400, 2540, 96)};
  HDC dc = CreateEnhMetaFileW(screen.get(), Utf8ToString(emf.string()).c_str(), &frame, u"box\0\0");
  SelectObject(dc, GetStockObject(NULL_BRUSH));
  Rectangle(dc, 100, 100, 500, 300);  // its sides run through x = 100 and x = 499
  const POINT left[] = {{600, 50}, {600, 350}}, right[] = {{1000, 50}, {1000, 350}};
  Polyline(dc, left, 2);
  Polyline(dc, right, 2);
  EmfHandle mf(CloseEnhMetaFile(dc));
  ASSERT_TRUE(mf);

  // Ours, played at twice the size.
  gdi::ImageTarget ours(2200, 800);
  const RECT dest{0, 0, 2200, 800};
  ASSERT_TRUE(PlayEnhMetaFile(ours.DC(), mf.get(), &dest));
  const double played = BoxWidthInUnits(FromImage(ours));
  EXPECT_NEAR(played, 399, 0.25);

  const fs::path pdf = ToPdf(emf);
  ASSERT_TRUE(fs::exists(pdf)) << "soffice made no PDF:\n" << ReadAll(FDir / "soffice.log");
  const Grey theirs = RasterisePdf(pdf, FDir / "box", 192);
  ASSERT_GT(theirs.Width, 0) << "pdftoppm gave no page";
  const double converted = BoxWidthInUnits(theirs);
  EXPECT_NEAR(converted, played, 0.25) << "LibreOffice draws the box " << converted << " units wide, we draw it "
                                       << played;
}

// A drawing made for the purpose (data/office-shapes.svg: a red box, a blue square with a hole,
// a green disc, a curve, a line of text) exported by the office as an enhanced and as an
// old-style metafile here and now: both play with the shapes where the drawing has them, and
// the office's own PDF of the drawing has them there too.
TEST_F(EmfInOffice, DrawingsTheOfficeExportsPlayWhereTheOfficeDrawsThem) {
  ASSERT_TRUE(OnPath("pdftoppm")) << "pdftoppm is not installed: it comes with the package poppler-utils";
  const fs::path svg = FDir / "shapes.svg";
  fs::copy_file(HARBOR_TEST_DATA "/office-shapes.svg", svg);
  // Grey levels (0 black .. 255 white) at drawing units (2000 x 1000 over 800 x 400 pixels).
  struct Spot {
    const char* What;
    double X, Y;
    int Grey;
  };
  const Spot spots[] = {
      {"red box", 400, 300, Luma(0xFF0000)},  {"blue square", 850, 400, Luma(0x0000FF)},
      {"its hole", 1100, 400, 255},           {"green disc", 1700, 300, Luma(0x00AA00)},
      {"between the shapes", 750, 600, 255},     {"below the disc", 1700, 700, 255},
  };
  const auto expectSpots = [&](const Grey& g, const std::string& how) {
    ASSERT_EQ(g.Width, 800) << how;
    for (const Spot& s : spots)
      EXPECT_NEAR(g.At(static_cast<int>(s.X * 0.4), static_cast<int>(s.Y * 0.4)), s.Grey, 12) << s.What << ", " << how;
    long textInk = 0;
    for (int y = 330; y < 390; ++y)
      for (int x = 360; x < 600; ++x)
        if (g.At(x, y) < 128) ++textInk;
    EXPECT_GT(textInk, 500) << "text, " << how;
  };
  for (const std::string format : {"emf", "wmf"}) {
    Grey played;
    PlayExport(ToPdf(svg, format), format, played);
    if (HasFatalFailure()) return;
    expectSpots(played, "our playback of the office's " + format);
  }
  const fs::path pdf = ToPdf(svg);
  ASSERT_TRUE(fs::exists(pdf)) << "soffice made no PDF:\n" << ReadAll(FDir / "soffice.log");
  expectSpots(RasterisePdf(pdf, FDir / "shapes", 0, 800, 400), "the office's PDF");
}

// A fill of a drawing's own pattern (data/office-pattern.svg: stripes of red and blue, 20 units
// each from the drawing's origin, over (100..900, 100..400): 40 stripes, blue first), which the
// office exports as tiles of bitmaps under a clip. Each export may frame the drawing its own
// way, so the stripes are measured from the fill's own edges: in both metafiles and in the
// office's PDF, 40 of them, alternating from blue.
TEST_F(EmfInOffice, APatternFillTheOfficeExportsPlaysInItsStripes) {
  ASSERT_TRUE(OnPath("pdftoppm")) << "pdftoppm is not installed: it comes with the package poppler-utils";
  const fs::path svg = FDir / "pattern.svg";
  fs::copy_file(HARBOR_TEST_DATA "/office-pattern.svg", svg);
  const auto expectStripes = [&](const Grey& g, const std::string& how) {
    ASSERT_GT(g.Width, 0) << how;
    const int y = g.Height / 2;
    int left = 0, right = g.Width - 1;
    while (left < g.Width && g.At(left, y) > 240) ++left;
    while (right > left && g.At(right, y) > 240) --right;
    ASSERT_GT(right - left, 200) << "no fill, " << how;
    const double stripe = (right + 1 - left) / 40.0;
    int wrong = 0;
    for (int k = 0; k < 40; ++k) {
      const int want = k % 2 == 0 ? Luma(0x0000FF) : Luma(0xFF0000);
      if (std::abs(g.At(static_cast<int>(left + (k + 0.5) * stripe), y) - want) > 12) ++wrong;
    }
    EXPECT_EQ(wrong, 0) << "of 40 stripes, " << how;
  };
  for (const std::string format : {"emf", "wmf"}) {
    Grey played;
    PlayExport(ToPdf(svg, format), format, played);
    if (HasFatalFailure()) return;
    expectStripes(played, "our playback of the office's " + format);
  }
  const fs::path pdf = ToPdf(svg);
  ASSERT_TRUE(fs::exists(pdf)) << "soffice made no PDF:\n" << ReadAll(FDir / "soffice.log");
  expectStripes(RasterisePdf(pdf, FDir / "pattern", 0, 800, 400), "the office's PDF");
}

TEST_F(EmfInOffice, PageImageConvertsToPdfWithOurText) {
  // A page as the system records it: an A4 printer at 600 dpi, 0.1 mm page units.
  gdi::DeviceCaps caps;
  caps.Technology = DT_RASPRINTER;
  caps.HorzRes = caps.PhysicalWidth = 4960;
  caps.VertRes = caps.PhysicalHeight = 7015;
  caps.LogPixelsX = caps.LogPixelsY = 600;
  caps.HorzSizeMM = 210;
  caps.VertSizeMM = 297;
  auto printer = CreateReferenceContext(caps);
  const fs::path emf = FDir / "page.emf";
  const RECT frame{0, 0, 20990, 29690};
  HDC dc = CreateEnhMetaFileW(printer.get(), Utf8ToString(emf.string()).c_str(), &frame, u"Harbor\0page\0");
  SetMapMode(dc, MM_ANISOTROPIC);
  SetWindowExtEx(dc, 2099, 2969, nullptr);
  SetViewportExtEx(dc, MulDiv(20990, 4960, 21000), MulDiv(29690, 7015, 29700), nullptr);
  SetBkMode(dc, TRANSPARENT);
  LOGFONTW lf{};
  lf.lfHeight = -50;
  const char16_t face[] = u"ＭＳ 明朝";
  std::copy(std::begin(face), std::end(face), lf.lfFaceName);
  HFONT font = CreateFontIndirectW(&lf);
  SelectObject(dc, font);
  const std::u16string line = u"Harbor 請求書 2024";
  TextOutW(dc, 200, 300, line.data(), static_cast<int>(line.size()));
  TextOutW(dc, 200, 600, u"合計金額", 4);
  Rectangle(dc, 100, 100, 1999, 2869);
  SelectObject(dc, GetStockObject(SYSTEM_FONT));
  DeleteObject(font);
  EmfHandle mf(CloseEnhMetaFile(dc));
  ASSERT_TRUE(mf);
  ASSERT_TRUE(fs::exists(emf));

  const fs::path pdf = ToPdf(emf);
  ASSERT_TRUE(fs::exists(pdf)) << "soffice made no PDF:\n" << ReadAll(FDir / "soffice.log");
  const fs::path text = FDir / "page.txt";
  ASSERT_EQ(std::system(("pdftotext -bbox " + Quote(pdf) + " " + Quote(text)).c_str()), 0);
  const std::string words = ReadAll(text);

  // Every word, with its box; the first line's words stand left to right on one line, the
  // second line below them.
  struct Word {
    double X, Y;
  };
  std::map<std::string, Word> found;
  const std::regex word(R"re(<word xMin="([0-9.]+)" yMin="([0-9.]+)"[^>]*>([^<]*)</word>)re");
  for (std::sregex_iterator it(words.begin(), words.end(), word), end; it != end; ++it)
    found[(*it)[3]] = {std::stod((*it)[1]), std::stod((*it)[2])};
  for (const char* w : {"Harbor", "請求書", "2024", "合計金額"})
    ASSERT_TRUE(found.count(w)) << "'" << w << "' is not in the PDF's text:\n" << words;
  EXPECT_LT(found["Harbor"].X, found["請求書"].X);
  EXPECT_LT(found["請求書"].X, found["2024"].X);
  EXPECT_NEAR(found["Harbor"].Y, found["2024"].Y, 1.0);
  EXPECT_GT(found["合計金額"].Y, found["Harbor"].Y + 20);  // 30 mm lower, scaled into the page
  EXPECT_NEAR(found["合計金額"].X, found["Harbor"].X, 1.0);
}

}  // namespace
