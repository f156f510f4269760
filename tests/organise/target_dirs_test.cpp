// SPDX-License-Identifier: MIT
#include "organise/target_dirs.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <unistd.h>
#endif

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "support/test_support.h"

using namespace nolt;
using namespace nolt::base;
using namespace nolt::organise;

namespace {

using namespace testing_support;
namespace fs = std::filesystem;

// Paths are written with '/' here and used in the platform's form.
std::string sep(const std::string& text) { return nativePaths(text); }

// One "Creating" text: the directory padded to 25 columns, two blanks, and
// the line end that closes every second text.
std::string creating(const std::string& dir, const char* end = "") {
  std::string padded = sep(dir);
  // The size check matters because resize would cut a longer name short. "A-C/" has 4 characters,
  // so it gains 21 blanks here and two more below; a name of 25 or more stays whole.
  if (padded.size() < 25) padded.resize(25, ' ');
  return "Creating " + padded + "  " + end;
}

// Members are built in the order they are declared, so start_ must stay first: cwd_ and run_ take
// its path. Destruction runs backwards, which ends cwd_ before the directory it points at is
// removed.
class TargetDirs : public ::testing::Test {
 protected:
  TargetDirs() : cwd_(start_.path()), run_(start_.path(), start_.path()), console_(run_.console) {}

  void usePatterns(const std::vector<std::string>& directories) {
    // Only the directory differs between patterns. An empty string stays empty, which is how a
    // pattern without a directory is expressed.
    for (const std::string& d : directories) patterns_.push_back({"p", sep(d), "", true});
  }
  bool isDir(const std::string& path) const { return fs::is_directory(start_.path() / path); }

