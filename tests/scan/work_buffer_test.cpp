// SPDX-License-Identifier: MIT
#include "scan/work_buffer.h"

#include <gtest/gtest.h>

#include <cstring>

#include "support/test_support.h"

using namespace nolt;
using namespace nolt::base;
using namespace nolt::scan;

namespace {

using testing_support::CapturedConsole;

TEST(WorkBuffer, GrowsOnlyWhenNeededAndReportsMissingStorage) {
  base::Console out;
  CapturedConsole console(out);
  WorkBuffer work;
  ASSERT_TRUE(reserveWorkBuffer(work, out));
  EXPECT_EQ(work.capacity, 4194320u);
  const std::uint8_t* before = work.data.get();
  ensureWorkBuffer(work, 65536, out);
  EXPECT_EQ(work.data.get(), before);

  work.allocationLimit = 8u << 20;
  ensureWorkBuffer(work, 16u << 20, out);
  EXPECT_EQ(work.data, nullptr);
  EXPECT_EQ(console.out(), "Oops. No memory! Trying to shutdown\n");
  // Storage it did not get is no capacity: the next smaller image gets a
  // buffer again instead of none.
  EXPECT_EQ(work.capacity, 0u);
  ensureWorkBuffer(work, 65536, out);
  EXPECT_NE(work.data, nullptr);
  EXPECT_EQ(work.capacity, 65536u);

  // Growing while keeping the bytes already there.
  WorkBuffer other;
  ASSERT_TRUE(growWorkBuffer(other, 4, 0));
  std::memcpy(other.data.get(), "abcd", 4);
  ASSERT_TRUE(growWorkBuffer(other, 200000, 4));
  EXPECT_EQ(std::memcmp(other.data.get(), "abcd", 4), 0);
  EXPECT_EQ(other.capacity, 200000u);
}

}  // namespace
