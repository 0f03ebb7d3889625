#pragma once
// Internal: printers of a CUPS scheduler through libcups.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/spooler/detail/Backend.h"

namespace detail {

// Null when `mustAnswer` and no scheduler answers at cupsServer().
std::shared_ptr<Backend> MakeCupsBackend(bool mustAnswer);

// The job options a validated block maps to (exposed for tests).
std::vector<std::pair<std::string, std::string>> CupsJobOptions(const PrinterModel& printer, const DEVMODEW& dm);

}  // namespace detail
