// SPDX-License-Identifier: MIT
// The statistics line and the marks it counts.
#include "catalog/statistics.h"

#include "catalog/dat_table.h"

#include <gtest/gtest.h>

#include <vector>

#include "db_fixture.h"

using namespace nolt;
using namespace nolt::base;
using namespace nolt::catalog;

namespace {

using db_testing::DbRun;

// No built-in name carries a mark, and the unclassed part is left out rather than shown as 0.
const char* const kTableLine = "\nStats: 32 entries, 0 redumps, 0 hacks/trainers, 0 bad/overdumps\n";

TEST(PrintStatistics, DescribesTheBuiltInTable) {
  DbRun run;
  printStatistics(run.services.console.out, RomTable::builtIn());
  EXPECT_EQ(run.console.out(), kTableLine);
  EXPECT_EQ(run.console.err(), "");
}

// The four numbers are totals over all the names of a case.
struct MarksCase {
  std::vector<std::string_view> names;
  int redumps, hacks, bad, unclassed;
};

// Case matters: [H1], [B1], [O1] and a lowercase hack) count for nothing. One name can add to
// several kinds, so [!] with [b1] gives 1 redump and 1 bad, but [o1] with [b2] is still 1 bad.
TEST(CountMarks, CountsEachKindAtMostOncePerName) {
  const std::vector<MarksCase> cases = {
      {{"Game (1992) (Maker) [b1] [h1]"}, 0, 1, 1, 0},
      {{"Game (1992) (Maker) [!] [b1]"}, 1, 0, 1, 0},
      {{"Game [T+Eng] [H1] [B1] [O1] hack)"}, 0, 0, 0, 0},
      {{"Game [t1] [h2] (Some Hack) [o1] [b2] [!] [!]"}, 1, 1, 1, 0},
      {{"ZZZ_Unknown (199x) (-)", "Game [t1]", "Other [o2]", "Plain (1992) (-)"}, 0, 1, 1, 1},
      {{"Game (Bad Hack)", "[!]", "[!"}, 1, 1, 0, 0},
      {{}, 0, 0, 0, 0},
  };
  for (std::size_t c = 0; c < cases.size(); ++c) {
    SCOPED_TRACE(c);
    const MarkCounts m = countMarks(cases[c].names);
    EXPECT_EQ(m.redumps, cases[c].redumps);
    EXPECT_EQ(m.hacks, cases[c].hacks);
    EXPECT_EQ(m.bad, cases[c].bad);
    EXPECT_EQ(m.unclassed, cases[c].unclassed);
  }
}

// An entry its DAT calls a bad dump counts as one, once, whatever its name
// says.
TEST(PrintStatistics, CountsTheDatsBadDumps) {
  // A has no mark yet counts as bad, B has both mark and status but counts once, and the [!] of C
  // is the redump. D, a nodump without a CRC, gets no entry, which leaves 3 of 4.
  const std::string text =
      "clrmamepro ( name t )\n"
      "game ( name \"A\" rom ( name a size 4 crc 00000001 status baddump ) )\n"
      "game ( name \"B [b1]\" rom ( name b size 4 crc 00000002 status baddump ) )\n"
      "game ( name \"C [!]\" rom ( name c size 4 crc 00000003 status verified ) )\n"
      "game ( name \"D\" rom ( name d size 4 status nodump ) )\n";
  const DatReadResult read = readDat(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  // Fatal on failure, because the next step dereferences read.dat.
  ASSERT_TRUE(read.dat) << read.error;
  const DatLoad load = datTableOf(*read.dat);
  ASSERT_TRUE(load.dat) << load.error;
  DbRun run;
  printStatistics(run.services.console.out, load.dat->table);
  EXPECT_EQ(run.console.out(), "\nStats: 3 entries, 1 redumps, 0 hacks/trainers, 2 bad/overdumps\n");
}

TEST(WriteStatisticsLine, ShowsUnclassedOnlyWhenThereAreSome) {
  DbRun run;
  // MarkCounts takes redumps, hacks, bad and unclassed in that order, so the final 1 appears in
  // brackets after the entries.
  writeStatisticsLine(run.services.console.out, 32, MarkCounts{2, 3, 4, 1});
  writeStatisticsLine(run.services.console.out, 5, MarkCounts{1, 0, 7, 0});
  EXPECT_EQ(run.console.out(),
            "\nStats: 32 entries (1 unclassed), 2 redumps, 3 hacks/trainers, 4 bad/overdumps\n"
            "\nStats: 5 entries, 1 redumps, 0 hacks/trainers, 7 bad/overdumps\n");
}

}  // namespace
