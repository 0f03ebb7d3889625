/*
 * Answers the Windows-style printer calls (open, enumerate, capabilities, device-mode blocks,
 * forms) and runs print jobs on top of one exchangeable backend. A call resolves a printer name or
 * handle to a backend and a printer model, then works on that pair alone. Device-mode input passes
 * through MergeBlock before geometry or a job uses it. A job draws into a locked temporary PDF in
 * the spool folder, which End finishes, submits and removes. The backend cache, the handle table
 * and the driver dialog are shared by the whole process, each behind its own mutex.
 */
#include "platform/spooler/Spooler.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>

#include "platform/base/Exceptions.h"
#include "platform/base/Rounding.h"
#include "platform/base/StringList.h"
#include "platform/gdi/RenderTargets.h"
#include "platform/spooler/PrintJob.h"
#include "platform/spooler/detail/CupsBackend.h"
#include "platform/spooler/detail/DevModeRules.h"
#include "platform/spooler/detail/VirtualPrinters.h"

using namespace detail;

// --- Choosing the backend ---

namespace {

// Takes the place of a real backend so that callers need no null check on it. Because Find returns
// null, handles, capabilities, geometry and jobs all stop at their first test, before they could
// ask for forms or a spool folder.
class NoPrinters : public Backend {
 public:
  std::vector<PrinterEntry> List() override { return {}; }
  std::shared_ptr<const PrinterModel> Find(const String&) override { return nullptr; }
  std::vector<FormSpec> LoadForms(const PrinterModel&) override { return {}; }
  void SaveForms(const PrinterModel&, const std::vector<FormSpec>&) override {}
  std::string SpoolFolder(const PrinterModel&) override { return "/tmp"; }
  std::string Submit(const PrinterModel&, const DEVMODEW&, const std::string&, const String&) override {
    throw EPrinter("there is no printer");
  }
};

// An unset variable and one set to nothing both give "", so the choice below treats them alike.
std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr ? v : "";
}

// Current belongs to the environment recorded in Key. Lock guards the other three fields, which
// change together.
struct BackendCache {
  std::mutex Lock;
  bool Valid = false;
  std::string Key;
  std::shared_ptr<Backend> Current;
};

// Allocated once and not destroyed, so printer calls made from other static destructors at exit
// still find a live mutex. The handle table and the dialog slot are kept the same way.
BackendCache& Cache() {
  static auto* cache = new BackendCache;
  return *cache;
}

// An explicit backend name wins over everything else. With no name, a virtual printer file selects
// the virtual backend, and only without that file is CUPS tried. A wrong or incomplete setting
// ends in no printers plus a line on stderr, not in a silent switch to real ones.
std::shared_ptr<Backend> Choose() {
  const std::string forced = Env("HARBOR_PRINTER_BACKEND");
  const std::string file = Env("HARBOR_VIRTUAL_PRINTERS");
  if (forced == "none") return std::make_shared<NoPrinters>();
  if (forced == "virtual" || (forced.empty() && !file.empty())) {
    if (file.empty()) {
      std::fprintf(stderr, "harbor: HARBOR_PRINTER_BACKEND=virtual without HARBOR_VIRTUAL_PRINTERS; no printers\n");
      return std::make_shared<NoPrinters>();
    }
    return MakeVirtualBackend(file);
  }
  if (forced == "cups") return MakeCupsBackend(false);
  if (!forced.empty()) {
    std::fprintf(stderr, "harbor: unknown HARBOR_PRINTER_BACKEND '%s'; no printers\n", forced.c_str());
    return std::make_shared<NoPrinters>();
  }
  // The argument is true only on this unforced path, where a null result is expected and falls
  // through to the empty backend.
  if (auto cups = MakeCupsBackend(true)) return cups;
  return std::make_shared<NoPrinters>();
}

}  // namespace

namespace detail {

// Rebuilds the backend when any of the three variables differs from the last call, so a program
// can change its environment while running. Choose runs under the lock, so two threads cannot both
// build one. The shared pointer keeps a replaced backend alive for handles and jobs that still
// hold it.
std::shared_ptr<Backend> CurrentBackend() {
  BackendCache& c = Cache();
  // The line breaks keep neighbouring values apart: "a" with "bc" must not give the same key as
  // "ab" with "c". CUPS_SERVER is included although Choose does not read it, so a changed server
  // also gives a new backend.
  const std::string key =
      Env("HARBOR_PRINTER_BACKEND") + '\n' + Env("HARBOR_VIRTUAL_PRINTERS") + '\n' + Env("CUPS_SERVER");
  std::lock_guard<std::mutex> guard(c.Lock);
  if (!c.Valid || c.Key != key || !c.Current) {
    c.Current = Choose();
    c.Key = key;
    c.Valid = true;
  }
  return c.Current;
}

}  // namespace detail

