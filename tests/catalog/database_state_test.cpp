// SPDX-License-Identifier: MIT
// Loading the record of earlier runs: the database file first, the have
// list when the database file is absent, refused or switched off.
#include "catalog/database_state.h"

#include <gtest/gtest.h>

#include <vector>

#include "catalog/rom_database.h"
#include "db_fixture.h"
#include "platform/platform.h"
#include "version.h"

using namespace nolt;
using namespace nolt::base;
using namespace nolt::catalog;

namespace {

using db_testing::DbRun;
using db_testing::nameLines;
using testing_support::Bytes;
using testing_support::writeBytes;
using testing_support::writeText;

// The eight bytes of a database that the reader accepts: the four letters, then a four-byte format
// word whose last byte is 0x20. Tests that need a refused file spell out their own bytes instead
// of changing this one.
const Bytes kHeader = {'N', 'O', 'L', 'T', 0x00, 0x00, 0x00, 0x20};

// Takes the header by value, so appending here leaves kHeader as it was for the next test. An
// empty record list gives the bytes back unchanged.
Bytes withRecords(Bytes bytes, std::initializer_list<std::uint32_t> records) {
  for (std::uint32_t r : records) {
    // Records go in with the highest byte first: 0x8dbb2c53 is shifted by 24, 16, 8 and 0 and
    // becomes 8d bb 2c 53. The cast keeps the low eight bits of each shift.
    for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<std::uint8_t>(r >> shift));
  }
  return bytes;
}

// Gives the marked entries in ascending order, whatever order the file had them in. On the way it
// checks two rules for each entry: a load sets a mark of 0 or 1, not a count, and it leaves the
// copies of the current run at zero. The checks are EXPECT because ASSERT cannot be used in a
// function that returns a value.
std::vector<int> marked(const RomDatabase& db) {
  std::vector<int> result;
  for (int i = 0; i < kEntryCount; ++i) {
    EXPECT_GE(db.knownCopies[i], 0);
    EXPECT_LE(db.knownCopies[i], 1);
    EXPECT_EQ(db.runCopies[i], 0);
    if (db.knownCopies[i] != 0) result.push_back(i);
  }
  return result;
}

// The count of 3 stays the same however many names a test puts below it. Lists with a single name
// still load, so the marks follow the names and not this number.
const std::string kHaveHeader = " You have 3 of 32 known Watara Supervision (" + std::string(kProgramVersion) + ") ROMS\n\n";

TEST(LoadDatabaseState, HeaderOnlyDatabaseIsAcceptedAndHaveListIgnored) {
  DbRun run;
  writeBytes(run.dbFile(), kHeader);
  writeText(run.text("SVHave"), kHaveHeader + nameLines({0, 1, 2}));
  run.db.knownCopies[9] = 3;  // cleared by the load

  loadDatabaseState(run.services, run.places, run.reading(), run.db);
  EXPECT_EQ(run.console.out(), "Found NoltSV.db, Ignoring SVHave\n");
  // Entries 0, 1 and 2 are in the have list, so an empty result shows that an accepted database
  // rules the list out even when it holds no records.
  EXPECT_EQ(marked(run.db), std::vector<int>{});
}

TEST(LoadDatabaseState, FoundMessageIsSilentWhenQuietOrExporting) {
  // The first pass sets only messExport and the second only quiet, so each switch has to silence
  // the message on its own.
  for (int quiet = 0; quiet < 2; ++quiet) {
    DbRun run;
    writeBytes(run.dbFile(), withRecords(kHeader, {0x8dbb2c53u}));
    run.options.quiet = quiet == 1;
    run.options.messExport = quiet == 0;
    loadDatabaseState(run.services, run.places, run.reading(), run.db);
    EXPECT_EQ(run.console.out(), "");
    // 0x8dbb2c53 is the CRC of entry 0. Its mark shows that only the message is dropped, not the
    // load.
    EXPECT_EQ(marked(run.db), std::vector<int>{0});
  }
}

struct FormatCase {
  Bytes bytes;
  bool accepted;
};

TEST(ReadDatabaseFile, ChecksMagicAndLastByteOfFormatWordOnly) {
  // The first three bytes of the format word may hold anything, as the 0xff case shows. With 0x20
  // in the first byte instead of the last the file is refused, and so is a file that ends before
  // the eighth byte.
  const std::vector<FormatCase> cases = {
      {{'N', 'O', 'L', 'T', 0x00, 0x00, 0x01, 0x20}, true},
      {{'N', 'O', 'L', 'T', 0xff, 0xff, 0xff, 0x20}, true},
      {{'N', 'O', 'L', 'T', 0x00, 0x00, 0x00, 0x21}, false},
      {{'N', 'O', 'L', 'T', 0x20, 0x00, 0x00, 0x00}, false},
      {{'n', 'o', 'l', 't', 0x00, 0x00, 0x00, 0x20}, false},
      {{'N', 'O', 'L', 'T', 0x00, 0x00, 0x20}, false},  // format word cut short
      {{'N', 'O', 'L'}, false},
      {{}, false},
  };
  for (std::size_t c = 0; c < cases.size(); ++c) {
    SCOPED_TRACE(c);
    DbRun run;
    writeBytes(run.dbFile(), withRecords(cases[c].bytes, {}));
    // The reader is called directly, so a refusal shows as its return value, with no message and
    // no have list to fall back on.
    EXPECT_EQ(readDatabaseFile(run.services, run.places, run.reading(), run.db), cases[c].accepted);
    EXPECT_EQ(run.console.out(), "");
    EXPECT_EQ(marked(run.db), std::vector<int>{});
  }
}

