// Printer choice, device settings and their imposition on the shared printer object.
#include "printer/zxSetPrinter.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "platform/base/Exceptions.h"
#include "platform/gdi/Gdi.h"
#include "platform/vcl/ComponentStreaming.h"
#include "printer/zxSetPrinterInternal.h"

namespace detail {

namespace {
// More entries than any driver offers; a guard against a broken answer, not a limit in use.
constexpr int kMaxCapabilityEntries = 4096;

// The Windows driver interface returns names in fixed-width slots without separators: 24
// characters for a bin name, 64 for a paper name. CapabilityNames steps through its buffer by this
// width.
int NameWidth(WORD capability) { return capability == DC_BINNAMES ? 24 : 64; }
}  // namespace

// A non-null result leaves one lock on the block, which the caller must release. On null no lock
// is held: either the handle could not be locked, or the block is too small to read as a DEVMODEW
// and was unlocked again here.
DEVMODEW* LockDevModeBlock(HGLOBAL block) {
  void* p = GlobalLock(block);
  if (p == nullptr) return nullptr;
  if (GlobalSize(block) < sizeof(DEVMODEW)) {
    GlobalUnlock(block);
    return nullptr;
  }
  return static_cast<DEVMODEW*>(p);
}

// Access 0 passes no defaults at all, so Windows opens the printer with its default rights. A
// failed open leaves the handle null, and the user of Get() has to test for that.
TPrinterHandle::TPrinterHandle(const WCHAR* device, DWORD access) {
  PRINTER_DEFAULTSW defaults{nullptr, nullptr, access};
  if (!OpenPrinterW(device, &FHandle, access ? &defaults : nullptr)) FHandle = nullptr;
}

TPrinterHandle::~TPrinterHandle() {
  if (FHandle) ClosePrinter(FHandle);
}

// Only the upper end is bounded. Zero or a negative answer, which means failure or nothing to
// list, passes through, so callers treat anything not above zero as an empty list.
int CapabilityCount(const WCHAR* device, const WCHAR* port, WORD capability) {
  const int n = DeviceCapabilitiesW(device, port, capability, nullptr, nullptr);
  return std::min(n, kMaxCapabilityEntries);
}

std::vector<String> CapabilityNames(const WCHAR* device, const WCHAR* port, WORD capability, int count) {
  std::vector<String> names;
  if (count <= 0) return names;
  const auto width = static_cast<std::size_t>(NameWidth(capability));
  // Sized for the count the caller asked about earlier. With bin names, entry 2 starts at
  // character 2 * 24 = 48.
  std::vector<WCHAR> buffer(static_cast<std::size_t>(count) * width + 1, u'\0');
  const int got = DeviceCapabilitiesW(device, port, capability, buffer.data(), nullptr);
  if (got <= 0) return names;
  // The driver is asked twice and may answer differently the second time. The smaller count keeps
  // the loop inside both the buffer and the part that was filled.
  const int n = std::min(got, count);
  for (int i = 0; i < n; ++i) {
    const WCHAR* p = buffer.data() + static_cast<std::size_t>(i) * width;
    // A name that fills its whole slot has no terminator, so the search stops at the slot's end
    // instead of running on into the next name.
    names.emplace_back(p, static_cast<std::size_t>(std::find(p, p + width, u'\0') - p));
  }
  return names;
}

std::vector<WORD> CapabilityWords(const WCHAR* device, const WCHAR* port, WORD capability) {
  std::vector<WORD> words;
  const int count = CapabilityCount(device, port, capability);
  if (count <= 0) return words;
  // The interface takes a wide-character pointer for every kind of list. Paper and bin codes are
  // 16-bit values, the same size as a WCHAR on Windows, so one element holds one code.
  std::vector<WCHAR> buffer(static_cast<std::size_t>(count) + 1, u'\0');
  const int got = DeviceCapabilitiesW(device, port, capability, buffer.data(), nullptr);
  if (got <= 0) return words;
  for (int i = 0; i < std::min(got, count); ++i) words.push_back(static_cast<WORD>(buffer[static_cast<std::size_t>(i)]));
  return words;
}

}  // namespace detail

using detail::TBlockUnlock;

// One enumerated printer. Hidden ones are kept in the list because positions count them, but the
// name searches and PrinterList pass over them.
struct TzxSetPrinter::Entry {
  String Name;
  bool Hidden = false;
};

