// SPDX-License-Identifier: MIT
// Whole runs in which one call to the file system fails: for each run mode,
// each kind of call and each k, the k-th call of that kind fails, in a
// fresh copy of a collection. Whatever fails, every file of the user keeps
// its bytes exactly once, the record of earlier runs survives whole, no
// temporary file stays behind, and the program says what went wrong where
// it has something to say. The calls of the journal and of undo are among
// them: after a run that kept its journal, or an undo, whatever failed, a
// whole undo gives back the tree before the run exactly. POSIX only: the
// link and copy strategies, and the memory file system the sandbox
// prefers, are POSIX's.
#ifndef _WIN32

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <optional>
#include <set>
#include <sstream>

#include "app/run.h"
#include "app/run_context.h"
#include "archive/zip/torrentzip_form.h"
#include "base/text.h"
#include "catalog/database_file.h"
#include "catalog/record_file.h"
#include "catalog/rom_database.h"
#include "organise/journal.h"
#include "platform/platform.h"
#include "support/collection.h"
#include "support/faulty_file_system.h"
#include "support/test_support.h"
#include "version.h"

using namespace nolt;
using namespace nolt::base;
using namespace nolt::catalog;
using namespace nolt::app;

namespace {

namespace fs = std::filesystem;
using namespace testing_support;
using platform::OpenMode;

// A directory on a memory file system where the machine has one: the
// thousands of runs below flush every report, and there that costs nothing.
class ScratchRoot {
 public:
  ScratchRoot() {
    std::string tmpl = "/dev/shm/noltsv-fault-XXXXXX";
    if (::mkdtemp(tmpl.data()) != nullptr) {
      path_ = tmpl;
    } else {
      fallback_.emplace();
      path_ = fallback_->path();
    }
  }
  ~ScratchRoot() {
    std::error_code ec;
    if (!fallback_) fs::remove_all(path_, ec);
  }
  ScratchRoot(const ScratchRoot&) = delete;
  ScratchRoot& operator=(const ScratchRoot&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
  std::optional<TempDir> fallback_;
};

struct RunCase {
  const char* name;
  std::vector<const char*> words;
  // Words of a whole run made first in each copy (with nothing failing).
  std::vector<const char*> before;
  // Printed by the clean run: the collection reaches the paths the run is
  // here for (taken targets, parking and the second walk, pattern
  // directories, the collect move, the reports).
  const char* shows;
  bool patterns = false;  // NoltInfo.cfg with the collection's patterns
  bool moves = true;
  bool reports = true;  // ends with the have and miss reports and the database
  bool journaled = true;  // keeps a journal, or is an undo: undo gives the tree before back
  bool writes = false;    // writes archives: new files beside the user's, each whole
};

const RunCase kRuns[] = {
    {"rename", {"rename", "changes"}, {}, "already exists (Original: r00_0.bin)"},
    {"move", {"move", "changes"}, {}, "File SVRen/r17_0.bin already exists"},
    {"inplace", {"inplace", "changes"}, {}, "O: \"{Nolt}Alien (199x) (Supervision)\""},
    {"dirs", {"rename", "dirs", "sep_"}, {}, "Creating Bon/Treasure/", true},
    {"collect", {"moveit"}, {}, "Moving [r00_0.bin] to [", false, true, false},
    {"list", {"listd", "changes"}, {}, "Scanning ./deep/*.bin.sv", false, false, true, false},
    {"undo_inplace", {"undo"}, {"inplace", "changes"}, "move \"{Nolt}Alien (199x) (Supervision).bin\" -> \"", false, true,
     false},
    {"undo_dirs", {"undo"}, {"rename", "dirs", "sep_"}, "rmdir \"SVRen/Bon/Treasure\"\n", true, true, false},
    {"zip", {"rename", "zip", "changes"}, {}, "already exists (Original: r00_0.bin)", false, true, true, true, true},
    {"zip_collect", {"moveit", "zip"}, {}, "Moving [r00_0.bin] to [", false, true, false, true, true},
    {"zip_inplace", {"inplace", "zip", "changes"}, {}, "O: \"{Nolt}Alien (199x) (Supervision)\"", false, true, true, true, true},
};

void PrintTo(const RunCase& r, std::ostream* os) { *os << r.name; }

// The kinds of call failed in turn, with the way moves are made: the link
// and copy kinds exist only inside those strategies.
struct Pass {
  const char* name;
  MoveStrategy strategy;
  std::vector<Fault> kinds;
};

const Pass kPasses[] = {
    {"calls", MoveStrategy::System,
     {Fault::Open, Fault::Check, Fault::Read, Fault::Write, Fault::Sync, Fault::Close, Fault::Move,
      Fault::MakeDirectory, Fault::Replace, Fault::Remove, Fault::RemoveDirectory}},
    {"link", MoveStrategy::Linking, {Fault::Link}},
    {"copy", MoveStrategy::Copying, {Fault::Copy}},
};

const char* const kFaultNames[kFaultKinds] = {"open", "write", "sync", "close", "move", "mkdir", "replace",
                                              "remove", "rmdir", "link", "copy", "read", "check"};

std::string bigEndian(std::uint32_t v) {
  return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}

std::uint32_t entryCrc(int entry) { return RomTable::builtIn().crc(entry); }

// A database recording an entry the collection has (its first) and one it
// lacks (the last), so a run must keep the second from the old record.
std::string oldDatabase() {
  return std::string(kDatabaseMagic, kDatabaseRecordSize) + bigEndian(kDatabaseFormat) + bigEndian(entryCrc(0)) +
         bigEndian(entryCrc(kEntryCount - 1));
}

// The database a run with this state writes.
std::string databaseOf(const RomDatabase& db) {
  std::string bytes = std::string(kDatabaseMagic, kDatabaseRecordSize) + bigEndian(kDatabaseFormat);
  for (int i = 0; i < kEntryCount; ++i) {
    if (db.knownCopies[std::size_t(i)] != 0) bytes += bigEndian(db.table->crc(i));
  }
  return bytes;
}

// A report is the old version or a complete new one: its header's count
// matches the names that follow.
void expectWholeReport(const fs::path& p, const std::string& headerStart) {
  if (!fs::exists(p)) return;
  std::istringstream lines(readText(p));
  std::string header;
  std::getline(lines, header);
  ASSERT_TRUE(header.starts_with(headerStart)) << p << ": " << header;
  const int count = std::atoi(header.c_str() + headerStart.size());
  std::string line;
  std::getline(lines, line);
  EXPECT_EQ(line, "") << p;
  int names = 0;
  while (std::getline(lines, line)) ++names;
  EXPECT_EQ(names, count) << p;
  const std::string text = readText(p);
  EXPECT_TRUE(text.ends_with("\n")) << p;
}

struct Outcome {
  int status = 0;
  std::string out;
  std::string err;
  std::string database;
  std::string fallback;  // the run's fallback directory
  std::string start;     // the run's start directory, with its separator
  std::optional<FaultyFileSystem::Site> failedAt;
  bool removeFailed = false;
  std::array<int, kFaultKinds> calls{};
  int movesAfterFailure = 0;  // moves asked of the file system once the call failed
  int movesBeforeFailure = 0;
};

class FaultTable : public ::testing::TestWithParam<std::tuple<RunCase, Pass>> {
 protected:
  void SetUp() override {
    master_ = root_.path() / "master";
    fs::create_directories(master_ / "start");
    fs::create_directories(master_ / "home");
    buildCollection(master_ / "start", 1);
    writeText(master_ / "start" / "SVHave.txt", " You have 1 of 32 known (old) ROMS\n\nAlien (199x) (Supervision)\n");
    writeText(master_ / "home" / kDatabaseFile, oldDatabase());
    if (runCase().patterns) writeText(master_ / "home" / "NoltInfo.cfg", collectionPatterns());
    // Journals of earlier runs, all taken back: a new one removes the
    // oldest, as every run's does once there are as many.
    for (std::size_t i = 1; i <= organise::kJournalsKept; ++i) {
      organise::Journal old;
      old.startDir = "/elsewhere";
      old.ready = old.ended = old.undone = true;
      writeText(master_ / "home" / ("NoltSV.journal." + std::to_string(i)), organise::serialiseJournal(old));
    }
    owned_ = userContents({master_ / "start"});
    before_ = treeOf(master_ / "start");
  }