// Drops the cached backend so the next call chooses afresh. The old one is told as well, because
// open handles keep using it as their Owner.
void spooler::RefreshPrinters() {
  BackendCache& c = Cache();
  std::shared_ptr<Backend> old;
  {
    std::lock_guard<std::mutex> guard(c.Lock);
    old = std::move(c.Current);
    c.Valid = false;
  }
  // Called after the lock is released, so other threads can already get a new backend while the
  // old one refreshes.
  if (old) old->Refresh();
}

// --- Printer handles ---

namespace {

// What a HANDLE points to. It stores the name and not the model, so each use looks the printer up
// again in the backend that opened it, even if the current backend has changed since.
struct PrinterHandle {
  std::shared_ptr<Backend> Owner;
  String Name;
  DWORD Access = PRINTER_ACCESS_USE;
};

// The set of addresses handed out and not yet closed. A handle is tested against it before it is
// dereferenced, so a stray or already closed value is refused by comparison alone.
struct HandleTable {
  std::mutex Lock;
  std::set<const void*> Live;
};

HandleTable& Handles() {
  static auto* table = new HandleTable;
  return *table;
}

// The handle's record, or null when it is not one we gave out (or was closed).
PrinterHandle* Lookup(HANDLE h) {
  if (h == nullptr) return nullptr;
  HandleTable& t = Handles();
  std::lock_guard<std::mutex> guard(t.Lock);
  return t.Live.count(h) ? static_cast<PrinterHandle*>(h) : nullptr;
}

// A printer together with the backend that found it; forms, spool folder and submission must go to
// that same backend. The test looks at P only, since B is also set when the name was not found.
struct Resolved {
  std::shared_ptr<Backend> B;
  std::shared_ptr<const PrinterModel> P;
  explicit operator bool() const { return P != nullptr; }
};

Resolved ByName(const WCHAR* device) {
  Resolved r;
  if (device == nullptr) return r;
  r.B = CurrentBackend();
  r.P = r.B->Find(NameOf(device, 4096));
  return r;
}

// Goes through Owner instead of CurrentBackend, so a handle stays with its backend. The result is
// empty for an unknown handle and also when the printer has since disappeared.
Resolved ByHandle(HANDLE h) {
  Resolved r;
  if (PrinterHandle* ph = Lookup(h)) {
    r.B = ph->Owner;
    r.P = r.B->Find(ph->Name);
  }
  return r;
}

// The caller's block is as long as it says; its record part is never read past 220 bytes.
std::size_t DeclaredBytes(const DEVMODEW* dm) {
  if (dm == nullptr) return 0;
  const std::size_t record = std::min<std::size_t>(dm->dmSize, sizeof(DEVMODEW));
  // The driver part counts only behind a full-size record, because only then does it start where
  // this layout expects it. With a 220-byte record, dmSize 220 and dmDriverExtra 100 give 320,
  // while dmSize 188 with the same extra gives 188.
  return dm->dmSize == sizeof(DEVMODEW) ? record + dm->dmDriverExtra : record;
}

std::mutex DialogLock;
TDriverDialog& Dialog() {
  static auto* dialog = new TDriverDialog;
  return *dialog;
}

}  // namespace

// On failure the caller's handle is null, not left as it was. The record takes the model's own
// spelling of the name, not the caller's.
BOOL OpenPrinterW(const WCHAR* name, HANDLE* printer, const PRINTER_DEFAULTSW* defaults) {
  if (printer == nullptr) return FALSE;
  *printer = nullptr;
  Resolved r = ByName(name);
  if (!r) return FALSE;
  auto* h = new PrinterHandle;
  h->Owner = r.B;
  h->Name = r.P->Name;
  // A request of 0 keeps PRINTER_ACCESS_USE. The stored mask matters later: form changes need the
  // PRINTER_ACCESS_ADMINISTER bit in it.
  if (defaults != nullptr && defaults->DesiredAccess != 0) h->Access = defaults->DesiredAccess;
  HandleTable& t = Handles();
  std::lock_guard<std::mutex> guard(t.Lock);
  t.Live.insert(h);
  *printer = h;
  return TRUE;
}

