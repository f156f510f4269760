// SPDX-License-Identifier: MIT
// Runs of the built binary killed at seeded moments, then run again to the
// end with the same words: whatever the moment, every file of the user keeps
// its bytes exactly once and the record of earlier runs survives. And runs
// killed at seeded moments, then undone (an undo killed, then run again):
// whatever the moment, the tree before the run, exactly.
#ifndef _WIN32

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <iterator>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "archive/zip/torrentzip_form.h"
#include "catalog/database_file.h"
#include "catalog/rom_database.h"
#include "support/collection.h"
#include "support/test_support.h"

using namespace nolt;
using namespace nolt::base;
using namespace nolt::catalog;

namespace {

namespace fs = std::filesystem;
using namespace testing_support;

// Starts the program in dir with no standard input and its output
// discarded; the process number.
pid_t start(const fs::path& exe, const std::vector<std::string>& words, const fs::path& dir) {
  std::vector<char*> argv;
  std::string program = exe.string();
  argv.push_back(program.data());
  std::vector<std::string> copies = words;
  for (std::string& w : copies) argv.push_back(w.data());
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int in = ::open("/dev/null", O_RDONLY);
    const int out = ::open("/dev/null", O_WRONLY);
    if (in < 0 || out < 0 || ::chdir(dir.c_str()) != 0) ::_exit(126);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(out, 2);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  return pid;
}

// Waits for the process; true when it ended by itself with status 0.
bool finished(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string bigEndian(std::uint32_t v) { return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; }

// Records an entry the collection has and one it lacks.
std::string oldDatabase() {
  const auto crc = [](int entry) { return RomTable::builtIn().crc(entry); };
  return std::string(kDatabaseMagic, kDatabaseRecordSize) + bigEndian(kDatabaseFormat) + bigEndian(crc(3)) +
         bigEndian(crc(kEntryCount - 1));
}

// A whole database: magic, format, then known CRCs in table order, among
// them every entry of the old one.
void expectWholeDatabase(const std::string& bytes) {
  const std::string old = oldDatabase();
  ASSERT_GE(bytes.size(), 8u);
  ASSERT_EQ(bytes.size() % 4, 0u);
  EXPECT_EQ(bytes.substr(0, 8), old.substr(0, 8));
  int last = -1;
  for (std::size_t at = 8; at < bytes.size(); at += 4) {
    int entry = -1;
    for (int i = 0; i < kEntryCount; ++i) {
      if (bigEndian(RomTable::builtIn().crc(i)) == bytes.substr(at, 4)) entry = i;
    }
    EXPECT_GT(entry, last) << "record " << at / 4 - 2;
    last = entry;
  }
  for (std::size_t at = 8; at < old.size(); at += 4) EXPECT_NE(bytes.find(old.substr(at, 4)), std::string::npos);
}

struct CrashCase {
  const char* name;
  std::vector<std::string> words;
  bool writes = false;  // writes archives beside the user's files
};
void PrintTo(const CrashCase& c, std::ostream* os) { *os << c.name; }

const CrashCase kCases[] = {
    {"rename", {"rename", "changes"}},
    {"inplace", {"inplace", "changes"}},
    {"move", {"move"}},
    {"dirs", {"rename", "dirs"}},
    {"zip", {"rename", "zip", "changes"}, true},
};

// The archives a zip run wrote, each whole and in its form, and the empty
// marker of SVZipped/, taken out of what the tree holds.
void withoutArchivesWritten(Contents& now, const Contents& owned) {
  for (auto it = now.begin(); it != now.end();) {
    const auto had = owned.find(it->first);
    const int extra = it->second - (had == owned.end() ? 0 : had->second);
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(it->first.data()), it->first.size());
    if (extra > 0 && (it->first.empty() || archive::checkTorrentZip(bytes).inForm)) it->second -= extra;
    it = it->second == 0 ? now.erase(it) : std::next(it);
  }
}

// Fixed seeds: the i-th gives a moment at a random point of the i-th fifth
// of a whole run's time, so the moments cover the walk and the reports.
const unsigned kSeeds[] = {11, 23, 37, 41, 59};

// Files parked under a temporary name by an in-place run.
int parkedFiles(const fs::path& dir) {
  int parked = 0;
  for (const auto& e : fs::directory_iterator(dir)) parked += e.path().filename().string().find("{Nolt}") != std::string::npos;
  return parked;
}

// The program in prog with its configuration and the old database, and
// the collection in work as master holds it.
void freshStart(const fs::path& master, const fs::path& prog, const fs::path& work) {
  fs::remove_all(work);
  fs::remove_all(prog);
  fs::create_directories(prog);
  fs::copy_file(NOLTSV_BINARY, prog / "noltsv");
  writeText(prog / "NoltInfo.cfg", collectionPatterns());
  writeText(prog / kDatabaseFile, oldDatabase());
  // The program never writes into a file of the user, so links serve.
  fs::copy(master, work, fs::copy_options::recursive | fs::copy_options::create_hard_links);
}

class Crash : public ::testing::TestWithParam<CrashCase> {};

TEST_P(Crash, KilledAnywhereThenRunAgainKeepsEveryFileOnce) {
  TempDir root;
  const fs::path master = root.path() / "master";
  fs::create_directories(master);
  buildCollection(master, 8);
  const Contents owned = userContents({master});
  ASSERT_GE(owned.size(), 250u);

  const fs::path prog = root.path() / "prog";
  const fs::path exe = prog / "noltsv";
  const fs::path work = root.path() / "start";
  const auto fresh = [&] { freshStart(master, prog, work); };

  // How long a whole run takes here, to spread the moments over it.
  fresh();
  const auto begin = std::chrono::steady_clock::now();
  ASSERT_TRUE(finished(start(exe, GetParam().words, work)));
  const auto whole = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - begin);
  Contents afterWhole = userContents({work});
  if (GetParam().writes) withoutArchivesWritten(afterWhole, owned);
  EXPECT_TRUE(afterWhole == owned) << describeDifference(owned, afterWhole);