namespace {

constexpr DWORD kEnumFlags = PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS;

short OrientationCode(TPrinterOrientation o) { return o == poLandscape ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT; }
// Any code other than portrait counts as landscape, so a zero or unexpected value in the device
// mode reads as landscape.
TPrinterOrientation OrientationOf(short code) { return code != DMORIENT_PORTRAIT ? poLandscape : poPortrait; }

// The name of the first entry of a code list whose code equals number; empty when none.
String NameOfCode(const std::vector<String>& names, const std::vector<WORD>& codes, int number) {
  // Names and codes come from separate driver queries and belong together by position. If the
  // lists differ in length, only the common part is searched.
  const std::size_t n = std::min(names.size(), codes.size());
  for (std::size_t i = 0; i < n; ++i)
    if (codes[i] == number) return names[i];
  return String();
}

// The comparison is exact, including case, and the first of several equal names wins. On failure
// number is -1, so a caller never sees a stale value.
bool CodeOfName(const std::vector<String>& names, const std::vector<WORD>& codes, const String& name, int& number) {
  number = -1;
  const std::size_t n = std::min(names.size(), codes.size());
  for (std::size_t i = 0; i < n; ++i)
    if (names[i] == name) {
      number = codes[i];
      return true;
    }
  return false;
}

// The initializer runs during static initialization and registers the class by name, so that
// component streaming can create it. The constant exists only to trigger that call.
[[maybe_unused]] const bool kRegistered = [] {
  RegisterComponentClass(u"TzxSetPrinter", [](TComponent* owner) -> TComponent* { return Create<TzxSetPrinter>(owner); });
  return true;
}();

}  // namespace

// ---------------------------------------------------------------------------------------------
// Lifecycle

TzxSetPrinter::TzxSetPrinter(TComponent* AOwner) : TComponent(AOwner) { FPrintersCount = PrintersCount(); }

// The device-mode block belongs to the printer object and stays.
TzxSetPrinter::~TzxSetPrinter() = default;

// While properties are being streamed in, SetPrinterName only records the name. Selection and
// restoring wait until here, when the other streamed properties are in place too.
void TzxSetPrinter::Loaded() {
  TComponent::Loaded();
  if (FPrintersCount == 0) return;
  SelectPrinter();
  RestoreSettings();
}

// ---------------------------------------------------------------------------------------------
// Enumeration and names

bool TzxSetPrinter::Enumerate(std::vector<Entry>& entries) {
  entries.clear();
  DWORD needed = 0;
  DWORD returned = 0;
  // This call is expected to fail when there are printers; it is made only for the byte count in
  // needed. With no printers needed stays 0 and the second call gets a null buffer.
  EnumPrintersW(kEnumFlags, nullptr, 4, nullptr, 0, &needed, &returned);
  std::vector<BYTE> buffer(std::max<DWORD>(needed, 1));
  returned = 0;
  if (!EnumPrintersW(kEnumFlags, nullptr, 4, needed ? buffer.data() : nullptr, needed, &needed, &returned))
    return false;
  // The entry count is held to what fits in the buffer. The names are copied into Strings inside
  // the loop because the pointers in the structures lead into this buffer, which is gone after the
  // return.
  const std::size_t fits = std::min<std::size_t>(needed, buffer.size()) / sizeof(PRINTER_INFO_4W);
  const std::size_t n = std::min<std::size_t>(returned, fits);
  for (std::size_t i = 0; i < n; ++i) {
    PRINTER_INFO_4W info{};
    std::memcpy(&info, buffer.data() + i * sizeof(PRINTER_INFO_4W), sizeof(PRINTER_INFO_4W));
    entries.push_back({info.pPrinterName ? String(info.pPrinterName) : String(),
                       (info.Attributes & PRINTER_ATTRIBUTE_HIDDEN) != 0});
  }
  return true;
}

// Hidden printers are counted. A failed enumeration gives 0, and a zero FPrintersCount turns most
// methods of this class into no-ops that return a default.
int TzxSetPrinter::PrintersCount() {
  std::vector<Entry> entries;
  return Enumerate(entries) ? static_cast<int>(entries.size()) : 0;
}

String TzxSetPrinter::FindPrinterName(const String& Text) {
  if (Text.empty()) return String();
  std::vector<Entry> entries;
  if (!Enumerate(entries)) return String();
  // The searches refresh the cached count as a side effect, so it follows printers being added or
  // removed without a separate call.
  FPrintersCount = static_cast<int>(entries.size());
  // The text may hold more than the name (a port after it, say): containment decides, and
  // the first listed printer that fits wins.
  const String text = UpperCase(Text);
  for (const Entry& e : entries)
    if (!e.Hidden && text.find(UpperCase(e.Name)) != String::npos) return e.Name;
  return String();
}

