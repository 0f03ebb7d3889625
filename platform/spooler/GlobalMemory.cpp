#include "platform/spooler/GlobalMemory.h"

#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <unordered_map>

// A handle is the address of a table entry, never of the memory itself, so a stale or made-up
// handle is recognised instead of being dereferenced.
struct GlobalBlock {
  std::unique_ptr<std::byte[]> Data;
  std::size_t Size = 0;
  unsigned Locks = 0;
};

namespace {

// Refuse requests no device-mode block or caller of ours could mean.
constexpr std::size_t MaxBlock = std::size_t{1} << 30;

struct Table {
  std::mutex Lock;
  std::unordered_map<GlobalBlock*, std::unique_ptr<GlobalBlock>> Blocks;
};

Table& Blocks() {
  static Table* table = new Table;  // outlives static destructors that may still free blocks
  return *table;
}

GlobalBlock* Find(Table& t, HGLOBAL h) {
  if (h == nullptr) return nullptr;
  auto it = t.Blocks.find(h);
  return it == t.Blocks.end() ? nullptr : it->second.get();
}

}  // namespace

HGLOBAL GlobalAlloc(unsigned flags, std::size_t bytes) {
  if (bytes > MaxBlock) return nullptr;
  auto block = std::make_unique<GlobalBlock>();
  // Zero-length blocks are legal; they still get a distinct address to lock.
  block->Data.reset(new (std::nothrow) std::byte[bytes == 0 ? 1 : bytes]);
  if (!block->Data) return nullptr;
  if (flags & GMEM_ZEROINIT) std::memset(block->Data.get(), 0, bytes == 0 ? 1 : bytes);
  block->Size = bytes;
  Table& t = Blocks();
  std::lock_guard<std::mutex> guard(t.Lock);
  GlobalBlock* h = block.get();
  t.Blocks.emplace(h, std::move(block));
  return h;
}

void* GlobalLock(HGLOBAL h) {
  Table& t = Blocks();
  std::lock_guard<std::mutex> guard(t.Lock);
  GlobalBlock* b = Find(t, h);
  if (b == nullptr) return nullptr;
  ++b->Locks;
  return b->Data.get();
}

int GlobalUnlock(HGLOBAL h) {
  Table& t = Blocks();
  std::lock_guard<std::mutex> guard(t.Lock);
  GlobalBlock* b = Find(t, h);
  if (b == nullptr || b->Locks == 0) return 0;
  --b->Locks;
  return b->Locks != 0 ? 1 : 0;
}

std::size_t GlobalSize(HGLOBAL h) {
  Table& t = Blocks();
  std::lock_guard<std::mutex> guard(t.Lock);
  GlobalBlock* b = Find(t, h);
  return b == nullptr ? 0 : b->Size;
}

unsigned GlobalLockCount(HGLOBAL h) {
  Table& t = Blocks();
  std::lock_guard<std::mutex> guard(t.Lock);
  GlobalBlock* b = Find(t, h);
  return b == nullptr ? 0 : b->Locks;
}

HGLOBAL GlobalFree(HGLOBAL h) {
  Table& t = Blocks();
  std::lock_guard<std::mutex> guard(t.Lock);
  GlobalBlock* b = Find(t, h);
  if (b == nullptr) return h;  // not ours: nothing freed
  if (b->Locks != 0) return h;
  t.Blocks.erase(h);
  return nullptr;
}
