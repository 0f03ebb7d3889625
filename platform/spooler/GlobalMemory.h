#pragma once
// Movable global memory with lock counting: device-mode blocks travel in it between the
// printer object, the settings component and the dialogs.
#include <cstddef>
#include <cstdint>

using HGLOBAL = struct GlobalBlock*;

enum : unsigned { GMEM_FIXED = 0x0000, GMEM_MOVEABLE = 0x0002, GMEM_ZEROINIT = 0x0040, GHND = 0x0042 };

HGLOBAL GlobalAlloc(unsigned flags, std::size_t bytes);
// Null when h is not a live block. Each call counts one lock.
void* GlobalLock(HGLOBAL h);
// Nonzero while locks remain, 0 once the count reaches zero (or for a block never locked).
int GlobalUnlock(HGLOBAL h);
std::size_t GlobalSize(HGLOBAL h);  // 0 for an invalid handle
unsigned GlobalLockCount(HGLOBAL h);
// Refuses (returns h) a locked block; null when freed.
HGLOBAL GlobalFree(HGLOBAL h);
