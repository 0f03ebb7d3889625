#pragma once
// The print system's calls, with the meaning the printer-settings component relies on.
// Behind them sits one backend, chosen by the process environment:
//   HARBOR_VIRTUAL_PRINTERS=<file>  virtual printers described in that file (tests, demos)
//   otherwise CUPS when a scheduler answers (CUPS_SERVER, or the system's socket)
//   HARBOR_PRINTER_BACKEND=none|virtual|cups forces the choice.
// With neither there is no printer, which the components treat as a state of its own.
#include <functional>

#include "platform/gdi/GdiTypes.h"
#include "platform/spooler/DevMode.h"

using HANDLE = void*;
using HWND = void*;

enum : DWORD { PRINTER_ENUM_DEFAULT = 0x1, PRINTER_ENUM_LOCAL = 0x2, PRINTER_ENUM_CONNECTIONS = 0x4 };
enum : DWORD { PRINTER_ATTRIBUTE_DEFAULT = 0x4, PRINTER_ATTRIBUTE_SHARED = 0x8, PRINTER_ATTRIBUTE_HIDDEN = 0x20,
               PRINTER_ATTRIBUTE_NETWORK = 0x10, PRINTER_ATTRIBUTE_LOCAL = 0x40 };
struct PRINTER_INFO_4W {
  WCHAR* pPrinterName;
  WCHAR* pServerName;
  DWORD Attributes;
};
// Level 4 only. First call with no buffer for the byte count (fails with *needed set), then
// with a buffer of that size: entries first, their strings after them in the same buffer.
BOOL EnumPrintersW(DWORD flags, const WCHAR* name, DWORD level, BYTE* buffer, DWORD bufSize, DWORD* needed,
                   DWORD* returned);
// The default printer's name; false when there is none.
BOOL GetDefaultPrinterW(WCHAR* buffer, DWORD* size);

enum : WORD {
  DC_FIELDS = 1, DC_PAPERS = 2, DC_PAPERSIZE = 3, DC_MINEXTENT = 4, DC_MAXEXTENT = 5, DC_BINS = 6,
  DC_DUPLEX = 7, DC_SIZE = 8, DC_EXTRA = 9, DC_VERSION = 10, DC_DRIVER = 11, DC_BINNAMES = 12,
  DC_ENUMRESOLUTIONS = 13, DC_COPIES = 18, DC_PAPERNAMES = 16, DC_ORIENTATION = 17, DC_COLLATE = 22,
  DC_COLORDEVICE = 32
};
// With a null output: the number of entries (or the value asked). Paper names are 64 code
// units each, bin names 24, zero-padded; papers and bins are WORDs; DC_PAPERSIZE gives POINTs
// in 0.1 mm; DC_ENUMRESOLUTIONS pairs of LONGs. -1 for an unknown printer or capability.
int DeviceCapabilitiesW(const WCHAR* device, const WCHAR* port, WORD capability, WCHAR* output,
                        const DEVMODEW* devMode);

enum : DWORD { PRINTER_ACCESS_ADMINISTER = 0x4, PRINTER_ACCESS_USE = 0x8, PRINTER_ALL_ACCESS = 0x000F000C };
struct PRINTER_DEFAULTSW {
  WCHAR* pDatatype;
  DEVMODEW* pDevMode;
  DWORD DesiredAccess;
};
BOOL OpenPrinterW(const WCHAR* name, HANDLE* printer, const PRINTER_DEFAULTSW* defaults);
BOOL ClosePrinter(HANDLE printer);

enum : DWORD { DM_UPDATE = 1, DM_COPY = 2, DM_PROMPT = 4, DM_MODIFY = 8, DM_OUT_BUFFER = 2, DM_IN_PROMPT = 4,
               DM_IN_BUFFER = 8 };
enum : LONG { IDOK = 1, IDCANCEL = 2 };
// mode 0: the size of the printer's whole block. DM_IN_BUFFER merges the given block into the
// printer's defaults (validating each field against what the printer offers); DM_OUT_BUFFER
// writes the result; DM_IN_PROMPT runs the driver's dialog through the dialog seam below.
// Returns IDOK / IDCANCEL, or a negative value on failure.
LONG DocumentPropertiesW(HWND owner, HANDLE printer, const WCHAR* device, DEVMODEW* out, const DEVMODEW* in,
                         DWORD mode);

// Paper forms, sizes in thousandths of a millimetre.
enum : DWORD { FORM_USER = 0, FORM_BUILTIN = 1, FORM_PRINTER = 2 };
struct SIZEL {
  LONG cx, cy;
};
struct RECTL {
  LONG left, top, right, bottom;
};
struct FORM_INFO_1W {
  DWORD Flags;
  WCHAR* pName;
  SIZEL Size;
  RECTL ImageableArea;
};
BOOL AddFormW(HANDLE printer, DWORD level, const BYTE* form);  // fails when the name exists
BOOL SetFormW(HANDLE printer, const WCHAR* name, DWORD level, const BYTE* form);
BOOL DeleteFormW(HANDLE printer, const WCHAR* name);

// Paper forms exist on this platform family.
inline bool IsNTPlatform() { return true; }

// The driver's document-properties dialog. Tests and the visual layer install the answerer;
// without one the dialog is cancelled. It edits the block in place and returns IDOK or IDCANCEL.
using TDriverDialog = std::function<LONG(const WCHAR* device, DEVMODEW* devMode)>;
void SetDriverDialog(TDriverDialog dialog);