  std::string table = std::string("kill points, ") + GetParam().name + " (whole run " +
                      std::to_string(whole.count()) + " us):";
  const double slices = double(std::size(kSeeds));
  for (std::size_t i = 0; i < std::size(kSeeds); ++i) {
    const unsigned seed = kSeeds[i];
    std::mt19937 random(seed);
    const double fraction = (double(i) + std::uniform_real_distribution<double>(0.0, 1.0)(random)) / slices;
    const auto delay = std::chrono::microseconds(std::int64_t(fraction * double(whole.count())));
    fresh();
    const pid_t pid = start(exe, GetParam().words, work);
    ASSERT_GT(pid, 0);
    ::usleep(useconds_t(delay.count()));
    ::kill(pid, SIGKILL);
    const bool ranToTheEnd = finished(pid);
    char point[96];
    std::snprintf(point, sizeof point, "\n  seed %u at %.2f (%lld us, %s", seed, fraction,
                  static_cast<long long>(delay.count()), ranToTheEnd ? "ended first" : "killed");
    table += point;
    if (const int parked = parkedFiles(work)) table += ", " + std::to_string(parked) + " parked";

    ASSERT_TRUE(finished(start(exe, GetParam().words, work))) << point;
    // A temporary file of the killed run is the program's own, not the
    // user's; it may stay behind when the kill came while it was written.
    Contents now = userContents({work});
    for (const std::string& temp : temporaryFiles(work)) {
      const std::string bytes = readText(temp);
      if (--now[bytes] == 0) now.erase(bytes);
    }
    if (GetParam().writes) withoutArchivesWritten(now, owned);
    const std::size_t left = temporaryFiles(work).size() + temporaryFiles(prog).size();
    table += left != 0 ? ", " + std::to_string(left) + " temporary file(s) left)" : ")";
    EXPECT_TRUE(now == owned) << point << "\n" << describeDifference(owned, now);
    expectWholeDatabase(readText(prog / kDatabaseFile));
    if (HasFailure()) break;
  }
  std::printf("%s\n", table.c_str());
}

