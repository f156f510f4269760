// SPDX-License-Identifier: MIT
// The miss list, the have list, the database file and the duplicates
// reports written at the end of a run, and reading them back.
#include "catalog/reports.h"

#include <gtest/gtest.h>

#include <vector>

#include "catalog/database_state.h"
#include "catalog/rom_database.h"
#include "db_fixture.h"
#include "support/faulty_file_system.h"
#include "version.h"

using namespace nolt;
using namespace nolt::base;
using namespace nolt::catalog;

namespace {

using db_testing::DbRun;
using db_testing::nameLines;
using testing_support::Bytes;
using testing_support::nativeLines;
using testing_support::nativePaths;
using testing_support::readBytes;
using testing_support::readText;
using testing_support::writeBytes;
using testing_support::writeText;
namespace fs = std::filesystem;

// The body of a miss list when no entry is had and none is excluded: the whole built-in table in
// index order.
std::string allNames() {
  std::string text;
  for (int i = 0; i < kEntryCount; ++i) text += std::string(RomTable::builtIn().displayName(i)) + "\n";
  return text;
}

// The console gets this header as it stands, while SVMiss.txt holds it after one blank.
const std::string kMissAll = "You are missing 32 of 32 known Watara Supervision (" + std::string(kProgramVersion) + ") ROMS\n\n";

// With no copy counted, the have reports do nothing at all: no file is made, nothing is printed
// and an old database keeps its bytes.
TEST(WriteMissList, NothingHadListsAllAndLeavesOtherFilesAlone) {
  DbRun run;
  const Bytes oldDb = {'N', 'O', 'L', 'T', 0, 0, 0, 0x20, 0x8d, 0xbb, 0x2c, 0x53};
  writeBytes(run.dbFile(), oldDb);
  writeText(run.text("SVMiss"), "stale contents that are replaced\n");

  writeMissList(run.services, run.places, run.info, run.db);
  writeHaveReports(run.services, run.places, run.options.noDb, run.db);

  // The one header here is the miss list's, so writeHaveReports added nothing although it ran
  // second.
  EXPECT_EQ(run.console.out(), kMissAll);
  EXPECT_EQ(readText(run.text("SVMiss")), nativeLines(" " + kMissAll + allNames()));
  EXPECT_FALSE(fs::exists(run.text("SVHave")));
  EXPECT_FALSE(fs::exists(run.text("SVDupesG")));
  EXPECT_FALSE(fs::exists(run.text("SVDupesL")));
  EXPECT_EQ(readBytes(run.dbFile()), oldDb);
}

// Excluded entries leave both numbers of the header: 32 - 3 gives 29 missing of 29 known, and the
// 3 stands in brackets.
TEST(WriteMissList, PatternsWithoutListMissingExcludeEntries) {
  DbRun run;
  // The first matching pattern decides: Alien is matched by a listed
  // pattern before the unlisted one.
  run.info.patterns = {{"(Supervision)", "Sup/", "", true}, {"Alien", "A/", "", false},
                           {"Jacky", "J/", "", false},          {"(Sachen)", "S/", "", false},
                           {"(1991)", "H/", "", false}};
  writeMissList(run.services, run.places, run.info, run.db);

  const std::string header =
      "You are missing 29 of 29 known Watara Supervision (" + std::string(kProgramVersion) + ") ROMS (3 excluded)\n\n";
  EXPECT_EQ(run.console.out(), header);
  std::string listed;
  for (int i = 0; i < kEntryCount; ++i) {
    // 15, 16 and 18 are the entries whose first matching pattern ends in false. Names that no
    // pattern matches stay listed as well.
    if (i != 15 && i != 16 && i != 18) listed += std::string(RomTable::builtIn().displayName(i)) + "\n";
  }
  EXPECT_EQ(readText(run.text("SVMiss")), nativeLines(" " + header + listed));
}

// Entry 15 is the one exclusion, as 16 has a copy and counts as had. So 32 - 1 gives 31 known, and
// 31 - 2 had gives 29 missing.
TEST(WriteMissList, HadEntriesAreNeitherMissingNorExcluded) {
  DbRun run;
  run.info.patterns = {{"(1991)", "H/", "", false}, {"(Sachen)", "S/", "", false}};
  run.db.knownCopies[16] = 1;
  run.db.knownCopies[0] = 1;
  writeMissList(run.services, run.places, run.info, run.db);
  const std::string header =
      "You are missing 29 of 31 known Watara Supervision (" + std::string(kProgramVersion) + ") ROMS (1 excluded)\n\n";
  EXPECT_EQ(run.console.out(), header);
  std::string listed;
  // The loop starts at 1 because entry 0 is had. Entry 18 is listed this time, as neither pattern
  // here excludes it.
  for (int i = 1; i < kEntryCount; ++i) {
    if (i != 15 && i != 16) listed += std::string(RomTable::builtIn().displayName(i)) + "\n";
  }
  EXPECT_EQ(readText(run.text("SVMiss")), nativeLines(" " + header + listed));
}

// One copy makes an entry had but not a duplicate, so the have list and the database are written
// and the two duplicates files are left as they were.
TEST(WriteHaveReports, TwoEntriesGiveTheSixteenByteDatabase) {
  DbRun run;
  writeText(run.text("SVDupesG"), "Kept from an earlier run\n");
  run.db.knownCopies[0] = 1;
  run.db.knownCopies[31] = 1;
  writeHaveReports(run.services, run.places, run.options.noDb, run.db);

  const std::string header = "You have 2 of 32 known Watara Supervision (" + std::string(kProgramVersion) + ") ROMS\n\n";
  EXPECT_EQ(run.console.out(), header);
  EXPECT_EQ(readText(run.text("SVHave")),
            nativeLines(" " + header + "Alien (199x) (Supervision)\nTennis Pro '92 (1992) (B.I.T.S)\n"));
  // The first eight bytes equal those of the one-entry databases in the other tests. Each entry
  // then adds its CRC in four bytes, high byte first: 8d bb 2c 53 is 0x8dbb2c53 of entry 0, bd 00
  // 4c b7 is 0xbd004cb7 of entry 31. That makes 8 + 2 * 4 = 16 bytes.
  EXPECT_EQ(readBytes(run.dbFile()),
            (Bytes{'N', 'O', 'L', 'T', 0x00, 0x00, 0x00, 0x20, 0x8d, 0xbb, 0x2c, 0x53, 0xbd, 0x00, 0x4c, 0xb7}));
  EXPECT_EQ(readText(run.text("SVDupesG")), "Kept from an earlier run\n");
  EXPECT_FALSE(fs::exists(run.text("SVDupesL")));
}

// SVDupesG is rewritten from the counts that span the runs, knownCopies; SVDupesL is extended with
// the duplicates of this run alone, from runCopies.
TEST(WriteHaveReports, DuplicatesOfEarlierRunsAndOfThisRun) {
  DbRun run;
  writeText(run.text("SVDupesL"), "Earlier line\n");
  writeText(run.text("SVDupesG"), "Replaced\n");
  run.db.knownCopies[5] = 1;  // recorded before, found once more
  // Entry 5 now has 2 in knownCopies but 1 in runCopies: a duplicate overall, yet not one of this
  // session.
  countCopy(run.db, 5);
  for (int n = 0; n < 3; ++n) countCopy(run.db, 9);  // found three times
  countCopy(run.db, 12);                              // found once
  writeHaveReports(run.services, run.places, run.options.noDb, run.db);

  const std::string header = "You have 3 of 32 known Watara Supervision (" + std::string(kProgramVersion) + ") ROMS\n\n";
  // The total counts entries, not spare copies: 5 and 9 make 2, although 1 + 2 copies are spare.
  EXPECT_EQ(run.console.out(), header +
                                   "Multiple copies of the following were found (this session):\n"
                                   "Delta Hero (1992) (Bon Treasure) [3 copies]\n"
                                   "2 duplicates in total were found (previous + this session)\n");
  EXPECT_EQ(readText(run.text("SVHave")), nativeLines(" " + header + nameLines({5, 9, 12})));
  EXPECT_EQ(readText(run.text("SVDupesG")),
            nativeLines("Cave Wonder (1992) (Bon Treasure) [2 copies]\nDelta Hero (1992) (Bon Treasure) [3 copies]\n"));
  EXPECT_EQ(readText(run.text("SVDupesL")), "Earlier line\n" + nativeLines("Delta Hero (1992) (Bon Treasure) [3 copies]\n"));
}

// The counters stop at 127, so 200 copies are not reported as a wrapped or negative number. The
// total still says 1, being a count of entries.
TEST(WriteHaveReports, SaturatedCountsAreReportedAs127) {
  DbRun run;
  for (int n = 0; n < 200; ++n) countCopy(run.db, 0);
  writeHaveReports(run.services, run.places, run.options.noDb, run.db);
  EXPECT_EQ(readText(run.text("SVDupesG")), nativeLines("Alien (199x) (Supervision) [127 copies]\n"));
  EXPECT_EQ(readText(run.text("SVDupesL")), nativeLines("Alien (199x) (Supervision) [127 copies]\n"));
  EXPECT_EQ(run.console.out(),
            "You have 1 of 32 known Watara Supervision (" + std::string(kProgramVersion) + ") ROMS\n\n"
            "Multiple copies of the following were found (this session):\n"
            "Alien (199x) (Supervision) [127 copies]\n"
            "1 duplicates in total were found (previous + this session)\n");
}

TEST(WriteHaveReports, NoDbWritesHaveListButKeepsDatabase) {
  DbRun run;
  const Bytes oldDb = {'N', 'O', 'L', 'T', 0, 0, 0, 0x20, 0x8d, 0xbb, 0x2c, 0x53};
  writeBytes(run.dbFile(), oldDb);
  run.options.noDb = true;
  run.options.quiet = true;  // the reports print all the same
  // Entry 3 is not in the old database, so a rewrite would change its bytes.
  run.db.knownCopies[3] = 1;
  writeHaveReports(run.services, run.places, run.options.noDb, run.db);

  const std::string header = "You have 1 of 32 known Watara Supervision (" + std::string(kProgramVersion) + ") ROMS\n\n";
  EXPECT_EQ(run.console.out(), header + "NODB specified, NoltSV.db was not updated\n");
  EXPECT_EQ(readText(run.text("SVHave")), nativeLines(" " + header + nameLines({3})));
  EXPECT_EQ(readBytes(run.dbFile()), oldDb);
}

// The failed read has to be remembered until the reports: loadDatabaseState meets the error, and
// writeHaveReports then refuses the database alone and still writes the have list.
TEST(WriteHaveReports, DatabaseThatCouldNotBeReadIsKept) {
  DbRun run;
  const Bytes oldDb = {'N', 'O', 'L', 'T', 0, 0, 0, 0x20, 0x8d, 0xbb, 0x2c, 0x53};
  writeBytes(run.dbFile(), oldDb);
  testing_support::FaultyFileSystem faulty;
  faulty.failNth(testing_support::Fault::Open, 1);  // reading NoltSV.db
  // The services hold a pointer, so faulty must outlive both calls below. The fault counts opens,
  // which is why the load has to come first.
  run.services.fs = &faulty;
  run.options.quiet = true;
  loadDatabaseState(run.services, run.places, run.reading(), run.db);
  countCopy(run.db, 3);
  writeHaveReports(run.services, run.places, run.options.noDb, run.db);

  // Written anew, the record would lose the entry that only it holds.
  const std::string header = "You have 1 of 32 known Watara Supervision (" + std::string(kProgramVersion) + ") ROMS\n\n";
  // The failed load is told on standard output, the refusal to write on standard error.
  EXPECT_EQ(run.console.out(), "Unable to open NoltSV.db\n" + header);
  EXPECT_EQ(run.console.err(),
            "Cannot write " + run.program.string() + nativePaths("/NoltSV.db: it could not be read, so it is kept as it is\n"));
  EXPECT_EQ(readText(run.text("SVHave")), nativeLines(" " + header + nameLines({3})));
  EXPECT_EQ(readBytes(run.dbFile()), oldDb);
}

TEST(WriteHaveReports, UnwritableDatabaseStillWritesTextReports) {
  DbRun run;
  fs::create_directory(run.dbFile());  // a directory where the file should go
  // One recorded copy and one counted now give the 2 copies in SVDupesG.
  run.db.knownCopies[2] = 1;
  countCopy(run.db, 2);
  writeHaveReports(run.services, run.places, run.options.noDb, run.db);
  EXPECT_EQ(readText(run.text("SVHave")),
            nativeLines(" You have 1 of 32 known Watara Supervision (" + std::string(kProgramVersion) + ") ROMS\n\n" + nameLines({2})));
  EXPECT_EQ(readText(run.text("SVDupesG")), nativeLines("Block Buster (199x) (-) [2 copies]\n"));
  EXPECT_TRUE(fs::is_directory(run.dbFile()));
}

// The parameter lists the entries had in ascending order, because the marks are gathered by index
// and compared as whole vectors.
class RoundTrip : public ::testing::TestWithParam<std::vector<int>> {};

// What one run reports as had is exactly what the next run marks, from the
// database file and, with NODB, from the have list.
TEST_P(RoundTrip, NextRunMarksExactlyTheEntriesHad) {
  const std::vector<int>& had = GetParam();
  for (bool noDb : {false, true}) {
    SCOPED_TRACE(noDb);
    // Each pass gets new directories, so files of one cannot feed the other. This object must
    // outlive next, which works in the same directories.
    DbRun first;
    for (int i : had) countCopy(first.db, i);
    writeMissList(first.services, first.places, first.info, first.db);
    // The first run writes both the database and the have list in either pass; noDb chooses which
    // of them the next run reads.
    writeHaveReports(first.services, first.places, first.options.noDb, first.db);

    testing_support::TestRun next(first.start, first.program);
    RomDatabase db(RomTable::builtIn());
    loadDatabaseState(next.services, next.places, {noDb, /*quiet=*/true, /*exportRun=*/false}, db);
    std::vector<int> marked, previous;
    for (int i = 0; i < kEntryCount; ++i) {
      if (db.knownCopies[i] != 0 || db.hadHereOnly[i]) marked.push_back(i);
      if (db.knownCopies[i] != 0) previous.push_back(i);
    }
    EXPECT_EQ(marked, had);
    // Seen in the same start directory, by the record: had, but no copy
    // counts as a previous one. The have list alone cannot tell.
    EXPECT_EQ(previous, noDb ? had : std::vector<int>{});
  }
}

std::vector<int> everyEntry() {
  std::vector<int> all;
  for (int i = 0; i < kEntryCount; ++i) all.push_back(i);
  return all;
}

// {0, 31} takes both ends of the table, where an index off by one would show. The others are a
// scattered set, a single entry and the full table.
INSTANTIATE_TEST_SUITE_P(Sets, RoundTrip,
                         ::testing::Values(std::vector<int>{0, 31}, std::vector<int>{1, 2, 7, 13, 24, 25, 30},
                                           std::vector<int>{17}, everyEntry()));

}  // namespace
