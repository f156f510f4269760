// SPDX-License-Identifier: MIT
#include "organise/rename_engine.h"
#include "organise/target_name.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <unistd.h>
#endif

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/output_files.h"
#include "base/run_options.h"
#include "catalog/info_config.h"
#include "catalog/rom_database.h"
#include "platform/platform.h"
#include "support/faulty_file_system.h"
#include "support/test_support.h"

using namespace nolt;
using namespace nolt::base;
using namespace nolt::organise;
using namespace nolt::catalog;

namespace {

namespace fs = std::filesystem;
using testing_support::CapturedConsole;
using testing_support::nativeLines;
using testing_support::nativePaths;
using testing_support::readText;
using testing_support::ScopedCwd;
using testing_support::setDirs;
using testing_support::TempDir;
using testing_support::utf8;
using testing_support::writeText;

// Entries of the built-in table, as identification hands them on.
constexpr int kAlienEntry = 0;
// The length matters to the force63 case, which needs a name below the limit of 60.
constexpr int kBlockEntry = 1;  // 46 characters
// These values index the copy counters of the database as well, so they and the names below have
// to agree with the order of the built-in table.
constexpr int kBrainEntry = 3;
// Stands for an image that matched no entry, and must not be used as an index.
constexpr int kUnknown = -1;
const std::string kAlien = "Alien (199x) (Supervision)";
const std::string kBrain = "Brain Power (199x) (Supervision)";
const std::string kBlock = "Block Buster & Cross High (199x) (Supervision)";

// Every file below root as "path=content", every directory as "path/",
// sorted: the exact state of a tree, bytes included.
std::vector<std::string> tree(const fs::path& root) {
  std::vector<std::string> items;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    // The generic form has forward slashes on each platform, so the expected trees can be written
    // in one way.
    const std::u8string generic = fs::relative(e.path(), root).generic_u8string();
    const std::string rel(generic.begin(), generic.end());
    if (e.is_directory()) {
      items.push_back(rel + "/");
    } else {
      items.push_back(rel + "=" + readText(e.path()));
    }
  }
  // Directory iteration has no fixed order, so without the sort equal trees could compare as
  // different.
  std::sort(items.begin(), items.end());
  return items;
}

// Lets a test write its expected tree in any order and compare it with the sorted result of tree.
// The argument is a copy, so the caller's list stays as it was.
std::vector<std::string> sorted(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  return v;
}

// A run in a fresh image directory; the start directory (where SVLog.txt
// goes) is a separate one so that the image tree holds only images.
struct Scene {
  // The members are built in this order: run needs start, and the engine needs run, options, info
  // and db, so those have to stand above it.
  TempDir images;
  TempDir start;
  testing_support::TestRun run{start.path(), start.path()};
  base::RunOptions options;
  catalog::InfoConfig info;
  RomDatabase db{RomTable::builtIn()};
  // Sees every change the test makes to the options, NoltInfo.cfg and the
  // file system, since it holds them by reference.
  RenameEngine engine{run.services, options, info, db, run.places};
  // The working directory is the image directory for as long as the scene lives.
  ScopedCwd cwd{images.path()};
  CapturedConsole& console = run.console;

  // Starts from cleared entry state, so the tests can compare the counters with fixed numbers such
  // as 1 or 3.
  Scene() { catalog::resetEntryState(db); }
  // The container the next image comes from; plain by default.
  Candidate source;

  // Copies source, so a container set there before the call carries over to the candidate. The
  // file is not created; a test may name one that does not exist.
  Candidate image(const std::string& name) const {
    Candidate c = source;
    c.directory = images.str();
    c.name = name;
    return c;
  }
  // Makes missing parents too, so a file such as SVRen/foo.zip also puts its directory in place.
  void file(const std::string& name, const std::string& content) {
    fs::create_directories((images.path() / name).parent_path());
    writeText(images.path() / name, content);
  }
  std::vector<std::string> files() { return tree(images.path()); }
};

// The system's file system, except that every directory but the rename
// directory is said to exist already and is never made.
class PatternDirsNeverMade : public platform::FileSystem {
 public:
  std::unique_ptr<platform::File> open(const std::string& path, platform::OpenMode mode, platform::FileKind kind,
                                       bool shared) override {
    return real_.open(path, mode, kind, shared);
  }
  int openDescriptor(const std::string& path) override { return real_.openDescriptor(path); }
  std::vector<platform::DirEntry> listDirectory(const std::string& path) override {
    return real_.listDirectory(path);
  }
  std::uint32_t fileLength(const std::string& path) override { return real_.fileLength(path); }
  bool isDirectory(const std::string& path) override { return real_.isDirectory(path); }
  platform::PathKind pathKind(const std::string& path) override { return real_.pathKind(path); }
  bool exists(const std::string& path) override { return real_.exists(path); }
  std::optional<std::string> readLink(const std::string& path) override { return real_.readLink(path); }
  platform::MoveResult moveNoReplace(const std::string& from, const std::string& to) override {
    return real_.moveNoReplace(from, to);
  }
  platform::MakeDirResult makeDirectory(const std::string& path) override {
    // The engine is told Exists for a pattern directory that is not there, so its later move into
    // it meets a missing parent. The separator in front keeps a longer name that merely ends in
    // SVRen from matching.
    return path.ends_with(std::string(1, platform::kSeparator) + "SVRen") ? real_.makeDirectory(path)
                                                                          : platform::MakeDirResult::Exists;
  }
  int replaceFile(const std::string& from, const std::string& to) override { return real_.replaceFile(from, to); }
  bool removeFile(const std::string& path) override { return real_.removeFile(path); }
  bool removeDirectory(const std::string& path) override { return real_.removeDirectory(path); }
  bool mayReplaceShared(const std::string& path) override { return real_.mayReplaceShared(path); }

