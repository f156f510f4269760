// SPDX-License-Identifier: MIT
#include "base/crc32.h"

#include <gtest/gtest.h>

#include "support/test_support.h"

using namespace nolt;
using namespace nolt::base;

namespace {

using namespace testing_support;

// The library's fast paths take the bytes in strides of up to a few hundred
// bytes after aligning the start: every length up to beyond those strides,
// from every start offset within 16 bytes, and large buffers, against zlib.
TEST(Crc32, MatchesZlibOnEveryLengthAndAlignment) {
  const Bytes data = patternBytes(600, 7);
  for (std::size_t offset = 0; offset < 16; ++offset) {
    for (std::size_t n = 0; offset + n <= 584; ++n) {
      const Bytes part(data.begin() + long(offset), data.begin() + long(offset + n));
      ASSERT_EQ(computeCrc32(0, data.data() + offset, n), zlibCrc(part)) << offset << " " << n;
    }
  }
  for (std::size_t n : {65536u, 66560u, (1u << 22) + 13u}) {
    const Bytes big = patternBytes(n, 3);
    EXPECT_EQ(computeCrc32(0, big.data(), big.size()), zlibCrc(big)) << n;
  }
}

TEST(Crc32, ContinuesFromAGivenValueAndKnowsTheCheckValue) {
  const std::uint8_t check[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
  EXPECT_EQ(computeCrc32(0, check, 9), 0xCBF43926u);
  EXPECT_EQ(computeCrc32(computeCrc32(0, check, 4), check + 4, 5), 0xCBF43926u);
  // Continued across a split anywhere in a buffer longer than the strides.
  const Bytes data = patternBytes(3000, 5);
  for (std::size_t split : {0u, 1u, 17u, 255u, 1024u, 2999u, 3000u})
    EXPECT_EQ(computeCrc32(computeCrc32(0, data.data(), split), data.data() + split, data.size() - split), zlibCrc(data))
        << split;
  EXPECT_EQ(computeCrc32(0x1234u, nullptr, 5), 0u);
}

TEST(Crc32, ForcedImagesCarryTheWantedCrc) {
  for (std::uint32_t target : {0x8dbb2c53u, 0x00000000u, 0xffffffffu, 0xbd004cb7u}) {
    for (std::size_t len : {4u, 32768u, 66560u}) {
      const Bytes image = imageWithCrc(target, len);
      EXPECT_EQ(zlibCrc(image), target);
      EXPECT_EQ(image.size(), len);
    }
  }
}

}  // namespace