  // Runs the words with the system's file system in the sandbox.
  int runWhole(const fs::path& box, const std::vector<const char*>& words, std::string* out = nullptr) {
    RunContext ctx;
    setDirs(ctx.places, box / "start", box / "home", box / "fallback", box / "collection");
    CapturedConsole console(ctx.services.console);
    std::vector<const char*> argv = {"noltsv"};
    argv.insert(argv.end(), words.begin(), words.end());
    const int status = runNoltSV(ctx, int(argv.size()), argv.data());
    if (out) *out = console.out() + console.err();
    return status;
  }

  // One run in a fresh copy of the collection, failing the n-th call of
  // the kind (none when n is 0).
  Outcome run(MoveStrategy strategy, Fault kind, int n) {
    const fs::path box = root_.path() / "run";
    fs::remove_all(box);
    fs::create_directories(box / "collection");
    fs::create_directories(box / "fallback");
    // Hard links are as good as copies: the program never writes into a
    // user's file, and any run that did would show in its own check.
    fs::copy(master_, box, fs::copy_options::recursive | fs::copy_options::create_hard_links);
    std::string databaseBefore;
    if (!runCase().before.empty()) {
      runWhole(box, runCase().before);
      databaseBefore = readText(box / "home" / kDatabaseFile);
    }

    FaultyFileSystem faulty;
    faulty.useMoveStrategy(strategy);
    faulty.failNth(kind, n);
    Outcome o;
    {
      // Every place of the run lies in its sandbox.
      RunContext ctx;
      ctx.services.fs = &faulty;
      setDirs(ctx.places, box / "start", box / "home", box / "fallback", box / "collection");
      CapturedConsole console(ctx.services.console);
      std::vector<const char*> argv = {"noltsv"};
      argv.insert(argv.end(), runCase().words.begin(), runCase().words.end());
      o.status = runNoltSV(ctx, int(argv.size()), argv.data());
      o.out = console.out();
      o.err = console.err();
      // An undo leaves the record as the run before it wrote it, or as it was.
      o.database = runCase().before.empty() ? databaseOf(ctx.db) : databaseBefore;
      o.fallback = ctx.places.fallbackDir;
      o.start = ctx.places.startDir + "/";
    }
    for (std::size_t k = 0; k < kFaultKinds; ++k) o.calls[k] = faulty.calls(Fault(k));
    o.failedAt = faulty.failedAt();
    o.removeFailed = kind == Fault::Remove && o.failedAt;
    if (o.failedAt) {
      o.movesAfterFailure = faulty.calls(Fault::Move) - faulty.callsBeforeFailure(Fault::Move);
      o.movesBeforeFailure = faulty.callsBeforeFailure(Fault::Move);
    }
    return o;
  }

