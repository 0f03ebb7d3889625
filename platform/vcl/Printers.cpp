/*
 * Keeps track of the selected printer, its settings block and the device contexts derived from
 * them. A question about the page runs along a chain: the list is read on first need, the index
 * picks a name, the name supplies a default block when none was set, and name and block together
 * give the geometry by which Handle() finds or makes a reference context. While a job runs,
 * Handle() returns the job's context instead, and changing the printer, its orientation, its
 * copies or the list raises EPrinter. BeginDoc must come before NewPage, and EndDoc or Abort
 * closes the job. Refresh drops list, index and block, so the next question starts the chain
 * afresh.
 */
#include "platform/vcl/Printers.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/base/Exceptions.h"
#include "platform/base/Rounding.h"
#include "platform/gdi/Gdi.h"
#include "platform/gdi/RenderTargets.h"
#include "platform/spooler/PrintJob.h"

namespace {

// Not -1, because SetPrinterIndex takes -1 as a request for the default printer.
constexpr int NotChosen = -2;
// Reference contexts kept alive at once (distinct page geometries recently asked for).
constexpr std::size_t MaxReferenceContexts = 16;

// Copies into one of the caller's 512-unit buffers.
void CopyOut(WCHAR* dst, const String& s) {
  if (dst == nullptr) return;
  // 511 leaves room for the terminator: a name of 600 units is cut to 511 and the zero goes into
  // dst[511], the last unit of the buffer.
  const std::size_t n = std::min<std::size_t>(s.size(), 511);
  std::copy_n(s.data(), n, dst);
  dst[n] = 0;
}

String FromBuffer(const WCHAR* s) {
  if (s == nullptr) return {};
  // The bound stops the scan at 4096 units when no terminator turns up.
  std::size_t n = 0;
  while (n < 4096 && s[n] != 0) ++n;
  return String(s, n);
}

// A locked view of a global block; unlocks on every path.
class Locked {
 public:
  // Relies on the declaration order of the fields: FP must be set before FSize, which is 0 when
  // the lock failed.
  explicit Locked(HGLOBAL h) : FH(h), FP(static_cast<BYTE*>(GlobalLock(h))), FSize(FP ? GlobalSize(h) : 0) {}
  ~Locked() {
    if (FP != nullptr) GlobalUnlock(FH);
  }
  // A copy would unlock the same block a second time.
  Locked(const Locked&) = delete;
  Locked& operator=(const Locked&) = delete;
  BYTE* Data() const { return FP; }
  std::size_t Size() const { return FSize; }

 private:
  HGLOBAL FH;
  BYTE* FP;
  std::size_t FSize;
};

}  // namespace

struct TPrinter::Impl {
  bool Listed = false;
  TStringList Names;  // visible printers in enumeration order
  String DefaultName;
  // A position in Names, so it means something only for the list it was chosen from; Refresh
  // resets both together.
  int Index = NotChosen;
  HGLOBAL Block = nullptr;  // the current printer's block, ours to free
  // Reference contexts by geometry: the same settings give the same context back, so a handle
  // taken earlier stays valid across settings that come and go, and the count stays bounded.
  struct CachedContext {
    gdi::DeviceCaps Caps;
    std::unique_ptr<gdi::DeviceContext> DC;
    std::uint64_t LastUse = 0;
  };
  std::vector<CachedContext> References;
  // Points at a context owned by an entry of References. ReferenceFor never evicts that entry, so
  // the latest handle given out survives the next eviction.
  HDC CurrentReference = nullptr;
  // A counter that serves as the clock for LastUse; a higher value means used more recently.
  std::uint64_t Uses = 0;
  std::unique_ptr<spooler::SpoolJob> Job;

