// SPDX-License-Identifier: MIT
// The DATs as the dumping groups and emulator projects publish them (read
// in place, where NOLTSV_REAL_DATS says): each reads, through the
// loader a run uses, into the table its roms make, or is refused with its
// reason.
#include "catalog/dat_table.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "base/text.h"
#include "platform/platform.h"

using namespace nolt;
using namespace nolt::catalog;

namespace {

namespace fs = std::filesystem;

const fs::path kReal = fs::path(NOLTSV_REAL_DATS);

DatLoad load(const char* file) {
  EXPECT_TRUE(fs::is_regular_file(kReal / file)) << "the published DATs are not in " << kReal;
  return loadDatTable(platform::systemFileSystem(), (kReal / file).string());
}

int indexOf(const RomTable& t, std::string_view name) {
  for (int i = 0; i < t.size(); ++i)
    if (t.displayName(i) == name) return i;
  return -1;
}

std::size_t countOf(const DatTable& t, LeftOutReason reason) {
  return std::size_t(std::count_if(t.leftOut.begin(), t.leftOut.end(), [&](const LeftOut& l) { return l.reason == reason; }));
}

// No-Intro's Supervision DAT: 74 roms, each with its size, CRC, MD5 and
// SHA-1; two of them larger than the built-in window.
TEST(RealDats, NoIntroSupervisionGivesEveryRomWithItsSizeAndSha1) {
  const DatLoad l = load("nointro_supervision.dat");
  ASSERT_TRUE(l.dat) << l.error;
  const RomTable& t = l.dat->table;
  EXPECT_EQ(t.size(), 74);
  EXPECT_TRUE(l.dat->leftOut.empty());
  EXPECT_EQ(t.identity(), "Watara - Supervision (2026.08.01)");
  EXPECT_EQ(t.sizesGiven(), (std::vector<std::uint64_t>{32768, 65536, 262144, 524288}));
  EXPECT_FALSE(t.anyWithoutSize());
  for (int i = 0; i < t.size(); ++i) EXPECT_EQ(t.hash(i).kind, base::HashKind::Sha1) << t.displayName(i);
  const int alien = indexOf(t, "Alien (USA, Europe)");
  ASSERT_GE(alien, 0);
  EXPECT_EQ(t.crc(alien), 0x8dbb2c53u);
  EXPECT_EQ(t.imageSize(alien), 65536u);
  EXPECT_EQ(base::digestText(t.hash(alien)), "e20ae19d0555dc8d34da8f16d2d7bcce8c9856da");
  EXPECT_EQ(t.romName(alien), "Alien (USA, Europe).sv");
  const int journey = indexOf(t, "Journey to the West (USA)");
  ASSERT_GE(journey, 0);
  EXPECT_EQ(t.imageSize(journey), 524288u);
  EXPECT_EQ(t.imageSize(indexOf(t, "4 in 1 - Hash Block + Challenger Tank + Brain Power + Jacky Lucky (USA, Europe)")),
            262144u);
}

// The same group's metadata DAT gives CRCs of games without names: no set
// of dumps, and said so.
TEST(RealDats, ADatOfFactsAboutGamesIsRefusedWithItsReason) {
  const DatLoad l = load("developer_supervision.dat");
  EXPECT_FALSE(l.dat);
  EXPECT_EQ(l.error, "it gives no usable entry: none of its 56 roms with a CRC belongs to a game with a name (a DAT of "
                     "facts about games, not a set of dumps)");
}

// No-Intro's NES DAT, zipped: a game's headered and headerless dumps under
// one game name are two entries of two names; the multicarts larger than
// any image are left out.
TEST(RealDats, NoIntroNesNamesBothDumpsOfAGame) {
  const DatLoad l = load("nointro_nes.zip");
  ASSERT_TRUE(l.dat) << l.error;
  const DatTable& d = *l.dat;
  EXPECT_EQ(d.table.size(), 14096);
  EXPECT_EQ(d.leftOut.size(), 36u);
  EXPECT_EQ(countOf(d, LeftOutReason::TooLarge), 36u);
  const int headered = indexOf(d.table, "!Clik! (World) (Proto 1)");
  const int headerless = indexOf(d.table, "!Clik! (World) (Proto 1) (Aftermarket) (Unl).unh");
  ASSERT_GE(headered, 0);
  ASSERT_GE(headerless, 0);
  EXPECT_EQ(d.table.imageSize(headered), 16400u);
  EXPECT_EQ(d.table.imageSize(headerless), 16384u);
  EXPECT_EQ(d.summary(), std::vector<std::string>{"36 entries left out: they are larger than any image; `audit` lists them"});
  // Far below what a run may hold.
  EXPECT_LT(d.table.memoryBytes(), std::size_t(4) << 20);
}

// A MAME DAT with the Logiqx DOCTYPE: a game's roms that differ only in
// their extensions keep them, the clones' shared roms are left out as
// duplicates, the roms never dumped are no entries.
TEST(RealDats, MameGivesEveryRomItsOwnName) {
  const DatLoad l = load("mame2000_xml.zip");
  ASSERT_TRUE(l.dat) << l.error;
  const DatTable& d = *l.dat;
  EXPECT_EQ(d.name, "MAME");
  EXPECT_EQ(d.version, "0.37b5");
  // 34,155 roms with a CRC, 12 of them never dumped: 34,143, of which
  // 11,321 repeat an earlier entry's dump.
  EXPECT_EQ(d.table.size(), 34143 - 11321);
  EXPECT_EQ(d.leftOut.size(), 11321u);
  EXPECT_EQ(countOf(d, LeftOutReason::Duplicate), 11321u);
  std::set<std::string> names;
  for (int i = 1; i <= 25; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "1943 - 1943.%02d", i);
    EXPECT_GE(indexOf(d.table, name), 0) << name;
  }
  EXPECT_EQ(d.table.crc(indexOf(d.table, "1943 - 1943.01")), 0xc686cc5cu);
  EXPECT_EQ(d.summary(),
            std::vector<std::string>{"11,321 entries left out: they share a rom with an earlier entry; `audit` lists them"});
}

}  // namespace