  // The journal the run in the sandbox kept, when it kept one (the oldest
  // of the earlier runs' are numbered below it).
  std::optional<organise::Journal> runJournal() {
    const fs::path home = root_.path() / "run" / "home";
    std::optional<organise::Journal> newest;
    std::uint64_t number = 0;
    for (const auto& e : fs::directory_iterator(home)) {
      const std::string name = e.path().filename().string();
      if (!name.starts_with("NoltSV.journal.")) continue;
      const std::uint64_t n = std::stoull(name.substr(std::string("NoltSV.journal.").size()));
      if (n <= organise::kJournalsKept || n < number) continue;
      number = n;
      newest = organise::parseJournal(readText(e.path()));
    }
    if (newest && !newest->ready) newest.reset();
    return newest;
  }

  // Whatever the run left, a whole undo gives back the tree before it.
  void expectUndoneExactly(const Outcome& o, const std::string& what) {
    SCOPED_TRACE(what);
    const fs::path box = root_.path() / "run";
    std::string undo;
    runWhole(box, {"undo"}, &undo);
    const Tree now = treeOf(box / "start");
    EXPECT_TRUE(now == before_) << describeTreeDifference(before_, now) << "the run:\n"
                                << o.out << o.err << "the undo:\n" << undo;
    EXPECT_EQ(treeOf(box / "collection"), Tree{});
    EXPECT_EQ(readText(box / "home" / kDatabaseFile), oldDatabase());
  }

