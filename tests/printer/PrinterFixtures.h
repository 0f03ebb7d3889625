#pragma once
// Virtual printers for the settings component's tests: each test describes its printers in a
// file of its own and starts a fresh printer object on it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/spooler/Spooler.h"
#include "platform/vcl/ComponentStreaming.h"
#include "platform/vcl/Printers.h"
#include "platform/vcl/Streams.h"
#include "printer/zxSetPrinter.h"

namespace printer_test {

// The printer of the sample form: A4 and B5, auto sheet feeder and manual feed.
inline std::string Epson(int devModeSize = 578, const std::string& name = "EPSON PM-3300C",
                         const std::string& extra = "") {
  return "[printer]\n"
         "name = " + name + "\n"
         "default = yes\n"
         "dpi = 720 720\n"
         "devmode-size = " + std::to_string(devModeSize) + "\n"
         "driver-version = 0\n"
         "color = yes\n"
         "collate = yes\n"
         "paper = 9 \"A4 210 x 297 mm\" 5950 8417 85 85 85 395\n"
         "paper = 13 \"B5 (JIS) 182 x 257 mm\" 5159 7285 85 85 85 395\n"
         "bin = 7 \"ｵｰﾄｼｰﾄﾌｨｰﾀﾞ\"\n"
         "bin = 4 \"手差し\"\n"
         "default-paper = 9\n"
         "default-bin = 7\n" + extra;
}

// A plain second printer: one paper, one bin, 300 dpi.
inline std::string Plain(const std::string& name, bool isDefault = false, bool hidden = false,
                         const std::string& extra = "") {
  return "[printer]\n"
         "name = " + name + "\n"
         "default = " + (isDefault ? "yes" : "no") + "\n"
         "hidden = " + (hidden ? "yes" : "no") + "\n"
         "dpi = 300 300\n"
         "devmode-size = 300\n"
         "paper = 9 \"A4\" 2480 3508 50 50 50 50\n"
         "paper = 13 \"B5\" 2150 3035 50 50 50 50\n"
         "bin = 7 \"Auto\"\n"
         "bin = 4 \"Manual\"\n" + extra;
}

class PrinterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/zxsetprinter-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    FFolder = pattern;
  }
  void TearDown() override {
    SetDriverDialog(nullptr);
    ResetPrinterForTests();
    std::error_code ec;
    std::filesystem::remove_all(FFolder, ec);
  }

  // Each call writes a new file, so that a changed description is a changed environment.
  void UsePrinters(const std::string& description) {
    const std::filesystem::path file = FFolder / ("printers-" + std::to_string(++FFiles) + ".txt");
    std::ofstream(file) << "# jobs of these tests are never printed\n" << description;
    setenv("HARBOR_PRINTER_BACKEND", "virtual", 1);
    setenv("HARBOR_VIRTUAL_PRINTERS", file.c_str(), 1);
    ResetPrinterForTests();
  }
  void UseNoPrinter() {
    setenv("HARBOR_PRINTER_BACKEND", "none", 1);
    unsetenv("HARBOR_VIRTUAL_PRINTERS");
    ResetPrinterForTests();
  }

  const std::filesystem::path& Folder() const { return FFolder; }
  String FileName(const std::string& name) const { return Utf8ToString((FFolder / name).string()); }

 private:
  std::filesystem::path FFolder;
  int FFiles = 0;
};

// The steps behind the public operations, for tests that must see one of them on its own.
class TTestSetPrinter : public TzxSetPrinter {
 public:
  using TzxSetPrinter::TzxSetPrinter;
  using TzxSetPrinter::CheckPaperSize;
  using TzxSetPrinter::RestoreSettings;
  using TzxSetPrinter::SavedSettings;
  using TzxSetPrinter::SavedSize;
  using TzxSetPrinter::SelectPrinter;
  using TzxSetPrinter::StoreSettings;
  // Leaves selection and restoring to the test.
  bool SkipLoaded = false;
  void Loaded() override {
    if (SkipLoaded)
      TComponent::Loaded();
    else
      TzxSetPrinter::Loaded();
  }
};

template <class T = TzxSetPrinter>
std::unique_ptr<T> MakeSettings(const String& printer = String()) {
  std::unique_ptr<T> c(Create<T>(nullptr));
  if (!printer.empty()) c->SetPrinterName(printer);
  return c;
}

inline std::vector<std::uint8_t> StreamOf(TComponent& c) {
  TMemoryStream s;
  WriteComponentToStream(c, s);
  return s.Bytes();
}

inline void ReadInto(TComponent& c, const std::vector<std::uint8_t>& bytes) {
  TMemoryStream s(bytes);
  ReadComponentFromStream(c, s);
}

// The printer object's current device-mode block, byte for byte.
inline std::vector<std::uint8_t> CurrentBlock() {
  WCHAR device[512], driver[512], port[512];
  HGLOBAL h = nullptr;
  Printer()->GetPrinter(device, driver, port, h);
  const auto* p = static_cast<const std::uint8_t*>(GlobalLock(h));
  if (p == nullptr) return {};
  std::vector<std::uint8_t> bytes(p, p + GlobalSize(h));
  GlobalUnlock(h);
  return bytes;
}

inline DEVMODEW CurrentDevMode() {
  const std::vector<std::uint8_t> block = CurrentBlock();
  DEVMODEW dm{};
  if (block.size() >= sizeof dm) std::memcpy(&dm, block.data(), sizeof dm);
  return dm;
}

// Edits the printer object's current block in place, as another user of the printer would.
template <class Edit>
void EditCurrentBlock(Edit edit) {
  WCHAR device[512], driver[512], port[512];
  HGLOBAL h = nullptr;
  Printer()->GetPrinter(device, driver, port, h);
  auto* dm = static_cast<DEVMODEW*>(GlobalLock(h));
  ASSERT_NE(dm, nullptr);
  edit(*dm);
  GlobalUnlock(h);
  Printer()->SetPrinter(device, driver, port, h);
}

// Changes the block behind the printer object's back, the way a driver may leave values it
// would never accept from a caller.
template <class Edit>
void EditCurrentBlockInPlace(Edit edit) {
  WCHAR device[512], driver[512], port[512];
  HGLOBAL h = nullptr;
  Printer()->GetPrinter(device, driver, port, h);
  auto* dm = static_cast<DEVMODEW*>(GlobalLock(h));
  ASSERT_NE(dm, nullptr);
  edit(*dm);
  GlobalUnlock(h);
}

inline std::vector<std::uint8_t> Bytes(std::string_view s) { return {s.begin(), s.end()}; }

inline void Append(std::vector<std::uint8_t>& to, const std::vector<std::uint8_t>& more) {
  to.insert(to.end(), more.begin(), more.end());
}

inline std::vector<std::uint8_t> ReadFileBytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteFileBytes(const std::filesystem::path& p, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(p, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace printer_test