 private:
  platform::FileSystem& real_ = platform::systemFileSystem();
};

// ---- target names --------------------------------------------------------

TEST(TargetBaseName, Force63AndSeparatorRules) {
  struct Case {
    const char* label;
    bool force63;
    bool sep;
    char sepChar;
    bool noSep;
    std::string display;
    std::string expected;
  };
  // The names are 60 and 61 characters long. n61 has 12 blanks and shrinks to 49; n61one has one
  // and shrinks to 60; n61two has two and shrinks to 59.
  const std::string n60 = "Long Name Of A Game With Many Many Blanks In It (1992) (GTC)";
  const std::string n61 = "Long Name Of A Game With Many Many Blanks In It (1992) (GTCx)";
  const std::string n61one = "LongNameOfAGameWithOnlyOneBlankInItAndMoreWords(1992) (GTCxx)";
  const std::string n61two = "LongNameOfAGame WithOnlyOneBlankInItAndMoreWords(1992) (GTCxx";
  // With force63 a name of up to 60 characters stays as it is, and a longer one loses its blanks.
  // If 60 or more are still left it is cut: in n61one the three characters "lyO" give way to two
  // dots, which makes 59. The separator is applied after this, so a name that lost its blanks has
  // none left to replace. noSep has an effect only together with sep.
  const std::vector<Case> cases = {
      {"plain", false, false, ' ', false, kAlien, kAlien},
      {"sep_", false, true, '_', false, kAlien, "Alien_(199x)_(Supervision)"},
      {"sep-", false, true, '-', false, kBlock, "Block-Buster-&-Cross-High-(199x)-(Supervision)"},
      {"nosep", false, true, ' ', true, kAlien, "Alien(199x)(Supervision)"},
      {"noSep without sep", false, false, ' ', true, kAlien, kAlien},
      {"force63 off keeps 61", false, false, ' ', false, n61, n61},
      {"force63 keeps 60", true, false, ' ', false, n60, n60},
      {"force63 61 blanks removed", true, false, ' ', false, n61, "LongNameOfAGameWithManyManyBlanksInIt(1992)(GTCx)"},
      {"force63 61 -> 59 kept", true, false, ' ', false, n61two, "LongNameOfAGameWithOnlyOneBlankInItAndMoreWords(1992)(GTCxx"},
      {"force63 61 -> 60 cut", true, false, ' ', false, n61one, "LongNameOfAGameWithOn..neBlankInItAndMoreWords(1992)(GTCxx)"},
      {"force63 then sep_", true, true, '_', false, n61, "LongNameOfAGameWithManyManyBlanksInIt(1992)(GTCx)"},
      {"force63 60 then sep_", true, true, '_', false, n60, "Long_Name_Of_A_Game_With_Many_Many_Blanks_In_It_(1992)_(GTC)"},
  };
  for (const Case& c : cases) {
    const NameRules rules{c.sep, c.sepChar, c.noSep, c.force63};
    EXPECT_EQ(targetBaseName(rules, c.display), c.expected) << c.label;
  }
  NameRules rules;
  rules.force63 = true;
  // 60 characters without the blank, less 3, plus the 2 dots.
  EXPECT_EQ(targetBaseName(rules, n61one).size(), 59u);
}

// The name ends with a dot; Windows drops a trailing dot from every name it
// creates.
#ifdef _WIN32
const std::string kTrailingDot;
#else
const std::string kTrailingDot = ".";
#endif