  const RunCase& runCase() const { return std::get<0>(GetParam()); }

  void expectNothingLost(const Outcome& o, const std::string& what) {
    SCOPED_TRACE(what);
    const fs::path box = root_.path() / "run";
    Contents now = userContents({box / "start", box / "collection", box / "fallback"});
    if (runCase().writes) {
      // Beside every file of the user's: the archives written, each whole
      // and in its form, and the empty marker of SVZipped/.
      for (auto it = now.begin(); it != now.end();) {
        const auto had = owned_.find(it->first);
        const int extra = it->second - (had == owned_.end() ? 0 : had->second);
        const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(it->first.data()), it->first.size());
        if (extra > 0 && (it->first.empty() || archive::checkTorrentZip(bytes).inForm)) {
          it->second -= extra;
          if (it->second == 0) {
            it = now.erase(it);
            continue;
          }
        }
        ++it;
      }
    }
    EXPECT_TRUE(now == owned_) << describeDifference(owned_, now) << "stdout:\n" << o.out << "stderr:\n" << o.err;
    EXPECT_EQ(temporaryFiles(box), std::vector<std::string>{});

    // The record of earlier runs: the old database, or the whole new one,
    // which keeps every entry the old one had.
    const std::string database = readText(box / "home" / kDatabaseFile);
    if (database != oldDatabase()) {
      EXPECT_EQ(database, o.database);
      for (std::size_t at = 8; at < oldDatabase().size(); at += 4) {
        EXPECT_NE(database.find(oldDatabase().substr(at, 4)), std::string::npos) << "record lost";
      }
    }
    // The home holds the record and the newest journals, nothing else; an
    // older journal stays only when its removal failed.
    std::set<std::string> home;
    std::size_t journals = 0;
    for (const auto& e : fs::directory_iterator(box / "home")) {
      const std::string name = e.path().filename().string();
      if (name.starts_with("NoltSV.journal.")) {
        ++journals;
      } else {
        home.insert(name);
      }
    }
    home.erase("NoltInfo.cfg");
    // The record of images had goes with NoltSV.db, whole or not at all.
    if (home.erase(nolt::catalog::kRecordFile) != 0) {
      std::vector<nolt::catalog::HadImage> images;
      EXPECT_TRUE(nolt::catalog::parseRecord(readText(box / "home" / nolt::catalog::kRecordFile), images));
    }
    EXPECT_EQ(home, std::set<std::string>{kDatabaseFile});
    EXPECT_LE(journals, organise::kJournalsKept + (o.failedAt && o.removeFailed ? 1 : 0));

    for (const fs::path& dir : {box / "start", box / "fallback"}) {
      expectWholeReport(dir / "SVHave.txt", " You have ");
      expectWholeReport(dir / "SVMiss.txt", " You are missing ");
    }
  }

