// SPDX-License-Identifier: MIT
// plan and undo over a collection of every case, and over the one that
// scripts/make_collection.py generates, for each run that changes the tree:
// the plan's lines name exactly the changes the run then makes and
// journals, the plan changes nothing at all, and undo gives back the tree
// before the run exactly, two runs one after the other too; what changed
// since a run is named and left, and the rest is taken back.
#include <gtest/gtest.h>

#include <set>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/run.h"
#include "app/run_context.h"
#include "base/paths.h"
#include "catalog/database_file.h"
#include "organise/journal.h"
#include "platform/platform.h"
#include "support/collection.h"
#include "support/test_support.h"

using namespace nolt;
using namespace nolt::app;
using namespace nolt::organise;

namespace {

namespace fs = std::filesystem;
using namespace testing_support;

struct Result {
  int status = -1;
  std::string out;
  std::string err;
};

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> found;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) found.push_back(line);
  return found;
}

// The collection scripts/make_collection.py writes (links, split images,
// damaged archives of every kind, names of every kind), made once; nothing
// where it cannot be made (Windows, no python3).
const fs::path* generatedCollection() {
  static const std::unique_ptr<TempDir> made = []() -> std::unique_ptr<TempDir> {
#ifdef _WIN32
    return nullptr;
#else
    auto dir = std::make_unique<TempDir>();
    const std::string command = "python3 '" + std::string(NOLTSV_SOURCE_DIR) + "/scripts/make_collection.py' '" +
                                dir->str() + "/made' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) return nullptr;
    return dir;
#endif
  }();
  static const fs::path path = made ? made->path() / "made" : fs::path();
  return made ? &path : nullptr;
}

// A collection with a configuration and a record of earlier runs, and the
// places of runs in it, every one of them the sandbox's own.
class Collection {
 public:
  explicit Collection(bool generated = false) {
    for (const fs::path& d : {start(), home(), collection(), fallback()}) fs::create_directories(d);
    if (generated) {
      fs::copy(*generatedCollection() / "start", start(), fs::copy_options::recursive | fs::copy_options::copy_symlinks);
      fs::copy_file(*generatedCollection() / "variants" / "NoltInfo.cfg", home() / "NoltInfo.cfg");
    } else {
      buildCollection(start(), 1);
      writeText(home() / "NoltInfo.cfg", collectionPatterns());
    }
    writeText(start() / "SVHave.txt", " You have 1 of 32 known (old) ROMS\n\nAlien (199x) (Supervision)\n");
    writeText(start() / "SVLog.txt", "an earlier run's log\n");
    writeText(home() / catalog::kDatabaseFile, std::string("NOLT\0\0\0\x20\x8d\xbb\x2c\x53", 12));
  }
  fs::path start() const { return root_.path() / "start"; }
  fs::path home() const { return root_.path() / "home"; }
  fs::path collection() const { return root_.path() / "collection"; }
  fs::path fallback() const { return root_.path() / "fallback"; }

  Result run(std::vector<const char*> words) const {
    RunContext ctx;
    setDirs(ctx.places, start(), home(), fallback(), collection());
    CapturedConsole console(ctx.services.console);
    words.insert(words.begin(), "noltsv");
    Result r;
    r.status = runNoltSV(ctx, int(words.size()), words.data());
    r.out = console.out();
    r.err = console.err();
    return r;
  }

  // Everything a run may change: the start directory, the collection
  // directory, and the home's files but its journals.
  Tree everything() const {
    Tree all;
    for (const auto& [name, dir] : {std::pair{"start/", start()}, {"collection/", collection()}, {"home/", home()}}) {
      for (const auto& [path, entry] : treeOf(dir)) {
        if (!path.starts_with("NoltSV.journal.")) all[name + path] = entry;
      }
    }
    return all;
  }

  std::vector<JournalFile> journals() const { return listJournals(platform::systemFileSystem(), utf8(home()) + platform::kSeparator); }
  Journal newestJournal() const {
    const std::vector<JournalFile> all = journals();
    EXPECT_FALSE(all.empty());
    if (all.empty()) return {};
    return parseJournal(readText(u8path(all.back().path))).value_or(Journal{});
  }

  // A path as the plan and undo lines show it.
  std::string shown(const std::string& path) const {
    const std::string dir = utf8(start()) + platform::kSeparator;
    return "\"" + (path.starts_with(dir) ? path.substr(dir.size()) : path) + "\"";
  }