TEST(RenameImage, TargetTable) {
  struct Case {
    const char* label;
    std::function<void(Scene&)> setup;
    int entry;
    std::string name;
    std::vector<std::string> expected;
  };
  const auto rename = [](Scene& r) { r.options.mode = RunMode::Rename; };
  // Takes the patterns by value because their directories are rewritten to native separators
  // before they are stored. It sets both switches the patterns need, dirs and loaded.
  const auto patterns = [](Scene& r, std::vector<DirPattern> p) {
    r.options.mode = RunMode::Rename;
    r.options.dirs = true;
    r.info.loaded = true;
    // Directories as the configuration reader stores them.
    for (DirPattern& d : p) d.directory = nativePaths(d.directory);
    r.info.patterns = std::move(p);
  };
  // Each case changes a fresh scene, renames one file with the content x and lists the whole tree
  // expected afterwards, so a directory made without need fails the case too. Pattern directories
  // are made for all patterns and not just for the one that matches, which is why an empty
  // SVRen/Z/ appears.
  const std::vector<Case> cases = {
      {"rename lowers .BIN", rename, kAlienEntry, "alien.BIN", {"SVRen/", "SVRen/" + kAlien + ".bin=x"}},
      {"sep_",
       [&](Scene& r) {
         rename(r);
         r.options.names.sep = true;
         r.options.names.sepChar = '_';
       },
       kAlienEntry, "a.bin", {"SVRen/", "SVRen/Alien_(199x)_(Supervision).bin=x"}},
      {"nosep",
       [&](Scene& r) {
         rename(r);
         // noSep joins the words only when sep is set as well, so both are needed here.
         r.options.names.sep = true;
         r.options.names.noSep = true;
       },
       kAlienEntry, "a.sv", {"SVRen/", "SVRen/Alien(199x)(Supervision).sv=x"}},
      {"force63 leaves a 46-character name",
       [&](Scene& r) {
         rename(r);
         // The name has 46 characters, not more than 60, so its blanks stay.
         r.options.names.force63 = true;
       },
       kBlockEntry, "b.bin", {"SVRen/", "SVRen/" + kBlock + ".bin=x"}},
      {"move keeps the name despite dirs, force63, sep",
       [&](Scene& r) {
         patterns(r, {{"*A", "A-C/", "sv", true}});
         // move wins over the other options: the name stays as it is with its blank and upper-case
         // extension, and the pattern directory A-C is not even made.
         r.options.move = true;
         r.options.names.force63 = true;
         r.options.names.sep = true;
         r.options.names.sepChar = '_';
       },
       kAlienEntry, "foo zip.BIN", {"SVRen/", "SVRen/foo zip.BIN=x"}},
      {"move of a zip keeps .zip",
       [&](Scene& r) {
         rename(r);
         r.options.move = true;
         r.source.origin = Container::Zip;
         r.source.containerExt = ".zip";
       },
       kAlienEntry, "foo.ZIP", {"SVRen/", "SVRen/foo.ZIP=x"}},
      {"inplace",
       [&](Scene& r) {
         rename(r);
         // The file is renamed within its own directory, so no SVRen is made.
         r.options.inplace = true;
       },
       kAlienEntry, "alien.Bin", {kAlien + ".bin=x"}},
      {"inplace already named", [&](Scene& r) {
         rename(r);
         // The target is the file's own name. This has to count as a success and must not be taken
         // for a name held by another file, or the file would be parked.
         r.options.inplace = true;
       },
       kAlienEntry, kAlien + ".bin", {kAlien + ".bin=x"}},
      {"no dot", rename, kAlienEntry, "alien", {"SVRen/", "SVRen/" + kAlien + kTrailingDot + "=x"}},
      {"only a leading dot", rename, kAlienEntry, ".alien", {"SVRen/", "SVRen/" + kAlien + kTrailingDot + "=x"}},
      {"leading dot and extension", rename, kAlienEntry, ".a.SV", {"SVRen/", "SVRen/" + kAlien + ".sv=x"}},
      {"pattern dir and extension", [&](Scene& r) { patterns(r, {{"*A", "A-C/", "sv", true}}); }, kAlienEntry, "a.bin",
       {"SVRen/", "SVRen/A-C/", "SVRen/A-C/" + kAlien + ".sv=x"}},
      {"pattern dir of two levels, own extension",
       [&](Scene& r) { patterns(r, {{"*Z", "Z/", "", true}, {"Alien", "Games/Shoot/", "", true}}); }, kAlienEntry, "a.BIN",
       {"SVRen/", "SVRen/Games/", "SVRen/Games/Shoot/", "SVRen/Games/Shoot/" + kAlien + ".bin=x", "SVRen/Z/"}},
      {"no pattern matches", [&](Scene& r) { patterns(r, {{"*Z", "Z/", "sv", true}}); }, kAlienEntry, "a.BIN",
       {"SVRen/", "SVRen/" + kAlien + ".bin=x", "SVRen/Z/"}},
      {"dirs without a loaded configuration",
       [&](Scene& r) {
         patterns(r, {{"*A", "A-C/", "sv", true}});
         // Without a loaded configuration the patterns are neither used nor made into directories,
         // though dirs is set.
         r.info.loaded = false;
       },
       kAlienEntry, "a.bin", {"SVRen/", "SVRen/" + kAlien + ".bin=x"}},
      {"zip keeps .zip over the pattern extension",
       [&](Scene& r) {
         patterns(r, {{"*A", "A-C/", "sv", true}});
         // The pattern still chooses the directory, but its extension sv must not replace that of
         // an archive, whose content would not fit it.
         r.source.origin = Container::Zip;
         r.source.containerExt = ".zip";
       },
       kAlienEntry, "game.ZIP", {"SVRen/", "SVRen/A-C/", "SVRen/A-C/" + kAlien + ".zip=x"}},
      {"gzip keeps .GZ as written",
       [&](Scene& r) {
         rename(r);
         r.source.origin = Container::Gzip;
         // The extension comes from the container and keeps its upper case, where that of a plain
         // image is put in lower case.
         r.source.containerExt = ".GZ";
       },
       kAlienEntry, "GAME.GZ", {"SVRen/", "SVRen/" + kAlien + ".GZ=x"}},
      {"rar keeps .rar",
       [&](Scene& r) {
         rename(r);
         r.source.origin = Container::Rar;
         r.source.containerExt = ".rar";
       },
       kAlienEntry, "Game.Rar", {"SVRen/", "SVRen/" + kAlien + ".rar=x"}},
  };
  for (const Case& c : cases) {
    // The engine sets up its target directories only once, so a scene shared between cases would
    // miss the directories of the later ones.
    Scene r;
    r.options.quiet = true;  // keeps the pattern directory lines out
    // Has to run before image is called, which copies the container that some cases set.
    c.setup(r);
    r.file(c.name, "x");
    EXPECT_TRUE(r.engine.renameImage(r.image(c.name), c.entry)) << c.label;
    EXPECT_EQ(r.files(), sorted(c.expected)) << c.label;
    const int index = c.entry;
    EXPECT_EQ(r.db.knownCopies[std::size_t(index)], 1) << c.label;
    EXPECT_EQ(r.db.runCopies[std::size_t(index)], 1) << c.label;
    // None of these targets is held by another file, so no temporary name is needed.
    EXPECT_FALSE(r.engine.tempNamesUsed()) << c.label;
    EXPECT_EQ(r.console.out(), "") << c.label;
    EXPECT_EQ(r.console.err(), "") << c.label;
  }
}