  // What the program says about the failed call, where it says anything.
  void expectMessage(Fault kind, const Outcome& o, const std::string& what) {
    SCOPED_TRACE(what);
    ASSERT_TRUE(o.failedAt) << "the run made fewer calls than the clean one";
    const std::string& path = o.failedAt->path;
    const std::optional<OpenMode> mode = o.failedAt->mode;
    const bool writing = mode && *mode != OpenMode::Read;
    const auto cannotWrite = [&](int error) {
      // A new version is written under a temporary name beside the file.
      std::string target = path;
      const std::size_t slash = target.rfind('/') + 1;
      if (target.ends_with(".tmp") && target[slash] == '.') {
        target.erase(target.rfind('.', target.size() - 5));
        target.erase(slash, 1);
      }
      return "Cannot write " + target + ": " + std::strerror(error) + "\n";
    };
    const auto contains = [](const std::string& text, const std::string& part) {
      return text.find(part) != std::string::npos;
    };
    const std::string journals = root_.path().string() + "/run/home/NoltSV.journal.";
    if (runCase().writes && (contains(o.err, "Cannot zip ") || contains(o.err, "Cannot write " + path + "; "))) {
      // A zip run names the image it could not write (or whose archive,
      // or SVZipped/'s marker, it could not), and leaves it where it is.
      EXPECT_TRUE(contains(o.err, " stays where it is\n")) << o.err;
      return;
    }
    if (!runCase().before.empty()) {
      // An undo names each step it could not take, and asks to be run
      // again; the undo that follows is checked whole.
      if (o.status != 0) {
        EXPECT_TRUE(contains(o.out, "Not every step could be taken: run undo again to finish\n") ||
                    contains(o.err, "Cannot "))
            << o.out << o.err;
      }
      return;
    }
    if (path.starts_with(journals)) {
      // A record that cannot be made durable stops every move, the one it
      // was for too, after one line.
      const std::string stops = "Cannot write " + path + ": ";
      if (contains(o.err, "; no further file is moved\n")) {
        EXPECT_EQ(o.movesAfterFailure, 0) << o.err;
        std::size_t lines = 0;
        for (std::size_t at = o.err.find(stops); at != std::string::npos; at = o.err.find(stops, at + 1)) ++lines;
        EXPECT_EQ(lines, 1u) << o.err;
      }
      switch (kind) {
        case Fault::Open: EXPECT_PRED2(contains, o.err, "Cannot write " + path + ": it cannot be created; the run goes on, but cannot be undone\n"); break;
        case Fault::Write: EXPECT_PRED2(contains, o.err, "Cannot write " + path + ": " + std::strerror(ENOSPC)); break;
        case Fault::Sync:
        case Fault::Close: EXPECT_PRED2(contains, o.err, "Cannot write " + path + ": " + std::strerror(EIO)); break;
        default: break;  // an old journal that stays
      }
      return;
    }
    // The journal reads each file it records: a file that cannot be read
    // is not moved.
    const std::string unjournaled = "Cannot read " + path + ", so its move cannot be journaled; it stays where it is\n";
    switch (kind) {
      case Fault::Write:
        if (writing) {
          EXPECT_PRED2(contains, o.err, cannotWrite(ENOSPC));
        }
        break;
      case Fault::Sync:
      case Fault::Close:
        if (writing) {
          EXPECT_PRED2(contains, o.err, cannotWrite(EIO));
        }
        break;
      case Fault::Replace:
        EXPECT_PRED2(contains, o.err, cannotWrite(EIO));
        break;
      case Fault::MakeDirectory:
        // Named as it lies below the start directory.
        ASSERT_TRUE(path.starts_with(o.start)) << path;
        EXPECT_PRED2(contains, o.err, "Error creating dir: '" + path.substr(o.start.size()) + "'\n");
        break;
      case Fault::Read:
        // The database is read before any move. A read for the journal
        // keeps the journal from being made, and nothing else; one after
        // the moves, for the journal's end, goes unrecorded.
        if (path == root_.path().string() + "/run/home/" + kDatabaseFile && o.movesBeforeFailure == 0 &&
            !contains(o.err, "Cannot read " + path + "; the run goes on, but cannot be undone\n")) {
          // A database that could not be read whole is not replaced.
          EXPECT_PRED2(contains, o.out, "Unable to open NoltSV.db\n");
          if (runCase().reports) {
            EXPECT_PRED2(contains, o.err, "Cannot write " + path + ": it could not be read, so it is kept as it is\n");
          }
        }
        break;
      case Fault::Open:
      case Fault::Check:  // the open fails after its file may have been made
        if (path == root_.path().string() + "/run/home/" + kDatabaseFile) {
          // A database that could not be read is not replaced. Read for
          // the journal, it keeps the journal from being made; read once
          // replaced, for the journal's end, it goes unrecorded.
          const bool replaced = readText(root_.path() / "run" / "home" / kDatabaseFile) != oldDatabase();
          if (runCase().reports && !replaced &&
              !contains(o.err, "Cannot read " + path + "; the run goes on, but cannot be undone\n")) {
            EXPECT_PRED2(contains, o.err, "Cannot write " + path + ": it could not be read, so it is kept as it is\n");
          }
        } else if (const std::string name = fs::path(path).filename().string(); path.ends_with(".zip")) {
          // Archives and images are named as the walk met them, by their
          // names in their directories.
          EXPECT_TRUE(contains(o.out, "Error in zipfile " + name + "\n") || contains(o.err, unjournaled)) << o.out << o.err;
        } else if (!writing && path.starts_with(o.start) && hasImageExtension(name, ".bin.sv")) {
          // A plain image, of the start directory or below it.
          EXPECT_TRUE(contains(o.err, "Cannot open " + name + "\n") || contains(o.err, unjournaled)) << path << o.err;
        } else if (!writing && path.starts_with(o.start) && !runJournal() && runCase().journaled) {
          // A report or log the journal was to keep.
          EXPECT_PRED2(contains, o.err, "Cannot read " + path + "; the run goes on, but cannot be undone\n");
        } else if (writing && path.starts_with(o.start)) {
          // Reports and logs go to the fallback directory instead.
          std::string report = name;
          if (report.ends_with(".tmp")) report = report.substr(1, report.rfind('.', report.size() - 5) - 1);
          EXPECT_PRED2(contains, o.err, "Using default log: " + o.fallback + report + "\n");
        }
        break;
      default:
        break;  // a failed move leaves the file where it is, without a word
    }
  }

