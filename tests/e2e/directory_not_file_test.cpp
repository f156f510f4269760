// SPDX-License-Identifier: MIT
// A directory that stands where the run expects a file is treated as a file
// that cannot be opened, as on the system's own platform.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "e2e/e2e_images.h"
#include "e2e/harness.h"
#include "e2e/process.h"

namespace {

namespace fs = std::filesystem;
using namespace e2e;
using testing_support::Bytes;
using testing_support::nativeLines;
using testing_support::nativePaths;
using testing_support::readBytes;
using testing_support::readText;
using testing_support::writeBytes;
using testing_support::writeText;

TEST(DirectoryNotFile, ConfigurationDirectoryMeansDefaults) {
  Sandbox s;
  fs::create_directory(s.program() / "NoltInfo.cfg");
  writeBytes(s.start() / "a.bin", image(kAlien));
  const auto r = s.run({"list"});
  EXPECT_EQ(r.out, nativeLines(defaultHead(s) + missHeader(31) + haveHeader(1)));
  EXPECT_EQ(r.err, nativeLines(banner()));
}

TEST(DirectoryNotFile, DatabaseDirectoryFallsBackToTheHaveList) {
  Sandbox s;
  fs::create_directory(s.program() / "NoltSV.db");
  writeText(s.start() / "SVHave.txt", std::string(" header\n\n") + kCave.name + "\n");
  writeBytes(s.start() / "a.bin", image(kAlien));
  const auto r = s.run({"list"});
  EXPECT_EQ(r.out, nativeLines(defaultHead(s) + missHeader(30) + haveHeader(2)));
  // No database file, and not a word about it: the reports are written.
  EXPECT_EQ(r.err, nativeLines(banner()));
  EXPECT_EQ(readText(s.start() / "SVHave.txt"), nativeLines(" " + haveHeader(2) + kAlien.name + "\n" + kCave.name + "\n"));
  EXPECT_TRUE(fs::is_directory(s.program() / "NoltSV.db"));
  EXPECT_TRUE(fs::is_empty(s.program() / "NoltSV.db"));
}

TEST(DirectoryNotFile, DirectoryIsNoPartOfASplitImage) {
  Sandbox s;
  writeText(s.program() / "NoltInfo.cfg", "[SVISION]\nEXT=.bin.1\n");
  writeBytes(s.start() / "game.1", image(kAlien));
  fs::create_directory(s.start() / "game.2");
  const auto r = s.run({"scan"});
  EXPECT_EQ(r.out, nativeLines("Unable to open NoltSV.db\n" + statsLine() + nativePaths("Scanning ./*.bin.1\n")));
  EXPECT_EQ(readText(s.start() / "SVScan.txt"), nativeLines("\"8dbb2c53 game\",\n"));
  EXPECT_EQ(tree(s.start()), (std::vector<std::string>{"SVScan.txt", "game.1", "game.2/"}));
}

// The runs below see their own /tmp, the fallback directory for output
// files on POSIX: what they put there stays in their sandbox.
#ifndef _WIN32

// Two copies of one image: a list run writes every report.
void twoCopies(const Sandbox& s) {
  writeBytes(s.start() / "alien.bin", image(kAlien, 1));
  writeBytes(s.start() / "dup.bin", image(kAlien, 2));
}

// A directory that holds an output file's name in the start directory:
// the file goes to /tmp with the notice, byte for byte what the start
// directory gets otherwise, and everything else is as in a run without the
// directory.
TEST(DirectoryNotFile, OutputFileNameHeldByADirectoryGoesToTmp) {
  if (!privateTmpAvailable()) GTEST_SKIP() << "no mount namespace for a private /tmp";
  const std::string alien = kAlien.name;
  const std::string dupes = "Multiple copies of the following were found (this session):\n" + alien +
                            " [2 copies]\n1 duplicates in total were found (previous + this session)\n";
  const std::string listed = missHeader(31) + haveHeader(1) + dupes;
  struct Case {
    const char* name;
    std::vector<std::string> words;
    std::string out;  // after the lines every run starts with
  };
  const Case cases[] = {
      {"SVMiss", {"list"}, listed},
      {"SVHave", {"list"}, listed},
      {"SVDupesG", {"list"}, listed},
      {"SVDupesL", {"list"}, listed},
      {"SVLog",
       {"rename", "changes"},
       "N: \"" + alien + "\"  O: \"alien\"\nN: \"" + alien + "\"  O: \"dup\"\nFile SVRen/" + alien +
           ".bin already exists (Original: dup.bin)\n" + listed},
      {"SVScan", {"scan"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = std::string(c.name) + ".txt";
    Sandbox plain(Tmp::Private), taken(Tmp::Private);
    for (const Sandbox* s : {&plain, &taken}) twoCopies(*s);
    fs::create_directory(taken.start() / file);

    const auto p = plain.run(c.words);
    const auto t = taken.run(c.words);
    const std::string head = "Cannot open /tmp/prog/NoltInfo.cfg Using Defaults\nUnable to open NoltSV.db\n" +
                             statsLine() + "Scanning ./*.bin.sv\n";
    EXPECT_EQ(p.out, head + c.out);
    EXPECT_EQ(t.out, head + c.out);
    EXPECT_EQ(p.err, banner());
    EXPECT_EQ(t.err, banner() + "Using default log: /tmp/" + file + "\n");
    EXPECT_EQ(t.status, 0);

    ASSERT_TRUE(fs::is_regular_file(plain.start() / file));
    EXPECT_FALSE(readText(plain.start() / file).empty());
    EXPECT_EQ(readText(taken.tmp() / file), readText(plain.start() / file));
    EXPECT_EQ(plain.tmpTree(), std::vector<std::string>{});
    EXPECT_EQ(taken.tmpTree(), std::vector<std::string>{file});
    std::vector<std::string> startTree = tree(plain.start());
    std::replace(startTree.begin(), startTree.end(), file, file + "/");
    EXPECT_EQ(tree(taken.start()), startTree);
    EXPECT_TRUE(fs::is_empty(taken.start() / file));
    EXPECT_EQ(tree(taken.program()), tree(plain.program()));
    if (fs::exists(plain.program() / "NoltSV.db")) {
      EXPECT_EQ(readBytes(taken.program() / "NoltSV.db"), readBytes(plain.program() / "NoltSV.db"));
    }
  }
}

// The have list's name held by a directory in both places: the have list
// cannot be opened, so there is no have header, no duplicates report, and
// the database file stays as it was.
TEST(DirectoryNotFile, HaveListNameHeldByADirectoryEverywhereKeepsTheRecord) {
  if (!privateTmpAvailable()) GTEST_SKIP() << "no mount namespace for a private /tmp";
  Sandbox s(Tmp::Private);
  twoCopies(s);
  fs::create_directory(s.start() / "SVHave.txt");
  fs::create_directory(s.tmp() / "SVHave.txt");
  const Bytes record = {'N', 'O', 'L', 'T', 0, 0, 0, 0x20, 0xe0, 0x26, 0x6c, 0xe7};  // Cave Wonder
  writeBytes(s.program() / "NoltSV.db", record);

  const auto r = s.run({"list"});
  EXPECT_EQ(r.out, "Cannot open /tmp/prog/NoltInfo.cfg Using Defaults\nFound NoltSV.db, Ignoring SVHave\n" +
                       statsLine() + "Scanning ./*.bin.sv\n" + missHeader(30));
  EXPECT_EQ(r.err, banner());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(tree(s.start()), (std::vector<std::string>{"SVHave.txt/", "SVMiss.txt", "alien.bin", "dup.bin"}));
  EXPECT_TRUE(readText(s.start() / "SVMiss.txt").starts_with(" " + missHeader(30) + "Block Buster & Cross High"));
  EXPECT_EQ(s.tmpTree(), std::vector<std::string>{"SVHave.txt/"});
  EXPECT_EQ(tree(s.program()), (std::vector<std::string>{"NoltSV.db", "noltsv"}));
  EXPECT_EQ(readBytes(s.program() / "NoltSV.db"), record);
}

#endif  // _WIN32

}  // namespace
