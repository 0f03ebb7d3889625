/*
 * Turns a printer's description into a device-mode block, folds a caller's block into it, and
 * works out the resulting page in pixels. MergeBlock starts from DefaultBlock and overwrites a
 * field when the printer supports it, the caller's block carries it and its value passes a check,
 * so a refused value leaves the default in place. GeometryOf then reads the merged block together
 * with the same printer and forms. No state is kept between calls.
 */
#include "platform/spooler/detail/DevModeRules.h"

#include <algorithm>
#include <cstring>

#include "platform/base/Rounding.h"

namespace detail {

namespace {

constexpr DWORD BaseFields = DM_ORIENTATION | DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH | DM_SCALE | DM_COPIES |
                             DM_PRINTQUALITY | DM_YRESOLUTION | DM_TTOPTION | DM_FORMNAME;

// The caller's block: a field counts only when it lies inside both the bytes we may read and
// the record size the block declares (older, shorter records leave the later fields out).
class InputBlock {
 public:
  // dmSize has to be read against the raw byte count, because the record size is not known before
  // it. A block too short to hold dmSize keeps FRecord at 0, so FFields stays 0 and no field
  // counts.
  InputBlock(const BYTE* in, std::size_t bytes) : FIn(in), FBytes(in == nullptr ? 0 : bytes) {
    WORD size = 0;
    if (Get(offsetof(DEVMODEW, dmSize), size, FBytes)) FRecord = std::min<std::size_t>(size, FBytes);
    Get(offsetof(DEVMODEW, dmFields), FFields, FRecord);
    Get(offsetof(DEVMODEW, dmDriverExtra), FExtra, FBytes);
  }
  template <class T>
  bool Field(DWORD bit, std::size_t offset, T& value) const {
    return (FFields & bit) != 0 && Get(offset, value, FRecord);
  }
  template <class T>
  bool Plain(std::size_t offset, T& value) const {
    return Get(offset, value, FRecord);
  }
  // The private bytes, when the block has exactly `extra` of them.
  const BYTE* Private(std::size_t extra) const {
    // The caller's private bytes begin after its own record, which may be longer than DEVMODEW.
    // With a record of 220 and 100 private bytes, 320 bytes must be readable or the result is
    // null. The pointer looks into the caller's memory.
    if (FIn == nullptr || FExtra != extra || FRecord < sizeof(DEVMODEW)) return nullptr;
    if (FRecord + extra > FBytes) return nullptr;
    return FIn + FRecord;
  }