  TempDir start_;
  ScopedCwd cwd_;
  testing_support::TestRun run_;
  CapturedConsole& console_;
  std::vector<catalog::DirPattern> patterns_;
  bool quiet_ = false;
};

TEST_F(TargetDirs, TwoTextsShareALineAndDuplicatesAreSkipped) {
  // The third pattern repeats the first. It must neither print a text nor count towards the pairs,
  // or a third text would follow the line end.
  usePatterns({"A-C/", "D-F/", "A-C/"});

  EXPECT_TRUE(createPatternDirs(run_.services, quiet_, patterns_, start_.str()));

  EXPECT_EQ(console_.out(), creating("A-C/") + creating("D-F/", "\n"));
  EXPECT_EQ(console_.err(), "");
  EXPECT_TRUE(isDir("SVRen/A-C"));
  EXPECT_TRUE(isDir("SVRen/D-F"));
}

TEST_F(TargetDirs, EmptySkippedAndLongNamesUnpadded) {
  // The empty directory takes no place in a pair: One and Two share the first line, Three and the
  // long name the second.
  usePatterns({"One/", "", "Two/", "Three/", "a-directory-name-beyond-25-chars/"});

  EXPECT_TRUE(createPatternDirs(run_.services, quiet_, patterns_, start_.str()));

  // The last name has 33 characters, so it gets no padding, just the two blanks and the line end.
  EXPECT_EQ(console_.out(), creating("One/") + creating("Two/", "\n") + creating("Three/") +
                                sep("Creating a-directory-name-beyond-25-chars/  \n"));
  EXPECT_TRUE(isDir("SVRen/a-directory-name-beyond-25-chars"));
}

TEST_F(TargetDirs, SingleDirectoryGetsFinalLineEnd) {
  usePatterns({"Sorted/"});

  EXPECT_TRUE(createPatternDirs(run_.services, quiet_, patterns_, start_.str()));

  // "Sorted/" has 7 characters: 18 blanks fill the 25 columns and 2 more follow. With an odd
  // number of texts the line end comes after the last one.
  EXPECT_EQ(console_.out(), sep("Creating Sorted/" + std::string(18 + 2, ' ') + "\n"));
  EXPECT_TRUE(isDir("SVRen/Sorted"));
}

TEST_F(TargetDirs, NestedLevelsCreatedOutermostFirst) {
  // Each level is made alone, so the innermost only exists when its
  // parents were made before it.
  usePatterns({"Games/Puzzle/Hard/"});

  EXPECT_TRUE(createPatternDirs(run_.services, quiet_, patterns_, start_.str()));

  EXPECT_TRUE(isDir("SVRen/Games/Puzzle/Hard"));
  EXPECT_EQ(console_.err(), "");
}

TEST_F(TargetDirs, QuietCreatesWithoutPrinting) {
  quiet_ = true;
  usePatterns({"A/", "B/C/", "D/"});

  EXPECT_TRUE(createPatternDirs(run_.services, quiet_, patterns_, start_.str()));

  EXPECT_EQ(console_.out(), "");
  EXPECT_TRUE(isDir("SVRen/A"));
  EXPECT_TRUE(isDir("SVRen/B/C"));
  EXPECT_TRUE(isDir("SVRen/D"));
}

TEST_F(TargetDirs, ExistingDirectoriesAndBareSeparatorAreFine) {
  // SVRen and A are both there beforehand, so an existing level has to count as success.
  fs::create_directories(start_.path() / "SVRen" / "A");
  usePatterns({"A/", "/"});

  EXPECT_TRUE(createPatternDirs(run_.services, quiet_, patterns_, start_.str()));

  // The bare separator is still announced like a directory and completes the pair, though it adds
  // no level.
  EXPECT_EQ(console_.out(), creating("A/") + creating("/", "\n"));
  EXPECT_EQ(console_.err(), "");
  std::vector<fs::path> inside;
  for (const auto& e : fs::directory_iterator(start_.path() / "SVRen")) inside.push_back(e.path().filename());
  // Listing SVRen shows that "/" made nothing: A is the sole entry.
  EXPECT_EQ(inside, std::vector<fs::path>{"A"});
}

TEST_F(TargetDirs, NoPatternsCreatesRenameDirOnly) {
  // SVRen is made even when there is nothing to put in it, and without a text of its own.
  EXPECT_TRUE(createPatternDirs(run_.services, quiet_, patterns_, start_.str()));
  EXPECT_EQ(console_.out(), "");
  EXPECT_TRUE(isDir("SVRen"));
}

TEST_F(TargetDirs, FailedLevelStopsTheWork) {
  fs::create_directory(start_.path() / "SVRen");
  // A file holds the name of the outer level, so Inner has no directory to be made in.
  writeText(start_.path() / "SVRen" / "Blocker", "a file");
  usePatterns({"Blocker/Inner/", "Later/"});

  EXPECT_FALSE(createPatternDirs(run_.services, quiet_, patterns_, start_.str()));

  // The text is printed before its levels are made, so it appears despite the failure. No line end
  // follows, as the work stops at the first text of a pair.
  EXPECT_EQ(console_.out(), creating("Blocker/Inner/"));
  // The message names the level that failed, Inner, and not the file in its way.
  EXPECT_EQ(console_.err(), sep("Error creating dir: 'SVRen/Blocker/Inner'\n"));
  EXPECT_FALSE(isDir("SVRen/Later"));
}

#ifndef _WIN32
// POSIX: permission bits (Windows directories ignore the read-only
// attribute).
TEST_F(TargetDirs, UnwritableStartDirectory) {
  if (geteuid() == 0) GTEST_SKIP() << "root may write anywhere";
  usePatterns({"A/"});
  // Without the write bit no entry can be added, so the work already fails at SVRen, before a
  // pattern is announced.
  fs::permissions(start_.path(), fs::perms::owner_read | fs::perms::owner_exec);

  EXPECT_FALSE(createPatternDirs(run_.services, quiet_, patterns_, start_.str()));

  EXPECT_EQ(console_.out(), "");
  EXPECT_EQ(console_.err(), "Error creating dir: 'SVRen'\n");
}
#endif

TEST_F(TargetDirs, VanishedStartDirectory) {
  // Works for root too: no directory can be made in a removed directory.
  const fs::path gone = start_.path() / "gone";
  usePatterns({"A/"});

  // The current directory still exists and could take SVRen. The failure therefore shows that
  // directories are made beneath the path passed in.
  EXPECT_FALSE(createPatternDirs(run_.services, quiet_, patterns_, utf8(gone)));

  EXPECT_EQ(console_.out(), "");
  EXPECT_EQ(console_.err(), "Error creating dir: 'SVRen'\n");
}

}  // namespace