  void List() {
    if (Listed) return;
    Names.Clear();
    DefaultName.clear();
    const DWORD flags = PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS;
    DWORD needed = 0, count = 0;
    std::vector<BYTE> buffer;
    // The list may grow between the two calls: ask again until it fits.
    for (int attempt = 0; attempt < 5; ++attempt) {
      // The first pass has no buffer and only learns the size: if 300 bytes are needed, 300 > 0
      // and the second pass offers 300.
      if (EnumPrintersW(flags, nullptr, 4, buffer.empty() ? nullptr : buffer.data(),
                        static_cast<DWORD>(buffer.size()), &needed, &count))
        break;
      // The buffer was large enough, so the failure has another cause and asking again would not
      // help; the list stays empty.
      if (needed <= buffer.size()) {
        count = 0;
        break;
      }
      buffer.assign(needed, 0);
    }
    for (DWORD i = 0; i < count; ++i) {
      PRINTER_INFO_4W info;
      // Copied out because a byte buffer promises no alignment for the structure. The name
      // pointers refer to memory in the buffer, which must outlive this loop.
      std::memcpy(&info, buffer.data() + i * sizeof info, sizeof info);
      const String name = FromBuffer(info.pPrinterName);
      // Recorded even for a hidden printer. DefaultIndex then does not find the name in Names and
      // falls back to the first visible printer.
      if (info.Attributes & PRINTER_ATTRIBUTE_DEFAULT) DefaultName = name;
      if (!(info.Attributes & PRINTER_ATTRIBUTE_HIDDEN)) Names.Add(name);
    }
    Listed = true;
  }

  int DefaultIndex() {
    List();
    if (Names.Count() == 0) throw EPrinter("there is no printer");
    const int i = DefaultName.empty() ? -1 : Names.IndexOf(DefaultName);
    return i >= 0 ? i : 0;
  }

  int Current() {
    List();
    // An unset or outdated index is replaced by the default and stored, so later calls keep to the
    // same printer.
    if (Index == NotChosen || Index >= Names.Count()) Index = DefaultIndex();
    return Index;
  }

  String CurrentName() { return Names[Current()]; }

  void DropBlock() {
    if (Block != nullptr) GlobalFree(Block);
    Block = nullptr;
  }

  // The current block, the printer's defaults when none was given.
  HGLOBAL EnsureBlock() {
    if (Block != nullptr && GlobalSize(Block) != 0) return Block;
    const String name = CurrentName();
    // With mode 0 the call returns the size needed, which covers the driver's private data and can
    // exceed sizeof(DEVMODEW).
    const LONG size = DocumentPropertiesW(nullptr, nullptr, name.c_str(), nullptr, nullptr, 0);
    if (size < static_cast<LONG>(sizeof(DEVMODEW))) throw EPrinter(u"cannot read the settings of " + name);
    HGLOBAL h = GlobalAlloc(GHND, static_cast<std::size_t>(size));
    if (h == nullptr) throw EOutOfResources("no memory for printer settings");
    {
      Locked l(h);
      if (DocumentPropertiesW(nullptr, nullptr, name.c_str(), reinterpret_cast<DEVMODEW*>(l.Data()), nullptr,
                              DM_OUT_BUFFER) != IDOK) {
        GlobalUnlock(h);
        GlobalFree(h);
        throw EPrinter(u"cannot read the settings of " + name);
      }
    }
    Block = h;
    return Block;
  }

  // The block's bytes, padded with zeros so that a short block reads as one without the later
  // fields (the spooler validates every field it takes).
  std::vector<BYTE> BlockBytes() {
    Locked l(EnsureBlock());
    std::vector<BYTE> bytes(l.Data(), l.Data() + l.Size());
    if (bytes.size() < sizeof(DEVMODEW)) bytes.resize(sizeof(DEVMODEW), 0);
    return bytes;
  }

  gdi::PageGeometry Geometry() {
    const String name = CurrentName();
    const std::vector<BYTE> bytes = BlockBytes();
    gdi::PageGeometry g;
    if (!spooler::GetPageGeometry(name.c_str(), reinterpret_cast<const DEVMODEW*>(bytes.data()), bytes.size(), g))
      throw EPrinter(u"the printer " + name + u" is not available");
    return g;
  }

