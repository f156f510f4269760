// SPDX-License-Identifier: MIT
// The built-in table, the lookup by CRC and the copy counters.
#include "catalog/rom_database.h"

#include "base/text.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

using namespace nolt;
using namespace nolt::catalog;

namespace {

// An entry as the table of known images lists it: the CRC as 8 lowercase
// hexadecimal digits, a blank, the display name.
std::string entryText(int i) {
  return nolt::base::crcText(RomTable::builtIn().crc(i)) + " " + std::string(RomTable::builtIn().displayName(i));
}

TEST(RomDatabase, TableIsOrderedByNameWithDistinctCrcs) {
  EXPECT_EQ(entryText(0), "8dbb2c53 Alien (199x) (Supervision)");
  // The leading zero belongs to the text: 01cb8364, not 1cb8364.
  EXPECT_EQ(entryText(10), "01cb8364 Eagle Plan (1992) (GTC Inc)");
  EXPECT_EQ(entryText(31), "bd004cb7 Tennis Pro '92 (1992) (B.I.T.S)");
  EXPECT_EQ(RomTable::builtIn().crc(5), 0xe0266ce7u);
  EXPECT_EQ(RomTable::builtIn().displayName(5), "Cave Wonder (1992) (Bon Treasure)");

  // A set drops repeats, so it reaches 32 only if no two entries share a CRC.
  std::set<std::uint32_t> crcs;
  for (int i = 0; i < kEntryCount; ++i) {
    SCOPED_TRACE(i);
    const std::uint32_t crc = RomTable::builtIn().crc(i);
    // Built-in entries carry no size, so the size that FindEntry passes has nothing to be compared
    // with.
    EXPECT_EQ(RomTable::builtIn().entry(i).size, std::nullopt);
    EXPECT_LE(RomTable::builtIn().displayName(i).size(), 46u);
    if (i > 0) {
      // Strictly less, so two equal names fail as well as names out of order.
      EXPECT_LT(RomTable::builtIn().displayName(i - 1), RomTable::builtIn().displayName(i));
    }
    crcs.insert(crc);
  }
  EXPECT_EQ(crcs.size(), 32u);
}

TEST(RomDatabase, ResetClearsCounters) {
  RomDatabase db(RomTable::builtIn());
  // Both counters start non-zero, so a reset that skipped either would show.
  db.knownCopies.assign(kEntryCount, 5);
  db.runCopies.assign(kEntryCount, -3);
  resetEntryState(db);
  for (int i = 0; i < kEntryCount; ++i) {
    EXPECT_EQ(db.knownCopies[i], 0);
    EXPECT_EQ(db.runCopies[i], 0);
  }
  EXPECT_EQ(RomTable::builtIn().crc(10), 0x01cb8364u);
}

// expected is a table index, or -1 when neither the CRC nor the CRC xor the key is in the table.
struct LookupCase {
  std::uint32_t crc;
  std::uint32_t key;
  int expected;
};

// GoogleTest finds this function by its name and prints a failing case as hexadecimal numbers
// instead of raw bytes.
void PrintTo(const LookupCase& c, std::ostream* os) { *os << std::hex << c.crc << " key " << c.key; }

class FindEntry : public ::testing::TestWithParam<LookupCase> {};

TEST_P(FindEntry, FindsTheNamedEntry) {
  const LookupCase& c = GetParam();
  EXPECT_EQ(findEntry(RomTable::builtIn(), c.crc, c.key, 32768), c.expected);
}

// 0x8dbb2c54 xor 7 is 0x8dbb2c53, entry 0. Entry 30 is found from 0xbd5f3964 as it stands and from
// 0x3d5f3964 through the key's top bit. 0x12345678 xor its key is 0x03254769, which is no entry
// either.
INSTANTIATE_TEST_SUITE_P(
    Cases, FindEntry,
    ::testing::Values(LookupCase{0x8dbb2c53, 0, 0}, LookupCase{0xbd004cb7, 0, 31}, LookupCase{0, 0, -1},
                      LookupCase{0, 0xffffffffu, -1},
                      // Keyed: the CRC xor the key names the entry.
                      LookupCase{0x8dbb2c54, 0x00000007u, 0}, LookupCase{0x3d5f3964, 0x80000000u, 30},
                      LookupCase{0xbd5f3964, 0x80000000u, 30},
                      // A key that links entries 9 and 20: the direct form wins.
                      LookupCase{0x32ccdf89, 0x32ccdf89u ^ 0x32e68d6fu, 9},
                      LookupCase{0x32e68d6f, 0x32ccdf89u ^ 0x32e68d6fu, 20},
                      LookupCase{0x12345678, 0x11111111u, -1}));

TEST(RomDatabase, CountCopyCountsBothAndSaturates) {
  RomDatabase db(RomTable::builtIn());
  resetEntryState(db);
  db.knownCopies[4] = 1;  // recorded by an earlier run
  countCopy(db, 4);
  EXPECT_EQ(db.knownCopies[4], 2);
  EXPECT_EQ(db.runCopies[4], 1);

  // 300 calls run well past the limit of 127, and the neighbours 6 and 8 stay 0, so no count
  // spills over.
  for (int n = 0; n < 300; ++n) countCopy(db, 7);
  EXPECT_EQ(db.knownCopies[7], 127);
  EXPECT_EQ(db.runCopies[7], 127);
  EXPECT_EQ(db.knownCopies[6], 0);
  EXPECT_EQ(db.knownCopies[8], 0);
}

}  // namespace