BOOL ClosePrinter(HANDLE printer) {
  HandleTable& t = Handles();
  {
    std::lock_guard<std::mutex> guard(t.Lock);
    // Erasing is both the test and the claim: if two threads close the same handle, one erase
    // returns 1 and that thread deletes the record, the other gets FALSE.
    if (printer == nullptr || t.Live.erase(printer) == 0) return FALSE;
  }
  delete static_cast<PrinterHandle*>(printer);
  return TRUE;
}

// --- Enumeration ---

BOOL EnumPrintersW(DWORD flags, const WCHAR* name, DWORD level, BYTE* buffer, DWORD bufSize, DWORD* needed,
                   DWORD* returned) {
  if (needed == nullptr || returned == nullptr) return FALSE;
  *needed = 0;
  *returned = 0;
  // Level 4 is the only layout written here; any other fails with both counts at zero.
  if (level != 4) return FALSE;
  const String server = name != nullptr ? NameOf(name, 4096) : String();
  std::vector<PrinterEntry> chosen;
  for (const PrinterEntry& e : CurrentBackend()->List()) {
    const bool local = e.Server.empty();
    bool wanted = (local && (flags & PRINTER_ENUM_LOCAL)) || (!local && (flags & PRINTER_ENUM_CONNECTIONS));
    // The default flag counts only when neither local nor connected printers are asked for. Local
    // plus default therefore lists every local printer, not just the default one.
    if (!(flags & (PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS)) && (flags & PRINTER_ENUM_DEFAULT))
      wanted = e.IsDefault;
    // A server name narrows the choice further. Local printers have an empty Server, so they drop
    // out as soon as one is given.
    if (!server.empty() && CompareStringsIgnoringCase(server, e.Server) != 0) wanted = false;
    if (wanted) chosen.push_back(e);
  }
  // Sizes come from the same copied list that is written below, so the two cannot disagree. On a
  // 64-bit build with 24-byte entries, one local printer named "Office" needs 24 + 7 * 2 = 38
  // bytes.
  std::size_t bytes = chosen.size() * sizeof(PRINTER_INFO_4W);
  for (const PrinterEntry& e : chosen) {
    bytes += (e.Name.size() + 1) * sizeof(WCHAR);
    if (!e.Server.empty()) bytes += (e.Server.size() + 1) * sizeof(WCHAR);
  }
  if (bytes > 0xFFFFFFFFu) return FALSE;
  *needed = static_cast<DWORD>(bytes);
  // Callers ask twice: first with no buffer to learn the size from needed, then with one that
  // fits. With no printers there is nothing to fetch, so the first call already succeeds.
  if (buffer == nullptr || bufSize < bytes) return chosen.empty() ? TRUE : FALSE;
  // The entries, then their strings, all inside the caller's buffer.
  BYTE* strings = buffer + chosen.size() * sizeof(PRINTER_INFO_4W);
  // Copies a string with its terminator to the next free place and returns that address for the
  // entry. The pointers aim into the caller's buffer, so they are valid only as long as it is and
  // do not survive moving it.
  auto place = [&](const String& s) {
    WCHAR* at = reinterpret_cast<WCHAR*>(strings);
    std::memcpy(strings, s.c_str(), (s.size() + 1) * sizeof(WCHAR));
    strings += (s.size() + 1) * sizeof(WCHAR);
    return at;
  };
  for (std::size_t i = 0; i < chosen.size(); ++i) {
    const PrinterEntry& e = chosen[i];
    PRINTER_INFO_4W info{};
    info.pPrinterName = place(e.Name);
    info.pServerName = e.Server.empty() ? nullptr : place(e.Server);
    info.Attributes = (e.Server.empty() ? PRINTER_ATTRIBUTE_LOCAL : PRINTER_ATTRIBUTE_NETWORK) |
                      (e.IsDefault ? DWORD{PRINTER_ATTRIBUTE_DEFAULT} : 0u) | (e.Hidden ? DWORD{PRINTER_ATTRIBUTE_HIDDEN} : 0u);
    // Each entry is built in a local and copied as bytes, so the caller's BYTE buffer need not be
    // aligned for the structure.
    std::memcpy(buffer + i * sizeof(PRINTER_INFO_4W), &info, sizeof info);
  }
  *returned = static_cast<DWORD>(chosen.size());
  return TRUE;
}

// Sizes count WCHARs including the terminator, so "Office" needs 7. A short or missing buffer
// fails with the needed count in size; with no default printer size is left as it was, which lets
// a caller tell the two failures apart.
BOOL GetDefaultPrinterW(WCHAR* buffer, DWORD* size) {
  if (size == nullptr) return FALSE;
  for (const PrinterEntry& e : CurrentBackend()->List()) {
    if (!e.IsDefault) continue;
    const DWORD units = static_cast<DWORD>(e.Name.size() + 1);
    if (buffer == nullptr || *size < units) {
      *size = units;
      return FALSE;
    }
    std::memcpy(buffer, e.Name.c_str(), units * sizeof(WCHAR));
    *size = units;
    return TRUE;
  }
  return FALSE;
}