  // The changes a journal records as made, as a plan shows them.
  // The steps as a plan shows them: an archive written under a temporary
  // name and moved to its place is one zip line, from the image whose
  // source then goes into SVZipped/.
  std::vector<std::string> madeSteps(const Journal& j) const {
    std::vector<std::string> made;
    std::set<std::string> temporaries;
    std::vector<std::size_t> zips;  // zip lines still without their image
    const auto isTemporary = [](const std::string& path) {
      const std::string name = fs::path(path).filename().string();
      return name.starts_with(".") && name.ends_with(".tmp");
    };
    for (const JournalStep& s : j.steps) {
      if (s.kind == JournalStep::Kind::Write && isTemporary(s.path)) {
        temporaries.insert(s.path);
        continue;
      }
      if (!s.done) continue;
      switch (s.kind) {
        case JournalStep::Kind::MakeDirectory: made.push_back("mkdir " + shown(s.path)); break;
        case JournalStep::Kind::Move:
          if (temporaries.count(s.path)) {
            zips.push_back(made.size());
            made.push_back(" -> " + shown(s.to));
            break;
          }
          if (fs::path(s.to).parent_path().filename() == "SVZipped" && !zips.empty()) {
            made[zips.front()] = "zip " + shown(s.path) + made[zips.front()];
            zips.erase(zips.begin());
          }
          made.push_back("move " + shown(s.path) + " -> " + shown(s.to));
          break;
        case JournalStep::Kind::Write: made.push_back("write " + shown(s.path)); break;
      }
    }
    return made;
  }

 private:
  TempDir root_;
};

bool isBanner(const std::string& err) { return err.starts_with("NoltSV: ") && std::count(err.begin(), err.end(), '\n') == 2; }

struct RunCase {
  const char* name;
  std::vector<const char*> words;
  // Lines of the plan besides its changes: all of them, or with the
  // generated collection some of them.
  std::vector<std::string> decisions;
  bool generated = false;
};

void PrintTo(const RunCase& c, std::ostream* os) { *os << c.name; }

const std::vector<std::string> kArchivesLeft = {"skip \"emu.zip\": holds a program", "skip \"two.zip\": holds 2 images"};

const RunCase kCases[] = {
    {"rename", {"rename"}, kArchivesLeft},
    {"move", {"move", "changes"}, kArchivesLeft},
    {"inplace", {"inplace", "changes"}, {"second walk", "skip \"emu.zip\": holds a program", "skip \"two.zip\": holds 2 images"}},
    {"dirs", {"rename", "dirs", "sep_"}, kArchivesLeft},
    {"moveit", {"moveit"}, {}},
    {"generated_rename", {"rename"}, {"skip \"several.zip\": holds 2 images", "skip \"emu.rar\": holds a program"}, true},
    {"generated_move", {"move"}, {"skip \"several.rar\": holds 2 images"}, true},
    {"generated_inplace", {"inplace", "changes"}, {"second walk"}, true},
    {"generated_dirs", {"rename", "dirs", "sep_"}, {"skip \"emu.zip\": holds a program"}, true},
    {"generated_moveit", {"moveit"}, {}, true},
    {"zip", {"rename", "zip", "changes"}, kArchivesLeft},
    {"zip_inplace", {"inplace", "zip"}, {"second walk", "skip \"emu.zip\": holds a program", "skip \"two.zip\": holds 2 images"}},
    {"zip_dirs", {"rename", "dirs", "zip"}, kArchivesLeft},
    {"zip_moveit", {"moveit", "zip"}, {}},
    {"generated_zip", {"rename", "zip"}, {"skip \"several.zip\": holds 2 images", "skip \"emu.rar\": holds a program"}, true},
};

class PlanAndUndo : public ::testing::TestWithParam<RunCase> {};

