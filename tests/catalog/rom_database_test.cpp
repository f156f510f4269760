// SPDX-License-Identifier: MIT
// The built-in table, the lookup by CRC text and the copy counters.
#include "catalog/rom_database.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

using namespace nolt;
using namespace nolt::catalog;

namespace {

// Checks the built-in table of 32 entries through its text accessors, then the functions that work
// on it. The lookup takes only the table, a CRC text and a key, so it needs no database. The
// counter tests build a RomDatabase over the table and call resetEntryState, which zeroes both
// copy counters and fills crcValues from the table's CRC texts.
TEST(RomDatabase, TableIsOrderedByNameWithDistinctLowercaseCrcs) {
  EXPECT_EQ(RomTable::builtIn().entryText(0), "8dbb2c53 Alien (199x) (Supervision)");
  EXPECT_EQ(RomTable::builtIn().entryText(10), "01cb8364 Eagle Plan (1992) (GTC Inc)");
  EXPECT_EQ(RomTable::builtIn().entryText(31), "bd004cb7 Tennis Pro '92 (1992) (B.I.T.S)");
  EXPECT_EQ(RomTable::builtIn().crcText(5), "e0266ce7");
  EXPECT_EQ(RomTable::builtIn().displayName(5), "Cave Wonder (1992) (Bon Treasure)");

  std::set<std::string_view> crcs;
  for (int i = 0; i < kEntryCount; ++i) {
    SCOPED_TRACE(i);
    const std::string_view crc = RomTable::builtIn().crcText(i);
    ASSERT_EQ(crc.size(), 8u);
    EXPECT_EQ(crc.find_first_not_of("0123456789abcdef"), std::string_view::npos);
    // An entry is 8 hex digits, one blank and the display name, so index 8 is the blank.
    EXPECT_EQ(RomTable::builtIn().entryText(i)[8], ' ');
    EXPECT_LE(RomTable::builtIn().displayName(i).size(), 46u);
    if (i > 0) {
      // Strictly less, so two equal names fail as well as two in the wrong order.
      EXPECT_LT(RomTable::builtIn().displayName(i - 1), RomTable::builtIn().displayName(i));
    }
    crcs.insert(crc);
  }
  EXPECT_EQ(crcs.size(), 32u);
}

TEST(RomDatabase, ResetClearsCountersAndFillsCrcValues) {
  RomDatabase db(RomTable::builtIn());
  // Values other than 0, one of them negative, so that the zeros below can only come from the
  // reset.
  db.knownCopies.assign(kEntryCount, 5);
  db.runCopies.assign(kEntryCount, -3);
  resetEntryState(db);
  for (int i = 0; i < kEntryCount; ++i) {
    EXPECT_EQ(db.knownCopies[i], 0);
    EXPECT_EQ(db.runCopies[i], 0);
  }
  EXPECT_EQ(db.crcValues[0], 0x8dbb2c53u);
  EXPECT_EQ(db.crcValues[10], 0x01cb8364u);
  EXPECT_EQ(db.crcValues[31], 0xbd004cb7u);
}

struct LookupCase {
  const char* text;
  std::uint32_t key;
  int expected;
};

void PrintTo(const LookupCase& c, std::ostream* os) { *os << '"' << c.text << "\" key " << std::hex << c.key; }

class FindEntryByCrc : public ::testing::TestWithParam<LookupCase> {};

TEST_P(FindEntryByCrc, FindsTheNamedEntry) {
  const LookupCase& c = GetParam();
  EXPECT_EQ(findEntryByCrc(RomTable::builtIn(), c.text, c.key, 32768), c.expected);
}

// The keyed rows in numbers: 8dbb2c54 xor 7 is 8dbb2c53, entry 0. With key 80000000 both 3d5f3964
// and bd5f3964 give entry 30, the first through the xor, the second directly. A text of 7 digits
// finds nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, FindEntryByCrc,
    ::testing::Values(LookupCase{"8dbb2c53", 0, 0}, LookupCase{"bd004cb7", 0, 31}, LookupCase{"00000000", 0, -1},
                      LookupCase{"", 0, -1}, LookupCase{"", 0xffffffffu, -1},
                      // Case-sensitive: callers always pass lower case.
                      LookupCase{"8DBB2C53", 0, -1},
                      // Only the first 8 characters count.
                      LookupCase{"8dbb2c53 anything at all", 0, 0}, LookupCase{"8dbb2c5", 0, -1},
                      // Keyed: the CRC xor the key names the entry.
                      LookupCase{"8dbb2c54", 0x00000007u, 0}, LookupCase{"3d5f3964", 0x80000000u, 30},
                      LookupCase{"bd5f3964", 0x80000000u, 30},
                      // A key that links entries 9 and 20: the direct form wins.
                      LookupCase{"32ccdf89", 0x32ccdf89u ^ 0x32e68d6fu, 9},
                      LookupCase{"32e68d6f", 0x32ccdf89u ^ 0x32e68d6fu, 20},
                      LookupCase{"12345678", 0x11111111u, -1}));

TEST(RomDatabase, CountCopyCountsBothAndSaturates) {
  RomDatabase db(RomTable::builtIn());
  resetEntryState(db);
  db.knownCopies[4] = 1;  // recorded by an earlier run
  countCopy(db, 4);
  EXPECT_EQ(db.knownCopies[4], 2);
  EXPECT_EQ(db.runCopies[4], 1);

  // 300 calls run well past the limit: both counters stop at 127, and the neighbours 6 and 8 stay
  // at 0.
  for (int n = 0; n < 300; ++n) countCopy(db, 7);
  EXPECT_EQ(db.knownCopies[7], 127);
  EXPECT_EQ(db.runCopies[7], 127);
  EXPECT_EQ(db.knownCopies[6], 0);
  EXPECT_EQ(db.knownCopies[8], 0);
}

}  // namespace
