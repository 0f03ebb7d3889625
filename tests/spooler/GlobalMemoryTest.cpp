#include <gtest/gtest.h>

#include <cstring>

#include "platform/spooler/GlobalMemory.h"

namespace {

TEST(GlobalMemory, LocksAreCountedAndTheAddressStaysTheSame) {
  HGLOBAL h = GlobalAlloc(GHND, 578);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(GlobalSize(h), 578u);
  EXPECT_EQ(GlobalLockCount(h), 0u);
  auto* first = static_cast<unsigned char*>(GlobalLock(h));
  auto* second = static_cast<unsigned char*>(GlobalLock(h));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first, second);
  EXPECT_EQ(GlobalLockCount(h), 2u);
  // GHND zero-fills; what is written survives unlocking and locking again.
  for (int i = 0; i < 578; ++i) ASSERT_EQ(first[i], 0) << i;
  std::memset(first, 0x5A, 578);
  EXPECT_NE(GlobalUnlock(h), 0);  // one lock left
  EXPECT_EQ(GlobalUnlock(h), 0);  // now unlocked
  EXPECT_EQ(GlobalUnlock(h), 0);  // no lock to take away: the count does not go negative
  EXPECT_EQ(GlobalLockCount(h), 0u);
  auto* again = static_cast<unsigned char*>(GlobalLock(h));
  EXPECT_EQ(again[577], 0x5A);
  GlobalUnlock(h);
  EXPECT_EQ(GlobalFree(h), nullptr);
}

TEST(GlobalMemory, FreeRefusesALockedBlock) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 16);
  ASSERT_NE(GlobalLock(h), nullptr);
  EXPECT_EQ(GlobalFree(h), h);
  EXPECT_EQ(GlobalSize(h), 16u);  // still alive
  GlobalUnlock(h);
  EXPECT_EQ(GlobalFree(h), nullptr);
}

TEST(GlobalMemory, FreedAndMadeUpHandlesAreRefused) {
  HGLOBAL h = GlobalAlloc(GHND, 8);
  ASSERT_EQ(GlobalFree(h), nullptr);
  int notABlock = 0;
  const HGLOBAL bogus = reinterpret_cast<HGLOBAL>(&notABlock);
  for (HGLOBAL bad : {h, bogus, static_cast<HGLOBAL>(nullptr)}) {
    EXPECT_EQ(GlobalLock(bad), nullptr);
    EXPECT_EQ(GlobalSize(bad), 0u);
    EXPECT_EQ(GlobalLockCount(bad), 0u);
    EXPECT_EQ(GlobalUnlock(bad), 0);
  }
  EXPECT_EQ(GlobalFree(bogus), bogus);  // not freed: it was never ours
}

TEST(GlobalMemory, EachAllocationIsItsOwnBlock) {
  HGLOBAL a = GlobalAlloc(GHND, 0);
  HGLOBAL b = GlobalAlloc(GHND, 0);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(a, b);
  EXPECT_EQ(GlobalSize(a), 0u);
  EXPECT_NE(GlobalLock(a), nullptr);  // an empty block can still be locked
  EXPECT_EQ(GlobalLockCount(b), 0u);
  GlobalUnlock(a);
  GlobalFree(a);
  GlobalFree(b);
}

TEST(GlobalMemory, AbsurdSizesAreRefusedNotAttempted) {
  EXPECT_EQ(GlobalAlloc(GHND, std::size_t{1} << 40), nullptr);
}

}  // namespace