// ---- in-place parking and the second pass --------------------------------

TEST(RenameImage, InplaceSwapParksThenSecondPassResolves) {
  Scene r;
  r.options.mode = RunMode::Rename;
  r.options.inplace = true;
  r.options.changeLog.changes = true;
  // Each file holds the name of the other.
  r.file(kAlien + ".bin", "brain");
  r.file(kBrain + ".bin", "alien");

  // The file identified as Brain wants a name that the other one still holds. It is parked under
  // {Nolt} plus its target name, which frees the Alien name for the next call.
  EXPECT_TRUE(r.engine.renameImage(r.image(kAlien + ".bin"), kBrainEntry));
  EXPECT_TRUE(r.engine.tempNamesUsed());
  EXPECT_EQ(r.files(), sorted({kBrain + ".bin=alien", "{Nolt}" + kBrain + ".bin=brain"}));
  EXPECT_TRUE(r.engine.renameImage(r.image(kBrain + ".bin"), kAlienEntry));
  EXPECT_EQ(r.files(), sorted({kAlien + ".bin=alien", "{Nolt}" + kBrain + ".bin=brain"}));

  // From here on a held target means a real duplicate. The parked file now finds its name free,
  // because the second call moved the other file away.
  r.engine.startSecondPass();
  EXPECT_TRUE(r.engine.renameImage(r.image("{Nolt}" + kBrain + ".bin"), kBrainEntry));
  EXPECT_EQ(r.files(), sorted({kAlien + ".bin=alien", kBrain + ".bin=brain"}));

  // Each image counts once, although the parked one went through renameImage twice: the second
  // pass adds nothing.
  EXPECT_EQ(r.db.knownCopies[0], 1);
  EXPECT_EQ(r.db.runCopies[0], 1);
  EXPECT_EQ(r.db.knownCopies[3], 1);
  EXPECT_EQ(r.db.runCopies[3], 1);
  // The log has a line for each call, the parked file's second move included. The first line gives
  // the final name and not the {Nolt} one that the file got for the time being.
  const std::string lines =
      "N: \"Brain Power (199x) (Supervision)\"  O: \"Alien (199x) (Supervision)\"\n"
      "N: \"Alien (199x) (Supervision)\"  O: \"Brain Power (199x) (Supervision)\"\n"
      "N: \"Brain Power (199x) (Supervision)\"  O: \"{Nolt}Brain Power (199x) (Supervision)\"\n";
  EXPECT_EQ(r.console.out(), lines);
  EXPECT_EQ(r.console.err(), "");
  // The log has to be closed before it is read back from the start directory.
  r.engine.closeLog(r.run.services.console.err);
  EXPECT_EQ(readText(r.start.path() / "SVLog.txt"), nativeLines(lines));
}

TEST(RenameImage, TrueDuplicatesNeverReplaceAnything) {
  Scene r;
  r.options.mode = RunMode::Rename;
  r.options.inplace = true;
  r.file(kAlien + ".bin", "orig");
  r.file("a.bin", "first");
  r.file("b.bin", "second");

  // Already named: moved onto its own name, untouched.
  EXPECT_TRUE(r.engine.renameImage(r.image(kAlien + ".bin"), kAlienEntry));
  // The name is held, so a.bin waits as {Nolt}Alien. Nothing is printed yet, since the holder
  // might still move away in this pass.
  EXPECT_TRUE(r.engine.renameImage(r.image("a.bin"), kAlienEntry));  // parked
  EXPECT_EQ(r.console.out(), "");
  // The parking name is held by a.bin: b.bin is a duplicate at once.
  EXPECT_TRUE(r.engine.renameImage(r.image("b.bin"), kAlienEntry));
  EXPECT_EQ(r.files(), sorted({kAlien + ".bin=orig", "{Nolt}" + kAlien + ".bin=first", "SVDupes/",
                               "SVDupes/" + kAlien + ".bin=second"}));

  // The holder did not move, so the parked file is a duplicate after all. SVDupes already has the
  // .bin of the second file, and it becomes .bi0.
  r.engine.startSecondPass();
  EXPECT_TRUE(r.engine.renameImage(r.image("{Nolt}" + kAlien + ".bin"), kAlienEntry));
  EXPECT_EQ(r.files(), sorted({kAlien + ".bin=orig", "SVDupes/", "SVDupes/" + kAlien + ".bin=second",
                               "SVDupes/" + kAlien + ".bi0=first"}));
  // The second line names a.bin and not the parked name, so the engine has to remember what a
  // parked file was first called.
  EXPECT_EQ(r.console.out(),
            nativePaths("File ./Alien (199x) (Supervision).bin already exists (Original: b.bin)\n"
            "File ./Alien (199x) (Supervision).bin already exists (Original: a.bin)\n"));
  // All three were counted in the first pass; the later move of the parked file adds none.
  EXPECT_EQ(r.db.knownCopies[0], 3);
  EXPECT_EQ(r.db.runCopies[0], 3);
}

