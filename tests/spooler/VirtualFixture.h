/*
 * Gives each spooler test its own printers, described in a text file inside a temporary folder.
 * SetUp writes the standard description through Use, which points HARBOR_VIRTUAL_PRINTERS at the
 * file and resets the printer object; TearDown undoes this. DefaultBlockOf asks the spooler for a
 * printer's DEVMODEW block, which a test can then edit through Head and CopyName.
 */
#pragma once
// Virtual printers written to a temporary description file for the duration of one test.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/base/Exceptions.h"
#include "platform/spooler/PrintJob.h"
#include "platform/spooler/Spooler.h"
#include "platform/vcl/Printers.h"

namespace spoolertest {

// The printers most tests use: the A4 inkjet of the documentation (720 dpi), a hidden fax and
// a monochrome duplex laser on a server whose name is longer than a block can hold.
inline std::string StandardPrinters(const std::string& jobs) {
  // In a raw string the two backslashes of \\office reach the parser unchanged. The jobs folder
  // goes to the first and last printers; FAX gets none.
  return R"(# test printers
[printer]
name = EPSON PM-3300C
default = yes
port = USB001
dpi = 720 720
resolutions = 360x360 720x720
devmode-size = 578
driver-version = 0x0400
color = yes
duplex = no
collate = yes
paper = 9 "A4 210 x 297 mm" 5950 8417 85 85 85 395
paper = 13 "B5 (JIS) 182 x 257 mm" 5159 7285 85 85 85 395
paper = 43 "はがき 100 x 148 mm" 2835 4195 85 85 85 395
bin = 7 "ｵｰﾄｼｰﾄﾌｨｰﾀﾞ"
bin = 4 "手差し"
jobs = )" + jobs + R"(

[printer]
name = FAX
hidden = yes
dpi = 200
paper = 9 "A4" 1654 2339 0 0 0 0

[printer]
name = LP-9000 Monochrome Duplex Laser Printer
server = \\office
port = "LPT1:"
dpi = 600 600
devmode-size = 220
color = no
duplex = yes
collate = no
max-copies = 99
paper = 8 "A3 297 x 420 mm" 7016 9921 100 100 100 100
paper = 9 "A4 210 x 297 mm" 4961 7016 100 100 100 100
bin = 1 "上段カセット"
bin = 2 "下段カセット"
default-paper = 9
default-bin = 2
jobs = )" + jobs + "\n";
}

// Both must match the names in StandardPrinters. The laser's has 39 characters, while dmDeviceName
// holds 31 and a terminator.
inline const char16_t* Epson = u"EPSON PM-3300C";
inline const char16_t* Laser = u"LP-9000 Monochrome Duplex Laser Printer";

class VirtualPrinterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The process id keeps test runs going on at the same time out of each other's folder.
    FDir = std::filesystem::path(::testing::TempDir()) /
           ("spooler-" + std::string(info->test_suite_name()) + "-" + info->name() + "-" + std::to_string(::getpid()));
    std::filesystem::remove_all(FDir);
    std::filesystem::create_directories(FDir);
    ::unsetenv("HARBOR_PRINTER_BACKEND");
    Use(StandardPrinters(JobsDir()));
  }
  void TearDown() override {
    ::unsetenv("HARBOR_VIRTUAL_PRINTERS");
    ResetPrinterForTests();
    std::filesystem::remove_all(FDir);
  }
  // Replaces the description; the next spooler call sees it.
  void Use(const std::string& description) {
    const std::string path = (FDir / "printers.txt").string();
    // The unnamed stream closes at the end of this statement, so the whole text is in the file
    // before the reset below.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << description;
    ::setenv("HARBOR_VIRTUAL_PRINTERS", path.c_str(), 1);
    ResetPrinterForTests();
  }
  std::string JobsDir() const { return (FDir / "jobs").string(); }
  std::vector<std::string> Jobs() const {
    std::vector<std::string> names;
    // The fixture never creates the jobs folder, and directory_iterator would throw on a missing
    // one; no folder counts as no jobs.
    if (!std::filesystem::exists(JobsDir())) return names;
    for (const auto& e : std::filesystem::directory_iterator(JobsDir())) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  std::filesystem::path FDir;
};

// The printer's block as DocumentPropertiesW gives it.
inline std::vector<BYTE> DefaultBlockOf(const char16_t* printer) {
  // With mode 0 the call returns the bytes needed, including any private driver data after the
  // public structure.
  const LONG size = DocumentPropertiesW(nullptr, nullptr, printer, nullptr, nullptr, 0);
  if (size <= 0) return {};
  // The 0xCC fill makes bytes the call leaves unwritten stand out from real zeros.
  std::vector<BYTE> block(static_cast<std::size_t>(size), 0xCC);
  if (DocumentPropertiesW(nullptr, nullptr, printer, reinterpret_cast<DEVMODEW*>(block.data()), nullptr,
                          DM_OUT_BUFFER) != IDOK)
    return {};
  return block;
}

template <std::size_t N>
void CopyName(WCHAR (&dst)[N], std::u16string_view s) {
  std::fill(dst, dst + N, u'\0');
  std::copy_n(s.data(), std::min(s.size(), N - 1), dst);
}

// The block must not be empty, and the reference dies when the vector reallocates.
inline DEVMODEW& Head(std::vector<BYTE>& block) { return *reinterpret_cast<DEVMODEW*>(block.data()); }

}  // namespace spoolertest
