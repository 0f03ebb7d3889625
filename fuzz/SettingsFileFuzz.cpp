// Arbitrary bytes as a printer-settings file, loaded into a settings component bound to
// virtual printers. Whatever loads must save and load again.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "platform/base/Exceptions.h"
#include "platform/vcl/Printers.h"
#include "printer/zxSetPrinter.h"

namespace {

// Two printers of different block sizes, so that stored settings meet both a printer they
// fit and one they do not.
constexpr const char* kPrinters =
    "[printer]\n"
    "name = EPSON PM-3300C\n"
    "default = yes\n"
    "dpi = 720 720\n"
    "devmode-size = 578\n"
    "collate = yes\n"
    "paper = 9 \"A4 210 x 297 mm\" 5950 8417 85 85 85 395\n"
    "paper = 13 \"B5 (JIS) 182 x 257 mm\" 5159 7285 85 85 85 395\n"
    "bin = 7 \"Auto\"\n"
    "bin = 4 \"Manual\"\n"
    "[printer]\n"
    "name = Other\n"
    "dpi = 300 300\n"
    "devmode-size = 240\n"
    "paper = 9 \"A4\" 2480 3508 50 50 50 50\n"
    "bin = 7 \"Auto\"\n";

// A folder of this run's own in the temporary directory, removed when the run ends.
std::string& FolderName() {
  static std::string name;
  return name;
}

void RemoveFolder() {
  std::error_code ignored;
  if (!FolderName().empty()) std::filesystem::remove_all(FolderName(), ignored);
}

std::string Folder() {
  static const std::string folder = [] {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && *tmp != 0 ? tmp : "/tmp") + "/fuzz-settings-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    const std::string f = pattern;
    FolderName() = f;
    std::atexit(RemoveFolder);
    std::ofstream(f + "/printers.txt") << kPrinters;
    setenv("HARBOR_PRINTER_BACKEND", "virtual", 1);
    setenv("HARBOR_VIRTUAL_PRINTERS", (f + "/printers.txt").c_str(), 1);
    ResetPrinterForTests();
    return f;
  }();
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string file = Folder() + "/input.prn";
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  const std::unique_ptr<TzxSetPrinter> sp(Create<TzxSetPrinter>(nullptr));
  try {
    sp->SetPrinterName(u"Other");
    if (!sp->LoadFromFile(Utf8ToString(file))) return 0;
    // Whatever was accepted is a settings file we can write and read again.
    const String again = Utf8ToString(Folder() + "/again.prn");
    if (!sp->SaveToFile(again)) std::abort();
    const std::unique_ptr<TzxSetPrinter> reread(Create<TzxSetPrinter>(nullptr));
    if (!reread->LoadFromFile(again)) std::abort();
    // Touch what the preview engine reads.
    (void)reread->PaperName();
    (void)reread->BinName();
    (void)reread->PaperWidth();
  } catch (const Exception&) {
  }
  return 0;
}