// Matches as FindPrinterName does but returns a position in the full enumeration. With a hidden
// printer at 0 and the match right after it, the result is 1, not 0.
int TzxSetPrinter::FindPrinterIndex(const String& Text) {
  if (Text.empty()) return -1;
  std::vector<Entry> entries;
  if (!Enumerate(entries)) return -1;
  FPrintersCount = static_cast<int>(entries.size());
  const String text = UpperCase(Text);
  for (std::size_t i = 0; i < entries.size(); ++i)
    if (!entries[i].Hidden && text.find(UpperCase(entries[i].Name)) != String::npos) return static_cast<int>(i);
  return -1;
}

// Positions count hidden printers; the printer object's list leaves them out. The two are
// matched by name so that a position always means the same printer on both sides.
String TzxSetPrinter::ObjectEntryName(int objectIndex) {
  TStringList& names = Printer()->Printers();
  if (objectIndex < 0 || objectIndex >= names.Count()) return String();
  return names[objectIndex];
}

// With printers A, H (hidden) and B, the object lists only A and B: position 2 leads to the name B
// and so to index 1, while position 1 gives -1 because H is not in the object's list.
int TzxSetPrinter::ObjectIndexOfPosition(int position) {
  if (position < 0) return -1;
  std::vector<Entry> entries;
  if (!Enumerate(entries) || position >= static_cast<int>(entries.size())) return -1;
  const String& name = entries[static_cast<std::size_t>(position)].Name;
  TStringList& names = Printer()->Printers();
  for (int i = 0; i < names.Count(); ++i)
    if (names[i] == name) return i;
  return -1;
}

// The reverse of ObjectIndexOfPosition. When the name cannot be resolved the index comes back
// unchanged, so -1 stays -1.
int TzxSetPrinter::PositionOfObjectIndex(int objectIndex) {
  const String name = ObjectEntryName(objectIndex);
  if (name.empty()) return objectIndex;
  std::vector<Entry> entries;
  if (!Enumerate(entries)) return objectIndex;
  for (std::size_t i = 0; i < entries.size(); ++i)
    if (entries[i].Name == name) return static_cast<int>(i);
  return objectIndex;
}

// The stored name is looked up afresh in the current printers, so the result is empty once no
// visible printer matches it any more.
String TzxSetPrinter::PrinterName() {
  if (FPrintersCount == 0) return String();
  return FindPrinterName(FPrinterName);
}

void TzxSetPrinter::SetPrinterName(const String& Value) {
  if (FPrintersCount == 0) return;
  const String old = FPrinterName;
  const String found = FindPrinterName(Value);
  if (!found.empty()) {
    FPrinterName = found;
  } else {
    // Index -1 makes the printer object choose the system's default printer; the name is then
    // taken from whatever index it settled on.
    Printer()->SetPrinterIndex(-1);
    FPrinterName = FindPrinterName(ObjectEntryName(Printer()->PrinterIndex()));
  }
  const TComponentState state = ComponentState();
  // The other settings may not have been read yet, so the device is left alone and Loaded finishes
  // the work.
  if (state.Contains(csReading) || state.Contains(csLoading)) return;
  SelectPrinter();
  RestoreSettings();
  // The event comes last, when printer and settings are already in force, and only if the resolved
  // name really differs. Setting the same printer again restores its settings silently.
  if (!state.Contains(csDesigning) && FPrinterName != old && OnPrinterChange) OnPrinterChange(this);
}

// Value is a position in the full enumeration, hidden printers included. It is not an index into
// PrinterList, which leaves those out and is sorted.
void TzxSetPrinter::SetPrinterNumber(int Value) {
  if (FPrintersCount == 0) return;
  const String old = FPrinterName;
  std::vector<Entry> entries;
  if (Value < 0 || Value >= FPrintersCount) {
    Printer()->SetPrinterIndex(-1);
    FPrinterNumber = PositionOfObjectIndex(Printer()->PrinterIndex());
  } else {
    FPrinterNumber = Value;
  }
  String entryName;
  if (Enumerate(entries) && FPrinterNumber >= 0 && FPrinterNumber < static_cast<int>(entries.size()))
    entryName = entries[static_cast<std::size_t>(FPrinterNumber)].Name;
  // If no visible printer matches, the name becomes empty; SelectPrinter then finds no position
  // and falls back to the default printer.
  FPrinterName = FindPrinterName(entryName);
  SelectPrinter();
  RestoreSettings();
  if (FPrinterName != old && OnPrinterChange) OnPrinterChange(this);
}