INSTANTIATE_TEST_SUITE_P(E2e, Crash, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<CrashCase>& p) { return std::string(p.param.name); });

struct UndoCrashCase {
  const char* name;
  std::vector<std::string> before;  // a whole run first, when given
  std::vector<std::string> killed;
};
void PrintTo(const UndoCrashCase& c, std::ostream* os) { *os << c.name; }

const UndoCrashCase kUndoCases[] = {
    {"rename", {}, {"rename", "changes"}},
    {"inplace", {}, {"inplace", "changes"}},
    {"dirs", {}, {"rename", "dirs"}},
    {"undo", {"rename", "dirs", "changes"}, {"undo"}},
    {"undo_inplace", {"inplace", "changes"}, {"undo"}},
    {"zip", {}, {"rename", "zip", "changes"}},
    {"zip_inplace", {}, {"inplace", "zip"}},
    {"undo_zip", {"rename", "zip", "dirs"}, {"undo"}},
};

class UndoCrash : public ::testing::TestWithParam<UndoCrashCase> {};

TEST_P(UndoCrash, KilledAnywhereThenUndoneGivesTheTreeBefore) {
  const UndoCrashCase& c = GetParam();
  TempDir root;
  const fs::path master = root.path() / "master";
  fs::create_directories(master);
  buildCollection(master, 8);
  const fs::path prog = root.path() / "prog";
  const fs::path exe = prog / "noltsv";
  const fs::path work = root.path() / "start";
  const auto fresh = [&] {
    freshStart(master, prog, work);
    if (!c.before.empty()) {
      ASSERT_TRUE(finished(start(exe, c.before, work)));
    }
  };
  const Tree before = treeOf(master);

  fresh();
  const auto begin = std::chrono::steady_clock::now();
  ASSERT_TRUE(finished(start(exe, c.killed, work)));
  const auto whole = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - begin);

  std::string table = std::string("kill points, undone: ") + c.name + " (whole run " + std::to_string(whole.count()) + " us):";
  const double slices = double(std::size(kSeeds));
  for (std::size_t i = 0; i < std::size(kSeeds); ++i) {
    std::mt19937 random(kSeeds[i]);
    const double fraction = (double(i) + std::uniform_real_distribution<double>(0.0, 1.0)(random)) / slices;
    const auto delay = std::chrono::microseconds(std::int64_t(fraction * double(whole.count())));
    fresh();
    const pid_t pid = start(exe, c.killed, work);
    ASSERT_GT(pid, 0);
    ::usleep(useconds_t(delay.count()));
    ::kill(pid, SIGKILL);
    const bool ranToTheEnd = finished(pid);
    char point[96];
    std::snprintf(point, sizeof point, "\n  seed %u at %.2f (%lld us, %s", kSeeds[i], fraction,
                  static_cast<long long>(delay.count()), ranToTheEnd ? "ended first" : "killed");
    table += point;
    if (const int parked = parkedFiles(work)) table += ", " + std::to_string(parked) + " parked";
    if (const std::size_t temps = temporaryFiles(work).size() + temporaryFiles(prog).size()) {
      table += ", " + std::to_string(temps) + " temporary file(s)";
    }
    table += ")";

    // The undo that follows takes back what the killed run did, or
    // finishes what the killed undo began.
    ASSERT_TRUE(finished(start(exe, {"undo"}, work))) << point;
    const Tree now = treeOf(work);
    EXPECT_TRUE(now == before) << point << "\n" << describeTreeDifference(before, now);
    EXPECT_EQ(readText(prog / kDatabaseFile), oldDatabase()) << point;
    EXPECT_EQ(temporaryFiles(prog), std::vector<std::string>{}) << point;
    if (HasFailure()) break;
  }
  std::printf("%s\n", table.c_str());
}

INSTANTIATE_TEST_SUITE_P(E2e, UndoCrash, ::testing::ValuesIn(kUndoCases),
                         [](const ::testing::TestParamInfo<UndoCrashCase>& p) { return std::string(p.param.name); });

}  // namespace

#endif  // _WIN32
