#pragma once
// Internal: virtual printers described in a text file (tests and demos); their jobs become PDF
// files in a folder.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/spooler/detail/Backend.h"

namespace detail {

// Strict: any fault rejects the whole file. On failure `printers` is empty and `error` says
// where ("line 12: paper: strips leave no printable area").
bool ParseVirtualPrinters(std::string_view text, std::vector<PrinterModel>& printers, std::string& error);

std::shared_ptr<Backend> MakeVirtualBackend(const std::string& descriptionPath);

// "<n>-<title>.pdf" with the title made safe for a file name.
std::string SanitizedJobTitle(const String& title);

}  // namespace detail
