// SPDX-License-Identifier: MIT
// Places a user shares or names: the default fallback is the user's own;
// what other users leave in a shared fallback directory never counts and is
// never written through; what killed runs left is cleared; and the home
// that NOLTSV_HOME names is made when the record is first written.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>

#include <filesystem>

#include "e2e/e2e_images.h"
#include "e2e/harness.h"
#include "e2e/process.h"
#include "platform/platform.h"

namespace {

namespace fs = std::filesystem;
using namespace e2e;
using testing_support::Bytes;
using testing_support::nativeLines;
using testing_support::readBytes;
using testing_support::readText;
using testing_support::ScopedEnv;
using testing_support::utf8;
using testing_support::writeBytes;
using testing_support::writeText;

const Bytes kAlienRecord = {'N', 'O', 'L', 'T', 0, 0, 0, 0x20, 0x8d, 0xbb, 0x2c, 0x53};

#ifndef _WIN32

constexpr uid_t kNobody = 65534;

// A have list of six images in the private /tmp, the user's own or another
// user's. With no record in the start directory or the program's home, the
// user's own is read from there; another user's is not, and when the start
// directory cannot take the have list either, it is not replaced: the run
// then writes no have list and no record at all.
TEST(SharedTmp, AnotherUsersHaveListIsNeitherReadNorReplaced) {
  if (!privateTmpAvailable()) GTEST_SKIP() << "no mount namespace for a private /tmp";
  if (::geteuid() != 0) GTEST_SKIP() << "only root can make a file of another user's";
  std::string names = " header\n\n";
  for (const Known& k : {kCave, kChimera, kHeroKid}) names += std::string(k.name) + "\n";
  names += "Juggler (1992) (Bon Treasure)\nSuper Kong (1992) (Thin Chen Enterprise)\nTasac 2010 (1992) (Thin Chen Enterprise)\n";
  const std::string head = "Cannot open /tmp/prog/NoltInfo.cfg Using Defaults\nUnable to open NoltSV.db\n" +
                           statsLine() + "Scanning ./*.bin.sv\n";
  struct Case {
    bool theirs;
    bool startTaken;  // a directory holds SVHave.txt in the start directory
    std::string out, err;
    std::vector<std::string> start, program;
  };
  const Case cases[] = {
      {false, false, head + missHeader(25) + haveHeader(7), banner() + "Using default log: /tmp/SVHave.txt\n",
       {"SVHave.txt", "SVMiss.txt", "a.bin"}, {"NoltSV.db", "NoltSV.rec", "noltsv"}},
      {true, false, head + missHeader(31) + haveHeader(1), banner(), {"SVHave.txt", "SVMiss.txt", "a.bin"},
       {"NoltSV.db", "NoltSV.rec", "noltsv"}},
      {true, true, head + missHeader(31), banner(), {"SVHave.txt/", "SVMiss.txt", "a.bin"}, {"noltsv"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.theirs ? "theirs" : "own") + (c.startTaken ? ", start taken" : ""));
    Sandbox s(Tmp::Private);
    writeBytes(s.start() / "a.bin", image(kAlien));
    if (c.startTaken) fs::create_directory(s.start() / "SVHave.txt");
    const fs::path shared = s.tmp() / "SVHave.txt";
    writeText(shared, names);
    if (c.theirs) {
      ASSERT_EQ(::chown(shared.c_str(), kNobody, kNobody), 0);
    }

    const auto r = s.run({"list"});
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(tree(s.start()), c.start);
    EXPECT_EQ(tree(s.program()), c.program);
    EXPECT_EQ(s.tmpTree(), std::vector<std::string>{"SVHave.txt"});
    if (c.theirs) {
      EXPECT_EQ(readText(shared), names);
    }
  }
}

// A link planted at a log's name in /tmp, symbolic or hard, leads nowhere:
// the log that falls back there is not written, and the file the link
// points at keeps its bytes.
TEST(SharedTmp, LinkPlantedAtALogNameIsNotFollowed) {
  if (!privateTmpAvailable()) GTEST_SKIP() << "no mount namespace for a private /tmp";
  for (const bool hard : {false, true}) {
    SCOPED_TRACE(hard ? "hard link" : "symbolic link");
    Sandbox s(Tmp::Private);
    writeBytes(s.start() / "a.bin", image(kAlien));
    fs::create_directory(s.start() / "SVLog.txt");
    const fs::path victim = s.program() / "precious.txt";
    writeText(victim, "precious\n");
    if (hard) {
      fs::create_hard_link(victim, s.tmp() / "SVLog.txt");
    } else {
      fs::create_symlink("prog/precious.txt", s.tmp() / "SVLog.txt");  // as the run sees /tmp
    }

    const auto r = s.run({"rename", "changes"});
    EXPECT_EQ(r.err, banner());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(readText(victim), "precious\n");
    EXPECT_EQ(tree(s.start()), (std::vector<std::string>{"SVHave.txt", "SVLog.txt/", "SVMiss.txt", "SVRen/",
                                                         "SVRen/" + std::string(kAlien.name) + ".bin"}));
    // The link is all the run finds in /tmp, and it stays as planted.
    if (hard) {
      EXPECT_EQ(s.tmpTree(), std::vector<std::string>{"SVLog.txt"});
      EXPECT_EQ(fs::hard_link_count(victim), 2u);
    } else {
      EXPECT_TRUE(fs::is_symlink(s.tmp() / "SVLog.txt"));
    }
  }
}

// A run killed while it replaced a report leaves its temporary file; the
// next run that writes reports removes those of its own names whose
// process is gone, in the start directory, the fallback and the home, and
// nothing else: not a live run's, not another name, not a directory.
TEST(KilledRuns, TheirTemporaryFilesGoBeforeTheReports) {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ASSERT_GT(child, 0);
  ASSERT_EQ(::waitpid(child, nullptr, 0), child);
  const std::string dead = std::to_string(child), live = std::to_string(::getpid());
  Sandbox s;
  writeBytes(s.start() / "a.bin", image(kAlien));
  const std::vector<std::string> gone = {".SVMiss.txt." + dead + ".tmp", ".SVHave.txt." + dead + ".tmp",
                                         ".SVDupesG.txt." + dead + ".tmp", ".SVMiss.dat." + dead + ".tmp"};
  const std::vector<std::string> kept = {".SVMiss.txt." + live + ".tmp", ".SVHave.txt.x" + dead + ".tmp",
                                         "SVHave.txt." + dead + ".tmp",   ".SVScan.txt." + dead + ".tmp",
                                         ".SVMiss.txt." + dead + ".tmp2", ".SVLog.txt." + dead + ".tmp"};
  for (const std::string& name : gone) writeText(s.start() / name, "");
  for (const std::string& name : kept) writeText(s.start() / name, "");
  fs::create_directory(s.start() / (".SVDupesG.txt." + dead + ".tmp.d"));
  fs::create_directory(s.start() / "dir");
  writeText(s.fallback() / (".SVMiss.txt." + dead + ".tmp"), "");
  writeText(s.program() / (".NoltSV.db." + dead + ".tmp"), "");
  writeText(s.program() / (".NoltSV.rec." + dead + ".tmp"), "");
  writeText(s.program() / (".NoltInfo.cfg." + dead + ".tmp"), "");

  const auto r = s.run({"list", "quiet"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, banner());
  std::vector<std::string> start = kept;
  for (const char* name : {"SVHave.txt", "SVMiss.txt", "a.bin", "dir/"}) start.push_back(name);
  start.push_back(".SVDupesG.txt." + dead + ".tmp.d/");
  std::sort(start.begin(), start.end());
  EXPECT_EQ(tree(s.start()), start);
  EXPECT_EQ(tree(s.fallback()), std::vector<std::string>{});
  EXPECT_EQ(tree(s.program()), (std::vector<std::string>{".NoltInfo.cfg." + dead + ".tmp", "NoltSV.db", "NoltSV.rec", "noltsv"}));
}

// Without NOLTSV_FALLBACK, output files fall back to a place of the user's
// own under HOME, made private when first written; a have list that an
// earlier run of another collection left in /tmp is never read.
TEST(DefaultFallback, IsTheUsersOwnAndNeverTmp) {
  if (!privateTmpAvailable()) GTEST_SKIP() << "no mount namespace for a private /tmp";
  Sandbox s(Tmp::Default);
  writeBytes(s.start() / "a.bin", image(kAlien));
  fs::create_directory(s.start() / "SVHave.txt");
  const std::string stale = " You have 1 of 32\n\n" + std::string(kCave.name) + "\n";
  writeText(s.tmp() / "SVHave.txt", stale);

  const auto r = s.run({"list"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, banner() + "Using default log: /tmp/home/.local/state/noltsv/SVHave.txt\n");
  EXPECT_EQ(r.out, "Cannot open /tmp/prog/NoltInfo.cfg Using Defaults\nUnable to open NoltSV.db\n" + statsLine() +
                       "Scanning ./*.bin.sv\n" + missHeader(31) + haveHeader(1));
  const fs::path state = s.home() / ".local" / "state" / "noltsv";
  EXPECT_EQ(readText(state / "SVHave.txt"), " " + haveHeader(1) + kAlien.name + "\n");
  for (const fs::path& made : {state, state.parent_path(), state.parent_path().parent_path()}) {
    struct stat st {};
    ASSERT_EQ(::stat(made.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u) << made;
  }
  EXPECT_EQ(s.tmpTree(), std::vector<std::string>{"SVHave.txt"});
  EXPECT_EQ(readText(s.tmp() / "SVHave.txt"), stale);
}

#endif  // _WIN32

// The home that NOLTSV_HOME names, parents and all, is made private when
// the record is first written, and the next run finds the record there.
TEST(NoltsvHome, MadeWhenTheRecordIsFirstWritten) {
  Sandbox s;
  const fs::path home = s.program().parent_path() / "roms" / "other" / ".noltsv";
  ScopedEnv env("NOLTSV_HOME", utf8(home));
  writeBytes(s.start() / "a.bin", image(kAlien));

  const auto first = s.run({"list"});
  EXPECT_EQ(first.err, nativeLines(banner()));
  EXPECT_EQ(first.out, nativeLines("Cannot open " + utf8(home) + std::string(1, nolt::platform::kSeparator) +
                                   "NoltInfo.cfg Using Defaults\nUnable to open NoltSV.db\n" + statsLine() +
                                   testing_support::nativePaths("Scanning ./*.bin.sv\n") + missHeader(31) +
                                   haveHeader(1)));
  EXPECT_EQ(readBytes(home / "NoltSV.db"), kAlienRecord);
  EXPECT_EQ(tree(s.program()), std::vector<std::string>{fs::path(NOLTSV_BINARY).filename().string()});
#ifndef _WIN32
  for (const fs::path& made : {home, home.parent_path(), home.parent_path().parent_path()}) {
    struct stat st {};
    ASSERT_EQ(::stat(made.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u) << made;
  }
#endif
  const auto second = s.run({"list"});
  EXPECT_NE(second.out.find("Found NoltSV.db, Ignoring SVHave"), std::string::npos) << second.out;
}

// A home that cannot be made, or not written in, gets one line that names
// the record's path and the reason; the run goes on and writes its reports.
TEST(NoltsvHome, ThatCannotBeMadeOrWrittenIsNamedOnce) {
#ifdef _WIN32
  GTEST_SKIP() << "the reasons are POSIX's";
#else
  struct Case {
    const char* name;
    const char* reason;
    bool unprivilegedOnly;  // permissions do not bind root
  };
  const Case cases[] = {
      {"file/home", "Not a directory", false},
      {"locked/home", "Permission denied", true},
      {"locked", "Permission denied", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.unprivilegedOnly && ::geteuid() == 0) continue;
    Sandbox s;
    const fs::path base = s.program().parent_path();
    writeText(base / "file", "a file, no directory\n");
    fs::create_directory(base / "locked");
    fs::permissions(base / "locked", fs::perms::owner_read | fs::perms::owner_exec);
    const std::string home = utf8(base / c.name) + "/";
    ScopedEnv env("NOLTSV_HOME", home);
    writeBytes(s.start() / "a.bin", image(kAlien));

    const auto r = s.run({"list"});
    EXPECT_EQ(r.err, banner() + "Cannot write " + home + "NoltSV.db: " + c.reason + "\n");
    EXPECT_TRUE(r.out.ends_with(missHeader(31) + haveHeader(1))) << r.out;
    EXPECT_EQ(tree(s.start()), (std::vector<std::string>{"SVHave.txt", "SVMiss.txt", "a.bin"}));
    EXPECT_FALSE(fs::exists(base / "locked" / "home"));
    fs::permissions(base / "locked", fs::perms::owner_all);
  }
#endif
}

}  // namespace