// --- Capabilities ---

namespace {

// The driver's papers, then the registered forms.
struct PaperRow {
  short Code;
  String Name;
  int Width, Length;  // 0.1 mm
};

// Form sizes are in thousandths of a millimetre and become tenths, as the papers are: 210000 gives
// 2100. The order is fixed, papers before forms, because codes, names and sizes are fetched in
// separate calls and matched by index.
std::vector<PaperRow> PaperRows(const PrinterModel& p, const std::vector<FormSpec>& forms) {
  std::vector<PaperRow> rows;
  for (const PaperSpec& s : p.Papers) rows.push_back({s.Code, s.Name, s.Width, s.Length});
  for (const FormSpec& f : forms) rows.push_back({f.Code, f.Name, Roundoff(f.Cx / 100.0), Roundoff(f.Cy / 100.0)});
  return rows;
}

// The output is typed WCHAR* but holds elements of T, so the offset is counted in bytes: with an
// 8-byte POINT, index 2 starts at byte 16. Copying bytes also avoids any alignment demand on the
// caller.
template <class T>
void Put(WCHAR* output, std::size_t index, const T& value) {
  std::memcpy(reinterpret_cast<BYTE*>(output) + index * sizeof(T), &value, sizeof(T));
}

// Names sit in cells of fixed width, 64 units for papers and 24 for bins, so bin 2 starts at unit
// 48 however short the earlier names are.
void PutName(WCHAR* output, std::size_t index, std::size_t units, const String& name) {
  CopyName(output + index * units, units, name);
}

}  // namespace

// List capabilities return their count, and fill the output only when one is given, so a caller
// asks once for the count and again for the data. The output length is not passed: the caller must
// size it from the first answer. An unknown printer or capability gives -1.
int DeviceCapabilitiesW(const WCHAR* device, const WCHAR* /*port*/, WORD capability, WCHAR* output,
                        const DEVMODEW* /*devMode*/) {
  Resolved r = ByName(device);
  if (!r) return -1;
  const PrinterModel& p = *r.P;
  switch (capability) {
    case DC_FIELDS:
      return static_cast<int>(PrinterFields(p));
    case DC_PAPERS:
    case DC_PAPERNAMES:
    case DC_PAPERSIZE: {
      const auto rows = PaperRows(p, r.B->LoadForms(p));
      if (output != nullptr)
        for (std::size_t i = 0; i < rows.size(); ++i) {
          if (capability == DC_PAPERS) Put(output, i, static_cast<WORD>(rows[i].Code));
          if (capability == DC_PAPERNAMES) PutName(output, i, 64, rows[i].Name);
          if (capability == DC_PAPERSIZE) Put(output, i, POINT{rows[i].Width, rows[i].Length});
        }
      return static_cast<int>(rows.size());
    }
    case DC_MINEXTENT:
      // Both extents share one result, length in the high word and width in the low one. The mask
      // keeps a width beyond 16 bits from spilling into the length.
      return static_cast<int>((static_cast<DWORD>(p.MinExtentY) << 16) | static_cast<DWORD>(p.MinExtentX & 0xFFFF));
    case DC_MAXEXTENT:
      return static_cast<int>((static_cast<DWORD>(p.MaxExtentY) << 16) | static_cast<DWORD>(p.MaxExtentX & 0xFFFF));
    case DC_BINS:
    case DC_BINNAMES:
      if (output != nullptr)
        for (std::size_t i = 0; i < p.Bins.size(); ++i) {
          if (capability == DC_BINS) Put(output, i, static_cast<WORD>(p.Bins[i].Code));
          else PutName(output, i, 24, p.Bins[i].Name);
        }
      return static_cast<int>(p.Bins.size());
    case DC_DUPLEX:
      return p.Duplex ? 1 : 0;
    case DC_SIZE:
      return static_cast<int>(sizeof(DEVMODEW));
    case DC_EXTRA:
      // The driver's private part is what the full block has beyond the public record, so DC_SIZE
      // and DC_EXTRA add up to the size DocumentPropertiesW reports for mode 0.
      return p.DevModeSize - static_cast<int>(sizeof(DEVMODEW));
    case DC_VERSION:
      return DM_SPECVERSION;
    case DC_DRIVER:
      return p.DriverVersion;
    case DC_ENUMRESOLUTIONS:
      if (output != nullptr)
        for (std::size_t i = 0; i < p.Resolutions.size(); ++i) {
          Put(output, 2 * i, static_cast<LONG>(p.Resolutions[i].first));
          Put(output, 2 * i + 1, static_cast<LONG>(p.Resolutions[i].second));
        }
      // Counts pairs, not numbers: three resolutions return 3 but fill six LONGs, horizontal and
      // vertical in turn.
      return static_cast<int>(p.Resolutions.size());
    case DC_COPIES:
      return p.MaxCopies;
    case DC_ORIENTATION:
      return 90;  // landscape turns the portrait page a quarter turn
    case DC_COLLATE:
      return p.Collate ? 1 : 0;
    case DC_COLORDEVICE:
      return p.Color ? 1 : 0;
    default:
      return -1;
  }
}