TEST_P(PlanAndUndo, ThePlanIsWhatTheRunDoesAndUndoGivesTheTreeBack) {
  const RunCase& c = GetParam();
  if (c.generated && !generatedCollection()) GTEST_SKIP() << "scripts/make_collection.py cannot run here";
  Collection box(c.generated);
  const Tree before = box.everything();

  std::vector<const char*> planWords = c.words;
  planWords.push_back("plan");
  const Result plan = box.run(planWords);
  EXPECT_EQ(plan.status, 0);
  EXPECT_TRUE(isBanner(plan.err)) << plan.err;
  EXPECT_TRUE(box.everything() == before) << describeTreeDifference(before, box.everything());
  EXPECT_TRUE(box.journals().empty());

  std::vector<std::string> changes, decisions;
  for (const std::string& line : lines(plan.out)) {
    const bool change = line.starts_with("move \"") || line.starts_with("mkdir \"") || line.starts_with("write \"") ||
                        line.starts_with("zip \"");
    (change ? changes : decisions).push_back(line);
  }
  std::sort(decisions.begin(), decisions.end());
  if (c.generated) {
    for (const std::string& d : c.decisions) EXPECT_TRUE(std::binary_search(decisions.begin(), decisions.end(), d)) << d;
  } else {
    EXPECT_EQ(decisions, c.decisions) << plan.out;
  }

  const Result run = box.run(c.words);
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(isBanner(run.err)) << run.err;
  const Journal journal = box.newestJournal();
  EXPECT_TRUE(journal.ready && journal.ended && !journal.undone);
  EXPECT_GE(changes.size(), 10u);
  EXPECT_EQ(box.madeSteps(journal), changes) << plan.out;
  EXPECT_FALSE(box.everything() == before);

  const Result undo = box.run({"undo"});
  EXPECT_EQ(undo.status, 0) << undo.out;
  EXPECT_TRUE(isBanner(undo.err)) << undo.err;
  EXPECT_TRUE(box.everything() == before) << describeTreeDifference(before, box.everything()) << undo.out;
  EXPECT_TRUE(box.newestJournal().undone);
  EXPECT_EQ(box.run({"undo"}).out, "Nothing to undo\n");
}

INSTANTIATE_TEST_SUITE_P(App, PlanAndUndo, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<RunCase>& p) { return std::string(p.param.name); });

TEST(Undo, TwiceTakesBackTheTwoRunsBefore) {
  Collection box;
  const Tree first = box.everything();
  ASSERT_EQ(box.run({"inplace"}).status, 0);
  const Tree second = box.everything();
  ASSERT_EQ(box.run({"rename", "changes"}).status, 0);
  ASSERT_FALSE(box.everything() == second);

  // undo plan shows what undo then does, and changes nothing.
  const Result plan = box.run({"undo", "plan"});
  EXPECT_EQ(plan.status, 0);
  EXPECT_TRUE(box.everything() != second);
  const Result undo = box.run({"undo"});
  EXPECT_EQ(undo.out, plan.out);
  EXPECT_TRUE(box.everything() == second) << describeTreeDifference(second, box.everything());
  EXPECT_TRUE(lines(undo.out).front().starts_with("undo \"rename changes\" in ")) << undo.out;

  const Result again = box.run({"undo"});
  EXPECT_TRUE(lines(again.out).front().starts_with("undo \"inplace\" in ")) << again.out;
  EXPECT_TRUE(box.everything() == first) << describeTreeDifference(first, box.everything());
  EXPECT_EQ(box.run({"undo"}).out, "Nothing to undo\n");
}

// A file changed or removed since the run, and an old name taken since, are
// each named and left as they are; everything else goes back.
TEST(Undo, NamesWhatChangedSinceAndTakesBackTheRest) {
  Collection box;
  Tree expected = box.everything();
  ASSERT_EQ(box.run({"rename"}).status, 0);
  std::vector<JournalStep> moves;
  for (const JournalStep& s : box.newestJournal().steps) {
    if (s.kind == JournalStep::Kind::Move && s.done) moves.push_back(s);
  }
  ASSERT_GE(moves.size(), 3u);
  const auto key = [&](const std::string& path) {
    std::string rel = path.substr(utf8(box.start()).size() + 1);
    std::replace(rel.begin(), rel.end(), platform::kSeparator, '/');
    return "start/" + rel;
  };
  const JournalStep& changed = moves[0];
  const JournalStep& removed = moves[1];
  const JournalStep& taken = moves[2];
  writeText(u8path(changed.to), "changed since\n");
  fs::remove(u8path(removed.to));
  writeText(u8path(taken.path), "a new file under the old name\n");
  expected.erase(key(changed.path));
  expected[key(changed.to)] = "file changed since\n";
  expected.erase(key(removed.path));
  expected[key(taken.to)] = expected[key(taken.path)];
  expected[key(taken.path)] = "file a new file under the old name\n";

  const Result undo = box.run({"undo"});
  EXPECT_EQ(undo.status, 0);
  const std::vector<std::string> out = lines(undo.out);
  const auto has = [&](const std::string& line) { return std::find(out.begin(), out.end(), line) != out.end(); };
  EXPECT_TRUE(has("left " + box.shown(changed.to) + ": changed since the run")) << undo.out;
  EXPECT_TRUE(has("left " + box.shown(removed.to) + ": gone since the run")) << undo.out;
  EXPECT_TRUE(has("left " + box.shown(taken.to) + ": its old name " + box.shown(taken.path) + " is taken")) << undo.out;
  EXPECT_EQ(std::count_if(out.begin(), out.end(), [](const std::string& l) { return l.starts_with("left "); }), 3);
  EXPECT_EQ(std::count_if(out.begin(), out.end(), [](const std::string& l) { return l.starts_with("move "); }),
            std::ptrdiff_t(moves.size() - 3));
  EXPECT_TRUE(box.everything() == expected) << describeTreeDifference(expected, box.everything());
  EXPECT_TRUE(box.newestJournal().undone);
}