// The list is a member that is refilled on each call, so a caller holding the reference sees its
// contents change with the next call.
TStringList& TzxSetPrinter::PrinterList() {
  FPrinterList.Clear();
  if (FPrintersCount == 0) return FPrinterList;
  std::vector<Entry> entries;
  if (Enumerate(entries)) {
    FPrintersCount = static_cast<int>(entries.size());
    for (const Entry& e : entries)
      if (!e.Hidden) FPrinterList.Add(e.Name);
  }
  FPrinterList.Sort();
  return FPrinterList;
}

// ---------------------------------------------------------------------------------------------
// Selection, saved settings and their imposition

void TzxSetPrinter::FetchPrinter() { Printer()->GetPrinter(ADevice, ADriver, APort, hPrtHandle); }
// Hands back the device, driver, port and block handle that the last FetchPrinter filled in.
// Calling it without a fresh fetch could put back a handle the printer object has since replaced.
void TzxSetPrinter::PutPrinter() { Printer()->SetPrinter(ADevice, ADriver, APort, hPrtHandle); }

// Makes the shared printer object use this component's printer, with that printer's default
// settings. ASettings is not touched here, so callers that want the saved settings in force must
// call RestoreSettings afterwards.
void TzxSetPrinter::SelectPrinter() {
  FPrinterNumber = FindPrinterIndex(FPrinterName);
  Printer()->SetPrinterIndex(FPrinterNumber < 0 ? -1 : ObjectIndexOfPosition(FPrinterNumber));
  FetchPrinter();
  // Start from the printer's own defaults; the saved settings come back in RestoreSettings.
  Printer()->SetPrinter(ADevice, ADriver, APort, nullptr);
  // The block just given up is freed: readers must not be left holding its handle.
  FetchPrinter();
  // The stored name matched nothing and the object was sent to the default printer. Name and
  // number are now taken from its actual choice so that both sides agree.
  if (FPrinterNumber == -1) {
    const int index = Printer()->PrinterIndex();
    FPrinterName = FindPrinterName(ObjectEntryName(index));
    FPrinterNumber = PositionOfObjectIndex(index);
  }
}

// Copies the shared block into ASettings, which later reads and restores work from. Orientation,
// paper and bin are also kept as plain values, since those can be carried over when the raw bytes
// do not fit another printer.
void TzxSetPrinter::StoreSettings() {
  if (FPrintersCount == 0) return;
  FetchPrinter();
  ASettings.reset();
  DEVMODEW* dm = detail::LockDevModeBlock(hPrtHandle);
  const TBlockUnlock unlock(hPrtHandle, dm);
  if (dm == nullptr) {
    DevSize = 0;
    return;
  }
  // The size of the whole block is used, not sizeof(DEVMODEW), because drivers keep private data
  // after the public structure.
  const std::size_t size = GlobalSize(hPrtHandle);
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(dm);
  ASettings.emplace(bytes, bytes + size);
  DevSize = static_cast<int>(size);
  FOrientation = OrientationOf(dm->dmOrientation);
  FPaperNumber = dm->dmPaperSize;
  FBinNumber = dm->dmDefaultSource;
}

// The driver gets the edited block as input and writes its merged, validated version back over it,
// so a value it does not accept may come out changed. StoreSettings then saves the result, even if
// the printer could not be opened.
void TzxSetPrinter::ApplyDevMode(DEVMODEW* DevMode) {
  const detail::TPrinterHandle printer(ADevice, 0);
  if (printer.Get() && DevMode)
    DocumentPropertiesW(nullptr, printer.Get(), ADevice, DevMode, DevMode, DM_IN_BUFFER | DM_OUT_BUFFER);
  StoreSettings();
}

