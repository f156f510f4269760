// SPDX-License-Identifier: MIT
#include "app/command_words.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "base/run_options.h"
#include "support/test_support.h"

using namespace nolt;
using namespace nolt::base;
using namespace nolt::app;

namespace {

// ok is the parser's return value and out is everything it printed. The switches are kept even
// when ok is false, so a test can see how far the reading got.
struct Parsed {
  bool ok;
  CommandWords o;
  std::string out;
};

// The list is taken by value, so the insert below changes a copy and a table row can be used again
// for traces and expected texts.
Parsed parse(std::vector<const char*> words) {
  Console out;
  testing_support::CapturedConsole console(out);
  // The program's name takes the place of argv[0]. The warnings checked below name the first real
  // word and not this one.
  words.insert(words.begin(), "noltsv");
  CommandWords switches;
  const bool ok = parseCommandWords(out.out, int(words.size()), words.data(), switches);
  return {ok, switches, console.out()};
}

// The whole command line's reading, and what it printed.
struct ParsedLine {
  CommandLine line;
  std::string out;
};

// Same set-up as parse, but through parseCommandLine, which returns a verdict and the run's
// options besides the switches.
ParsedLine parseLine(std::vector<const char*> words) {
  Console out;
  testing_support::CapturedConsole console(out);
  words.insert(words.begin(), "noltsv");
  CommandLine line = parseCommandLine(out.out, int(words.size()), words.data());
  return {std::move(line), console.out()};
}

// A compact picture of the switches, so each case is one line.
std::string flags(const CommandWords& o) {
  std::string s;
  // The space goes before a name only when something is already there, so one switch gives "scan"
  // and two give "scan scanDirs".
  auto add = [&](bool on, const char* name) {
    if (on) s += std::string(s.empty() ? "" : " ") + name;
  };
  // The order of these calls fixes the order in every expected string, whatever the order of the
  // words: moveit reads "move scan scanDirs collect". A switch moved here needs the tables below
  // changed with it.
  add(o.version, "version");
  add(o.list, "list");
  add(o.listDirs, "listDirs");
  add(o.rename, "rename");
  add(o.move, "move");
  add(o.inplace, "inplace");
  add(o.dirs, "dirs");
  add(o.scan, "scan");
  add(o.scanNew, "scanNew");
  add(o.scanDirs, "scanDirs");
  add(o.deep, "deep");
  add(o.quiet, "quiet");
  add(o.audit, "audit");
  add(o.audit2, "audit2");
  add(o.audit3, "audit3");
  add(o.audit4, "audit4");
  add(o.changes, "changes");
  add(o.changesNew, "changesNew");
  add(o.changesReverse, "changesReverse");
  add(o.sep, "sep");
  add(o.noSep, "noSep");
  add(o.force63, "force63");
  add(o.noDb, "noDb");
  add(o.messExport, "messExport");
  add(o.messFullNames, "messFullNames");
  add(o.collect, "collect");
  add(o.plan, "plan");
  add(o.undo, "undo");
  add(o.zip, "zip");
  // Listed with the switches so that a word which raised a conflict by itself would fail its row.
  add(o.modeConflict, "modeConflict");
  // A space counts as no separator chosen and is left out, so nosep reads "sep noSep", while sep_
  // adds " sepChar=_".
  if (o.sepChar != ' ') s += std::string(" sepChar=") + o.sepChar;
  return s;
}

TEST(CommandWords, RecognisedByFirstLetterLengthAndPositions) {
  struct Case {
    const char* word;
    const char* expected;
  };
  // Each row compares the full picture, so a switch too many fails as well as one missing. Near
  // spellings mark the limits: movie and moving read as move, but moveit sets other switches and
  // not rename. The minus of changes- reverses, while in changes-xx, where more letters follow it,
  // it sets nothing.
  const Case cases[] = {
      {"version", "version"},
      {"VXXXXXN", "version"},
      {"list", "list"},
      {"lazy", "list"},
      {"listd", "list listDirs"},
      {"lxxxd", "list listDirs"},
      {"rename", "rename"},
      {"Rename", "rename"},
      {"ren", "rename"},
      {"run", "rename"},
      {"dirs", "dirs"},
      {"deep", "deep"},
      {"scan", "scan"},
      {"scand", "scan scanDirs"},
      {"scannew", "scan scanNew"},
      {"scannewd", "scan scanNew scanDirs"},
      {"scannewx", "scan scanNew"},
      {"q", "quiet"},
      {"audit", "audit"},
      {"auditx", "audit"},
      {"auditxx", "audit"},
      {"audit2", "audit audit2"},
      {"audit3", "audit audit3"},
      {"audit4", "audit audit4"},
      {"NODB", "noDb"},
      {"sep_", "sep sepChar=_"},
      {"SEPx", "sep sepChar=x"},
      {"force63", "force63"},
      {"nosep", "sep noSep"},
      {"changes", "changes"},
      {"changes-", "changes changesReverse"},
      {"changesnew", "changes changesNew"},
      {"changesnew-", "changes changesNew changesReverse"},
      {"changesn", "changes changesNew"},
      {"changes-xx", "changes"},
      {"move", "rename move"},
      {"movie", "rename move"},
      {"moving", "rename move"},
      {"moveit", "move scan scanDirs collect"},
      {"messfiles", "messExport"},
      {"messcrcfull", "messExport messFullNames"},
      {"inplace", "rename inplace"},
      {"plan", "plan"},
      {"PLAN", "plan"},
      {"pxxn", "plan"},
      {"undo", "undo"},
      {"Undo", "undo"},
      {"uxxo", "undo"},
      {"zip", "zip"},
      {"ZAP", "zip"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    const Parsed p = parse({c.word});
    EXPECT_TRUE(p.ok);
    EXPECT_EQ(flags(p.o), c.expected);
    // An accepted word prints nothing, not even a notice for an odd spelling such as lazy.
    EXPECT_EQ(p.out, "");
  }
  // A four-letter S word with P third and N fourth is both scan and sep.
  const Parsed spn = parse({"SPPN"});
  EXPECT_TRUE(spn.ok);
  // The fourth letter is taken as the separator as typed, just as sep_ gives an underscore, so the
  // N stays a capital here.
  EXPECT_EQ(flags(spn.o), "scan sep sepChar=N");
}

TEST(CommandWords, RejectsAtTheFirstUnknownWordKeepingEarlierSwitches) {
  for (const char* word : {"renamed", "listx", "v", "mo", "mov", "x", "dir", "audi", "spn", "plans", "pla", "plat",
                           "undone", "und", "undx", "p", "u", "z", "zi", "zips", "zix"}) {
    SCOPED_TRACE(word);
    // The unknown word stands between two good ones: quiet must be set and scan must not, which
    // shows that reading stops at the unknown word and does not skip over it.
    const Parsed p = parse({"quiet", word, "scan"});
    EXPECT_FALSE(p.ok);
    // The whole output is compared, so a second warning or a changed blank line fails too.
    EXPECT_EQ(p.out, std::string("\nWARNING:\n\n'") + word + "' is not a valid command\n\n");
    EXPECT_TRUE(p.o.quiet);
    EXPECT_FALSE(p.o.scan);
  }
  // The rejected word's own switch stays on.
  EXPECT_TRUE(parse({"renamed"}).o.rename);
  const Parsed convert = parse({"convert"});
  // convert gets a line of its own before the usual warning, but it is refused like the other
  // unknown words.
  EXPECT_FALSE(convert.ok);
  EXPECT_EQ(convert.out, "Cannot convert this system to other formats\n\nWARNING:\n\n'convert' is not a valid command\n\n");
}

TEST(CommandWords, ConflictsAndModeCount) {
  struct Case {
    std::vector<const char*> words;
    // conflict and modes are separate findings. move with inplace is one mode and still a
    // conflict, while scan with list is two modes without modeConflict; it is parseCommandLine
    // that turns the latter into a Conflict verdict.
    bool conflict;
    int modes;
  };
  // Order can matter: rename then moveit counts one mode, moveit then rename counts two. Pairs
  // such as move and inplace are given both ways round because the conflict must not depend on
  // order.
  const Case cases[] = {
      {{"move", "inplace"}, true, 1},   {{"inplace", "move"}, true, 1}, {{"dirs", "inplace"}, true, 1},
      {{"sep_", "nosep"}, true, 0},     {{"nosep", "sepx"}, true, 0},   {{"nosep"}, false, 0},
      {{"dirs"}, false, 0},             {{"move"}, false, 1},           {{"scan", "list"}, false, 2},
      {{"rename", "moveit"}, false, 1}, {{"moveit", "rename"}, false, 2},
      // undo is a mode; plan goes with a run that changes the tree, or undo.
      {{"undo"}, false, 1},             {{"undo", "list"}, false, 2},   {{"rename", "undo"}, false, 2},
      {{"plan"}, false, 0},             {{"plan", "rename"}, false, 1}, {{"inplace", "plan"}, false, 1},
      {{"moveit", "plan"}, false, 1},   {{"undo", "plan"}, false, 1},   {{"plan", "list"}, true, 1},
      {{"scan", "plan"}, true, 1},      {{"plan", "audit"}, true, 1},   {{"version", "plan"}, true, 1},
      {{"plan", "messfiles"}, true, 1},
      // zip goes with a run that places images.
      {{"zip"}, false, 0},              {{"rename", "zip"}, false, 1},  {{"zip", "moveit"}, false, 1},
      {{"inplace", "zip", "plan"}, false, 1}, {{"list", "zip"}, true, 1}, {{"zip", "scan"}, true, 1},
      {{"undo", "zip"}, true, 1},       {{"zip", "audit"}, true, 1},    {{"messfiles", "zip"}, true, 1},
      {{"version", "zip"}, true, 1},
  };
  for (const Case& c : cases) {
    const Parsed p = parse(c.words);
    SCOPED_TRACE(c.words[0]);
    // A conflict is not a refusal: the words are all recognised, and only modeConflict tells that
    // they do not go together.
    EXPECT_TRUE(p.ok);
    EXPECT_EQ(p.o.modeConflict, c.conflict);
    EXPECT_EQ(modeCount(p.o), c.modes);
  }
  // A later separator replaces an earlier one.
  EXPECT_EQ(parse({"sep_", "sep-"}).o.sepChar, '-');
}

// The verdict on a whole command line, and the options a run gets: a list
// run also renames (its images go to the rename engine and it ends with the
// reports), and the usage text comes with the banner on standard output
// unless two modes were chosen.
TEST(CommandLine, VerdictAndTheRunsOptions) {
  using Verdict = CommandLine::Verdict;
  struct Case {
    std::vector<const char*> words;
    Verdict verdict;
    // What rename and version are checked against depends on the verdict: the run's mode for Run,
    // the plain switches for the others.
    bool rename;
    bool version;
  };
  // A line without a mode gives Usage with version on, and so does plan alone, since plan counts
  // as no mode. With two modes version stays as the words left it: off for scan with list, on for
  // version with scan.
  const Case cases[] = {
      {{}, Verdict::Usage, false, true},
      {{"quiet"}, Verdict::Usage, false, true},
      {{"bogus"}, Verdict::Usage, false, true},
      {{"scan", "list"}, Verdict::Conflict, false, false},
      {{"version", "scan"}, Verdict::Conflict, false, true},
      {{"move", "inplace"}, Verdict::Conflict, true, false},
      {{"list"}, Verdict::Run, true, false},
      {{"listd", "quiet"}, Verdict::Run, true, false},
      {{"scan"}, Verdict::Run, false, false},
      {{"rename"}, Verdict::Run, true, false},
      {{"version"}, Verdict::Run, false, true},
      {{"plan"}, Verdict::Usage, false, true},
      {{"list", "plan"}, Verdict::Conflict, false, false},
      {{"undo", "rename"}, Verdict::Conflict, true, false},
  };
  for (const Case& c : cases) {
    const CommandLine line = parseLine(c.words).line;
    // The first row has no words, so words[0] cannot be read there.
    SCOPED_TRACE(c.words.empty() ? "(none)" : c.words[0]);
    EXPECT_EQ(line.verdict, c.verdict);
    if (c.verdict == Verdict::Run) {
      const RunMode mode = line.options.mode;
      // True needs both halves, handing images to the engine and writing reports. A row expecting
      // false passes when either is missing.
      EXPECT_EQ(handsToEngine(mode) && writesReports(mode), c.rename);
      EXPECT_EQ(mode == RunMode::Version, c.version);
    } else {
      EXPECT_EQ(line.words.rename, c.rename);
      EXPECT_EQ(line.words.version, c.version);
    }
  }
}

// The one mode a run has, as the parser decides it, and the switches that
// shape it.
TEST(CommandLine, EachRunHasOneMode) {
  struct Case {
    std::vector<const char*> words;
    RunMode mode;
    bool subdirectories;
  };
  // rename with moveit is a single Collect run, in line with the mode count of one above. plan
  // leaves the mode as it was: undo with plan is still Undo.
  const Case cases[] = {
      {{"rename"}, RunMode::Rename, false},       {{"move"}, RunMode::Rename, false},
      {{"inplace"}, RunMode::Rename, false},      {{"list"}, RunMode::List, false},
      {{"listd"}, RunMode::List, true},           {{"scan"}, RunMode::Scan, false},
      {{"scannewd"}, RunMode::Scan, true},        {{"moveit"}, RunMode::Collect, true},
      {{"rename", "moveit"}, RunMode::Collect, true}, {{"audit3"}, RunMode::Audit, false},
      {{"messcrcfull"}, RunMode::MessExport, false}, {{"version"}, RunMode::Version, false},
      {{"undo"}, RunMode::Undo, false},             {{"undo", "plan"}, RunMode::Undo, false},
      {{"rename", "dirs", "plan"}, RunMode::Rename, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words.back());
    const CommandLine line = parseLine(c.words).line;
    // ASSERT ends the test here, so the options of a line that is not a run are never compared.
    ASSERT_EQ(line.verdict, CommandLine::Verdict::Run);
    EXPECT_EQ(line.options.mode, c.mode);
    EXPECT_EQ(line.options.subdirectories, c.subdirectories);
    // The expected value comes from the last word, so a row with plan must have it at the end. The
    // std::string makes this a comparison of text and not of pointers.
    EXPECT_EQ(line.options.plan, std::string(c.words.back()) == "plan");
  }
  // Five words on one line, to see that each reaches its own group of options and none undoes
  // another. changesnew- alone accounts for the three changeLog fields.
  const RunOptions moved = parseLine({"move", "dirs", "sep_", "changesnew-", "force63"}).line.options;
  EXPECT_TRUE(moved.move && moved.dirs && moved.names.sep && moved.names.force63);
  EXPECT_EQ(moved.names.sepChar, '_');
  EXPECT_TRUE(moved.changeLog.changes && moved.changeLog.changesNew && moved.changeLog.reverse);
  const RunOptions audit = parseLine({"audit2", "audit4"}).line.options;
  // The audit words add up: audit2 gives longNames and audit4 gives brackets, while parentheses
  // stays off because audit3 was not typed.
  EXPECT_TRUE(audit.audit.longNames && !audit.audit.parentheses && audit.audit.brackets);
}

// --help, -h and --version are whole words, exactly as typed; the first of
// them anywhere decides and the other words are not looked at (no warning).
// Any other spelling is a word like any other, one that is not recognised.
TEST(CommandLine, HelpAndVersionAreWholeWordsAsTyped) {
  using Verdict = CommandLine::Verdict;
  struct Case {
    std::vector<const char*> words;
    Verdict verdict;
  };
  // In a Usage row the unrecognised word must come first, because the expected warning is built
  // from words[0].
  const Case cases[] = {
      {{"--help"}, Verdict::Help},
      {{"-h"}, Verdict::Help},
      {{"--version"}, Verdict::Version},
      {{"list", "--help"}, Verdict::Help},
      {{"bogus", "convert", "--version"}, Verdict::Version},
      {{"scan", "list", "-h"}, Verdict::Help},
      {{"--version", "--help"}, Verdict::Version},
      {{"-h", "--version"}, Verdict::Help},
      {{"--HELP"}, Verdict::Usage},
      {{"-H"}, Verdict::Usage},
      {{"-help"}, Verdict::Usage},
      {{"--help="}, Verdict::Usage},
      {{"--versions"}, Verdict::Usage},
      {{"--Version"}, Verdict::Usage},
      {{"-v"}, Verdict::Usage},
      {{"help"}, Verdict::Usage},
      {{"--"}, Verdict::Usage},
  };
  for (const Case& c : cases) {
    const auto [line, out] = parseLine(c.words);
    SCOPED_TRACE(c.words.back());
    EXPECT_EQ(line.verdict, c.verdict);
    if (c.verdict == Verdict::Usage) {
      EXPECT_EQ(out, std::string("\nWARNING:\n\n'") + c.words[0] + "' is not a valid command\n\n");
    } else {
      // The parser only gives the verdict and prints no help or version text itself. Nor do bogus
      // and convert before --version leave their usual lines.
      EXPECT_EQ(out, "");
      // Words before the deciding one leave no switch either: list in front of --help stays off.
      EXPECT_EQ(flags(line.words), "");
    }
  }
}

}  // namespace
