/*
 * Fixes the memory layout of a printer's settings so that a block can be stored and read back as
 * raw bytes, with no conversion member by member. The enums supply values for the members, the
 * struct sets their positions, and the assertions at the end stop the build when a type or packing
 * change would move them.
 */
#pragma once
// The public device-mode record, byte for byte (220 bytes), followed in a block by the
// driver's private bytes. Settings files written elsewhere carry it verbatim.
#include <cstddef>
#include <cstdint>

#include "platform/gdi/GdiTypes.h"

// Bits for dmFields: a set bit says that the matching member holds a value. A record that chooses
// A4 landscape carries DM_PAPERSIZE | DM_ORIENTATION, which is 0x3.
enum : DWORD {
  DM_ORIENTATION = 0x00000001, DM_PAPERSIZE = 0x00000002, DM_PAPERLENGTH = 0x00000004,
  DM_PAPERWIDTH = 0x00000008, DM_SCALE = 0x00000010, DM_COPIES = 0x00000100,
  DM_DEFAULTSOURCE = 0x00000200, DM_PRINTQUALITY = 0x00000400, DM_COLOR = 0x00000800,
  DM_DUPLEX = 0x00001000, DM_YRESOLUTION = 0x00002000, DM_TTOPTION = 0x00004000,
  DM_COLLATE = 0x00008000, DM_FORMNAME = 0x00010000
};
enum : short { DMORIENT_PORTRAIT = 1, DMORIENT_LANDSCAPE = 2 };
enum : short { DMCOLOR_MONOCHROME = 1, DMCOLOR_COLOR = 2 };
enum : short { DMDUP_SIMPLEX = 1, DMDUP_VERTICAL = 2, DMDUP_HORIZONTAL = 3 };
enum : short { DMCOLLATE_FALSE = 0, DMCOLLATE_TRUE = 1 };
// Paper codes used by name in the system; the full table is in PaperTable.h.
enum : short { DMPAPER_LETTER = 1, DMPAPER_A3 = 8, DMPAPER_A4 = 9, DMPAPER_A5 = 11, DMPAPER_B4 = 12,
               DMPAPER_B5 = 13, DMPAPER_USER = 256 };
enum : short { DMBIN_UPPER = 1, DMBIN_LOWER = 2, DMBIN_MIDDLE = 3, DMBIN_MANUAL = 4, DMBIN_ENVELOPE = 5,
               DMBIN_ENVMANUAL = 6, DMBIN_AUTO = 7, DMBIN_TRACTOR = 8, DMBIN_SMALLFMT = 9,
               DMBIN_LARGEFMT = 10, DMBIN_LARGECAPACITY = 11, DMBIN_CASSETTE = 14, DMBIN_FORMSOURCE = 15,
               DMBIN_USER = 256 };
constexpr WORD DM_SPECVERSION = 0x0401;

struct DEVMODEW {
  WCHAR dmDeviceName[32];
  WORD dmSpecVersion;
  WORD dmDriverVersion;
  WORD dmSize;         // 220
  // The private bytes start dmSize bytes into the block, so the whole block takes dmSize +
  // dmDriverExtra bytes.
  WORD dmDriverExtra;  // private bytes after the record
  DWORD dmFields;
  short dmOrientation;
  short dmPaperSize;
  // A short in this unit ends at 32767, so neither side can exceed 3276.7 mm.
  short dmPaperLength;  // 0.1 mm
  short dmPaperWidth;   // 0.1 mm
  short dmScale;
  short dmCopies;
  short dmDefaultSource;
  short dmPrintQuality;  // dpi when positive
  short dmColor;
  short dmDuplex;
  short dmYResolution;
  short dmTTOption;
  short dmCollate;
  WCHAR dmFormName[32];
  WORD dmLogPixels;
  DWORD dmBitsPerPel;
  DWORD dmPelsWidth;
  DWORD dmPelsHeight;
  DWORD dmNup;
  DWORD dmDisplayFrequency;
  DWORD dmICMMethod;
  DWORD dmICMIntent;
  DWORD dmMediaType;
  DWORD dmDitherType;
  DWORD dmReserved1;
  DWORD dmReserved2;
  DWORD dmPanningWidth;
  DWORD dmPanningHeight;
};
static_assert(sizeof(DEVMODEW) == 220, "the record is stored byte for byte");
// The offsets follow from two-byte characters: 64 bytes of name and four WORDs give 72, the flags
// end at 76, thirteen shorts end at 102, and the form name ends at 166.
static_assert(offsetof(DEVMODEW, dmFields) == 72 && offsetof(DEVMODEW, dmOrientation) == 76 &&
              offsetof(DEVMODEW, dmColor) == 92 && offsetof(DEVMODEW, dmCollate) == 100 &&
              offsetof(DEVMODEW, dmFormName) == 102 && offsetof(DEVMODEW, dmLogPixels) == 166 &&
              offsetof(DEVMODEW, dmBitsPerPel) == 168);
