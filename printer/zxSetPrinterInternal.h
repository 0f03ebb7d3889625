#pragma once
// Internal to the printer-settings component: small RAII holders and capability queries shared
// by its source files. Not for other layers.
#include <vector>

#include "platform/base/String.h"
#include "platform/spooler/DevMode.h"
#include "platform/spooler/GlobalMemory.h"
#include "platform/spooler/Spooler.h"

namespace detail {

// Locks a device-mode block; null when the handle is stale or the block is too small to be one.
DEVMODEW* LockDevModeBlock(HGLOBAL block);

// Releases one lock of a block on every path (nothing when the lock was not taken).
class TBlockUnlock {
 public:
  TBlockUnlock(HGLOBAL block, const void* locked) : FBlock(locked ? block : nullptr) {}
  ~TBlockUnlock() {
    if (FBlock) GlobalUnlock(FBlock);
  }
  TBlockUnlock(const TBlockUnlock&) = delete;
  TBlockUnlock& operator=(const TBlockUnlock&) = delete;

 private:
  HGLOBAL FBlock;
};

// A printer handle closed on every path.
class TPrinterHandle {
 public:
  TPrinterHandle(const WCHAR* device, DWORD access);
  ~TPrinterHandle();
  TPrinterHandle(const TPrinterHandle&) = delete;
  TPrinterHandle& operator=(const TPrinterHandle&) = delete;
  HANDLE Get() const { return FHandle; }

 private:
  HANDLE FHandle = nullptr;
};

// Entries of a name capability (DC_PAPERNAMES: 64 code units each, DC_BINNAMES: 24), each cut
// at its first zero; and of a word capability (DC_PAPERS, DC_BINS). Empty on failure.
std::vector<String> CapabilityNames(const WCHAR* device, const WCHAR* port, WORD capability, int count);
std::vector<WORD> CapabilityWords(const WCHAR* device, const WCHAR* port, WORD capability);
int CapabilityCount(const WCHAR* device, const WCHAR* port, WORD capability);

}  // namespace detail