  // The validated value of a field of the current block.
  DEVMODEW Effective() {
    const String name = CurrentName();
    std::vector<BYTE> bytes = BlockBytes();
    const LONG size = DocumentPropertiesW(nullptr, nullptr, name.c_str(), nullptr, nullptr, 0);
    if (size < static_cast<LONG>(sizeof(DEVMODEW))) throw EPrinter(u"the printer " + name + u" is not available");
    std::vector<BYTE> out(static_cast<std::size_t>(size), 0);
    DEVMODEW head;
    std::memcpy(&head, bytes.data(), sizeof head);
    // DocumentPropertiesW reads as many bytes as the block declares: make sure they exist.
    bytes.resize(std::max<std::size_t>(bytes.size(), sizeof(DEVMODEW) + head.dmDriverExtra), 0);
    DocumentPropertiesW(nullptr, nullptr, name.c_str(), reinterpret_cast<DEVMODEW*>(out.data()),
                        reinterpret_cast<const DEVMODEW*>(bytes.data()), DM_IN_BUFFER | DM_OUT_BUFFER);
    // Only the public part is returned; the driver's private bytes behind it are dropped.
    DEVMODEW dm;
    std::memcpy(&dm, out.data(), sizeof dm);
    return dm;
  }

  // Writes one field into the block itself (made full-sized first if it was short).
  template <class T>
  void SetField(DWORD bit, std::size_t offset, T value) {
    // Editing in place keeps a handle obtained from GetPrinter current. Only a short block is
    // replaced, and then the earlier handle is freed and must not be used again.
    HGLOBAL h = EnsureBlock();
    if (GlobalSize(h) < sizeof(DEVMODEW)) {
      const std::vector<BYTE> bytes = BlockBytes();
      HGLOBAL bigger = GlobalAlloc(GHND, bytes.size());
      if (bigger == nullptr) throw EOutOfResources("no memory for printer settings");
      {
        Locked l(bigger);
        std::memcpy(l.Data(), bytes.data(), bytes.size());
      }
      DropBlock();
      Block = h = bigger;
    }
    Locked l(h);
    DWORD fields;
    std::memcpy(&fields, l.Data() + offsetof(DEVMODEW, dmFields), sizeof fields);
    // The bit in dmFields marks the member as set; without it a driver may ignore the value
    // written below.
    fields |= bit;
    std::memcpy(l.Data() + offsetof(DEVMODEW, dmFields), &fields, sizeof fields);
    std::memcpy(l.Data() + offset, &value, sizeof value);
  }

  // Identity here is page size, offsets, resolution and colour depth, not the printer's name, so
  // two printers with equal values share one context.
  static bool SameGeometry(const gdi::DeviceCaps& a, const gdi::DeviceCaps& b) {
    return a.HorzRes == b.HorzRes && a.VertRes == b.VertRes && a.PhysicalWidth == b.PhysicalWidth &&
           a.PhysicalHeight == b.PhysicalHeight && a.PhysicalOffsetX == b.PhysicalOffsetX &&
           a.PhysicalOffsetY == b.PhysicalOffsetY && a.LogPixelsX == b.LogPixelsX && a.LogPixelsY == b.LogPixelsY &&
           a.BitsPixel == b.BitsPixel;
  }