TEST(RenameImage, SecondPassNeverParksAgainNorCounts) {
  Scene r;
  r.options.mode = RunMode::Rename;
  r.options.inplace = true;
  r.options.quiet = true;
  // With the second pass begun, the held target sends x.bin straight to SVDupes, where the first
  // pass would have parked it.
  r.engine.startSecondPass();
  r.file(kAlien + ".bin", "orig");
  r.file("x.bin", "copy");
  EXPECT_TRUE(r.engine.renameImage(r.image("x.bin"), kAlienEntry));
  EXPECT_FALSE(r.engine.tempNamesUsed());
  EXPECT_EQ(r.files(), sorted({kAlien + ".bin=orig", "SVDupes/", "SVDupes/" + kAlien + ".bin=copy"}));
  // Both counters stay at 0, since counting belongs to the first pass.
  EXPECT_EQ(r.db.knownCopies[0], 0);
  EXPECT_EQ(r.db.runCopies[0], 0);
  EXPECT_EQ(r.console.out(), "");
}

// ---- duplicates directory -----------------------------------------------

TEST(RenameImage, TakenRenameTargetGoesToNumberedDupes) {
  Scene r;
  r.options.mode = RunMode::Rename;
  // The separator shapes the name in SVRen only: the target is spelled with underscores, the file
  // in SVDupes with blanks.
  r.options.names.sep = true;
  r.options.names.sepChar = '_';
  r.file("SVRen/Alien_(199x)_(Supervision).bin", "ren");
  // Two names are taken here. Starting from .BIN the search passes .BI0 and stops at .BI1, with
  // the letters kept in upper case.
  r.file("SVDupes/" + kAlien + ".BIN", "d");
  r.file("SVDupes/" + kAlien + ".BI0", "d0");
  r.file("x.BIN", "new");
  EXPECT_TRUE(r.engine.renameImage(r.image("x.BIN"), kAlienEntry));
  // The duplicate has the display name as stored and the case of its own
  // extension.
  EXPECT_EQ(r.files(), sorted({"SVRen/", "SVRen/Alien_(199x)_(Supervision).bin=ren", "SVDupes/",
                               "SVDupes/" + kAlien + ".BIN=d", "SVDupes/" + kAlien + ".BI0=d0",
                               "SVDupes/" + kAlien + ".BI1=new"}));
  EXPECT_EQ(r.console.out(), nativePaths("File SVRen/Alien_(199x)_(Supervision).bin already exists (Original: x.BIN)\n"));
  EXPECT_EQ(r.db.runCopies[0], 1);
}

TEST(RenameImage, MoveModeDuplicateKeepsCurrentName) {
  Scene r;
  r.options.mode = RunMode::Rename;
  r.options.move = true;
  r.file("SVRen/foo.zip", "old");
  r.file("foo.zip", "new");
  // In move mode the duplicate goes to SVDupes as foo.zip, not under the display name of its
  // entry.
  EXPECT_TRUE(r.engine.renameImage(r.image("foo.zip"), kAlienEntry));
  EXPECT_EQ(r.files(), sorted({"SVRen/", "SVRen/foo.zip=old", "SVDupes/", "SVDupes/foo.zip=new"}));
  EXPECT_EQ(r.console.out(), nativePaths("File SVRen/foo.zip already exists (Original: foo.zip)\n"));
}

TEST(RenameImage, NumberedNamesUsedUpLeaveTheFileInPlace) {
  Scene r;
  r.options.mode = RunMode::Rename;
  r.options.quiet = true;  // the notice is printed all the same
  r.file("SVRen/" + kAlien + ".bin", "ren");
  std::vector<std::string> expected = {"SVRen/", "SVRen/" + kAlien + ".bin=ren", "SVDupes/", "x.bin=new"};
  std::string name = "SVDupes/" + kAlien + ".bin";
  // Round 0 writes the .bin name and rounds 1 to 100 the numbered ones from .bi0 to .b99, so 101
  // files fill SVDupes.
  for (int i = 0; i <= 100; ++i) {
    r.file(name, std::to_string(i));
    expected.push_back(name + "=" + std::to_string(i));
    // After .b99 there is no next name: a further call would return an empty optional, which must
    // not be dereferenced, and would print the notice that the engine alone has to print here.
    if (i < 100) name = *nextNumberedName(r.run.services.console.out, name);
  }
  r.file("x.bin", "new");
  // The call succeeds and the image counts, although the file stays where it was and no name was
  // found for it.
  EXPECT_TRUE(r.engine.renameImage(r.image("x.bin"), kAlienEntry));
  EXPECT_EQ(r.files(), sorted(expected));
  EXPECT_EQ(r.console.out(), "Out of temp filenames!\n");
  EXPECT_EQ(r.db.runCopies[0], 1);
}