 private:
  template <class T>
  bool Get(std::size_t offset, T& value, std::size_t limit) const {
    if (FIn == nullptr || offset + sizeof(T) > limit) return false;
    // Copied bytewise because the caller's buffer need not be aligned for T.
    std::memcpy(&value, FIn + offset, sizeof(T));
    return true;
  }
  const BYTE* FIn;
  std::size_t FBytes;
  std::size_t FRecord = 0;
  DWORD FFields = 0;
  WORD FExtra = 0;
};

// Roundoff(v * dpi / denom) in integers: the values are never negative.
int Scale(long v, int dpi, int denom) {
  if (denom <= 0 || v <= 0) return 0;
  // Adding denom to the doubled product rounds halves up: 2100 tenths of a millimetre at 600 dpi
  // with denom 254 give 2520254 / 508 = 4961. The product is 64 bits wide so that large sizes do
  // not overflow.
  const long long num = static_cast<long long>(v) * dpi * 2 + denom;
  return static_cast<int>(num / (2LL * denom));
}

int TenthMmToPx(long tenths, int dpi) { return Scale(tenths, dpi, 254); }

struct Strips {
  int W, H, L, T, R, B;
};

// The measures are stored in units of DenomX or DenomY per inch. When the requested resolution
// equals the denominator, Scale returns the stored value unchanged, so a paper described in pixels
// keeps its exact counts.
Strips PaperPixels(const PaperSpec& s, int dpiX, int dpiY) {
  return {Scale(s.W, dpiX, s.DenomX), Scale(s.H, dpiY, s.DenomY), Scale(s.L, dpiX, s.DenomX),
          Scale(s.T, dpiY, s.DenomY), Scale(s.R, dpiX, s.DenomX), Scale(s.B, dpiY, s.DenomY)};
}

// The printer's own resolution stands when the caller names none, or one that is not listed. A
// positive quality is a horizontal dpi; without a usable vertical value the first listed pair with
// that x is taken, so 600 can give 600x1200.
void PickResolution(const PrinterModel& p, const InputBlock& in, int& x, int& y) {
  x = p.DpiX;
  y = p.DpiY;
  short quality = 0, yres = 0;
  if (!(PrinterFields(p) & DM_PRINTQUALITY) || !in.Field(DM_PRINTQUALITY, offsetof(DEVMODEW, dmPrintQuality), quality))
    return;
  const bool hasY = (PrinterFields(p) & DM_YRESOLUTION) &&
                    in.Field(DM_YRESOLUTION, offsetof(DEVMODEW, dmYResolution), yres) && yres > 0;
  if (quality > 0) {
    for (const auto& r : p.Resolutions)
      if (r.first == quality && (!hasY || r.second == yres)) {
        x = r.first;
        y = r.second;
        return;
      }
    return;
  }
  // The named qualities: draft and low take the coarsest resolution, high the finest.
  if (p.Resolutions.empty() || quality < -4) return;
  auto byArea = p.Resolutions;
  std::sort(byArea.begin(), byArea.end(), [](const auto& a, const auto& b) {
    return static_cast<long>(a.first) * a.second < static_cast<long>(b.first) * b.second;
  });
  // Quality -3 takes the middle of the sorted copy, the finer one when there are two: 2 / 2 = 1.
  const auto& r = quality == -4 ? byArea.back() : quality == -3 ? byArea[byArea.size() / 2] : byArea.front();
  x = r.first;
  y = r.second;
}

}  // namespace

const PaperSpec* FindPaper(const PrinterModel& p, short code) {
  for (const PaperSpec& s : p.Papers)
    if (s.Code == code) return &s;
  return nullptr;
}

const BinSpec* FindBin(const PrinterModel& p, short code) {
  for (const BinSpec& b : p.Bins)
    if (b.Code == code) return &b;
  return nullptr;
}

const FormSpec* FindForm(const std::vector<FormSpec>& forms, short code) {
  for (const FormSpec& f : forms)
    if (f.Code == code) return &f;
  return nullptr;
}

void CopyName(WCHAR* dst, std::size_t units, const String& src) {
  if (units == 0) return;
  const std::size_t n = std::min(src.size(), units - 1);
  std::copy_n(src.data(), n, dst);
  // MergeBlock writes a paper's name over the default one, and filling the tail keeps the end of a
  // longer earlier name from showing.
  std::fill(dst + n, dst + units, u'\0');
}

String NameOf(const WCHAR* src, std::size_t units) {
  std::size_t n = 0;
  while (n < units && src[n] != 0) ++n;
  return String(src, n);
}

DWORD PrinterFields(const PrinterModel& p) {
  if (p.HasFields) return p.Fields;
  DWORD f = BaseFields;
  if (!p.Bins.empty()) f |= DM_DEFAULTSOURCE;
  if (p.Color) f |= DM_COLOR;
  if (p.Duplex) f |= DM_DUPLEX;
  if (p.Collate) f |= DM_COLLATE;
  return f;
}

std::vector<BYTE> DefaultBlock(const PrinterModel& p) {
  // A described size below the fixed record is raised to it, so the subtraction for dmDriverExtra
  // cannot go negative. A DevModeSize of 1000 gives 1000 - 220 = 780 private bytes, left at zero.
  const std::size_t size = std::max<std::size_t>(static_cast<std::size_t>(p.DevModeSize), sizeof(DEVMODEW));
  std::vector<BYTE> block(size, 0);
  DEVMODEW dm{};
  CopyName(dm.dmDeviceName, 32, p.Name);
  dm.dmSpecVersion = DM_SPECVERSION;
  dm.dmDriverVersion = p.DriverVersion;
  dm.dmSize = sizeof(DEVMODEW);
  dm.dmDriverExtra = static_cast<WORD>(size - sizeof(DEVMODEW));
  dm.dmFields = PrinterFields(p);
  dm.dmOrientation = DMORIENT_PORTRAIT;
  const PaperSpec* paper = FindPaper(p, p.DefaultPaper);
  if (paper == nullptr && !p.Papers.empty()) paper = &p.Papers.front();
  if (paper != nullptr) {
    dm.dmPaperSize = paper->Code;
    dm.dmPaperWidth = static_cast<short>(paper->Width);
    dm.dmPaperLength = static_cast<short>(paper->Length);
    CopyName(dm.dmFormName, 32, paper->Name);
  }
  dm.dmScale = 100;
  dm.dmCopies = 1;
  const BinSpec* bin = FindBin(p, p.DefaultBin);
  if (bin == nullptr && !p.Bins.empty()) bin = &p.Bins.front();
  dm.dmDefaultSource = bin != nullptr ? bin->Code : 0;
  dm.dmPrintQuality = static_cast<short>(p.DpiX);
  dm.dmYResolution = static_cast<short>(p.DpiY);
  dm.dmColor = p.Color && p.DefaultColor ? DMCOLOR_COLOR : DMCOLOR_MONOCHROME;
  dm.dmDuplex = p.Duplex ? p.DefaultDuplex : short{DMDUP_SIMPLEX};
  dm.dmTTOption = 1;  // TrueType as graphics
  dm.dmCollate = p.Collate && p.DefaultCollate ? DMCOLLATE_TRUE : DMCOLLATE_FALSE;
  std::memcpy(block.data(), &dm, sizeof dm);
  return block;
}

// Works on a copy of the defaults, so the device name, version, sizes and dmFields in the result
// are the printer's and not the caller's.
std::vector<BYTE> MergeBlock(const PrinterModel& p, const std::vector<FormSpec>& forms, const BYTE* inBytes,
                             std::size_t inSize) {
  std::vector<BYTE> block = DefaultBlock(p);
  DEVMODEW dm;
  std::memcpy(&dm, block.data(), sizeof dm);
  const InputBlock in(inBytes, inSize);
  const DWORD supported = dm.dmFields;
  auto take = [&](DWORD bit, std::size_t offset, short& value) {
    return (supported & bit) != 0 && in.Field(bit, offset, value);
  };

  short v = 0;
  if (take(DM_ORIENTATION, offsetof(DEVMODEW, dmOrientation), v) &&
      (v == DMORIENT_PORTRAIT || v == DMORIENT_LANDSCAPE))
    dm.dmOrientation = v;

  // Paper: a code the printer offers, a registered form, or a user size with both extents.
  short width = 0, length = 0;
  const bool hasWidth = take(DM_PAPERWIDTH, offsetof(DEVMODEW, dmPaperWidth), width) && width > 0;
  const bool hasLength = take(DM_PAPERLENGTH, offsetof(DEVMODEW, dmPaperLength), length) && length > 0;
  const bool userSize = hasWidth && hasLength && p.CustomSizes && width >= p.MinExtentX &&
                        width <= p.MaxExtentX && length >= p.MinExtentY && length <= p.MaxExtentY;
  auto selectPaper = [&](const PaperSpec& s) {
    dm.dmPaperSize = s.Code;
    dm.dmPaperWidth = static_cast<short>(s.Width);
    dm.dmPaperLength = static_cast<short>(s.Length);
    CopyName(dm.dmFormName, 32, s.Name);
  };
  auto selectForm = [&](const FormSpec& f) {
    dm.dmPaperSize = f.Code;
    // Form extents are in thousandths of a millimetre and the block wants tenths: 210000 / 100 =
    // 2100.
    dm.dmPaperWidth = static_cast<short>(Roundoff(f.Cx / 100.0));
    dm.dmPaperLength = static_cast<short>(Roundoff(f.Cy / 100.0));
    CopyName(dm.dmFormName, 32, f.Name);
  };
  auto selectUser = [&] {
    dm.dmPaperSize = DMPAPER_USER;
    dm.dmPaperWidth = width;
    dm.dmPaperLength = length;
    CopyName(dm.dmFormName, 32, String());
  };
  short code = 0;
  WCHAR formName[32];
  // The order sets precedence: a paper code, then extents, then a form name. Once a supported code
  // is present the later branches are not tried, so an unknown code keeps the default paper even
  // if the block also names a valid form.
  if (take(DM_PAPERSIZE, offsetof(DEVMODEW, dmPaperSize), code)) {
    if (const PaperSpec* s = FindPaper(p, code)) {
      selectPaper(*s);
    } else if (const FormSpec* f = code > DMPAPER_USER ? FindForm(forms, code) : nullptr) {
      selectForm(*f);
    } else if (code == DMPAPER_USER && userSize) {
      selectUser();
    }
  } else if (hasWidth || hasLength) {
    if (userSize) selectUser();
  } else if ((supported & DM_FORMNAME) && (in.Field(DM_FORMNAME, offsetof(DEVMODEW, dmFormName), formName))) {
    const String name = NameOf(formName, 32);
    bool found = false;
    // Names are compared in their first 31 units because that is what CopyName leaves in
    // dmFormName; a longer name would otherwise not match a block made from it. The first match
    // wins, papers before forms.
    for (const PaperSpec& s : p.Papers)
      if (!found && s.Name.substr(0, 31) == name) {
        selectPaper(s);
        found = true;
      }
    for (const FormSpec& f : forms)
      if (!found && f.Name.substr(0, 31) == name) {
        selectForm(f);
        found = true;
      }
  }

  if (take(DM_SCALE, offsetof(DEVMODEW, dmScale), v) && v >= 10 && v <= 400) dm.dmScale = v;
  // Copies are clamped, not refused: with a limit of 99, 0 becomes 1 and 500 becomes 99. The inner
  // max keeps the upper bound from falling below 1, which std::clamp does not allow.
  if (take(DM_COPIES, offsetof(DEVMODEW, dmCopies), v))
    dm.dmCopies = static_cast<short>(std::clamp<int>(v, 1, std::max(1, p.MaxCopies)));
  if (take(DM_DEFAULTSOURCE, offsetof(DEVMODEW, dmDefaultSource), v) && FindBin(p, v) != nullptr)
    dm.dmDefaultSource = v;
  int dpiX = 0, dpiY = 0;
  PickResolution(p, in, dpiX, dpiY);
  dm.dmPrintQuality = static_cast<short>(dpiX);
  dm.dmYResolution = static_cast<short>(dpiY);
  // The capability is tested beside the mask because an explicit Fields value can include DM_COLOR
  // for a printer without colour.
  if (p.Color && take(DM_COLOR, offsetof(DEVMODEW, dmColor), v) && (v == DMCOLOR_MONOCHROME || v == DMCOLOR_COLOR))
    dm.dmColor = v;
  if (p.Duplex && take(DM_DUPLEX, offsetof(DEVMODEW, dmDuplex), v) && v >= DMDUP_SIMPLEX && v <= DMDUP_HORIZONTAL)
    dm.dmDuplex = v;
  if (take(DM_TTOPTION, offsetof(DEVMODEW, dmTTOption), v) && v >= 1 && v <= 4) dm.dmTTOption = v;
  if (p.Collate && take(DM_COLLATE, offsetof(DEVMODEW, dmCollate), v) &&
      (v == DMCOLLATE_FALSE || v == DMCOLLATE_TRUE))
    dm.dmCollate = v;

  std::memcpy(block.data(), &dm, sizeof dm);
  const std::size_t extra = block.size() - sizeof(DEVMODEW);
  // Private bytes are copied unchecked, and just when their count equals the printer's; otherwise
  // the zeros of DefaultBlock remain.
  if (const BYTE* priv = extra > 0 ? in.Private(extra) : nullptr)
    std::memcpy(block.data() + sizeof(DEVMODEW), priv, extra);
  return block;
}

gdi::PageGeometry GeometryOf(const PrinterModel& p, const std::vector<FormSpec>& forms, const DEVMODEW& dm) {
  gdi::PageGeometry g;
  g.DpiX = dm.dmPrintQuality > 0 ? dm.dmPrintQuality : p.DpiX;
  g.DpiY = dm.dmYResolution > 0 ? dm.dmYResolution : g.DpiX;
  g.Color = p.Color && dm.dmColor == DMCOLOR_COLOR;
  Strips s{0, 0, 0, 0, 0, 0};
  if (const PaperSpec* paper = FindPaper(p, dm.dmPaperSize)) {
    s = PaperPixels(*paper, g.DpiX, g.DpiY);
  } else {
    // Forms and user sizes: the size the block gives, the strips of the printer's first paper.
    const FormSpec* form = dm.dmPaperSize > DMPAPER_USER ? FindForm(forms, dm.dmPaperSize) : nullptr;
    if (!p.Papers.empty()) s = PaperPixels(p.Papers.front(), g.DpiX, g.DpiY);
    // A form still in the list is measured from its own thousandths, finer than the rounded tenths
    // in the block: 210000 * 600 / 25400 gives 4961. A form no longer listed falls back to the
    // block's extents.
    s.W = form != nullptr ? Scale(form->Cx, g.DpiX, 25400) : TenthMmToPx(dm.dmPaperWidth, g.DpiX);
    s.H = form != nullptr ? Scale(form->Cy, g.DpiY, 25400) : TenthMmToPx(dm.dmPaperLength, g.DpiY);
  }
  // A small sheet keeps no strips that would leave nothing to print on.
  if (s.L + s.R >= s.W) s.L = s.R = 0;
  if (s.T + s.B >= s.H) s.T = s.B = 0;
  g.Landscape = dm.dmOrientation == DMORIENT_LANDSCAPE;
  // The turn is clockwise: old bottom becomes left, left becomes top, top becomes right and right
  // becomes bottom. Strips of 10, 20, 30, 40 (left, top, right, bottom) become 40, 10, 20, 30.
  if (g.Landscape) {
    // A quarter turn: the strips go round with the sheet.
    s = {s.H, s.W, s.B, s.L, s.T, s.R};
    // Horizontal pixels now run along the paper's length, so the resolutions change places too.
    // This must follow the scaling above, which uses them unturned.
    std::swap(g.DpiX, g.DpiY);
  }
  g.SheetWidth = s.W;
  g.SheetHeight = s.H;
  g.OffsetX = s.L;
  g.OffsetY = s.T;
  g.PrintableWidth = s.W - s.L - s.R;
  g.PrintableHeight = s.H - s.T - s.B;
  return g;
}

}  // namespace detail
