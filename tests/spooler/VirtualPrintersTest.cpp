/*
 * Checks how a printer description becomes printers, and how the spooler calls behave as that
 * description changes. The first group hands text straight to ParseVirtualPrinters and looks at
 * the models or the error message, and also covers the file names made from job titles. The later
 * groups go through a real file and the environment variable, using EnumPrintersW,
 * DeviceCapabilitiesW, the Printer object and the backend itself. They expect a bad or missing
 * file to mean no printers plus a message on stderr, and a changed file to be picked up on the
 * next call.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <optional>

#include "VirtualFixture.h"
#include "platform/spooler/detail/Backend.h"
#include "platform/spooler/detail/VirtualPrinters.h"

using namespace spoolertest;

namespace {

TEST(VirtualPrinterDescription, ReadsEveryKey) {
  std::vector<detail::PrinterModel> printers;
  std::string error;
  ASSERT_TRUE(detail::ParseVirtualPrinters(StandardPrinters("/tmp/jobs"), printers, error)) << error;
  ASSERT_EQ(printers.size(), 3u);
  const detail::PrinterModel& e = printers[0];
  EXPECT_EQ(e.Name, u"EPSON PM-3300C");
  EXPECT_EQ(e.Driver, u"EPSON PM-3300C");  // defaults to the name
  EXPECT_EQ(e.Port, u"USB001");
  EXPECT_TRUE(e.IsDefault);
  EXPECT_FALSE(e.Hidden);
  EXPECT_EQ(e.DpiX, 720);
  EXPECT_EQ(e.DpiY, 720);
  EXPECT_EQ(e.Resolutions, (std::vector<std::pair<int, int>>{{360, 360}, {720, 720}}));
  EXPECT_EQ(e.DevModeSize, 578);
  EXPECT_EQ(e.DriverVersion, 0x400);
  EXPECT_TRUE(e.Color);
  EXPECT_FALSE(e.Duplex);
  EXPECT_TRUE(e.Collate);
  ASSERT_EQ(e.Papers.size(), 3u);
  EXPECT_EQ(e.Papers[0].Code, 9);
  EXPECT_EQ(e.Papers[0].Name, u"A4 210 x 297 mm");
  EXPECT_EQ(e.Papers[0].W, 5950);
  EXPECT_EQ(e.Papers[0].B, 395);
  // 5950 pixels at 720 dpi come to about 2099 tenths of a millimetre; the expected 2100 is the
  // exact A4 width that code 9 stands for.
  EXPECT_EQ(e.Papers[0].Width, 2100);  // the code's size: the pixels agree with it
  EXPECT_EQ(e.Papers[2].Name, u"はがき 100 x 148 mm");
  ASSERT_EQ(e.Bins.size(), 2u);
  EXPECT_EQ(e.Bins[0].Name, u"ｵｰﾄｼｰﾄﾌｨｰﾀﾞ");
  EXPECT_EQ(e.DefaultPaper, 9);  // the first paper
  EXPECT_EQ(e.DefaultBin, 7);    // the first bin
  EXPECT_EQ(e.JobsFolder, "/tmp/jobs");
  EXPECT_TRUE(printers[1].Hidden);
  EXPECT_EQ(printers[1].DpiY, 200);  // one dpi value serves both directions
  EXPECT_FALSE(printers[1].IsDefault);
  const detail::PrinterModel& l = printers[2];
  EXPECT_EQ(l.Server, u"\\\\office");
  EXPECT_EQ(l.Port, u"LPT1:");
  EXPECT_EQ(l.MaxCopies, 99);
  EXPECT_EQ(l.DefaultPaper, 9);
  EXPECT_EQ(l.DefaultBin, 2);
}

TEST(VirtualPrinterDescription, DefaultIsTheFirstVisiblePrinterWhenNoneIsNamed) {
  std::vector<detail::PrinterModel> printers;
  std::string error;
  // A comes first but is hidden, so the default must pass over it and fall on B.
  const std::string text = "[printer]\nname = A\nhidden = yes\ndpi = 300\npaper = 9 A4 2480 3508 0 0 0 0\n"
                           "[printer]\nname = B\ndpi = 300\npaper = 9 A4 2480 3508 0 0 0 0\n";
  ASSERT_TRUE(detail::ParseVirtualPrinters(text, printers, error)) << error;
  EXPECT_FALSE(printers[0].IsDefault);
  EXPECT_TRUE(printers[1].IsDefault);
}

TEST(VirtualPrinterDescription, QuotesCommentsAndLineEnds) {
  std::vector<detail::PrinterModel> printers;
  std::string error;
  // The text starts with a UTF-8 byte order mark and ends its lines in CR LF; neither may leak
  // into a section name or value. A hash starts a comment outside quotes but is plain text within
  // them.
  const std::string text =
      "\xEF\xBB\xBF[printer]\r\n"
      "  name = \"Printer #2 \\\"big\\\"\"   # the quotes keep the hash\r\n"
      "driver = Some  Driver   # spaces inside stay\r\n"
      "dpi = 300 300\r\n"
      "paper = 9 \"A4 # not a comment\" 2480 3508 0 0 0 0\r\n";
  ASSERT_TRUE(detail::ParseVirtualPrinters(text, printers, error)) << error;
  ASSERT_EQ(printers.size(), 1u);
  EXPECT_EQ(printers[0].Name, u"Printer #2 \"big\"");
  EXPECT_EQ(printers[0].Driver, u"Some  Driver");
  EXPECT_EQ(printers[0].Papers[0].Name, u"A4 # not a comment");
}

TEST(VirtualPrinterDescription, DamagedFilesAreRejectedWithTheLine) {
  const std::string ok = "[printer]\nname = P\ndpi = 300\npaper = 9 A4 2480 3508 10 10 10 10\n";
  struct Case {
    std::string text;
    const char* says;
  };
  // Some cases pin the order of checks: a second dpi of 0 is reported as a repeat, while a first
  // one is reported for its value. Strips of 60 and 40 use up all 100 pixels of the width. The NUL
  // case passes its length, 19, because a plain C string would end before the NUL, and the literal
  // after \x01 is split so that the b is not read as another hex digit.
  const Case cases[] = {
      {"name = P\n", "line 1: 'name' outside"},
      {"[printers]\n", "line 1: unknown section"},
      {ok + "colour = yes\n", "line 5: unknown key"},
      {ok + "dpi = 600\n", "line 5: dpi: given twice"},
      {ok + "hidden = maybe\n", "line 5: hidden: expected yes or no"},
      {ok + "paper = 13 B5 100 100 60 0 40 0\n", "strips leave no printable area"},
      {ok + "paper = 9 A4 2480 3508 0 0 0 0\n", "code given twice"},
      {ok + "paper = 13 \"B5 2000 2000 0 0 0 0\n", "unterminated"},
      {ok + "paper = 13 B5 2000 2000 0 0 0\n", "expected code"},
      {ok + "paper = 13 B5 -2000 2000 0 0 0 0\n", "not a number"},
      {ok + "paper = 13 B5 99999999999 2000 0 0 0 0\n", "not a number"},
      {ok + "paper = 13 B5 1000000 2000 0 0 0 0\n", "larger than 3 m"},
      {ok + "paper = 256 User 2000 2000 0 0 0 0\n", "user size"},
      {ok + "devmode-size = 100\n", "devmode-size"},
      {ok + "devmode-size = 4000000000\n", "devmode-size"},
      {ok + "dpi = 0\n", "given twice"},
      {"[printer]\nname = P\ndpi = 0\npaper = 9 A4 2480 3508 0 0 0 0\n", "line 3: dpi"},
      {"[printer]\nname = P\ndpi = 300\n", "no paper"},
      {"[printer]\ndpi = 300\npaper = 9 A4 2480 3508 0 0 0 0\n", "no name"},
      {"[printer]\nname = P\npaper = 9 A4 2480 3508 0 0 0 0\n", "no dpi"},
      {ok + "default-paper = 13\n", "default-paper 13 is not one of its papers"},
      {ok + "default-bin = 7\n", "default-bin 7 is not one of its bins"},
      {ok + "resolutions = 600x600\n", "dpi is not among the resolutions"},
      {ok + "resolutions = 300x300 300x300\n", "given twice"},
      {ok + ok, "printer name 'P' given twice"},
      {ok + "default = yes\n[printer]\nname = Q\ndefault = yes\ndpi = 300\npaper = 9 A4 2480 3508 0 0 0 0\n",
       "more than one default"},
      {ok + "name2\n", "expected key = value"},
      {ok + "port = a\"b\n", "stray quote"},
      {ok + "bin = 7 \"auto\"x\n", "text directly after"},
      {ok + "bin = 7 \"a\\qb\"\n", "backslash"},
      {"[printer]\nname = \xFF\xFE\n", "not UTF-8"},
      {std::string("[printer]\nname = a\0b\n", 19), "NUL"},
      {"[printer]\nname = \"\"\n", "name: empty"},
      {"[printer]\nname = a\x01" "b\n", "control character"},
  };
  for (const Case& c : cases) {
    std::vector<detail::PrinterModel> printers;
    std::string error;
    EXPECT_FALSE(detail::ParseVirtualPrinters(c.text, printers, error)) << c.text;
    // A failed parse must hand back no printers at all, even when, as in the repeated name case, a
    // complete printer came before the error.
    EXPECT_TRUE(printers.empty());
    EXPECT_NE(error.find(c.says), std::string::npos) << "'" << error << "' should say '" << c.says << "'";
  }
}

TEST(VirtualPrinterDescription, HugeInputsAreRefusedQuickly) {
  std::string big = "[printer]\nname = P\ndpi = 300\n";
  // Codes run from 301 to 900, all different and clear of the user size code 256, so the number of
  // papers is what gets refused, not a repeat or a reserved code.
  for (int i = 1; i <= 600; ++i) big += "paper = " + std::to_string(i + 300) + " X 100 100 0 0 0 0\n";
  std::vector<detail::PrinterModel> printers;
  std::string error;
  EXPECT_FALSE(detail::ParseVirtualPrinters(big, printers, error));
  EXPECT_NE(error.find("too many papers"), std::string::npos) << error;
  // 2 << 20 is 2 MiB of hashes, which would otherwise be one long comment; the size alone must
  // cause the refusal.
  EXPECT_FALSE(detail::ParseVirtualPrinters(std::string(2 << 20, '#'), printers, error));
  EXPECT_NE(error.find("larger than 1 MiB"), std::string::npos) << error;
}

TEST(VirtualPrinterDescription, JobTitlesBecomeSafeFileNames) {
  EXPECT_EQ(detail::SanitizedJobTitle(u"見積書 2024/05"), "見積書 2024_05");
  EXPECT_EQ(detail::SanitizedJobTitle(u"a:b*c?\"<d>|e\\f\n"), "a_b_c___d__e_f_");
  // The slash turns into an underscore and the dots on both sides are dropped, leaving one
  // character.
  EXPECT_EQ(detail::SanitizedJobTitle(u"../.."), "_");  // no hidden or parent names
  EXPECT_EQ(detail::SanitizedJobTitle(u""), "untitled");
  // Nothing is left once the spaces and the dot are trimmed, so the result is the same as for an
  // empty title.
  EXPECT_EQ(detail::SanitizedJobTitle(u" . "), "untitled");
  EXPECT_EQ(detail::SanitizedJobTitle(String(300, u'x')).size(), 100u);
}

using DamagedDescription = VirtualPrinterTest;

TEST_F(DamagedDescription, GivesNoPrintersAndOneMessage) {
  // The paper line has three strip values where four are needed.
  Use("[printer]\nname = P\ndpi = 300\npaper = 9 A4 2480 3508 0 0 0\n");
  ::testing::internal::CaptureStderr();
  // Both start at 1 so that the zeros checked below must have been written by the call.
  DWORD needed = 1, returned = 1;
  EXPECT_TRUE(EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 4, nullptr, 0, &needed, &returned));
  EXPECT_EQ(needed, 0u);
  EXPECT_EQ(returned, 0u);
  EXPECT_EQ(DeviceCapabilitiesW(u"P", nullptr, DC_PAPERS, nullptr, nullptr), -1);
  WCHAR name[64];
  DWORD size = 64;
  EXPECT_FALSE(GetDefaultPrinterW(name, &size));
  EXPECT_EQ(Printer()->Printers().Count(), 0);
  EXPECT_THROW(Printer()->BeginDoc(), EPrinter);
  // Several different calls have met the damaged file by now, yet the message may appear once. The
  // second search starts just past the first hit.
  const std::string err = ::testing::internal::GetCapturedStderr();
  const std::string what = "line 4: paper: expected code";
  const auto first = err.find(what);
  ASSERT_NE(first, std::string::npos) << err;
  EXPECT_EQ(err.find(what, first + 1), std::string::npos) << "reported more than once:\n" << err;
  EXPECT_NE(err.find("printers.txt"), std::string::npos) << err;
}

// The variable is changed directly, without the reset that Use performs, so the new path has to be
// noticed by the call itself.
TEST_F(DamagedDescription, AMissingFileIsNoPrinters) {
  ::setenv("HARBOR_VIRTUAL_PRINTERS", (FDir / "absent.txt").c_str(), 1);
  ::testing::internal::CaptureStderr();
  DWORD needed = 1, returned = 1;
  EXPECT_TRUE(EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 4, nullptr, 0, &needed, &returned));
  EXPECT_EQ(returned, 0u);
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("cannot open"), std::string::npos);
}

TEST_F(DamagedDescription, ARepairedFileIsReadAgain) {
  Use("[printer]\nname = P\n");
  ::testing::internal::CaptureStderr();
  // Without a dpi or paper line the printer is refused, and -1 is the failure result. The message
  // it causes is captured and dropped.
  EXPECT_EQ(DeviceCapabilitiesW(u"P", nullptr, DC_PAPERS, nullptr, nullptr), -1);
  ::testing::internal::GetCapturedStderr();
  Use("[printer]\nname = P\ndpi = 300\npaper = 9 A4 2480 3508 0 0 0 0\n");
  // With no output buffer DC_PAPERS returns the number of papers, here one.
  EXPECT_EQ(DeviceCapabilitiesW(u"P", nullptr, DC_PAPERS, nullptr, nullptr), 1);
}

// The names EnumPrintersW gives, in order.
std::vector<String> ListedNames() {
  DWORD needed = 0, returned = 0;
  // The first call passes no buffer and is there to learn the size, so its result is ignored: it
  // fails whenever there is something to list. With no printers, needed is 0 and the second call
  // succeeds with an empty list.
  EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 4, nullptr, 0, &needed, &returned);
  std::vector<BYTE> buffer(needed);
  if (!EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 4, buffer.data(), needed, &needed, &returned)) return {};
  std::vector<String> names;
  for (DWORD i = 0; i < returned; ++i) {
    PRINTER_INFO_4W info;
    // Copying each entry out avoids reading a structure through a pointer into a byte buffer.
    std::memcpy(&info, buffer.data() + i * sizeof info, sizeof info);
    // pPrinterName points into the buffer, which ends with this function, so the list holds String
    // values instead of the pointers.
    names.emplace_back(info.pPrinterName);
  }
  return names;
}

// Names of equal length give files of equal size, which the AAAA to BBBB step relies on.
std::string OnePrinter(const std::string& name) {
  return "[printer]\nname = " + name + "\ndpi = 300\npaper = 9 A4 2480 3508 0 0 0 0\n";
}

using RewrittenDescription = VirtualPrinterTest;

// The file is rewritten in place at once, without a refresh: same size and time stamp
// granule, other sizes, damaged, removed, back again.
TEST_F(RewrittenDescription, EveryRewriteIsSeen) {
  struct Step {
    const char* what;
    std::optional<std::string> text;  // none: the file is removed
    std::vector<String> names;
  };
  // The order matters, as each step rewrites what the one before it left. Damaged and removed
  // expect an empty list, so printers from the last good file must not linger.
  const std::vector<Step> steps = {
      {"first", OnePrinter("AAAA"), {u"AAAA"}},
      {"same size", OnePrinter("BBBB"), {u"BBBB"}},
      {"longer", OnePrinter("BBBB") + OnePrinter("Second"), {u"BBBB", u"Second"}},
      {"shorter", OnePrinter("C"), {u"C"}},
      {"damaged", "[printer]\nname = C\n", {}},
      {"repaired", OnePrinter("D"), {u"D"}},
      {"removed", std::nullopt, {}},
      {"back", OnePrinter("E"), {u"E"}},
  };
  const std::filesystem::path path = FDir / "printers.txt";
  ::testing::internal::CaptureStderr();
  for (const Step& step : steps) {
    if (step.text)
      std::ofstream(path, std::ios::binary | std::ios::trunc) << *step.text;
    else
      std::filesystem::remove(path);
    EXPECT_EQ(ListedNames(), step.names) << step.what;
    // The second query finds the file unchanged and must give the same answer, also for a damaged
    // or missing file.
    EXPECT_EQ(ListedNames(), step.names) << step.what << ", asked again";
  }
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("no dpi"), std::string::npos) << err;
  EXPECT_NE(err.find("cannot open"), std::string::npos) << err;
}

// Pointer identity stands in for counting parses: the same pointer from Find means the models were
// kept, a different one means they were built anew.
TEST_F(RewrittenDescription, AnUnchangedFileIsParsedOnce) {
  const auto backend = detail::CurrentBackend();
  const auto first = backend->Find(Epson);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(backend->Find(Epson), first);
  // List includes the hidden fax, hence three.
  EXPECT_EQ(backend->List().size(), 3u);
  EXPECT_EQ(backend->Find(Epson), first);
  // Touched but the same bytes: still the same printers.
  std::filesystem::last_write_time(FDir / "printers.txt", std::filesystem::file_time_type::clock::now());
  EXPECT_EQ(backend->Find(Epson), first);
  // Now rewritten.
  std::ofstream(FDir / "printers.txt", std::ios::binary | std::ios::trunc) << StandardPrinters(JobsDir() + "x");
  // The added x changes the jobs folder, so the new content can be told from the old by more than
  // the pointer.
  const auto second = backend->Find(Epson);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, first);
  EXPECT_EQ(second->JobsFolder, JobsDir() + "x");
}

}  // namespace