// --- Device-mode blocks ---

LONG DocumentPropertiesW(HWND /*owner*/, HANDLE printer, const WCHAR* device, DEVMODEW* out, const DEVMODEW* in,
                         DWORD mode) {
  // A handle takes precedence; the device name is used only when no handle is given, not as a
  // second try after a bad one.
  Resolved r = printer != nullptr ? ByHandle(printer) : ByName(device);
  if (!r) return -1;
  const PrinterModel& p = *r.P;
  // Mode 0 is the size query, answered before forms are loaded or a block is built.
  if (mode == 0) return p.DevModeSize;
  const auto forms = r.B->LoadForms(p);
  // Without DM_IN_BUFFER, or with a null input, the printer's defaults are the starting point.
  std::vector<BYTE> block = (mode & DM_IN_BUFFER) && in != nullptr
                                ? MergeBlock(p, forms, reinterpret_cast<const BYTE*>(in), DeclaredBytes(in))
                                : DefaultBlock(p);
  if (mode & DM_IN_PROMPT) {
    TDriverDialog dialog;
    {
      std::lock_guard<std::mutex> guard(DialogLock);
      // The dialog is copied under the lock and called outside it. Calling it with the lock held
      // would block other threads for as long as it is open, and would deadlock if it called
      // SetDriverDialog.
      dialog = Dialog();
    }
    // With no dialog set the prompt counts as cancelled, and out stays untouched, as it does when
    // the user cancels.
    if (!dialog) return IDCANCEL;
    // The answerer edits a copy; what it leaves is validated like any other input.
    std::vector<BYTE> edited(block);
    if (dialog(p.Name.c_str(), reinterpret_cast<DEVMODEW*>(edited.data())) != IDOK) return IDCANCEL;
    DEVMODEW head;
    std::memcpy(&head, edited.data(), sizeof head);
    // The edited header may now claim another length. The smaller of that and the real buffer is
    // used, so a raised dmDriverExtra cannot make the merge read past the copy.
    const std::size_t bytes = std::min(edited.size(), DeclaredBytes(&head));
    block = MergeBlock(p, forms, edited.data(), bytes);
  }
  if (mode & DM_OUT_BUFFER) {
    if (out == nullptr) return -1;
    // Copies the whole block, driver part included. There is no length to check against, so out
    // must have room for more than sizeof(DEVMODEW) when the driver has private data.
    std::memcpy(out, block.data(), block.size());
  }
  return IDOK;
}

void SetDriverDialog(TDriverDialog dialog) {
  std::lock_guard<std::mutex> guard(DialogLock);
  Dialog() = std::move(dialog);
}

// --- Paper forms ---

