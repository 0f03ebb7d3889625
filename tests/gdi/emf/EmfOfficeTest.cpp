// Our page images open in another program: LibreOffice converts an EMF we recorded to PDF and
// the PDF holds our text, in our order. Needs soffice (package libreoffice-draw) and pdftotext
// (poppler-utils); without them the test fails and says so.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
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

  // Converts the file to PDF in a private profile; a fresh profile sometimes makes the first
  // start end early, so one more try.
  fs::path ToPdf(const fs::path& emf) {
    const fs::path pdf = FDir / (emf.stem().string() + ".pdf");
    const std::string cmd = "timeout 180 soffice --headless --norestore --nologo -env:UserInstallation=file://" +
                            (FDir / "profile").string() + " --convert-to pdf --outdir " + Quote(FDir) + " " +
                            Quote(emf) + " > " + Quote(FDir / "soffice.log") + " 2>&1";
    for (int attempt = 0; attempt < 2 && !fs::exists(pdf); ++attempt) std::system(cmd.c_str());
    return pdf;
  }

  fs::path FDir;
};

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