  ScratchRoot root_;
  fs::path master_;
  Contents owned_;
  Tree before_;  // the start directory before any run
};

TEST_P(FaultTable, EveryFailingCallKeepsEveryFileAndTheRecord) {
  const Pass& pass = std::get<1>(GetParam());
  const Outcome clean = run(MoveStrategy::System, Fault::Open, 0);
  expectNothingLost(clean, "clean run");
  if (runCase().journaled) {
    EXPECT_TRUE(!runCase().before.empty() || runJournal()) << "no journal";
    expectUndoneExactly(clean, "clean run");
  }
  EXPECT_NE(clean.out.find(runCase().shows), std::string::npos) << clean.out;
  // Nothing but the banner on standard error.
  EXPECT_EQ(std::count(clean.err.begin(), clean.err.end(), '\n'), 2) << clean.err;
  // Each strategy alone does what the system's own choice does.
  const Outcome baseline = pass.strategy == MoveStrategy::System ? clean : run(pass.strategy, Fault::Open, 0);
  EXPECT_EQ(baseline.out, clean.out);
  EXPECT_EQ(baseline.err, clean.err);
  expectNothingLost(baseline, "clean run through one strategy");

  std::string table = std::string("fault points, ") + runCase().name + ":";
  for (const Fault kind : pass.kinds) {
    const int points = baseline.calls[std::size_t(kind)];
    table += std::string(" ") + kFaultNames[std::size_t(kind)] + " " + std::to_string(points);
    for (int k = 1; k <= points; ++k) {
      const std::string what = std::string(kFaultNames[std::size_t(kind)]) + " #" + std::to_string(k);
      const Outcome o = run(pass.strategy, kind, k);
      expectNothingLost(o, what);
      expectMessage(kind, o, what);
      if (runCase().journaled && (!runCase().before.empty() || runJournal())) expectUndoneExactly(o, what);
      if (HasFailure()) return;  // the first failing case says enough
    }
  }
  std::printf("%s\n", table.c_str());
}

// One failed read of NoltSV.db: the record is kept byte for byte, the run
// goes on with the have list as without a database, says "Unable to open"
// as for one it cannot open, and one line on standard error says the record
// is kept. Whether the first read fails or a later one, the record of
// earlier runs (Alien, and the last entry, which this collection lacks)
// survives.
TEST(FaultTable, ARecordThatCannotBeReadWholeIsKept) {
  const std::string cave(RomTable::builtIn().displayName(2)), hadBefore(RomTable::builtIn().displayName(5));
  for (const int nth : {1, 2, 3}) {
    SCOPED_TRACE("read #" + std::to_string(nth));
    TempDir box;
    fs::create_directories(box.path() / "start");
    fs::create_directories(box.path() / "home");
    fs::create_directories(box.path() / "fallback");
    writeBytes(box.path() / "start" / "a.bin", imageWithCrc(entryCrc(5)));
    writeText(box.path() / "start" / "SVHave.txt", " You have 1 of 32\n\n" + cave + "\n");
    const fs::path database = box.path() / "home" / kDatabaseFile;
    writeText(database, oldDatabase());

    FaultyFileSystem faulty;
    faulty.onlyAt(database.string());
    faulty.failNth(Fault::Read, nth);
    RunContext ctx;
    ctx.services.fs = &faulty;
    setDirs(ctx.places, box.path() / "start", box.path() / "home", box.path() / "fallback");
    CapturedConsole console(ctx.services.console);
    const char* argv[] = {"noltsv", "list", "quiet"};
    EXPECT_EQ(runNoltSV(ctx, 3, argv), 0);
    ASSERT_TRUE(faulty.failedAt());

    const std::string version = std::string(" known Watara Supervision (") + base::kProgramVersion + ") ROMS\n\n";
    EXPECT_EQ(console.out(), "Cannot open " + (box.path() / "home" / "NoltInfo.cfg").string() +
                                 " Using Defaults\nUnable to open NoltSV.db\n\n"
                                 "Stats: 32 entries, 0 redumps, 0 hacks/trainers, 0 bad/overdumps\nScanning ./*.bin.sv\n"
                                 "You are missing 30 of 32" + version + "You have 2 of 32" + version);
    const std::string err = console.err();
    EXPECT_TRUE(err.ends_with("Cannot write " + database.string() + ": it could not be read, so it is kept as it is\n"))
        << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 3) << err;  // the banner and that line
    EXPECT_EQ(readText(database), oldDatabase());
    // The have list of the start directory counted, as without a database.
    const std::string have = readText(box.path() / "start" / "SVHave.txt");
    EXPECT_TRUE(have.starts_with(" You have 2 of 32 ")) << have;
    EXPECT_TRUE(have.ends_with("\n\n" + cave + "\n" + hadBefore + "\n"))
        << have;
  }
}

void PrintTo(const Pass& p, std::ostream* os) { *os << p.name; }

// Every run with every pass; the link and copy passes only where files move.
std::vector<std::tuple<RunCase, Pass>> tableRows() {
  std::vector<std::tuple<RunCase, Pass>> rows;
  for (const RunCase& r : kRuns) {
    for (const Pass& p : kPasses) {
      if (r.moves || p.strategy == MoveStrategy::System) rows.emplace_back(r, p);
    }
  }
  return rows;
}

INSTANTIATE_TEST_SUITE_P(App, FaultTable, ::testing::ValuesIn(tableRows()),
                         [](const ::testing::TestParamInfo<std::tuple<RunCase, Pass>>& p) {
                           return std::string(std::get<0>(p.param).name) + "_" + std::get<1>(p.param).name;
                         });

}  // namespace

#endif  // _WIN32
