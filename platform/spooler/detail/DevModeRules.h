#pragma once
// Internal: the printer-independent rules for device-mode blocks: a printer's defaults, the
// merge of a caller's block into them, and the page geometry a validated block gives.
#include <cstddef>
#include <vector>

#include "platform/gdi/DeviceContext.h"
#include "platform/spooler/detail/Backend.h"

namespace detail {

// dmFields of the printer's blocks: what it lets a caller set.
DWORD PrinterFields(const PrinterModel& p);
// The whole block (220 bytes + private bytes), the printer's defaults.
std::vector<BYTE> DefaultBlock(const PrinterModel& p);
// The defaults with every field of `in` that is set in its dmFields (and that the printer
// supports) taken after validation. `inBytes` bounds what may be read from `in`.
std::vector<BYTE> MergeBlock(const PrinterModel& p, const std::vector<FormSpec>& forms, const BYTE* in,
                             std::size_t inBytes);

// The page of a block MergeBlock produced (the value the device contexts get unchanged).
gdi::PageGeometry GeometryOf(const PrinterModel& p, const std::vector<FormSpec>& forms, const DEVMODEW& dm);

const PaperSpec* FindPaper(const PrinterModel& p, short code);
const BinSpec* FindBin(const PrinterModel& p, short code);
const FormSpec* FindForm(const std::vector<FormSpec>& forms, short code);

// Copies at most `units - 1` code units and zero-fills the rest.
void CopyName(WCHAR* dst, std::size_t units, const String& src);
String NameOf(const WCHAR* src, std::size_t units);

}  // namespace detail