// A journal that a kill cut short before it recorded anything, even before
// its first line was written, holds nothing to take back.
TEST(Undo, AJournalCutShortBeforeItRecordedAnythingIsPassedOver) {
  Collection box;
  const Tree before = box.everything();
  ASSERT_EQ(box.run({"rename", "dirs"}).status, 0);
  writeText(box.home() / "NoltSV.journal.000002", "");
  writeText(box.home() / "NoltSV.journal.000003", "NoltSV jour");
  writeText(box.home() / "NoltSV.journal.000004", "NoltSV journal 1\nrun 77 0 5:/roms 0\nkeep 5:/roms whole absent\n");
  const Result undo = box.run({"undo"});
  EXPECT_EQ(undo.status, 0) << undo.out << undo.err;
  EXPECT_TRUE(box.everything() == before) << describeTreeDifference(before, box.everything());
  // A file that is no journal of this version stops undo before it does anything.
  writeText(box.home() / "NoltSV.journal.000005", "NoltSV journal 2\n");
  const Result refused = box.run({"undo"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_TRUE(refused.err.ends_with("Cannot read " + utf8(box.home() / "NoltSV.journal.000005") +
                                    ": it is no journal of this version\n"))
      << refused.err;
}

// A name that only its letter case sets apart: on Windows the same file,
// renamed in place; elsewhere another name. Either way it goes back.
TEST(Undo, ANewLetterCaseGoesBack) {
  Collection box;
  const std::string lower = "tennis pro '92 (1992) (b.i.t.s).bin";
  writeBytes(box.start() / lower, imageWithCrc(0xbd004cb7, 32768, 77));
  const Tree before = box.everything();
  ASSERT_EQ(box.run({"inplace"}).status, 0);
  const std::string canonical = "Tennis Pro '92 (1992) (B.I.T.S).bin";
  EXPECT_TRUE(fs::exists(box.start() / canonical));
#ifndef _WIN32
  EXPECT_FALSE(fs::exists(box.start() / lower));
#endif
  // (Wine reports such a rename done and keeps the old letter case.)
  const std::vector<JournalStep> steps = box.newestJournal().steps;
  EXPECT_EQ(std::count_if(steps.begin(), steps.end(),
                          [&](const JournalStep& st) {
                            return st.done && st.path == utf8(box.start() / lower) && st.to == utf8(box.start() / canonical);
                          }),
            1);
  const Result undo = box.run({"undo"});
  EXPECT_NE(undo.out.find("move \"Tennis Pro '92 (1992) (B.I.T.S).bin\" -> \"" + lower + "\"\n"), std::string::npos)
      << undo.out;
  EXPECT_TRUE(box.everything() == before) << describeTreeDifference(before, box.everything());
}

// A report changed since the run is left as it is, and says so.
TEST(Undo, AReportChangedSinceIsLeft) {
  Collection box;
  ASSERT_EQ(box.run({"rename"}).status, 0);
  writeText(box.start() / "SVMiss.txt", "edited by hand\n");
  const Result undo = box.run({"undo"});
  EXPECT_NE(undo.out.find("left \"SVMiss.txt\": changed since the run\n"), std::string::npos) << undo.out;
  EXPECT_EQ(readText(box.start() / "SVMiss.txt"), "edited by hand\n");
  EXPECT_EQ(readText(box.start() / "SVHave.txt"), " You have 1 of 32 known (old) ROMS\n\nAlien (199x) (Supervision)\n");
  EXPECT_EQ(readText(box.start() / "SVLog.txt"), "an earlier run's log\n");
}

}  // namespace