  // The context for these caps, made when no cached one matches. Past the limit the least
  // recently used one goes, never the current one; `forget` lets the canvas off it first.
  template <class Forget>
  HDC ReferenceFor(const gdi::DeviceCaps& caps, Forget forget) {
    ++Uses;
    for (CachedContext& e : References)
      if (SameGeometry(e.Caps, caps)) {
        e.LastUse = Uses;
        return CurrentReference = e.DC.get();
      }
    if (References.size() >= MaxReferenceContexts) {
      // At least 15 of the 16 entries are not current, so a victim is always found. With last uses
      // 3, 7 and 9 where 3 is current, the entry with 7 goes.
      auto victim = References.end();
      for (auto it = References.begin(); it != References.end(); ++it)
        if (it->DC.get() != CurrentReference && (victim == References.end() || it->LastUse < victim->LastUse))
          victim = it;
      forget(victim->DC.get());
      References.erase(victim);
    }
    // The vector may move its entries, but each context sits behind a unique_ptr, so handles given
    // out earlier keep their address.
    References.push_back({caps, CreateReferenceContext(caps), Uses});
    return CurrentReference = References.back().DC.get();
  }
};

TPrinter::TPrinter() : FImpl(std::make_unique<Impl>()) {}

// A job still open here is dropped, not submitted. FCanvas is destroyed after this body and before
// FImpl, so the reference contexts still exist when the canvas lets go.
TPrinter::~TPrinter() {
  if (FImpl->Job) FImpl->Job->Abort();
  FImpl->DropBlock();
}

TStringList& TPrinter::Printers() {
  FImpl->List();
  return FImpl->Names;
}

int TPrinter::PrinterIndex() { return FImpl->Current(); }

void TPrinter::SetPrinterIndex(int i) {
  if (FPrinting) throw EPrinter("cannot change the printer while printing");
  const int target = i == -1 ? FImpl->DefaultIndex() : i;
  if (target < 0 || target >= Printers().Count()) throw EPrinter("printer index out of range");
  // Settings belong to one printer, so they go when the printer changes; selecting the current one
  // again keeps them. The comparison has to come before Index is overwritten.
  if (target != FImpl->Current()) FImpl->DropBlock();
  FImpl->Index = target;
}

void TPrinter::GetPrinter(WCHAR* device, WCHAR* driver, WCHAR* port, HGLOBAL& devMode) {
  const String name = FImpl->CurrentName();
  String drv, prt;
  if (!spooler::GetPrinterDriverAndPort(name.c_str(), drv, prt)) throw EPrinter(u"the printer " + name + u" is not available");
  CopyOut(device, name);
  CopyOut(driver, drv);
  CopyOut(port, prt);
  // The block remains owned by this object; the caller must not free it.
  devMode = FImpl->EnsureBlock();
}

void TPrinter::SetPrinter(const WCHAR* device, const WCHAR* /*driver*/, const WCHAR* /*port*/, HGLOBAL devMode) {
  if (FPrinting) throw EPrinter("cannot change the printer while printing");
  const String name = FromBuffer(device);
  TStringList& names = Printers();
  int index = -1;
  // An exact match anywhere in the list wins over one that differs only in case, hence two passes.
  for (int i = 0; i < names.Count() && index < 0; ++i)
    if (names[i] == name) index = i;
  for (int i = 0; i < names.Count() && index < 0; ++i)
    if (CompareStringsIgnoringCase(names[i], name) == 0) index = i;
  if (index < 0) throw EPrinter(u"there is no printer named " + name);
  FImpl->Index = index;
  // Handing back the block from GetPrinter is common, and freeing it here would destroy the very
  // settings being set.
  if (devMode != FImpl->Block) {
    FImpl->DropBlock();
    FImpl->Block = devMode;
  }
}

HDC TPrinter::Handle() {
  if (FPrinting && FImpl->Job) return FImpl->Job->DC();
  // The geometry is worked out on each call, so a changed orientation or block leads to a matching
  // context without any notification.
  return FImpl->ReferenceFor(gdi::PrinterCaps(FImpl->Geometry()), [this](HDC dc) { ForgetContext(dc); });
}

HDC TPrinter::JobDC() { return FPrinting && FImpl->Job ? FImpl->Job->DC() : nullptr; }