// Tries first to put the saved bytes back unchanged, and otherwise rebuilds from the driver's
// defaults plus orientation, paper and bin. The result is false after a rebuild even if that went
// well; true means that no rebuild was needed.
bool TzxSetPrinter::RestoreSettings() {
  if (FPrintersCount == 0) return true;
  bool success = false;
  // FdsPrinterName tells which printer the saved bytes belong to. After a change of printer the
  // names differ, and the code goes straight to the rebuild.
  if (FdsPrinterName == FPrinterName) {
    FetchPrinter();
    // Must be read before DevSize is overwritten with the current block's size. If 1200 bytes were
    // saved and the block now has 1300, the copy is refused and the settings are rebuilt.
    const int oldSize = DevSize;
    const HGLOBAL block = hPrtHandle;
    {
      DEVMODEW* dm = detail::LockDevModeBlock(block);
      const TBlockUnlock unlock(block, dm);
      const std::size_t size = dm ? GlobalSize(block) : 0;
      DevSize = static_cast<int>(size);
      success = true;
      if (size > 0) {
        // Only a copy of exactly this block's size goes back: settings of another driver
        // version are rebuilt below instead.
        if (ASettings && oldSize == DevSize && ASettings->size() == size)
          std::memcpy(dm, ASettings->data(), size);
        else if (ASettings)
          success = false;
        if (success) {
          try {
            ApplyDevMode(dm);
          } catch (const Exception&) {
            // An exception while applying is not passed on; it sends the settings to the rebuild
            // below.
            success = false;
          }
        }
      }
    }
    PutPrinter();
  }
  if (!success) {
    ASettings.reset();
    FetchPrinter();
    const HGLOBAL block = hPrtHandle;
    {
      DEVMODEW* dm = detail::LockDevModeBlock(block);
      const TBlockUnlock unlock(block, dm);
      if (dm) {
        const std::size_t size = GlobalSize(block);
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(dm);
        // The untouched defaults are saved first. If the driver does not declare a paper size, no
        // edit follows and these remain the settings; otherwise ApplyDevMode replaces them with
        // the edited ones.
        ASettings.emplace(bytes, bytes + size);
        DevSize = static_cast<int>(size);
        if (dm->dmFields & DM_PAPERSIZE) {
          if (dm->dmFields & DM_ORIENTATION) dm->dmOrientation = OrientationCode(FOrientation);
          // Only the low 16 bits go into the field, and a negative user form number survives the
          // trip: -5 becomes 65531 and is stored as -5 again.
          dm->dmPaperSize = static_cast<short>(FPaperNumber & 0xFFFF);
          if (dm->dmFields & DM_DEFAULTSOURCE) dm->dmDefaultSource = static_cast<short>(FBinNumber);
          ApplyDevMode(dm);
        }
      } else {
        DevSize = 0;
      }
    }
    PutPrinter();
  }
  // From here on the saved bytes count as this printer's, so the next call can take the direct
  // copy.
  FdsPrinterName = FPrinterName;
  return success;
}

// Brings the shared object back to this component's printer and settings, then leaves the block
// locked in ADevMode. The caller takes over that lock: the methods here pass the pointer to a
// TBlockUnlock and clear ADevMode. The pointer is null when there is no usable block.
void TzxSetPrinter::LockDevMode() {
  if (FindPrinterName(ObjectEntryName(Printer()->PrinterIndex())) != FPrinterName) SelectPrinter();
  // Needed even when the printer is already the right one, because another user of the shared
  // object may have changed its settings.
  RestoreSettings();
  FetchPrinter();
  ADevMode = detail::LockDevModeBlock(hPrtHandle);
}

void TzxSetPrinter::CallSetting() {
  if (FPrintersCount == 0) return;
  SelectPrinter();
  RestoreSettings();
}

// Works in the opposite direction to CallSetting: the component adopts the printer now chosen in
// the shared object. With GetFlag set, that printer starts from its defaults; otherwise its
// current settings are taken over too.
void TzxSetPrinter::GetPrinterInfo(bool GetFlag) {
  if (FPrintersCount == 0) return;
  FPrinterName = FindPrinterName(ObjectEntryName(Printer()->PrinterIndex()));
  if (GetFlag) {
    SelectPrinter();
    return;
  }
  // Has to come before SelectPrinter, which throws the current block away. If the printer has
  // changed, RestoreSettings then rebuilds from the orientation, paper and bin saved here.
  StoreSettings();
  if (FPrinterName != FdsPrinterName) SelectPrinter();
  RestoreSettings();
}

// ---------------------------------------------------------------------------------------------
// Device-mode fields

