// The 16-bit handle tables: native handles that differ only above 16 bits get numbers of their
// own, a number comes back for the same handle, and numbers given back are not soon reused.
#include "platform/win32/win32_handles.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

void* at(uint64_t address) {
  return reinterpret_cast<void*>(static_cast<uintptr_t>(address));
}

// Handles that differ only in their highest half: above 32 bits in the 64-bit build, above 16
// bits in the 32-bit one.
constexpr uint64_t kHigh = sizeof(void*) == 8 ? uint64_t{1} << 32 : uint64_t{1} << 16;

TEST(Win32Handles, NativeHandlesAreNeverCutTo16Bits) {
  win32::HandleTable table(0x1000, 0x1003);
  uint16_t a = table.number(at(1 * kHigh + 0x1000));
  uint16_t b = table.number(at(2 * kHigh + 0x1000));
  EXPECT_NE(a, 0);
  EXPECT_NE(b, 0);
  EXPECT_NE(a, b);
  EXPECT_EQ(table.native(a), at(1 * kHigh + 0x1000));
  EXPECT_EQ(table.native(b), at(2 * kHigh + 0x1000));
  EXPECT_EQ(table.number(at(1 * kHigh + 0x1000)), a) << "the same handle, the same number";
  EXPECT_EQ(table.number(nullptr), 0);
  EXPECT_EQ(table.native(0x7FFE), nullptr);
}

TEST(Win32Handles, AFullTableGivesNoNumberAndAForgottenOneIsReusedLast) {
  win32::HandleTable table(0x1000, 0x1002);
  uint16_t first = table.number(at(0x10));
  table.number(at(0x20));
  table.number(at(0x30));
  EXPECT_EQ(table.number(at(0x40)), 0) << "full";
  table.forget(first);
  EXPECT_EQ(table.known(at(0x10)), 0);
  EXPECT_EQ(table.number(at(0x40)), first) << "the only free number";
  table.sweep([](void* native) { return native != at(0x20); });
  EXPECT_EQ(table.known(at(0x20)), 0);
  EXPECT_EQ(table.size(), 2u);
}

}  // namespace
