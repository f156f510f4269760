// SPDX-License-Identifier: MIT
// The view a plan runs over: each answer is the one the disk would give
// after the earlier steps, and the disk never changes.
#include "organise/plan_file_system.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/paths.h"
#include "organise/plan_steps.h"
#include "platform/platform.h"
#include "support/collection.h"
#include "support/test_support.h"

using namespace nolt;
using namespace nolt::organise;
using platform::MakeDirResult;
using platform::MoveResult;

namespace {

namespace fs = std::filesystem;
using testing_support::utf8;
using testing_support::writeText;

// Turns each call into one line, in the order received, so that a test can compare all reported
// steps at once and also see that a refused step reported nothing.
class Seen final : public PlanObserver {
 public:
  void madeDirectory(const std::string& path) override { lines.push_back("mkdir " + path); }
  void moved(const std::string& from, const std::string& to) override { lines.push_back("move " + from + " " + to); }
  void wrote(const std::string& path) override { lines.push_back("write " + path); }
  std::vector<std::string> lines;
};

// Sets a view over a small tree on disk. The tests change the view only, and the destructor
// compares the disk with the snapshot taken at the start.
class View : public ::testing::Test {
 protected:
  View() {
    writeText(dir.path() / "a.bin", "aaaa");
    writeText(dir.path() / "b.bin", "bb");
    fs::create_directory(dir.path() / "sub");
    // Taken last, when the tree is complete. A test that adds to the disk itself has to take it
    // again, or the destructor reports a change.
    before = testing_support::treeOf(dir.path());
  }
  // Runs after each test body and while dir still exists, since members are destroyed only after
  // the body of the destructor.
  ~View() override { EXPECT_TRUE(testing_support::treeOf(dir.path()) == before) << "the disk changed"; }

  std::string at(const std::string& name) const { return base::joinPath(utf8(dir.path()), testing_support::nativePaths(name)); }
  // Keeps the order in which the view lists its entries, so the expected lists fix that order too.
  // A file shows its length, as in c.bin:4, and a directory ends in a slash.
  std::vector<std::string> names(const std::string& d) {
    std::vector<std::string> found;
    for (const platform::DirEntry& e : view.listDirectory(at(d))) {
      if (!e.isDot) found.push_back(e.name + (e.isDirectory ? "/" : ":" + std::to_string(e.length)));
    }
    return found;
  }
  // Reads at most 64 bytes, enough for the contents used here. A name that cannot be opened gives
  // (none), which keeps it apart from an empty file.
  std::string read(const std::string& name) {
    const auto file = files.open(at(name), platform::OpenMode::Read);
    if (!file) return "(none)";
    std::string bytes(64, '\0');
    bytes.resize(platform::readFully(*file, bytes.data(), bytes.size()));
    return bytes;
  }