template <class Edit>
void TzxSetPrinter::EditDevMode(DWORD guard, Edit edit) {
  // The common path for changing one field: impose this component's settings, lock, edit, let the
  // driver validate and save, then hand the block back. The edit is skipped if the driver does not
  // declare the guarded field, and nothing is applied if the edit returns false.
  if (FPrintersCount == 0) return;
  LockDevMode();
  {
    DEVMODEW* dm = ADevMode;
    ADevMode = nullptr;
    const TBlockUnlock unlock(hPrtHandle, dm);
    if (dm && (dm->dmFields & guard) && edit(*dm)) ApplyDevMode(dm);
  }
  PutPrinter();
}

// Reads the saved settings, which are this component's own: the block handle belongs to the
// shared printer object, and whoever uses that next (the preview printing, another component)
// replaces or frees it.
template <class Read>
int TzxSetPrinter::ReadDevMode(int fallback, Read read) {
  // At least the bytes up to the end of dmFields must be there. The fallback covers only missing
  // settings; a field the driver does not declare is still returned as it was stored.
  if (FPrintersCount == 0 || !ASettings || ASettings->size() < offsetof(DEVMODEW, dmFields) + sizeof(DWORD))
    return fallback;
  DEVMODEW dm{};
  // The driver's private bytes are cut off, and a copy shorter than the structure leaves the
  // remaining fields zero.
  std::memcpy(&dm, ASettings->data(), std::min(ASettings->size(), sizeof dm));
  return read(dm);
}

TPrinterOrientation TzxSetPrinter::Orientation() {
  return static_cast<TPrinterOrientation>(
      ReadDevMode(poPortrait, [](const DEVMODEW& dm) { return static_cast<int>(OrientationOf(dm.dmOrientation)); }));
}

void TzxSetPrinter::WriteOrientation(TPrinterOrientation Value) {
  EditDevMode(DM_ORIENTATION, [&](DEVMODEW& dm) {
    dm.dmOrientation = OrientationCode(Value);
    return true;
  });
}

// The field is a signed 16-bit number, so codes above 32767 come out negative: 65531 reads as -5.
// PaperName relies on that sign.
int TzxSetPrinter::PaperNumber() {
  return ReadDevMode(0, [](const DEVMODEW& dm) { return int{dm.dmPaperSize}; });
}

void TzxSetPrinter::WritePaperNumber(int Value) {
  EditDevMode(DM_PAPERSIZE, [&](DEVMODEW& dm) {
    dm.dmPaperSize = static_cast<short>(Value);
    // A paper number replaces any size given by length and width.
    dm.dmFields &= ~static_cast<DWORD>(DM_PAPERLENGTH | DM_PAPERWIDTH);
    return true;
  });
}

int TzxSetPrinter::DriverVersion() {
  return ReadDevMode(0, [](const DEVMODEW& dm) { return int{dm.dmDriverVersion}; });
}

int TzxSetPrinter::BinNumber() {
  return ReadDevMode(0, [](const DEVMODEW& dm) { return int{dm.dmDefaultSource}; });
}

void TzxSetPrinter::SetBinNumber(int Value) {
  EditDevMode(DM_DEFAULTSOURCE, [&](DEVMODEW& dm) {
    dm.dmDefaultSource = static_cast<short>(Value);
    return true;
  });
}

// The device is asked only if the saved settings choose colour; otherwise the result is 0. Depth
// is bits per pixel times planes, so 24 bits in one plane give 24.
int TzxSetPrinter::ColorBit() {
  if (FPrintersCount == 0) return 0;
  if (ReadDevMode(0, [](const DEVMODEW& dm) { return int{dm.dmColor}; }) != DMCOLOR_COLOR) return 0;
  HDC dc = Printer()->Handle();
  return GetDeviceCaps(dc, BITSPIXEL) * GetDeviceCaps(dc, PLANES);
}

// The fallback 1 is the Windows code for monochrome.
int TzxSetPrinter::Color() {
  return ReadDevMode(1, [](const DEVMODEW& dm) { return int{dm.dmColor}; });
}

void TzxSetPrinter::SetColor(int Value) {
  EditDevMode(DM_COLOR, [&](DEVMODEW& dm) {
    dm.dmColor = static_cast<short>(Value);
    return true;
  });
}

int TzxSetPrinter::Collate() {
  return ReadDevMode(0, [](const DEVMODEW& dm) { return int{dm.dmCollate}; });
}

void TzxSetPrinter::SetCollate(int Value) {
  // Collation means nothing for a single copy.
  EditDevMode(DM_COLLATE, [&](DEVMODEW& dm) {
    // The number of copies therefore has to be set before collation: with one copy the call
    // changes nothing.
    if (dm.dmCopies < 2) return false;
    dm.dmCollate = static_cast<short>(Value);
    return true;
  });
}

