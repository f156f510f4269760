// SPDX-License-Identifier: MIT
// The journal: its records read back as written, a torn end costs only the
// records it cuts, and the writer makes the next journal of a home, keeps
// the program's files as they were, and keeps only the newest journals.
#include "organise/journal.h"
#include "organise/journaled_file_system.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "base/crc32.h"
#include "base/output_files.h"
#include "platform/platform.h"
#include "support/test_support.h"

using namespace nolt;
using namespace nolt::organise;

namespace {

namespace fs = std::filesystem;
using testing_support::readText;
using testing_support::writeText;

// The CRC starts from 0 and covers size() bytes, so zero bytes inside the content count as well.
std::uint32_t crcOf(const std::string& bytes) {
  return base::computeCrc32(0, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

// A journal with a record of every kind, and paths that hold what a field
// could be confused by: blanks, colons, line ends, digits, any byte.
Journal everyKind() {
  // Each entry picks values that sit on an edge of the text form, so that equality after a round
  // trip means nothing set here was lost. Fields left alone keep their defaults, which have to
  // read back too.
  Journal j;
  j.pid = 4321;
  j.time = 1798765432;
  j.startDir = "/roms/my collection";
  j.words = {"rename", "dirs", "sep_"};
  KeptFile whole;
  whole.path = "/roms/my collection/SVHave.txt";
  whole.existed = true;
  // The length is given because the content holds a zero byte. The first line has 9 bytes, the
  // second 11 with its CR and LF, the zero and 0xff make 22, and the literal's own terminating
  // zero is the 23rd.
  whole.bytes = std::string("line one\nline: two\r\n\0\xff", 23);
  whole.length = whole.bytes.size();
  whole.crc = crcOf(whole.bytes);
  whole.replacement = EntryState{false, 158, 0xe4446dd0};
  whole.ended = true;
  whole.after = whole.replacement;
  KeptFile prefix;
  prefix.path = "/roms/my collection/SVLog.txt";
  prefix.keeping = Keeping::Prefix;
  prefix.existed = true;
  prefix.length = 4096;
  // The text form has to pad this small value to eight digits, 0000000a, which the first test
  // looks for.
  prefix.crc = 0x0000000a;
  prefix.ended = true;
  prefix.after = EntryState{false, 5000, 0x12345678};
  KeptFile absent;
  absent.path = "/home/u/.config/noltsv/NoltSV.db";
  // Ended with no state after it means that the file was missing at the start and still missing at
  // the end.
  absent.ended = true;
  j.kept = {whole, prefix, absent};
  j.ready = true;
  JournalStep dir{JournalStep::Kind::MakeDirectory, 1, "/roms/my collection/SVRen", "", {}, true};
  JournalStep move{JournalStep::Kind::Move, 2, "/roms/my collection/12: 3\n.bin",
                   "/roms/my collection/SVRen/Alien (199x) (Supervision).bin", {false, 32768, 0x8dbb2c53}, true};
  JournalStep link{JournalStep::Kind::Move, 3, "/roms/a-link.bin", "/roms/SVDupes/b.bi0", {true, 9, 0xdeadbeef}, false};
  JournalStep write{JournalStep::Kind::Write, 4, "/roms/game.smd", "", {false, 34816, 0x32e68d6f}, true};
  // A write that was begun but not completed has no length or CRC to record yet, so its state
  // stays at the default.
  JournalStep begun{JournalStep::Kind::Write, 5, "/roms/other.smd", "", {}, false};
  j.steps = {dir, move, link, write, begun};
  j.ended = true;
  j.undone = true;
  return j;
}

TEST(Journal, EveryRecordReadsBackAsWritten) {
  const Journal j = everyKind();
  const std::string bytes = serialiseJournal(j);
  // Strings carry their byte count, so the blank in 19:/roms/my collection needs no quoting, and
  // the words are led by their number, 3.
  ASSERT_TRUE(bytes.starts_with("NoltSV journal 1\nrun 4321 1798765432 19:/roms/my collection 3 6:rename 4:dirs 4:sep_\n"))
      << bytes;
  // The count of 30 takes in the line end inside the name: 20 bytes up to the last separator, then
  // 5 for "12: 3", 1 for the line end and 4 for .bin. A reader that split the text at line ends
  // would break this record in two.
  EXPECT_NE(bytes.find("move 2 30:/roms/my collection/12: 3\n.bin 56:/roms/my collection/SVRen/Alien (199x) "
                       "(Supervision).bin file 32768 8dbb2c53\ndone 2\n"),
            std::string::npos)
      << bytes;
  EXPECT_NE(bytes.find("keep 29:/roms/my collection/SVLog.txt prefix 4096 0000000a\n"), std::string::npos);
  EXPECT_NE(bytes.find("keep 32:/home/u/.config/noltsv/NoltSV.db whole absent\n"), std::string::npos);
  const std::optional<Journal> back = parseJournal(bytes);
  ASSERT_TRUE(back);
  EXPECT_TRUE(*back == j);

  // An undo names the journal it takes back where a run has its words. The time left at its
  // default is written as 0, and the colon of the drive falls inside the 7 counted bytes.
  Journal undo;
  undo.kind = Journal::Kind::Undo;
  undo.pid = 7;
  undo.startDir = "C:\\roms";
  undo.undoes = "NoltSV.journal.000012";
  undo.ready = true;
  EXPECT_EQ(serialiseJournal(undo), "NoltSV journal 1\nundo 7 0 7:C:\\roms 21:NoltSV.journal.000012\nready\n");
  EXPECT_TRUE(parseJournal(serialiseJournal(undo)) == undo);
}

// A kill leaves the journal cut anywhere: what is read is every record
// that is whole before the cut, and nothing of the one it cuts.
TEST(Journal, ATornEndCostsOnlyTheRecordsItCuts) {
  const std::string bytes = serialiseJournal(everyKind());
  const std::size_t header = std::string("NoltSV journal 1\n").size();
  ASSERT_LT(header, bytes.size());
  // The search starts past the header's own line end. The run record holds no line end inside its
  // strings, so the next one closes it and runEnd is the first offset behind it.
  const std::size_t runEnd = bytes.find('\n', header) + 1;
  std::set<std::size_t> recordEnds;
  // Both ends are included: cut 0 is an empty text, the last cut the whole journal. Even half a
  // header has to give a journal, an empty one, and not a refusal.
  for (std::size_t cut = 0; cut <= bytes.size(); ++cut) {
    const std::optional<Journal> j = parseJournal(std::string_view(bytes).substr(0, cut));
    ASSERT_TRUE(j) << cut;
    if (cut < runEnd) {
      // Not even which run it is: nothing to take back.
      EXPECT_TRUE(*j == Journal{}) << cut;
      continue;
    }
    // Writing back what was read shows how much was taken. A cut inside a record gives the same
    // text as a cut at the end of the record before it, so the set gains one size for each whole
    // record.
    const std::string again = serialiseJournal(*j);
    // What was read is a whole-record prefix of the journal.
    EXPECT_TRUE(bytes.starts_with(again)) << cut;
    EXPECT_LE(again.size(), cut);
    recordEnds.insert(again.size());
  }
  // Each record is one more step of what is read: the run, 3 kept files,
  // ready, 5 steps with 3 completions, 1 replacement, 3 ends of kept files,
  // the end and the undo's mark.
  EXPECT_EQ(recordEnds.size(), 19u);
}

TEST(Journal, UnknownKindsArePassedOverAndBadRecordsEndTheReading) {
  // The head ends in ready because steps are taken up only once the kept files are complete; each
  // case then counts just what its own tail adds.
  const std::string head = "NoltSV journal 1\nrun 1 0 5:/roms 0\nready\n";
  struct Case {
    const char* label;
    std::string tail;
    std::size_t steps;
  };
  // An unknown kind is skipped and the mkdir behind it still counts, giving 1. A malformed record
  // of a known kind stops the reading: 99 bytes run past the end of the text, and the sound mkdir
  // 2 after it is not reached. Step numbers start at 1, a done has to name a step already begun,
  // and a number of 21 digits is more than 64 bits can hold.
  const Case cases[] = {
      {"unknown kind", "zip 1 4:/a/b file 3 00000000\nmkdir 1 7:/roms/d\n", 1},
      {"length past the end", "mkdir 1 99:/roms/d\nmkdir 2 7:/roms/e\n", 0},
      {"no line end", "mkdir 1 7:/roms/d", 0},
      {"step out of order", "mkdir 2 7:/roms/d\n", 0},
      {"done of no step", "done 4\nmkdir 1 7:/roms/d\n", 0},
      {"upper-case CRC", "move 1 3:/ab 3:/cd file 1 ABCDEF12\n", 0},
      {"two blanks", "mkdir  1 7:/roms/d\n", 0},
      {"a number too long", "mkdir 123456789012345678901 7:/roms/d\n", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::optional<Journal> j = parseJournal(head + c.tail);
    ASSERT_TRUE(j);
    EXPECT_TRUE(j->ready);
    EXPECT_EQ(j->steps.size(), c.steps);
  }
  // A different header gives no journal at all, where a torn one gives an empty journal. Version
  // 10 begins with the same characters as version 1, so comparing only a prefix of the line would
  // let it through.
  EXPECT_FALSE(parseJournal("NoltSV journal 2\nrun 1 0 5:/roms 0\nready\n"));
  EXPECT_FALSE(parseJournal("not a journal\n"));
  EXPECT_FALSE(parseJournal("NoltSV journal 10\n"));
  // Changes recorded before the kept files are complete cannot stand.
  EXPECT_TRUE(parseJournal("NoltSV journal 1\nrun 1 0 5:/roms 0\nmkdir 1 7:/roms/d\n")->steps.empty());
}

// Gives each test its own start and home below one temporary directory, and the settings that
// JournalWriter::create takes. A test that needs another kind of journal changes a copy of setUp.
class JournalFiles : public ::testing::Test {
 protected:
  JournalFiles() {
    fs::create_directories(start());
    fs::create_directories(home());
    setUp = {Journal::Kind::Run, testing_support::utf8(start()), {"rename"}, {},
             guardedFiles(testing_support::utf8(start()), testing_support::utf8(home()) + platform::kSeparator)};
  }
  fs::path start() const { return dir.path() / "start"; }
  fs::path home() const { return dir.path() / "home"; }
  std::string homeText() const { return testing_support::utf8(home()) + platform::kSeparator; }
  std::set<std::string> homeNames() const {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(home())) names.insert(testing_support::utf8(e.path().filename()));
    return names;
  }

  // Declared first because run is built from paths below it; members are destroyed in reverse
  // order, so dir also outlives run.
  testing_support::TempDir dir;
  testing_support::TestRun run{start(), home()};
  JournalWriter::Start setUp;
};

TEST_F(JournalFiles, KeepsTheProgramsFilesAsTheyWereAndWhatTheRunLeaves) {
  writeText(start() / "SVHave.txt", "had\n");
  writeText(start() / "SVLog.txt", "logged\n");
  fs::create_directory(start() / "SVMiss.txt");  // a directory holds the name
  {
    // create records the guarded files as they are at this moment, so SVLog.txt has to be written
    // before it and extended after it for the two states to differ.
    const auto writer = JournalWriter::create(run.services, homeText(), false, setUp);
    ASSERT_TRUE(writer);
    EXPECT_EQ(writer->name(), "NoltSV.journal.000001");
    // The writer only records: nothing is moved, and /a and /b need not exist. The number returned
    // is the one that done takes.
    EXPECT_EQ(*writer->beginMove("/a", "/b", {false, 1, 2}), 1u);
    writer->done(1);
    writeText(start() / "SVLog.txt", "logged\nmore\n");
    // finish records the state the kept files have by now, so the longer SVLog.txt has to be on
    // disk before this call.
    writer->finish();
  }
  const std::optional<Journal> j = parseJournal(readText(home() / "NoltSV.journal.000001"));
  ASSERT_TRUE(j);
  EXPECT_TRUE(j->ready && j->ended && !j->undone);
  EXPECT_EQ(j->words, std::vector<std::string>{"rename"});
  EXPECT_EQ(j->pid, platform::processId());
  ASSERT_EQ(j->steps.size(), 1u);
  EXPECT_TRUE(j->steps[0].done);
  // Keyed by file name alone, since the recorded paths hold the temporary directory. The pointers
  // lead into j, which is const and lives to the end of the test.
  std::map<std::string, const KeptFile*> kept;
  for (const KeptFile& k : j->kept) kept[testing_support::utf8(fs::path(testing_support::u8path(k.path)).filename())] = &k;
  EXPECT_EQ(kept.count("SVMiss.txt"), 0u);
  ASSERT_EQ(kept.count("SVHave.txt"), 1u);
  EXPECT_EQ(kept["SVHave.txt"]->bytes, "had\n");
  ASSERT_EQ(kept.count("SVLog.txt"), 1u);
  EXPECT_EQ(kept["SVLog.txt"]->keeping, Keeping::Prefix);
  // The prefix is the 7 bytes present at the start; the state after it is that of the whole file,
  // 7 + 5 = 12 bytes.
  EXPECT_EQ(kept["SVLog.txt"]->length, 7u);
  EXPECT_EQ(kept["SVLog.txt"]->crc, crcOf("logged\n"));
  EXPECT_EQ(kept["SVLog.txt"]->after, (EntryState{false, 12, crcOf("logged\nmore\n")}));
  ASSERT_EQ(kept.count("NoltSV.db"), 1u);
  EXPECT_FALSE(kept["NoltSV.db"]->existed);
  EXPECT_TRUE(kept["NoltSV.db"]->ended && !kept["NoltSV.db"]->after);

  EXPECT_TRUE(markUndone(*run.services.fs, testing_support::utf8(home() / "NoltSV.journal.000001")));
  EXPECT_TRUE(parseJournal(readText(home() / "NoltSV.journal.000001"))->undone);
}

TEST_F(JournalFiles, NumbersOnAndKeepsTheNewest) {
  // Numbers without zero padding are recognised too. These are 21 journals; number 31 makes 22,
  // and dropping 3 and 9 leaves 12 to 31, which is 20. As text 9 would sort behind 12, so age has
  // to go by the number.
  for (int n : {3, 9, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30}) {
    writeText(home() / ("NoltSV.journal." + std::to_string(n)), "old\n");
  }
  // No number follows the stem, so this file is neither listed as a journal nor removed with the
  // old ones.
  writeText(home() / "NoltSV.journal.x", "not one\n");
  const auto writer = JournalWriter::create(run.services, homeText(), false, setUp);
  ASSERT_TRUE(writer);
  EXPECT_EQ(writer->name(), "NoltSV.journal.000031");
  const std::vector<JournalFile> journals = listJournals(*run.services.fs, homeText());
  ASSERT_EQ(journals.size(), kJournalsKept);
  EXPECT_EQ(journals.front().number, 12u);
  EXPECT_EQ(journals.back().number, 31u);
  EXPECT_TRUE(homeNames().count("NoltSV.journal.x"));
  // An undo's journal takes the next number and removes none.
  JournalWriter::Start undo = setUp;
  undo.kind = Journal::Kind::Undo;
  undo.undoes = "NoltSV.journal.000031";
  ASSERT_TRUE(JournalWriter::create(run.services, homeText(), false, undo));
  EXPECT_EQ(listJournals(*run.services.fs, homeText()).size(), kJournalsKept + 1);
}

// Each change is recorded before it is made and marked done after; what
// cannot change anything is not recorded.
TEST_F(JournalFiles, TheRunsFileSystemRecordsEachChange) {
  writeText(start() / "a.bin", "aaaa");
  writeText(start() / "b.bin", "bb");
  const auto at = [&](const char* name) { return testing_support::utf8(start() / testing_support::nativePaths(name)); };
  {
    const auto writer = JournalWriter::create(run.services, homeText(), false, setUp);
    ASSERT_TRUE(writer);
    // From here to the end of the block fs is this object and hides the namespace alias of the
    // same name. It records through the writer, which therefore has to live longer.
    JournaledFileSystem fs(*run.services.fs, *writer, setUp.guarded, setUp.startDir, run.services.console.err);
    EXPECT_EQ(fs.makeDirectory(at("SVRen")), platform::MakeDirResult::Created);
    // Exists, Taken, Failed and a move onto the same name leave the disk as it is, so none of them
    // may use up a step number: the write further down is number 3, directly behind the move.
    EXPECT_EQ(fs.makeDirectory(at("SVRen")), platform::MakeDirResult::Exists);
    // The ./ in the target must not reach the record; step 2 below is expected without it.
    EXPECT_EQ(fs.moveNoReplace(at("a.bin"), at("./SVRen/A.bin")), platform::MoveResult::Done);
    EXPECT_EQ(fs.moveNoReplace(at("b.bin"), at("SVRen/A.bin")), platform::MoveResult::Taken);
    EXPECT_EQ(fs.moveNoReplace(at("b.bin"), at("b.bin")), platform::MoveResult::Done);
    EXPECT_EQ(fs.moveNoReplace(at("b.bin"), at("missing/b.bin")), platform::MoveResult::Failed);
    EXPECT_EQ(fs.moveNoReplace(at("gone.bin"), at("c.bin")), platform::MoveResult::Failed);
    {
      // Default arguments come from the static type of the object, so open is called through the
      // interface to get them.
      platform::FileSystem& files = fs;
      const auto written = files.open(at("game.smd"), platform::OpenMode::CreateNew);
      ASSERT_TRUE(written);
      EXPECT_TRUE(written->write("12345", 5));
      EXPECT_TRUE(written->close());
      // The program's own files are kept otherwise.
      EXPECT_TRUE(files.open(base::replacementTemporary(at("SVHave.txt"), platform::processId()), platform::OpenMode::CreateNew));
    }
    writer->finish();
  }
  const std::optional<Journal> j = parseJournal(readText(home() / "NoltSV.journal.000001"));
  ASSERT_TRUE(j);
  EXPECT_EQ(j->steps, (std::vector<JournalStep>{
                          {JournalStep::Kind::MakeDirectory, 1, at("SVRen"), "", {}, true},
                          {JournalStep::Kind::Move, 2, at("a.bin"), at("SVRen/A.bin"), {false, 4, crcOf("aaaa")}, true},
                          {JournalStep::Kind::Write, 3, at("game.smd"), "", {false, 5, crcOf("12345")}, true},
                      }));
  EXPECT_EQ(run.console.err(), "");
}

TEST_F(JournalFiles, AHomeThatCannotTakeOneSaysSoInOneLine) {
  // A plain file in the place of the parent directory makes creation fail whatever rights the user
  // has, which permission bits would not do for root.
  writeText(dir.path() / "file", "a file where the home would be\n");
  const std::string home = testing_support::utf8(dir.path() / "file" / "home") + platform::kSeparator;
  EXPECT_FALSE(JournalWriter::create(run.services, home, true, setUp));
  const std::string err = run.console.err();
  EXPECT_TRUE(err.starts_with("Cannot write " + home + ": ")) << err;
  EXPECT_TRUE(err.ends_with("; the run goes on, but cannot be undone\n")) << err;
  // The reason for the failure stands between the two parts checked above, so the count shows that
  // it brings no line end of its own.
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1);
}

}  // namespace