  // The order of these members matters: view is given the address of seen, and files refers to
  // view, so each has to be built before the one that uses it.
  testing_support::TempDir dir;
  testing_support::Tree before;
  Seen seen;
  PlanFileSystem view{platform::systemFileSystem(), &seen};
  platform::FileSystem& files = view;  // with the interface's defaults
};

TEST_F(View, AnswersAsIfEachStepWereMade) {
  // The ./ is dropped on the way: the listing, the lookups and the reported line all have plain
  // c.bin.
  EXPECT_EQ(view.moveNoReplace(at("a.bin"), at("./c.bin")), MoveResult::Done);
  EXPECT_EQ(names(""), (std::vector<std::string>{"b.bin:2", "c.bin:4", "sub/"}));
  EXPECT_EQ(read("c.bin"), "aaaa");
  EXPECT_EQ(read("a.bin"), "(none)");
  EXPECT_FALSE(view.exists(at("a.bin")));
  EXPECT_EQ(view.fileLength(at("c.bin")), 4u);

  // Names held on disk and in the view, directories missing and made.
  EXPECT_EQ(view.moveNoReplace(at("b.bin"), at("c.bin")), MoveResult::Taken);
  // A directory on disk holds a name as a file does. The move before this one was refused by
  // c.bin, which exists in the view alone.
  EXPECT_EQ(view.moveNoReplace(at("b.bin"), at("sub")), MoveResult::Taken);
  // Parents are not made on the way: new is missing until the mkdir below, and new/deeper fails
  // for the same reason.
  EXPECT_EQ(view.moveNoReplace(at("b.bin"), at("new/b.bin")), MoveResult::Failed);
  // The disk still has a.bin, but the view has moved it away, so there is nothing left to move.
  EXPECT_EQ(view.moveNoReplace(at("a.bin"), at("sub/a.bin")), MoveResult::Failed);
  EXPECT_EQ(view.makeDirectory(at("new/deeper")), MakeDirResult::Failed);
  EXPECT_EQ(view.makeDirectory(at("new")), MakeDirResult::Created);
  EXPECT_EQ(view.makeDirectory(at("new")), MakeDirResult::Exists);
  // Exists says that the name is taken, not that it is a directory: c.bin is a file.
  EXPECT_EQ(view.makeDirectory(at("c.bin")), MakeDirResult::Exists);
  EXPECT_TRUE(view.isDirectory(at("new")));
  EXPECT_EQ(view.moveNoReplace(at("b.bin"), at("new/b.bin")), MoveResult::Done);
  // Succeeds without being a step, so the lines compared at the end have none for it.
  EXPECT_EQ(view.moveNoReplace(at("c.bin"), at("c.bin")), MoveResult::Done);
  EXPECT_EQ(names(""), (std::vector<std::string>{"c.bin:4", "new/", "sub/"}));
  EXPECT_EQ(names("new"), std::vector<std::string>{"b.bin:2"});

  // A swap through a third name: each name reads what moved there.
  EXPECT_EQ(view.moveNoReplace(at("c.bin"), at("t")), MoveResult::Done);
  // The name c.bin is free again because its 4 bytes went to t. The 2 bytes of new/b.bin take it,
  // and t then fills new/b.bin, so both lookups below have to follow two moves back to the disk.
  EXPECT_EQ(view.moveNoReplace(at("new/b.bin"), at("c.bin")), MoveResult::Done);
  EXPECT_EQ(view.moveNoReplace(at("t"), at("new/b.bin")), MoveResult::Done);
  EXPECT_EQ(read("c.bin"), "bb");
  EXPECT_EQ(read("new/b.bin"), "aaaa");
  // Back where it came from on disk.
  EXPECT_EQ(view.moveNoReplace(at("new/b.bin"), at("a.bin")), MoveResult::Done);
  // a.bin has its own 4 bytes again, while c.bin holds the 2 bytes that lie under b.bin on disk.
  EXPECT_EQ(names(""), (std::vector<std::string>{"a.bin:4", "c.bin:2", "new/", "sub/"}));

  const std::string d = utf8(dir.path()) + platform::kSeparator;
  // Seven lines for seven changes, in order. The steps answered with Taken, Failed or Exists are
  // not among them.
  EXPECT_EQ(seen.lines, (std::vector<std::string>{
                            "move " + d + "a.bin " + d + "c.bin", "mkdir " + d + "new",
                            "move " + d + "b.bin " + base::joinPath(d + "new", "b.bin"), "move " + d + "c.bin " + d + "t",
                            "move " + base::joinPath(d + "new", "b.bin") + " " + d + "c.bin",
                            "move " + d + "t " + base::joinPath(d + "new", "b.bin"),
                            "move " + base::joinPath(d + "new", "b.bin") + " " + d + "a.bin"}));
}

TEST_F(View, WritesAndRemovalsStayInTheView) {
  const auto written = files.open(at("sub/game.smd"), platform::OpenMode::CreateNew);
  ASSERT_TRUE(written);
  EXPECT_TRUE(written->write("12345", 5));
  EXPECT_TRUE(written->close());
  EXPECT_EQ(names("sub"), std::vector<std::string>{"game.smd:5"});
  // The name is taken by a file that only the view has, so creating it anew is refused.
  EXPECT_FALSE(files.open(at("sub/game.smd"), platform::OpenMode::CreateNew));
  // Append and Write are refused in the view whether the file exists, as a.bin does, or not, as
  // log.txt; neither leaves a line in seen.
  EXPECT_FALSE(files.open(at("a.bin"), platform::OpenMode::Append));
  EXPECT_FALSE(files.open(at("log.txt"), platform::OpenMode::Write));
  EXPECT_EQ(seen.lines, std::vector<std::string>{"write " + at("sub/game.smd")});

  // A directory that still holds an entry is not removed, even when that entry was written only in
  // the view; the order of the next two removals follows from this.
  EXPECT_FALSE(view.removeDirectory(at("sub")));
  EXPECT_TRUE(view.removeFile(at("sub/game.smd")));
  EXPECT_TRUE(view.removeDirectory(at("sub")));
  EXPECT_FALSE(view.isDirectory(at("sub")));
  EXPECT_TRUE(view.removeFile(at("b.bin")));
  // The file is still on disk, so the view has to remember the removal to refuse the second one.
  EXPECT_FALSE(view.removeFile(at("b.bin")));
  EXPECT_FALSE(view.removeFile(at("missing")));
  EXPECT_EQ(names(""), std::vector<std::string>{"a.bin:4"});
}

// A file the view wrote reads back while it lies under its first name or
// a parked one; once it has its place, its bytes are let go.
TEST_F(View, KeepsWhatItWroteWhileItMayBeReadAgain) {
  // Hides the fixture's read within this test and answers "none" without parentheses.
  const auto read = [&](const std::string& name) {
    const auto f = files.open(at(name), platform::OpenMode::Read);
    if (!f) return std::string("none");
    std::string text(16, '\0');
    text.resize(platform::readFully(*f, text.data(), text.size()));
    return text;
  };
  const auto written = files.open(at(".a.zip.1.tmp"), platform::OpenMode::CreateNew);
  ASSERT_TRUE(written);
  // Two writes give one content: 2 + 3 bytes read back as PKzip, and the same 5 is the length
  // asked for at the end.
  EXPECT_TRUE(written->write("PK", 2) && written->write("zip", 3) && written->close());
  EXPECT_EQ(read(".a.zip.1.tmp"), "PKzip");
  EXPECT_EQ(view.moveNoReplace(at(".a.zip.1.tmp"), at("{Nolt}a.zip")), MoveResult::Done);
  EXPECT_EQ(read("{Nolt}a.zip"), "PKzip");
  EXPECT_EQ(view.moveNoReplace(at("{Nolt}a.zip"), at("a.zip")), MoveResult::Done);
  // Only the content is gone under the final name; the length has to stay known, since listings
  // and later steps still ask for it.
  EXPECT_EQ(read("a.zip"), "none");
  EXPECT_EQ(view.fileLength(at("a.zip")), 5u);
}

// Names that differ in letter case are one name where the file system
// ignores case, two where it does not.
TEST_F(View, LetterCaseAsTheFileSystemHasIt) {
#ifdef _WIN32
  // B.BIN is the b.bin already on disk, so the name is held by another file. In the next move both
  // names mean the same file, and only the spelling changes.
  EXPECT_EQ(view.moveNoReplace(at("a.bin"), at("B.BIN")), MoveResult::Taken);
  EXPECT_EQ(view.moveNoReplace(at("a.bin"), at("A.bin")), MoveResult::Done);
  EXPECT_EQ(names(""), (std::vector<std::string>{"A.bin:4", "b.bin:2", "sub/"}));
  EXPECT_TRUE(view.exists(at("a.BIN")));
#else
  EXPECT_EQ(view.moveNoReplace(at("a.bin"), at("B.BIN")), MoveResult::Done);
  EXPECT_EQ(names(""), (std::vector<std::string>{"B.BIN:4", "b.bin:2", "sub/"}));
  EXPECT_FALSE(view.exists(at("a.BIN")));
#endif
}

#ifndef _WIN32
// A link leads where its text says from where the view has it, as the
// disk's would once the steps were made.
TEST_F(View, LinksLeadWhereTheViewHasTheirTargets) {
  // Both link texts are relative, so each is resolved from the directory that holds the link:
  // ../b.bin in sub means b.bin at the top.
  fs::create_symlink("a.bin", dir.path() / "link.bin");
  fs::create_symlink("../b.bin", dir.path() / "sub" / "up.bin");
  // The links are now part of the disk, so the snapshot has to include them for the check in the
  // destructor.
  before = testing_support::treeOf(dir.path());
  EXPECT_EQ(read("sub/up.bin"), "bb");
  // Moved beside its target it still leads there; moved away, nowhere.
  EXPECT_EQ(view.moveNoReplace(at("link.bin"), at("link2.bin")), MoveResult::Done);
  EXPECT_EQ(read("link2.bin"), "aaaa");
  EXPECT_EQ(view.readLink(at("link2.bin")), "a.bin");
  // The text stays a.bin, which from sub means sub/a.bin, and no such file exists. The listing
  // therefore leaves this link out, while up.bin shows the 2 bytes of its target.
  EXPECT_EQ(view.moveNoReplace(at("link2.bin"), at("sub/link.bin")), MoveResult::Done);
  EXPECT_EQ(read("sub/link.bin"), "(none)");
  EXPECT_EQ(names("sub"), std::vector<std::string>{"up.bin:2"});
  // A target moved away leaves its link leading nowhere.
  EXPECT_EQ(view.moveNoReplace(at("b.bin"), at("c.bin")), MoveResult::Done);
  EXPECT_EQ(names("sub"), std::vector<std::string>{});
  // The link itself still holds its name, although it leads nowhere and is not listed.
  EXPECT_TRUE(view.exists(at("sub/up.bin")));
  EXPECT_EQ(view.moveNoReplace(at("c.bin"), at("b.bin")), MoveResult::Done);
  EXPECT_EQ(names("sub"), std::vector<std::string>{"up.bin:2"});
}
#endif

TEST(PlanSteps, EachStepOneLineWithItsPathsBelowTheStart) {
  testing_support::TempDir dir;
  testing_support::TestRun run(dir.path(), dir.path());
  const std::string start = utf8(dir.path());
  PlanSteps steps(run.services.console.out, start);
  steps.madeDirectory(base::joinPath(start, "SVRen"));
  // The ./ is dropped from the printed path, and the quotes inside the name are escaped so that
  // the end of the quoted path stays clear.
  steps.moved(base::joinPath(start, "./a.bin"), base::joinPath(start, testing_support::nativePaths("SVRen/A \"x\".bin")));
  steps.skipped(base::joinPath(start, "two.zip"), "holds 2 images");
  steps.secondWalk();
  // This path does not lie below the start, so it is printed in full.
  steps.wrote(testing_support::nativePaths("/elsewhere/game.smd"));
  // The steps behind an archive written are its one line.
  steps.hide(base::joinPath(start, ".t.tmp"));
  steps.wrote(base::joinPath(start, ".t.tmp"));
  steps.moved(base::joinPath(start, ".t.tmp"), base::joinPath(start, "a.zip"));
  // An empty path ends the hiding. Until then neither the write of .t.tmp nor its move to a.zip
  // printed a line; zipped prints the one line for both.
  steps.hide({});
  steps.zipped(base::joinPath(start, "a.bin"), base::joinPath(start, "a.zip"));
  EXPECT_EQ(run.console.out(), testing_support::nativePaths("mkdir \"SVRen\"\n"
                                                      "move \"a.bin\" -> \"SVRen/A \\\"x\\\".bin\"\n"
                                                      "skip \"two.zip\": holds 2 images\n"
                                                      "second walk\n"
                                                      "write \"/elsewhere/game.smd\"\n"
                                                      "zip \"a.bin\" -> \"a.zip\"\n"));
#ifndef _WIN32
  // A backslash is doubled, and the line end and the byte 0x7f become \x0a and \x7f, so a path
  // always stays on one line. Off Windows all three can be part of a name.
  EXPECT_EQ(quotedPath("a\\b\nc\x7f"), "\"a\\\\b\\x0ac\\x7f\"");
#endif
}

}  // namespace