TEST(ReadDatabaseFile, MarksRecordsInAnyOrderAndIgnoresStrays) {
  DbRun run;
  // Entry 5, then 2 (out of order), an unknown value, entry 31 twice, and
  // three stray bytes at the end.
  Bytes bytes = withRecords(kHeader, {0xe0266ce7u, 0x0a3db285u, 0x12345678u, 0xbd004cb7u, 0xbd004cb7u});
  // These are the first three bytes of entry 0's CRC, so a partial record taken for a whole one
  // could show up as a mark on entry 0.
  bytes.insert(bytes.end(), {0x8d, 0xbb, 0x2c});
  writeBytes(run.dbFile(), bytes);

  EXPECT_TRUE(readDatabaseFile(run.services, run.places, run.reading(), run.db));
  EXPECT_EQ(marked(run.db), (std::vector<int>{2, 5, 31}));
  EXPECT_EQ(run.console.out(), "");
}

TEST(LoadDatabaseState, RefusedDatabaseFallsBackToHaveList) {
  DbRun run;
  // The record names entry 0, which is not in the have list. Its absence from the marks below
  // shows that a refused file contributes nothing.
  writeBytes(run.dbFile(), withRecords({'N', 'O', 'L', 'T', 0, 0, 0, 0x21}, {0x8dbb2c53u}));
  writeText(run.text("SVHave"), kHaveHeader + nameLines({3, 9, 30}));
  loadDatabaseState(run.services, run.places, run.reading(), run.db);
  EXPECT_EQ(run.console.out(), "");
  EXPECT_EQ(marked(run.db), (std::vector<int>{3, 9, 30}));
}

TEST(LoadDatabaseState, MissingDatabaseIsReportedEvenWhenQuiet) {
  for (bool quiet : {false, true}) {
    DbRun run;
    run.options.quiet = quiet;
    writeText(run.text("SVHave"), kHaveHeader + nameLines({4}));
    loadDatabaseState(run.services, run.places, run.reading(), run.db);
    // Unlike the "Found" message, this one ignores quiet, and the have list is still read after
    // it.
    EXPECT_EQ(run.console.out(), "Unable to open NoltSV.db\n");
    EXPECT_EQ(marked(run.db), std::vector<int>{4});
  }
}

TEST(LoadDatabaseState, NoDbSkipsDatabaseAndReadsHaveList) {
  for (bool quiet : {false, true}) {
    DbRun run;
    run.options.noDb = true;
    run.options.quiet = quiet;
    // A valid database that would mark entry 0 is put in place, so a mark on 7 alone proves that
    // it was not used.
    writeBytes(run.dbFile(), withRecords(kHeader, {0x8dbb2c53u}));
    writeText(run.text("SVHave"), kHaveHeader + nameLines({7}));
    loadDatabaseState(run.services, run.places, run.reading(), run.db);
    EXPECT_EQ(run.console.out(), quiet ? "" : "NODB specified, ignoring NoltSV.db\n");
    EXPECT_EQ(marked(run.db), std::vector<int>{7});
  }
}

TEST(LoadDatabaseState, NothingToReadMarksNothing) {
  DbRun run;
  // With noDb the missing database goes unreported, and quiet drops the NODB line, so the absent
  // have list is the only thing left that could print.
  run.options.noDb = true;
  run.options.quiet = true;
  loadDatabaseState(run.services, run.places, run.reading(), run.db);
  EXPECT_EQ(run.console.out(), "");
  EXPECT_EQ(marked(run.db), std::vector<int>{});
}

struct HaveCase {
  const char* what;
  std::string text;
  std::vector<int> expected;
};

// A line counts only if it equals a display name exactly, and the search for it starts after the
// last entry found. So 20 then 3 marks only 20. In 6, 6, 8 the second 6 finds nothing, but the
// search position stays put and 8 is still found. With 198 leading characters the first read also
// takes the "A" of the name, and the remaining "lien ..." matches nothing.
TEST(ReadHaveList, AppliesTheLineRules) {
  const std::string alien(RomTable::builtIn().displayName(0));
  const std::vector<HaveCase> cases = {
      {"written list", kHaveHeader + nameLines({0, 15, 31}), {0, 15, 31}},
      {"search only moves forward", nameLines({20, 3}), {20}},
      {"same entry twice, then a later one", nameLines({6, 6, 8}), {6, 8}},
      {"trailing blank", alien + " \n", {}},
      {"other letter case", "ALIEN (199x) (Supervision)\n", {}},
      {"leading blank", " " + alien + "\n", {}},
      {"last line without line end", nameLines({1}) + std::string(RomTable::builtIn().displayName(2)), {1, 2}},
      {"CR LF line ends", alien + "\r\n" + std::string(RomTable::builtIn().displayName(5)) + "\r\n", {0, 5}},
      {"first byte 0x80 or above", "\x80" + alien + "\n\xff" + alien + "\n", {}},
      // Reads take 199 characters at most: the rest of a longer line is
      // judged as a line of its own.
      {"name after 199 characters", std::string(199, 'x') + alien + "\n", {0}},
      {"name split by the read limit", std::string(198, 'x') + alien + "\n", {}},
      {"empty file", "", {}},
  };
  for (const HaveCase& c : cases) {
    SCOPED_TRACE(c.what);
    DbRun run;
    writeText(run.text("SVHave"), c.text);
    readHaveList(run.services, run.places, run.db);
    EXPECT_EQ(marked(run.db), c.expected);
    EXPECT_EQ(run.console.out(), "");
  }
}

TEST(ReadHaveList, MissingListMarksNothingSilently) {
  DbRun run;
  readHaveList(run.services, run.places, run.db);
  EXPECT_EQ(marked(run.db), std::vector<int>{});
  EXPECT_EQ(run.console.out(), "");
  EXPECT_EQ(run.console.err(), "");
}

}  // namespace