namespace {

// In tenths of a millimetre this is 30000, which still fits a short with its maximum of 32767.
constexpr LONG MaxFormMicrons = 3000000;  // 3 m: beyond it no block can hold the size
constexpr std::size_t MaxForms = 1000;

// Fills name as it checks, so name means something only when the result is true. Sides run from
// 1000 (1 mm) to the limit, and the printable area must be non-empty and lie within the sheet;
// touching its edges is allowed.
bool ValidForm(const FORM_INFO_1W& f, String& name) {
  if (f.pName == nullptr) return false;
  name = NameOf(f.pName, 64);
  // Names are read up to 64 units and 64 is refused, so a longer name fails instead of being cut.
  // The 63 that remain leave room for a terminator in the 64-unit cells of DC_PAPERNAMES.
  if (name.empty() || name.size() > 63) return false;
  for (char16_t c : name)
    if (c < 0x20 || c == 0x7F) return false;
  if (f.Size.cx < 1000 || f.Size.cy < 1000 || f.Size.cx > MaxFormMicrons || f.Size.cy > MaxFormMicrons) return false;
  const RECTL& a = f.ImageableArea;
  return a.left >= 0 && a.top >= 0 && a.left < a.right && a.top < a.bottom && a.right <= f.Size.cx &&
         a.bottom <= f.Size.cy;
}

// The handle, when it may change forms.
PrinterHandle* Administered(HANDLE h) {
  PrinterHandle* ph = Lookup(h);
  return ph != nullptr && (ph->Access & PRINTER_ACCESS_ADMINISTER) ? ph : nullptr;
}

// Driver papers and forms share one set of names, compared without regard to case. The exception
// is matched by address, so it must point into this same vector; it lets a form keep its name or
// change only its case.
bool NameTaken(const PrinterModel& p, const std::vector<FormSpec>& forms, const String& name, const FormSpec* except) {
  for (const PaperSpec& s : p.Papers)
    if (CompareStringsIgnoringCase(s.Name, name) == 0) return true;
  for (const FormSpec& f : forms)
    if (&f != except && CompareStringsIgnoringCase(f.Name, name) == 0) return true;
  return false;
}

// The pointer leads into the vector and is invalid once an element is added or erased.
FormSpec* FormNamed(std::vector<FormSpec>& forms, const String& name) {
  for (FormSpec& f : forms)
    if (CompareStringsIgnoringCase(f.Name, name) == 0) return &f;
  return nullptr;
}

// Runs every form change as load, change, save on the handle's own backend. When the callback
// returns false nothing is saved, so it may refuse at any point. Exceptions thrown while loading,
// changing or saving are logged and become FALSE, since callers of these functions expect a BOOL.
template <class Change>
BOOL ChangeForms(HANDLE printer, Change change) {
  PrinterHandle* ph = Administered(printer);
  if (ph == nullptr) return FALSE;
  auto model = ph->Owner->Find(ph->Name);
  if (!model) return FALSE;
  try {
    std::vector<FormSpec> forms = ph->Owner->LoadForms(*model);
    if (!change(*model, forms)) return FALSE;
    ph->Owner->SaveForms(*model, forms);
    return TRUE;
  } catch (const Exception& e) {
    std::fprintf(stderr, "harbor: paper forms of %s: %s\n", StringToUtf8(model->Name).c_str(), e.what());
    return FALSE;
  }
}

}  // namespace

BOOL AddFormW(HANDLE printer, DWORD level, const BYTE* form) {
  if (level != 1 || form == nullptr) return FALSE;
  FORM_INFO_1W f;
  std::memcpy(&f, form, sizeof f);
  String name;
  if (!ValidForm(f, name)) return FALSE;
  return ChangeForms(printer, [&](const PrinterModel& p, std::vector<FormSpec>& forms) {
    if (NameTaken(p, forms, name, nullptr) || forms.size() >= MaxForms) return false;
    // Codes after the driver's papers, from 257 up, never reused while the form exists.
    short code = DMPAPER_USER + 1;
    auto used = [&](short c) {
      return FindPaper(p, c) != nullptr || std::any_of(forms.begin(), forms.end(), [&](const FormSpec& x) {
               return x.Code == c;
             });
    };
    // Takes the lowest free code: with 257 and 259 in use the new form gets 258. A deleted form's
    // code can therefore come back with another size. The test for 32767 comes before the
    // increment, so the short cannot overflow.
    while (used(code)) {
      if (code == 32767) return false;
      ++code;
    }
    forms.push_back({code, name, f.Size.cx, f.Size.cy, f.ImageableArea});
    return true;
  });
}

// The old name finds the form and the new one comes from the structure. The Code is left alone, so
// blocks that refer to the form by code now get the new size.
BOOL SetFormW(HANDLE printer, const WCHAR* formName, DWORD level, const BYTE* form) {
  if (level != 1 || form == nullptr || formName == nullptr) return FALSE;
  FORM_INFO_1W f;
  std::memcpy(&f, form, sizeof f);
  String name;
  if (!ValidForm(f, name)) return FALSE;
  const String old = NameOf(formName, 64);
  return ChangeForms(printer, [&](const PrinterModel& p, std::vector<FormSpec>& forms) {
    FormSpec* target = FormNamed(forms, old);
    if (target == nullptr || NameTaken(p, forms, name, target)) return false;
    target->Name = name;
    target->Cx = f.Size.cx;
    target->Cy = f.Size.cy;
    target->Area = f.ImageableArea;
    return true;
  });
}