TEST(NextNumberedName, Steps) {
  struct Case {
    std::string in;
    std::optional<std::string> out;
  };
  // The last character is the counter: one that is not a digit becomes 0, a digit goes up by one,
  // and 9 goes back to 0 with a carry. The carry raises a digit before it and turns another
  // character into 1, so x.bi9 gives x.b10 and a9 gives 10. Two nines, a lone 9 and the empty name
  // have no successor.
  const std::vector<Case> cases = {
      {"x.bin", "x.bi0"}, {"x.bi0", "x.bi1"}, {"x.bi9", "x.b10"}, {"x.b19", "x.b20"}, {"x.b98", "x.b99"},
      {"a.05", "a.06"},   {"a.09", "a.10"},   {"ab", "a0"},       {"a9", "10"},       {"x.b99", std::nullopt},
      {"99", std::nullopt}, {"9", std::nullopt}, {"", std::nullopt},
  };
  for (const Case& c : cases) {
    base::Console out;
    CapturedConsole console(out);
    EXPECT_EQ(nextNumberedName(out.out, c.in), c.out) << c.in;
    // The notice is printed exactly when no name comes back.
    EXPECT_EQ(console.out(), c.out ? "" : "Out of temp filenames!\n") << c.in;
  }
}

TEST(NextNumberedName, HundredNamesFromBin) {
  base::Console out;
  CapturedConsole console(out);
  std::vector<std::string> expected;
  // Ten names replace the n of .bin, then ninety replace the i as well, from .b10 to .b99: 100 in
  // all.
  for (char d = '0'; d <= '9'; ++d) expected.push_back(std::string("g.bi") + d);
  for (char t = '1'; t <= '9'; ++t) {
    for (char d = '0'; d <= '9'; ++d) expected.push_back(std::string("g.b") + t + d);
  }
  std::vector<std::string> got;
  std::string name = "g.bin";
  while (std::optional<std::string> next = nextNumberedName(out.out, name)) {
    got.push_back(*next);
    name = *next;
    // Ends the test if the sequence does not stop by itself; otherwise the loop might not end.
    ASSERT_LE(got.size(), 100u);
  }
  EXPECT_EQ(got, expected);
  EXPECT_EQ(console.out(), "Out of temp filenames!\n");
}

// ---- directory setup failures --------------------------------------------

TEST(RenameImage, RenameDirFailureIsReportedOnceAndNotRetried) {
  Scene r;
  r.options.mode = RunMode::Rename;
  r.options.changeLog.changes = true;
  // An image directory that no longer exists: every mkdir there fails.
  const fs::path gone = r.images.path() / "gone";
  Candidate image = r.image("x.bin");
  // image fills in the scene's own directory, so the missing one has to be set afterwards.
  image.directory = utf8(gone);

  // The call that meets the failure gives up before logging and counting.
  EXPECT_FALSE(r.engine.renameImage(image, kAlienEntry));
  EXPECT_EQ(r.console.err(), "Error creating dir: 'SVRen'\n");
  EXPECT_EQ(r.console.out(), "");  // not logged
  EXPECT_EQ(r.db.runCopies[0], 0);
  // Setup counts as done although it failed, which is what keeps the next call from trying and
  // reporting again.
  EXPECT_TRUE(r.engine.targetSetupDone());

  // Not retried: the move fails silently, the image is logged and counted.
  EXPECT_TRUE(r.engine.renameImage(image, kAlienEntry));
  // The same single line as before, so nothing was added to it.
  EXPECT_EQ(r.console.err(), "Error creating dir: 'SVRen'\n");
  EXPECT_EQ(r.console.out(), "N: \"Alien (199x) (Supervision)\"  O: \"x\"\n");
  EXPECT_EQ(r.db.runCopies[0], 1);
}

#ifndef _WIN32
// POSIX: permission bits (Windows directories ignore the read-only
// attribute).
TEST(RenameImage, UnwritableDirectoryDeniesMovesAndDupes) {
  // Root may write in spite of the permission bits, so the denials this test needs would not
  // happen.
  if (geteuid() == 0) GTEST_SKIP() << "permissions do not bind root";
  Scene r;
  r.options.mode = RunMode::Rename;
  r.file("x.bin", "new");
  fs::create_directory(r.images.path() / "SVRen");
  // Read and search rights without write: SVRen can be entered and listed, but no entry can be
  // added to it.
  fs::permissions(r.images.path() / "SVRen", fs::perms::owner_read | fs::perms::owner_exec);
  // SVRen denies the move, so the file counts as a duplicate; with the
  // image directory read-only too, SVDupes cannot be made.
  fs::permissions(r.images.path(), fs::perms::owner_read | fs::perms::owner_exec);
  EXPECT_FALSE(r.engine.renameImage(r.image("x.bin"), kAlienEntry));
  // The notice says that the file exists although SVRen is empty: a denied move is handled like a
  // taken name.
  EXPECT_EQ(r.console.out(), "File SVRen/Alien (199x) (Supervision).bin already exists (Original: x.bin)\n");
  EXPECT_EQ(r.console.err(), "Error creating dir: 'SVDupes'\n");
  EXPECT_EQ(r.db.runCopies[0], 0);
  // The rights are given back so that the tree can be read below and the temporary directory
  // removed.
  fs::permissions(r.images.path(), fs::perms::owner_all);
  fs::permissions(r.images.path() / "SVRen", fs::perms::owner_all);
  EXPECT_EQ(r.files(), sorted({"SVRen/", "x.bin=new"}));
}
#endif