int TzxSetPrinter::Copies() {
  return ReadDevMode(1, [](const DEVMODEW& dm) { return int{dm.dmCopies}; });
}

void TzxSetPrinter::SetCopies(int Value) {
  EditDevMode(DM_COPIES, [&](DEVMODEW& dm) {
    dm.dmCopies = static_cast<short>(Value);
    // Going back to a single copy also clears collation, which keeps the rule that SetCollate
    // applies. Raising the count again later does not bring it back.
    if (Value <= 1 && (dm.dmFields & DM_COLLATE)) dm.dmCollate = DMCOLLATE_FALSE;
    return true;
  });
}

// The fallback 1 is the Windows code for single-sided printing.
int TzxSetPrinter::Duplex() {
  return ReadDevMode(1, [](const DEVMODEW& dm) { return int{dm.dmDuplex}; });
}

void TzxSetPrinter::SetDuplex(int Value) {
  EditDevMode(DM_DUPLEX, [&](DEVMODEW& dm) {
    dm.dmDuplex = static_cast<short>(Value);
    return true;
  });
}

// ---------------------------------------------------------------------------------------------
// Papers and bins by name

String TzxSetPrinter::PaperName() {
  if (FPrintersCount == 0) return String();
  const int number = PaperNumber();
  // Negative numbers are user forms, which the driver's list does not name.
  if (number < 0) return FCustomPaperName;
  // The driver is queried with the device and port from the last FetchPrinter; this method does
  // not select the printer itself.
  const int n = detail::CapabilityCount(ADevice, APort, DC_PAPERNAMES);
  if (n <= 0) return String();
  return NameOfCode(detail::CapabilityNames(ADevice, APort, DC_PAPERNAMES, n),
                    detail::CapabilityWords(ADevice, APort, DC_PAPERS), number);
}

bool TzxSetPrinter::FindPaperNumber(const String& Name, int& Number) {
  Number = -1;
  if (FPrintersCount == 0) return false;
  const int n = detail::CapabilityCount(ADevice, APort, DC_PAPERNAMES);
  return CodeOfName(detail::CapabilityNames(ADevice, APort, DC_PAPERNAMES, n),
                    detail::CapabilityWords(ADevice, APort, DC_PAPERS), Name, Number);
}

// An unknown name is ignored without an error and the paper stays as it was. SetPaperName detects
// that by reading the name back.
void TzxSetPrinter::WritePaperName(const String& Value) {
  int number = -1;
  if (FPrintersCount > 0 && FindPaperNumber(Value, number)) WritePaperNumber(number);
}

bool TzxSetPrinter::FindBinNumber(const String& Name, int& Number) {
  Number = -1;
  if (FPrintersCount == 0) return false;
  // The codes are fetched first and their number decides how many names to ask for, so both lists
  // describe the same bins.
  const std::vector<WORD> codes = detail::CapabilityWords(ADevice, APort, DC_BINS);
  return CodeOfName(detail::CapabilityNames(ADevice, APort, DC_BINNAMES, static_cast<int>(codes.size())), codes,
                    Name, Number);
}

String TzxSetPrinter::BinName() {
  if (FPrintersCount == 0) return String();
  const std::vector<WORD> codes = detail::CapabilityWords(ADevice, APort, DC_BINS);
  if (codes.empty()) return String();
  return NameOfCode(detail::CapabilityNames(ADevice, APort, DC_BINNAMES, static_cast<int>(codes.size())), codes,
                    BinNumber());
}

void TzxSetPrinter::WriteBinName(const String& Value) {
  if (FPrintersCount == 0) return;
  // Query the bins of this component's printer, not of whatever the printer object holds.
  LockDevMode();
  {
    // The lock is released at once: LockDevMode was called only to impose the printer, and
    // SetBinNumber below takes a lock of its own.
    const TBlockUnlock unlock(hPrtHandle, ADevMode);
    ADevMode = nullptr;
  }
  FetchPrinter();
  int number = -1;
  if (FindBinNumber(Value, number)) SetBinNumber(number);
}

bool TzxSetPrinter::SetPaperName(const String& PaperStr) {
  WritePaperName(PaperStr);
  // ApplyDevMode saves what the driver made of the request, so this comparison shows whether the
  // paper was really accepted. The other setters that return bool work the same way.
  return PaperName() == PaperStr;
}

