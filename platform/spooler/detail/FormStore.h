#pragma once
// Internal: the paper forms of a print system that keeps none (CUPS), in a small text file per
// user and printer under $XDG_CONFIG_HOME/harbor/forms (or ~/.config/harbor/forms).
#include <string>
#include <vector>

#include "platform/spooler/detail/Backend.h"

namespace detail {

// Empty when neither XDG_CONFIG_HOME nor HOME is set.
std::string FormStorePath(const String& printerName);
// A missing file is no forms; damaged lines are skipped.
std::vector<FormSpec> ReadFormStore(const std::string& path);
// Replaces the file as a whole; raises EFCreateError when it cannot.
void WriteFormStore(const std::string& path, const std::vector<FormSpec>& forms);

}  // namespace detail