TEST(RenameImage, FailuresOfTheFileSystemLeaveEveryFileInPlace) {
  using testing_support::Fault;
  {
    // The duplicates directory cannot be made: the file stays, uncounted.
    Scene r;
    testing_support::FaultyFileSystem faulty;
    // Takes effect although the engine is already built, since the engine refers to the services
    // and does not keep its own file system.
    r.run.services.fs = &faulty;
    r.options.mode = RunMode::Rename;
    r.file("SVRen/" + kAlien + ".bin", "ren");
    r.file("x.bin", "new");
    faulty.failNth(Fault::MakeDirectory, 2);  // SVRen first, then SVDupes
    // Without SVDupes there is nowhere for the duplicate to go, so the call fails and x.bin is
    // neither moved nor counted.
    EXPECT_FALSE(r.engine.renameImage(r.image("x.bin"), kAlienEntry));
    EXPECT_EQ(r.console.out(), nativePaths("File SVRen/Alien (199x) (Supervision).bin already exists (Original: x.bin)\n"));
    EXPECT_EQ(r.console.err(), "Error creating dir: 'SVDupes'\n");
    EXPECT_EQ(r.db.runCopies[0], 0);
    EXPECT_EQ(r.files(), sorted({"SVRen/", "SVRen/" + kAlien + ".bin=ren", "x.bin=new"}));
  }
  {
    // A move that fails for any other reason is not reported; the image
    // still counts as found.
    Scene r;
    testing_support::FaultyFileSystem faulty;
    r.run.services.fs = &faulty;
    r.options.mode = RunMode::Rename;
    r.file("x.bin", "new");
    faulty.failNth(Fault::Move, 1);
    EXPECT_TRUE(r.engine.renameImage(r.image("x.bin"), kAlienEntry));
    // One attempt and no more: the file is not taken for a duplicate, so SVDupes is not made and
    // no second move is tried.
    EXPECT_EQ(faulty.calls(Fault::Move), 1);
    EXPECT_EQ(r.console.out(), "");
    EXPECT_EQ(r.db.runCopies[0], 1);
    EXPECT_EQ(r.files(), sorted({"SVRen/", "x.bin=new"}));
  }
}

TEST(RenameImage, FailedMoveLeavesSourceAndStillCounts) {
  // A missing pattern directory, and a path the system refuses as too long:
  // both are plain failures.
  for (const std::string& dir : {std::string("Missing/"), std::string(300, 'd') + "/"}) {
    // Two ways for a move to fail: the parent is missing, or its name of 300 characters is longer
    // than common file systems allow for one component.
    Scene r;
    PatternDirsNeverMade neverMade;
    r.options.mode = RunMode::Rename;
    r.options.dirs = true;
    r.options.changeLog.changes = true;
    r.info.loaded = true;
    r.info.patterns = {{"Alien", dir, "", true}};
    r.run.services.fs = &neverMade;  // the pattern directory is never made
    // Made in advance, so that SVRen is there and only the pattern directory below it can be the
    // cause of the failure.
    fs::create_directory(r.images.path() / "SVRen");
    r.file("x.bin", "img");
    EXPECT_TRUE(r.engine.renameImage(r.image("x.bin"), kAlienEntry));
    EXPECT_EQ(r.files(), sorted({"SVRen/", "x.bin=img"}));
    std::string announced = dir;
    // The announced name is padded to 25 columns: Missing/ has 8 characters and gets 17 blanks.
    // The long name is printed in full, as the padding never shortens one.
    if (announced.size() < 25) announced.resize(25, ' ');
    EXPECT_EQ(r.console.out(), "Creating " + announced + "  \nN: \"Alien (199x) (Supervision)\"  O: \"x\"\n");
    EXPECT_EQ(r.console.err(), "");
    // The image was identified, so it counts and is logged even though its move failed.
    EXPECT_EQ(r.db.runCopies[0], 1);
  }
}

// ---- list mode and unknown images ----------------------------------------

TEST(RenameImage, ListMovesNothingButLogsAndCounts) {
  Scene r;
  r.options.mode = RunMode::List;
  r.options.changeLog.changes = true;
  r.options.dirs = true;
  r.info.loaded = true;
  r.info.patterns = {{"*A", "A-C/", "sv", true}};
  // The two counters start apart here: two finds take the known copies from 1 to 3, and those of
  // this run from 0 to 2.
  r.db.knownCopies[0] = 1;  // recorded by an earlier run
  fs::create_directories(r.images.path() / "SVRen" / "A-C");  // left by an earlier run
  r.file("alien.bin", "a");
  r.file("again.bin", "b");
  EXPECT_TRUE(r.engine.renameImage(r.image("alien.bin"), kAlienEntry));
  // Both images belong to the same entry. In list mode no name is taken by the first, so the
  // second is logged like it and no duplicate is reported.
  EXPECT_TRUE(r.engine.renameImage(r.image("again.bin"), kAlienEntry));
  EXPECT_EQ(r.files(), sorted({"SVRen/", "SVRen/A-C/", "again.bin=b", "alien.bin=a"}));
  EXPECT_TRUE(r.engine.targetSetupDone());
  EXPECT_EQ(r.db.knownCopies[0], 3);
  EXPECT_EQ(r.db.runCopies[0], 2);
  EXPECT_EQ(r.console.out(),
            "N: \"Alien (199x) (Supervision)\"  O: \"alien\"\n"
            "N: \"Alien (199x) (Supervision)\"  O: \"again\"\n");
}