bool TzxSetPrinter::SetPaperNumber(std::uint16_t Index) {
  WritePaperNumber(Index);
  return PaperNumber() == Index;
}

bool TzxSetPrinter::SetOrientation(TPrinterOrientation Orient) {
  WriteOrientation(Orient);
  return Orientation() == Orient;
}

bool TzxSetPrinter::SetBinName(const String& BinStr) {
  WriteBinName(BinStr);
  return BinName() == BinStr;
}

TStringList& TzxSetPrinter::PaperList() {
  FPaperList.Clear();
  if (FPrintersCount == 0) return FPaperList;
  // Imposes this component's printer first, so ADevice and APort name the right device when the
  // driver is asked. The block stays locked until the list is filled.
  LockDevMode();
  const TBlockUnlock unlock(hPrtHandle, ADevMode);
  ADevMode = nullptr;
  const int n = detail::CapabilityCount(ADevice, APort, DC_PAPERNAMES);
  for (const String& name : detail::CapabilityNames(ADevice, APort, DC_PAPERNAMES, n)) FPaperList.Add(name);
  return FPaperList;
}

TStringList& TzxSetPrinter::BinList() {
  FBinList.Clear();
  if (FPrintersCount == 0) return FBinList;
  LockDevMode();
  const TBlockUnlock unlock(hPrtHandle, ADevMode);
  ADevMode = nullptr;
  // The bins are counted through their codes, and that count sizes the request for their names.
  const int n = detail::CapabilityCount(ADevice, APort, DC_BINS);
  for (const String& name : detail::CapabilityNames(ADevice, APort, DC_BINNAMES, n)) FBinList.Add(name);
  return FBinList;
}

// ---------------------------------------------------------------------------------------------
// Geometry

// The geometry is this component's: when another user of the shared printer object left its own
// printer or settings there, this component's go back first (not during a print run, which
// keeps the printer it started with).
void TzxSetPrinter::ImposeForReading() {
  // Without saved settings there is nothing to impose, and the shared object is read as it stands.
  if (!ASettings || Printer()->Printing()) return;
  WCHAR device[512], driver[512], port[512];
  HGLOBAL block = nullptr;
  Printer()->GetPrinter(device, driver, port, block);
  bool same = FindPrinterName(ObjectEntryName(Printer()->PrinterIndex())) == FPrinterName;
  // The same printer is not enough: the current block must match the saved copy in size and in
  // every byte, as a different paper or orientation changes the geometry.
  if (same) {
    const auto* bytes = static_cast<const std::uint8_t*>(GlobalLock(block));
    same = bytes != nullptr && GlobalSize(block) == ASettings->size() &&
           std::equal(ASettings->begin(), ASettings->end(), bytes);
    if (bytes != nullptr) GlobalUnlock(block);
  }
  // Skips the costly reselection when nothing has changed, which matters when several values are
  // read in a row.
  if (same) return;
  LockDevMode();
  {
    const TBlockUnlock unlock(hPrtHandle, ADevMode);
    ADevMode = nullptr;
  }
  PutPrinter();
}

// Results are in device units, apart from the resolutions in cases 1 (vertical) and 2
// (horizontal). An unknown index gives 0, the same as having no printer.
int TzxSetPrinter::GetPrinterValue(int Index) {
  if (FPrintersCount == 0) return 0;
  ImposeForReading();
  HDC dc = Printer()->Handle();
  switch (Index) {
    case 1: return GetDeviceCaps(dc, LOGPIXELSY);
    case 2: return GetDeviceCaps(dc, LOGPIXELSX);
    case 3: return GetDeviceCaps(dc, PHYSICALWIDTH);
    case 4: return GetDeviceCaps(dc, PHYSICALHEIGHT);
    case 5: return GetDeviceCaps(dc, HORZRES);
    case 6: return GetDeviceCaps(dc, VERTRES);
    case 7: return GetDeviceCaps(dc, PHYSICALOFFSETY);
    // The printable area's bottom edge measured from the top of the sheet: an offset of 100 and a
    // printable height of 6800 give 6900. Case 10 finds the right edge from the left in the same
    // way.
    case 8: return GetDeviceCaps(dc, PHYSICALOFFSETY) + GetDeviceCaps(dc, VERTRES);
    case 9: return GetDeviceCaps(dc, PHYSICALOFFSETX);
    case 10: return GetDeviceCaps(dc, PHYSICALOFFSETX) + GetDeviceCaps(dc, HORZRES);
    default: return 0;
  }
}