TPrinterOrientation TPrinter::Orientation() {
  // Any value other than landscape reads as portrait.
  return FImpl->Effective().dmOrientation == DMORIENT_LANDSCAPE ? poLandscape : poPortrait;
}

void TPrinter::SetOrientation(TPrinterOrientation o) {
  if (FPrinting) throw EPrinter("cannot change the orientation while printing");
  FImpl->SetField(DM_ORIENTATION, offsetof(DEVMODEW, dmOrientation),
                  static_cast<short>(o == poLandscape ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT));
}

int TPrinter::Copies() { return FImpl->Effective().dmCopies; }

void TPrinter::SetCopies(int n) {
  if (FPrinting) throw EPrinter("cannot change the number of copies while printing");
  // Clamped to what a positive short can hold: 0 becomes 1 and 40000 becomes 32767.
  FImpl->SetField(DM_COPIES, offsetof(DEVMODEW, dmCopies), static_cast<short>(std::clamp(n, 1, 32767)));
}

void TPrinter::BeginDoc() {
  if (FPrinting) throw EPrinter("printing is already in progress");
  if (Printers().Count() == 0) throw EPrinter("there is no printer to print on");
  const String name = FImpl->CurrentName();
  const std::vector<BYTE> bytes = FImpl->BlockBytes();
  // The flags change only after the job has been constructed, so an exception here leaves the
  // printer not printing.
  FImpl->Job = std::make_unique<spooler::SpoolJob>(name, reinterpret_cast<const DEVMODEW*>(bytes.data()), bytes.size(), FTitle);
  FPrinting = true;
  // Aborted() thus reports on the latest job until another one starts.
  FAborted = false;
  FPageNumber = 1;
}

void TPrinter::NewPage() {
  if (!FPrinting) throw EPrinter("the printer is not printing");
  // Counted only after the spooler has accepted the page; if it throws, the number stays.
  FImpl->Job->NewPage();
  ++FPageNumber;
}

void TPrinter::EndDoc() {
  if (!FPrinting) throw EPrinter("the printer is not printing");
  // The job is taken out and the state reset before End() runs. If End() throws, the printer is
  // ready for another BeginDoc and LastJobFile() is empty, not left over from an earlier job.
  std::unique_ptr<spooler::SpoolJob> job = std::move(FImpl->Job);
  FPrinting = false;
  FPageNumber = 0;
  FLastJobFile.clear();
  job->End();
  FLastJobFile = job->KeptFile();
}

void TPrinter::Abort() {
  if (!FPrinting) throw EPrinter("the printer is not printing");
  std::unique_ptr<spooler::SpoolJob> job = std::move(FImpl->Job);
  FPrinting = false;
  FAborted = true;
  FPageNumber = 0;
  job->Abort();
}

// Measures the job's page while printing and the reference context's page otherwise.
int TPrinter::PageWidth() { return GetDeviceCaps(Handle(), HORZRES); }
int TPrinter::PageHeight() { return GetDeviceCaps(Handle(), VERTRES); }

void TPrinter::Refresh() {
  if (FPrinting) throw EPrinter("cannot refresh the printer list while printing");
  spooler::RefreshPrinters();
  // Reference contexts stay cached, since they are matched by geometry and not by printer.
  FImpl->DropBlock();
  FImpl->Listed = false;
  FImpl->Index = NotChosen;
}

namespace {
// Returns the holder itself, so that Printer() can fill it and ResetPrinterForTests can empty it;
// pointers from Printer() dangle after a reset.
std::unique_ptr<TPrinter>& TheOne() {
  static std::unique_ptr<TPrinter> printer;
  return printer;
}
}  // namespace

TPrinter* Printer() {
  if (!TheOne()) TheOne() = std::make_unique<TPrinter>();
  return TheOne().get();
}

std::size_t TPrinter::ReferenceContextCount() const { return FImpl->References.size(); }

void ResetPrinterForTests() {
  TheOne().reset();
  spooler::RefreshPrinters();
}