// Only registered forms are searched, so naming one of the driver's papers returns FALSE.
BOOL DeleteFormW(HANDLE printer, const WCHAR* formName) {
  if (formName == nullptr) return FALSE;
  const String name = NameOf(formName, 64);
  return ChangeForms(printer, [&](const PrinterModel&, std::vector<FormSpec>& forms) {
    FormSpec* target = FormNamed(forms, name);
    if (target == nullptr) return false;
    forms.erase(forms.begin() + (target - forms.data()));
    return true;
  });
}

// --- Geometry and jobs ---

namespace {

// Turns a caller's block, or none, into a full block for this printer. The byte count is the
// caller's statement of how much may be read, and is ignored when dm is null.
std::vector<BYTE> Validated(const Resolved& r, const std::vector<FormSpec>& forms, const DEVMODEW* dm,
                            std::size_t bytes) {
  return dm != nullptr ? MergeBlock(*r.P, forms, reinterpret_cast<const BYTE*>(dm), bytes) : DefaultBlock(*r.P);
}

// Copies out the public record, since a byte vector should not be read through a DEVMODEW pointer.
// The block must hold at least sizeof(DEVMODEW) bytes.
DEVMODEW Head(const std::vector<BYTE>& block) {
  DEVMODEW dm;
  std::memcpy(&dm, block.data(), sizeof dm);
  return dm;
}

}  // namespace

// Uses the same steps as a job's constructor, so the same printer, block and forms give the same
// page before and during printing. The geometry is not touched on failure.
bool spooler::GetPageGeometry(const WCHAR* device, const DEVMODEW* devMode, std::size_t devModeBytes,
                              gdi::PageGeometry& geometry) {
  Resolved r = ByName(device);
  if (!r) return false;
  const auto forms = r.B->LoadForms(*r.P);
  const DEVMODEW dm = Head(Validated(r, forms, devMode, devModeBytes));
  geometry = GeometryOf(*r.P, forms, dm);
  return true;
}

bool spooler::GetPrinterDriverAndPort(const WCHAR* device, String& driver, String& port) {
  Resolved r = ByName(device);
  if (!r) return false;
  driver = r.P->Driver;
  port = r.P->Port;
  return true;
}

namespace {

// A job's document while it is drawn: ".harbor-job-<pid>-XXXXXX.part" in the spool folder, so
// that it never looks like a finished job, locked by its writer.
constexpr const char* kJobFilePrefix = ".harbor-job-";
constexpr const char* kJobFileSuffix = ".part";

// Removes the documents of jobs whose writers died (no such process, and the lock is free).
void RemoveDeadJobFiles(const std::string& folder) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return;
  const std::string prefix = kJobFilePrefix;
  while (const dirent* e = ::readdir(dir)) {
    const std::string name = e->d_name;
    if (name.compare(0, prefix.size(), prefix) != 0 || !name.ends_with(kJobFileSuffix)) continue;
    char* end = nullptr;
    // From ".harbor-job-4711-abc123.part" this reads 4711 and stops at the dash. Names without a
    // positive number followed by a dash are left alone, and so are files of this process, which
    // may have other jobs running.
    const long pid = std::strtol(name.c_str() + prefix.size(), &end, 10);
    if (pid <= 0 || end == nullptr || *end != '-' || pid == static_cast<long>(::getpid())) continue;
    // Signal 0 only asks whether the process exists. ESRCH alone means it is gone; a refusal for
    // lack of permission means it exists, so its file stays.
    if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
    const std::string path = folder + "/" + name;
    // A link is not followed, and opening something like a FIFO does not wait for a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) continue;
    // The lock covers writers whose process number is not visible here, for instance in another
    // container sharing the folder. Getting it without waiting shows that nobody holds the file.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) ::unlink(path.c_str());
    ::close(fd);
  }
  ::closedir(dir);
}

}  // namespace

// While the job runs, Pdf, Path and LockFd are all set; after Drop all three are cleared and Done
// is true. R keeps the backend and model alive for the job even if the printers are refreshed
// meanwhile.
struct spooler::SpoolJob::Impl {
  Resolved R;
  std::vector<BYTE> Block;
  gdi::PageGeometry G;
  String Title;
  std::string Path;
  int LockFd = -1;  // holds the writer's lock on Path
  std::unique_ptr<gdi::PdfTarget> Pdf;
  int Pages = 0;
  bool Done = false;
  String Kept;

  // The single way out for success, failure and abort, and harmless when repeated. The page count
  // is saved first because it is lost with Pdf. The file is unlinked before its lock is released,
  // so it is never there unlocked for another process to clean up.
  void Drop() noexcept {
    if (Pdf) Pages = Pdf->PageCount();
    try {
      Pdf.reset();
    } catch (...) {
      // Nothing to report about a document nobody will see.
    }
    if (!Path.empty()) ::unlink(Path.c_str());
    Path.clear();
    if (LockFd >= 0) ::close(LockFd);
    LockFd = -1;
    Done = true;
  }
};

