// SPDX-License-Identifier: MIT
// plan and undo as a user meets them: the exact lines each prints, the
// exit status, the trees before and after, a home that cannot take a
// journal, and the words that do not go together.
#include <gtest/gtest.h>

#include <filesystem>

#include "archive/zip/zip_builder.h"
#include "e2e/e2e_images.h"
#include "e2e/harness.h"
#include "platform/platform.h"
#include "support/collection.h"
#include "support/test_support.h"

using namespace nolt;

namespace {

namespace fs = std::filesystem;
using e2e::banner;
using e2e::image;
using e2e::kAlien;
using e2e::kCave;
using e2e::Sandbox;
using testing_support::native;
using testing_support::nativePaths;
using testing_support::treeOf;
using testing_support::writeBytes;


// Runs the built program in throwaway sandboxes and holds its output against the state of the
// disk. Each test fills or leaves empty a start directory, runs one or more commands there, and
// compares exact text or file trees afterwards. The order of runs within a test matters: undo
// works from the journal that an earlier rename left in the program's home, and a plan placed
// between the two must leave that journal usable. Expected text goes through native() before it is
// compared with what the program printed.
const std::string kAlienBin = std::string(kAlien.name) + ".bin";
// A renamed image keeps the extension it had, so cave.sv becomes a .sv file while the alien copies
// stay .bin.
const std::string kCaveSv = std::string(kCave.name) + ".sv";

TEST(Plan, PrintsEachStepAndChangesNothing) {
  Sandbox s;
  fillTwoCopiesAndAPair(s);
  // Both trees are captured before the run, because a plan that wrote a journal or database would
  // show up in the program directory and not in the start directory.
  const auto start = treeOf(s.start()), program = treeOf(s.program());
  const auto r = s.run({"rename", "changes", "plan"});
  // A mkdir comes just before the first move that needs the directory, so cave.sv gets none: SVRen
  // was already planned for alien.bin. The second copy of the same image goes to SVDupes under the
  // same name. The lists and the log that a real run writes are not steps here.
  EXPECT_EQ(r.out, native("mkdir \"SVRen\"\n"
                          "move \"alien.bin\" -> \"SVRen/" + kAlienBin + "\"\n"
                          "mkdir \"SVDupes\"\n"
                          "move \"alien2.bin\" -> \"SVDupes/" + kAlienBin + "\"\n"
                          "move \"cave.sv\" -> \"SVRen/" + kCaveSv + "\"\n"
                          "skip \"two.zip\": holds 2 images\n"));
  EXPECT_EQ(r.err, native(banner()));
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(treeOf(s.start()) == start);
  EXPECT_TRUE(treeOf(s.program()) == program);
}

TEST(Undo, TakesBackTheRunAndSaysEachStep) {
  Sandbox s;
  fillTwoCopiesAndAPair(s);
  const auto start = treeOf(s.start());
  // Fatal on failure, since without a finished run there is no journal and the checks below would
  // mean nothing.
  ASSERT_EQ(s.run({"rename", "changes"}).status, 0);
  // Undo goes backwards. The run moved alien, alien2 and cave, so cave comes back first. The
  // directories follow once the moves have emptied them, the later one (SVDupes) first, and then
  // the files that the run created are removed.
  const std::string steps = "undo \"rename changes\" in \"" + s.startDirText() + "\"\n"
                            "move \"SVRen/" + kCaveSv + "\" -> \"cave.sv\"\n"
                            "move \"SVDupes/" + kAlienBin + "\" -> \"alien2.bin\"\n"
                            "move \"SVRen/" + kAlienBin + "\" -> \"alien.bin\"\n"
                            "rmdir \"SVDupes\"\n"
                            "rmdir \"SVRen\"\n"
                            "remove \"SVHave.txt\"\n"
                            "remove \"SVMiss.txt\"\n"
                            "remove \"SVDupesG.txt\"\n"
                            "remove \"SVDupesL.txt\"\n"
                            "remove \"SVLog.txt\"\n"
                            "remove \"" + s.programDirText() + "NoltSV.db\"\n"
                            "remove \"" + s.programDirText() + "NoltSV.rec\"\n";
  // Planning the undo must come before the real one: it prints the same lines but leaves the
  // journal unspent.
  const auto plan = s.run({"undo", "plan"});
  EXPECT_EQ(plan.out, native(steps));
  EXPECT_EQ(plan.err, native(banner()));
  EXPECT_EQ(plan.status, 0);
  // The start directory still differs from its first state, so the plan moved nothing back.
  EXPECT_FALSE(treeOf(s.start()) == start);

  // From any directory: the journal names every path whole.
  const auto undo = s.run({"undo"}, s.program());
  EXPECT_EQ(undo.out, native(steps));
  EXPECT_EQ(undo.err, native(banner()));
  EXPECT_EQ(undo.status, 0);
  EXPECT_TRUE(treeOf(s.start()) == start) << testing_support::describeTreeDifference(start, treeOf(s.start()));
  // Undo removes the database files but keeps the journal file itself beside the binary.
  EXPECT_EQ(e2e::tree(s.program()),
            (std::vector<std::string>{"NoltSV.journal.000001", testing_support::utf8(fs::path(NOLTSV_BINARY).filename())}));

  // The journal file still exists at this point, yet its run has been taken back, so a second undo
  // finds no work and still ends with status 0.
  const auto again = s.run({"undo"});
  EXPECT_EQ(again.out, native("Nothing to undo\n"));
  EXPECT_EQ(again.status, 0);
}

// A home where no journal can be made: one line says so, and the run is
// the run it is without one.
TEST(Undo, AHomeThatCannotTakeAJournalLeavesTheRunAsItWas) {
  Sandbox plain, blocked;
  fillTwoCopiesAndAPair(plain);
  fillTwoCopiesAndAPair(blocked);
  // A regular file stands where the home path needs a directory, so "file/home" cannot be created
  // whatever rights the user has.
  testing_support::writeText(blocked.program() / "file", "a file, not a directory\n");
  const std::string home = testing_support::utf8(blocked.program() / "file" / "home") + nolt::platform::kSeparator;
  // The comparison run comes before NOLTSV_HOME is set, so it does not see the blocked home.
  const auto p = plain.run({"rename"});
  testing_support::ScopedEnv env("NOLTSV_HOME", home);
  const auto b = blocked.run({"rename"});
  EXPECT_EQ(b.status, 0);
  ASSERT_GT(b.err.size(), banner().size());
  const std::string lines = b.err.substr(native(banner()).size());
  // The system's reason stands between the two checked pieces and differs by platform, so only the
  // text around it is compared.
  EXPECT_TRUE(lines.starts_with("Cannot write " + home + ": ")) << lines;
  EXPECT_NE(lines.find("; the run goes on, but cannot be undone"), std::string::npos) << lines;
  EXPECT_TRUE(treeOf(blocked.start()) == treeOf(plain.start()));
  const auto undo = blocked.run({"undo"});
  EXPECT_EQ(undo.out, native("Nothing to undo\n"));
}

// A home the program makes for itself is made, private, for the journal of
// the first run that changes the tree, as for NoltSV.db.
TEST(Undo, TheJournalMakesTheHomeAsNoltSVdbDoes) {
  Sandbox s;
  fillTwoCopiesAndAPair(s);
  // Neither "made" nor "home" exists yet, so the program has to create two levels.
  const fs::path home = s.program() / "made" / "home";
  testing_support::ScopedEnv env("NOLTSV_HOME", testing_support::utf8(home));
  // NODB keeps the database out of the home, which leaves the journal as the only file that can
  // have caused the directory to be made.
  const auto r = s.run({"rename", "NODB"});
  EXPECT_EQ(r.err, native(banner()));
  EXPECT_EQ(e2e::tree(home), std::vector<std::string>{"NoltSV.journal.000001"});
#ifndef _WIN32
  // Exactly 0700: the owner has full rights, group and others none.
  EXPECT_EQ(fs::status(home).permissions() & fs::perms::all, fs::perms::owner_all);
#endif
  // NOLTSV_HOME is still set here, so undo looks for the journal in the same home.
  const auto undo = s.run({"undo"});
  EXPECT_EQ(undo.status, 0);
  EXPECT_EQ(e2e::tree(s.start()), (std::vector<std::string>{"alien.bin", "alien2.bin", "cave.sv", "two.zip"}));
}

TEST(Plan, GoesOnlyWithARunThatChangesTheTreeOrUndo) {
  Sandbox s;
  const auto r = s.run({"list", "plan"});
  EXPECT_EQ(r.out, "");
  // Only the end of the stream is compared, as other text may come before these lines.
  EXPECT_TRUE(r.err.ends_with(native("Cannot use more than one of 'scan', 'list' or 'rename'\n"
                                     "and cannot mix 'sep' and 'nosep' or 'dirs' and 'inplace'\n"
                                     "and 'plan' goes only with rename, move, inplace, moveit or undo\n")))
      << r.err;
  EXPECT_EQ(r.status, 2);
  // undo is a mode: with another, two modes.
  const auto two = s.run({"undo", "list"});
  // The line about plan is absent because this conflict comes from the two modes alone.
  EXPECT_TRUE(two.err.ends_with(native("Cannot use more than one of 'scan', 'list' or 'rename'\n"
                                       "and cannot mix 'sep' and 'nosep' or 'dirs' and 'inplace'\n")))
      << two.err;
  EXPECT_EQ(e2e::tree(s.start()), std::vector<std::string>{});
}

}  // namespace