TEST(RenameImage, UnknownCrcDoesNothing) {
  Scene r;
  r.options.mode = RunMode::Rename;
  r.options.changeLog.changes = true;
  r.file("x.bin", "img");
  // Returns before the target directories are set up, so an unknown image leaves no empty SVRen
  // behind.
  EXPECT_FALSE(r.engine.renameImage(r.image("x.bin"), kUnknown));
  EXPECT_EQ(r.files(), std::vector<std::string>{"x.bin=img"});
  EXPECT_FALSE(r.engine.targetSetupDone());
  EXPECT_EQ(r.console.out(), "");
  // Covers all entries, so an index of -1 that was used by mistake would not go unseen as a count
  // on another entry.
  for (int i = 0; i < kEntryCount; ++i) EXPECT_EQ(r.db.runCopies[std::size_t(i)], 0);
}

// ---- collect -------------------------------------------------------------

std::string movingLines(const std::string& name, const std::string& prefix, int count) {
  // Builds the text expected from collectFile: one line per attempt, with one more underscore
  // between the prefix and the name each time. For x.bin and 3 attempts the targets end in x.bin,
  // _x.bin and __x.bin.
  std::string text;
  std::string dir = prefix;
  for (int i = 0; i < count; ++i) {
    text += "Moving [" + name + "] to [" + dir + name + "]\n";
    dir += '_';
  }
  return text;
}

TEST(CollectFile, MovesIntoPrefixWithUnderscoreRetries) {
  Scene r;
  TempDir coll;
  // The prefix is put in front of the name as it is, so it has to bring its own separator.
  const std::string prefix = coll.str() + "/";
  writeText(coll.path() / "x.bin", "held");
  writeText(coll.path() / "_x.bin", "held too");
  r.file("x.bin", "img");
  // The first two targets are held, the third is free. Both held files keep their content, as the
  // tree below shows.
  EXPECT_TRUE(collectFile(r.run.services, r.options.quiet, r.image("x.bin"), prefix));
  EXPECT_EQ(r.console.out(), movingLines("x.bin", prefix, 3));
  EXPECT_EQ(r.files(), std::vector<std::string>{});
  EXPECT_EQ(tree(coll.path()), sorted({"x.bin=held", "_x.bin=held too", "__x.bin=img"}));
}

TEST(CollectFile, TenFailuresLeaveTheFile) {
  Scene r;
  TempDir coll;
  // The directory does not exist, so adding underscores cannot help, and all ten attempts fail.
  const std::string prefix = (coll.path() / "missing").string() + "/";
  r.file("x.bin", "img");
  EXPECT_FALSE(collectFile(r.run.services, r.options.quiet, r.image("x.bin"), prefix));
  EXPECT_EQ(r.console.out(), movingLines("x.bin", prefix, 10));
  EXPECT_EQ(r.files(), std::vector<std::string>{"x.bin=img"});

  // Quiet drops the progress lines and nothing else: the console stays as it was, while the file
  // is moved.
  r.options.quiet = true;
  const std::string before = r.console.out();
  EXPECT_TRUE(collectFile(r.run.services, r.options.quiet, r.image("x.bin"), coll.str() + "/"));
  EXPECT_EQ(r.console.out(), before);
  EXPECT_EQ(tree(coll.path()), std::vector<std::string>{"x.bin=img"});
}

TEST(CollectFile, NamesThatLeaveTheDirectoryAreNeverMoved) {
  // Two names hold a separator of one platform or the other, two stand for directories, and one is
  // empty. Joined to the prefix they could lead out of the collection directory or name the
  // directory itself.
  for (const char* raw : {"sub/x.bin", "a\\b", ".", "..", ""}) {
    const std::string name = raw;
    Scene r;
    TempDir coll;
    const std::string prefix = coll.str() + "/";
    r.file("sub/x.bin", "img");
    // Off Windows this is one file whose name holds a backslash, so it exists and could be moved;
    // it is refused for its name.
    r.file("a\\b", "odd");
    const std::vector<std::string> before = r.files();
    EXPECT_FALSE(collectFile(r.run.services, r.options.quiet, r.image(name), prefix)) << name;
    // The ten lines are printed as for any failure, so the output alone does not show that the
    // name was the reason.
    EXPECT_EQ(r.console.out(), movingLines(name, prefix, 10)) << name;
    EXPECT_EQ(r.files(), before) << name;
    EXPECT_EQ(tree(coll.path()), std::vector<std::string>{}) << name;
  }
}

TEST(RenameImage, CollectModeUsesTheCollectionDirectory) {
  // Only names that are never moved.
  Scene r;
  r.options.mode = RunMode::Collect;
  // Has no effect here: collect mode is decided before the options of rename mode.
  r.options.move = true;
  r.options.changeLog.changes = true;
  r.file("sub/x.bin", "img");
  const std::string prefix = r.run.places.collectionDir;
  // The result says whether the image is known and not whether it moved: both calls print ten
  // failed attempts, yet only the first returns true.
  EXPECT_TRUE(r.engine.renameImage(r.image("sub/x.bin"), kAlienEntry));
  EXPECT_FALSE(r.engine.renameImage(r.image("sub/x.bin"), kUnknown));
  EXPECT_EQ(r.console.out(), movingLines("sub/x.bin", prefix, 10) + movingLines("sub/x.bin", prefix, 10));
  EXPECT_EQ(r.files(), sorted({"sub/", "sub/x.bin=img"}));
  // Collecting goes past the rename steps: there is no SVRen, no count, and no SVLog.txt although
  // the change log is switched on.
  EXPECT_FALSE(r.engine.targetSetupDone());
  EXPECT_EQ(r.db.runCopies[0], 0);
  EXPECT_FALSE(fs::exists(r.start.path() / "SVLog.txt"));
}

}  // namespace