// Everything that can refuse the job without leaving a trace comes first: the printer, the forms,
// the block and its geometry. Only then is a file created.
spooler::SpoolJob::SpoolJob(const String& device, const DEVMODEW* devMode, std::size_t devModeBytes, const String& title)
    : FImpl(std::make_unique<Impl>()) {
  Impl& j = *FImpl;
  j.R = ByName(device.c_str());
  if (!j.R) throw EPrinter(u"no printer named " + device);
  j.Title = title;
  const auto forms = j.R.B->LoadForms(*j.R.P);
  j.Block = Validated(j.R, forms, devMode, devModeBytes);
  const DEVMODEW dm = Head(j.Block);
  j.G = GeometryOf(*j.R.P, forms, dm);

  const std::string folder = j.R.B->SpoolFolder(*j.R.P);
  RemoveDeadJobFiles(folder);
  std::string name = folder + "/" + kJobFilePrefix + std::to_string(::getpid()) + "-XXXXXX" + kJobFileSuffix;
  // Replaces the six X in place, so name afterwards holds the real path; the suffix length tells
  // it to leave ".part" alone. O_CLOEXEC keeps programs started by this process from inheriting
  // the descriptor, and with it the lock.
  const int fd = ::mkostemps(name.data(), static_cast<int>(std::strlen(kJobFileSuffix)), O_CLOEXEC);
  if (fd < 0) throw EPrinter("cannot create a job file in " + folder + ": " + std::strerror(errno));
  ::flock(fd, LOCK_EX);
  // Recorded before the PDF is started, so that Drop can remove the file if that fails.
  j.LockFd = fd;
  j.Path = name;
  // A backend that makes no copies itself gets them as sheets of the document.
  int copies = 1;
  bool collate = false;
  if (!j.R.B->MakesCopies()) {
    // A count of zero or less prints one copy. If the backend makes copies itself, the document
    // holds one set and the count reaches it through the block given to Submit.
    copies = std::max<int>(1, dm.dmCopies);
    collate = j.R.P->Collate && dm.dmCollate == DMCOLLATE_TRUE;
  }
  try {
    j.Pdf = std::make_unique<gdi::PdfTarget>(j.Path, j.G, copies, collate);
  } catch (const Exception& e) {
    // The destructor does not run for an object whose constructor throws, so the file and lock
    // must be released here.
    j.Drop();
    throw EPrinter(std::string("cannot start the job: ") + e.what());
  }
}

spooler::SpoolJob::~SpoolJob() {
  if (!FImpl->Done) FImpl->Drop();
}

// Null once the job has ended, so a device context fetched earlier must not be used after End or
// Abort.
HDC spooler::SpoolJob::DC() const { return FImpl->Pdf ? FImpl->Pdf->DC() : nullptr; }
const gdi::PageGeometry& spooler::SpoolJob::Geometry() const { return FImpl->G; }
// Counts live pages while drawing and the number saved by Drop afterwards, so the total can still
// be read after End.
int spooler::SpoolJob::PageCount() const { return FImpl->Pdf ? FImpl->Pdf->PageCount() : FImpl->Pages; }

void spooler::SpoolJob::NewPage() {
  if (FImpl->Done || !FImpl->Pdf) throw EPrinter("the job has ended");
  FImpl->Pdf->NewPage();
}

// Finish must come before Submit, which hands over the file by path and needs it complete. Whether
// it succeeds or throws, the job is over: the working file is removed, and a second End raises
// EPrinter.
void spooler::SpoolJob::End() {
  Impl& j = *FImpl;
  if (j.Done || !j.Pdf) throw EPrinter("the job has ended");
  try {
    j.Pdf->Finish();
    j.Kept = Utf8ToString(j.R.B->Submit(*j.R.P, Head(j.Block), j.Path, j.Title));
  } catch (const EPrinter&) {
    j.Drop();
    throw;
  } catch (const Exception& e) {
    j.Drop();
    throw EPrinter(std::string("cannot print: ") + e.what());
  }
  // Removes the working file after Submit has returned, so the backend must have taken what it
  // needs by then.
  j.Drop();
}

const String& spooler::SpoolJob::KeptFile() const { return FImpl->Kept; }

// Does nothing after End or an earlier Abort, so it can be called in cleanup code without asking
// for the state first.
void spooler::SpoolJob::Abort() {
  if (!FImpl->Done) FImpl->Drop();
}
