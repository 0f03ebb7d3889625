// A description of virtual printers is outside input (a file named by the environment). Whatever
// it holds, the parser accepts it whole or rejects it with a reason, and every printer it
// accepts gives blocks and page geometry that make sense, also for garbage device-mode bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/StringList.h"
#include "platform/spooler/detail/DevModeRules.h"
#include "platform/spooler/detail/VirtualPrinters.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

DEVMODEW HeadOf(const std::vector<BYTE>& block) {
  DEVMODEW dm;
  std::memcpy(&dm, block.data(), sizeof dm);
  return dm;
}

void CheckGeometry(const detail::PrinterModel& p, const DEVMODEW& dm) {
  const gdi::PageGeometry g = detail::GeometryOf(p, {}, dm);
  Check(g.DpiX > 0 && g.DpiY > 0);
  Check(g.SheetWidth > 0 && g.SheetHeight > 0);
  Check(g.OffsetX >= 0 && g.OffsetY >= 0 && g.PrintableWidth > 0 && g.PrintableHeight > 0);
  Check(g.OffsetX + g.PrintableWidth <= g.SheetWidth && g.OffsetY + g.PrintableHeight <= g.SheetHeight);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<detail::PrinterModel> printers;
  std::string error;
  if (!detail::ParseVirtualPrinters(text, printers, error)) {
    Check(printers.empty() && !error.empty());
    return 0;
  }
  int defaults = 0;
  for (std::size_t i = 0; i < printers.size(); ++i) {
    const detail::PrinterModel& p = printers[i];
    for (std::size_t j = 0; j < i; ++j) Check(CompareStringsIgnoringCase(p.Name, printers[j].Name) != 0);
    defaults += p.IsDefault ? 1 : 0;
    Check(!p.Name.empty() && !p.Papers.empty());
    Check(detail::FindPaper(p, p.DefaultPaper) != nullptr);
    Check(p.Bins.empty() ? p.DefaultBin == 0 : detail::FindBin(p, p.DefaultBin) != nullptr);

    // The defaults are a fixed point of validation, and so is any validated block.
    const std::vector<BYTE> defaultsBlock = detail::DefaultBlock(p);
    Check(defaultsBlock.size() == static_cast<std::size_t>(p.DevModeSize));
    Check(detail::MergeBlock(p, {}, defaultsBlock.data(), defaultsBlock.size()) == defaultsBlock);
    CheckGeometry(p, HeadOf(defaultsBlock));

    const std::vector<BYTE> merged = detail::MergeBlock(p, {}, data, size);
    Check(merged.size() == defaultsBlock.size());
    Check(detail::MergeBlock(p, {}, merged.data(), merged.size()) == merged);
    CheckGeometry(p, HeadOf(merged));
  }
  Check(defaults <= 1);
  return 0;
}
