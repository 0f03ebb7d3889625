// The CUPS backend's own logic that needs no scheduler: job options from a block, and the
// per-user store of paper forms.
#include <gtest/gtest.h>
#include <unistd.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <cstring>
#include <functional>
#include <map>
#include <optional>

#include "platform/base/Exceptions.h"

#include "platform/spooler/detail/CupsBackend.h"
#include "platform/spooler/detail/DevModeRules.h"
#include "platform/spooler/detail/FormStore.h"

namespace {

using Options = std::map<std::string, std::string>;

// A printer with every ability switched on, so that a test only has to take away what it wants
// missing. A4 is its one paper besides sizes given by the user.
detail::PrinterModel Queue() {
  detail::PrinterModel p;
  p.Name = u"Q";
  p.Destination = "Q";
  detail::PaperSpec a4;
  a4.Code = DMPAPER_A4;
  a4.Name = u"A4 210 x 297 mm";
  a4.Media = "iso_a4_210x297mm";
  // The same sheet in two units: Width and Length in tenths of a millimetre as in a DEVMODEW, W
  // and H in hundredths as IPP's media-size wants them. 210 mm is 2100 and 21000.
  a4.Width = 2100;
  a4.Length = 2970;
  a4.W = 21000;
  a4.H = 29700;
  p.Papers.push_back(a4);
  p.DefaultPaper = DMPAPER_A4;
  // The last item is the media-source keyword. It is empty for the automatic bin, so a job from
  // there names no source and can use plain `media`.
  p.Bins = {{DMBIN_AUTO, u"自動選択", ""}, {DMBIN_UPPER, u"上段トレイ", "top"}};
  p.DefaultBin = DMBIN_AUTO;
  p.Color = p.Duplex = p.Collate = true;
  p.Resolutions = {{300, 300}, {600, 600}};
  return p;
}

// Takes the change through the steps of a real job: default block, change, check against the
// printer by MergeBlock, then the options. A value the printer does not have is therefore already
// replaced when CupsJobOptions sees it.
Options OptionsFor(const detail::PrinterModel& p, const std::function<void(DEVMODEW&)>& change) {
  std::vector<BYTE> block = detail::DefaultBlock(p);
  change(*reinterpret_cast<DEVMODEW*>(block.data()));
  const std::vector<BYTE> valid = detail::MergeBlock(p, {}, block.data(), block.size());
  // Copied into a real DEVMODEW, so that the fields are read from a properly aligned object and
  // not from raw bytes.
  DEVMODEW dm;
  std::memcpy(&dm, valid.data(), sizeof dm);
  Options o;
  // The map would silently keep the first of two equal keys; checking emplace's result makes an
  // option given twice fail the test.
  for (const auto& [k, v] : detail::CupsJobOptions(p, dm)) EXPECT_TRUE(o.emplace(k, v).second) << "twice: " << k;
  return o;
}

TEST(CupsJobOptions, FromTheBlocksFields) {
  const detail::PrinterModel p = Queue();
  struct Case {
    const char* what;
    std::function<void(DEVMODEW&)> change;
    Options want;          // must be present with these values
    // Keys that must not appear. An option in neither list is not looked at, so a case names just
    // what it is about.
    std::vector<std::string> absent;
  };
  // Each case starts from fresh defaults, as OptionsFor builds a new block every time. `media` and
  // `media-col` exclude each other: as soon as a bin has a source, the paper moves into media-col
  // with its size in W and H.
  const Case cases[] = {
      {"defaults", [](DEVMODEW&) {},
       {{"media", "iso_a4_210x297mm"}, {"copies", "1"}, {"print-color-mode", "color"}, {"sides", "one-sided"}},
       {"media-col", "multiple-document-handling", "orientation-requested"}},
      {"a bin with a source travels in media-col", [](DEVMODEW& d) { d.dmDefaultSource = DMBIN_UPPER; },
       {{"media-col", "{media-size={x-dimension=21000 y-dimension=29700} media-source=top}"}},
       {"media", "media-source"}},
      {"user size", [](DEVMODEW& d) {
         // 1500 x 2000 tenths of a millimetre become 150x200mm in the media name.
         d.dmPaperSize = DMPAPER_USER;
         d.dmPaperWidth = 1500;
         d.dmPaperLength = 2000;
       },
       {{"media", "custom_150x200mm_150x200mm"}}, {}},
      {"collated copies", [](DEVMODEW& d) {
         d.dmCopies = 3;
         d.dmCollate = DMCOLLATE_TRUE;
       },
       {{"copies", "3"}, {"multiple-document-handling", "separate-documents-collated-copies"}}, {}},
      {"uncollated copies", [](DEVMODEW& d) {
         d.dmCopies = 2;
         d.dmCollate = DMCOLLATE_FALSE;
       },
       {{"multiple-document-handling", "separate-documents-uncollated-copies"}}, {}},
      {"monochrome", [](DEVMODEW& d) { d.dmColor = DMCOLOR_MONOCHROME; }, {{"print-color-mode", "monochrome"}}, {}},
      {"long edge", [](DEVMODEW& d) { d.dmDuplex = DMDUP_VERTICAL; }, {{"sides", "two-sided-long-edge"}}, {}},
      {"short edge", [](DEVMODEW& d) { d.dmDuplex = DMDUP_HORIZONTAL; }, {{"sides", "two-sided-short-edge"}}, {}},
      {"resolution", [](DEVMODEW& d) { d.dmPrintQuality = d.dmYResolution = 600; },
       {{"printer-resolution", "600dpi"}}, {}},
      {"landscape is the PDF's own shape", [](DEVMODEW& d) { d.dmOrientation = DMORIENT_LANDSCAPE; },
       {{"media", "iso_a4_210x297mm"}}, {"orientation-requested"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Options o = OptionsFor(p, c.change);
    for (const auto& [k, v] : c.want) {
      // Ends the test if the key is missing, because at() in the next line would throw.
      ASSERT_TRUE(o.count(k)) << k;
      EXPECT_EQ(o.at(k), v) << k;
    }
    for (const std::string& k : c.absent) EXPECT_FALSE(o.count(k)) << k;
  }
}

TEST(CupsJobOptions, OnlyWhatThePrinterHas) {
  detail::PrinterModel p = Queue();
  // An ability the printer lacks must leave its option out altogether, not send it with a neutral
  // value such as one-sided.
  p.Color = p.Duplex = p.Collate = false;
  p.Resolutions = {{300, 300}};
  // Two copies, since with a single one multiple-document-handling is absent even on a printer
  // that collates.
  const Options o = OptionsFor(p, [](DEVMODEW& d) { d.dmCopies = 2; });
  for (const char* k : {"print-color-mode", "sides", "multiple-document-handling", "printer-resolution"})
    EXPECT_FALSE(o.count(k)) << k;
  // The number of copies is sent whether or not the printer collates.
  EXPECT_EQ(o.at("copies"), "2");
}

// The tests change XDG_CONFIG_HOME and HOME for the whole process, so the fixture puts both back
// afterwards. It only clears the folder; creating it is left to the test or to the store.
class FormStore : public ::testing::Test {
 protected:
  void SetUp() override {
    // ctest runs each case as a process of its own, side by side: one folder each.
    FDir = std::filesystem::path(::testing::TempDir()) /
           ("formstore-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" +
            std::to_string(::getpid()));
    std::filesystem::remove_all(FDir);
    const char* x = std::getenv("XDG_CONFIG_HOME");
    const char* h = std::getenv("HOME");
    // Copied at once, because a later setenv may invalidate the pointer from getenv. The optional
    // keeps "not set" apart from "set to nothing", and TearDown restores exactly that state.
    FOldXdg = x ? std::optional<std::string>(x) : std::nullopt;
    FOldHome = h ? std::optional<std::string>(h) : std::nullopt;
  }
  void TearDown() override {
    if (FOldXdg) ::setenv("XDG_CONFIG_HOME", FOldXdg->c_str(), 1); else ::unsetenv("XDG_CONFIG_HOME");
    if (FOldHome) ::setenv("HOME", FOldHome->c_str(), 1); else ::unsetenv("HOME");
    std::filesystem::remove_all(FDir);
  }
  std::filesystem::path FDir;
  std::optional<std::string> FOldXdg, FOldHome;
};

TEST_F(FormStore, LivesUnderTheUsersConfigFolder) {
  ::setenv("XDG_CONFIG_HOME", (FDir / "xdg").c_str(), 1);
  EXPECT_EQ(detail::FormStorePath(u"PDF"), (FDir / "xdg/harbor/forms/PDF.txt").string());
  // Names become safe file names, one file per printer.
  EXPECT_EQ(detail::FormStorePath(u"a/b c"), (FDir / "xdg/harbor/forms/a%2Fb%20c.txt").string());
  // Replacing odd characters by an underscore would make these two printers share one file;
  // percent codes keep them apart.
  EXPECT_NE(detail::FormStorePath(u"a/b"), detail::FormStorePath(u"a_b"));
  // The dots stay, but a % goes in front of them, so the name can no longer be read as the parent
  // folder.
  EXPECT_EQ(detail::FormStorePath(u".."), (FDir / "xdg/harbor/forms/%...txt").string());
  ::unsetenv("XDG_CONFIG_HOME");
  ::setenv("HOME", (FDir / "home").c_str(), 1);
  // Without XDG_CONFIG_HOME the path falls back to .config in the home folder.
  EXPECT_EQ(detail::FormStorePath(u"PDF"), (FDir / "home/.config/harbor/forms/PDF.txt").string());
  ::unsetenv("HOME");
  // With neither variable there is no place for the store. The path is then empty, and writing to
  // it throws instead of losing the forms unnoticed.
  EXPECT_EQ(detail::FormStorePath(u"PDF"), "");
  EXPECT_THROW(detail::WriteFormStore("", {}), EFCreateError);
}

TEST_F(FormStore, WritesAndReadsBack) {
  const std::string path = (FDir / "forms" / "P.txt").string();
  EXPECT_TRUE(detail::ReadFormStore(path).empty());  // no file yet
  // The gap between 257 and 260 shows that codes are stored and not counted anew on reading. The
  // second form's area is smaller than its sheet, so an area made up from the size would be
  // noticed.
  const std::vector<detail::FormSpec> forms = {{257, u"納品書 (連続)", 203200, 139700, {0, 0, 203200, 139700}},
                                               {260, u"Slip", 100000, 50000, {1000, 2000, 99000, 48000}}};
  // The folder does not exist yet, so writing has to create it.
  detail::WriteFormStore(path, forms);
  const auto back = detail::ReadFormStore(path);
  ASSERT_EQ(back.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(back[i].Code, forms[i].Code);
    EXPECT_EQ(back[i].Name, forms[i].Name);
    EXPECT_EQ(back[i].Cx, forms[i].Cx);
    EXPECT_EQ(back[i].Cy, forms[i].Cy);
    EXPECT_EQ(back[i].Area.left, forms[i].Area.left);
    EXPECT_EQ(back[i].Area.bottom, forms[i].Area.bottom);
  }
  // An empty list replaces what was stored; it does not leave the old forms in place.
  detail::WriteFormStore(path, {});
  EXPECT_TRUE(detail::ReadFormStore(path).empty());
}

TEST_F(FormStore, DamagedLinesAreSkipped) {
  // Needed here because the file is written with a plain ofstream, which does not create folders.
  std::filesystem::create_directories(FDir);
  const std::string path = (FDir / "damaged.txt").string();
  // Cells are code, width, height, the area's left, top, right and bottom, then the name, divided
  // by tabs. The area 1001 wide is refused on a sheet of 1000, and of two lines with code 257 the
  // first one stays. The unnamed stream closes at the end of the statement, so the text is on disk
  // before it is read.
  std::ofstream(path) << "# comment\n"
                         "257\t1000\t2000\t0\t0\t1000\t2000\tgood\n"
                         "258\t1000\t2000\t0\t0\t1000\n"                    // too few cells
                         "259\t10x0\t2000\t0\t0\t1000\t2000\tbad number\n"
                         "256\t1000\t2000\t0\t0\t1000\t2000\tcode of the user size\n"
                         "260\t1000\t2000\t0\t0\t1001\t2000\tarea outside\n"
                         "257\t1000\t2000\t0\t0\t1000\t2000\tsame code\n"
                         "261\t1000\t2000\t0\t0\t1000\t2000\t\n"            // no name
                         "262\t-5\t2000\t0\t0\t1000\t2000\tnegative\n"
                         "263\t3000\t2000\t10\t10\t2990\t1990\talso good\n";
  const auto forms = detail::ReadFormStore(path);
  // One bad line costs only itself: the last line is still read after all the damaged ones.
  ASSERT_EQ(forms.size(), 2u);
  EXPECT_EQ(forms[0].Name, u"good");
  EXPECT_EQ(forms[1].Name, u"also good");
}

}  // namespace
