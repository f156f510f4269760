/*
 * Compares computeCrc32 with zlibCrc over pattern data, at lengths on both sides of multiples of
 * eight and from a shifted start, and with the standard check value, in one go and chained. It
 * also proves that imageWithCrc yields the CRC and length asked for.
 */
#include "scan/crc32.h"

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace {

using namespace testing_support;

TEST(Crc32, MatchesZlibOnEveryLengthAroundTheEightByteSteps) {
  const Bytes data = patternBytes(1000, 7);
  for (std::size_t n : {0u, 1u, 7u, 8u, 9u, 15u, 16u, 63u, 64u, 65u, 999u, 1000u}) {
    const Bytes part(data.begin(), data.begin() + long(n));
    EXPECT_EQ(computeCrc32(0, data.data(), n), zlibCrc(part)) << n;
  }
  // Misaligned start.
  const Bytes tail(data.begin() + 3, data.end());
  EXPECT_EQ(computeCrc32(0, data.data() + 3, tail.size()), zlibCrc(tail));
}

TEST(Crc32, ContinuesFromAGivenValueAndKnowsTheCheckValue) {
  const std::uint8_t check[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
  EXPECT_EQ(computeCrc32(0, check, 9), 0xCBF43926u);
  EXPECT_EQ(computeCrc32(computeCrc32(0, check, 4), check + 4, 5), 0xCBF43926u);
  // A null pointer gives 0, not the start value passed in, whatever the length says.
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
