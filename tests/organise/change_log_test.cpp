// SPDX-License-Identifier: MIT
#include "organise/change_log.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>

#include "base/output_files.h"
#include "base/run_options.h"
#include "support/test_support.h"

using namespace nolt;
using namespace nolt::base;
using namespace nolt::organise;

namespace {

using namespace testing_support;

const std::string kAlien = "Alien (199x) (Supervision)";

struct LogCase {
  const char* name;
  ChangeLogOptions options;
  NameRules names = {};
  std::string currentName;
  std::string expected;  // empty: no line
};

void PrintTo(const LogCase& c, std::ostream* os) { *os << c.name; }

// The leading true turns logging on; the Off case uses a plain ChangeLogOptions{} instead and
// expects no line.
ChangeLogOptions changes(bool changesNew = false, bool reverse = false) { return {true, changesNew, reverse}; }

// With noSep set the blanks are removed and sepChar is not put in their place, so '_' does not
// appear in the NoSepRemovesBlanks result.
NameRules withSep(char sepChar, bool noSep = false) { return {true, sepChar, noSep, false}; }

// The old name loses what follows its last dot, unless that dot is its first character: "a.b.c"
// gives "a.b", ".alien" stays whole. With changesNew a line is dropped when this shortened name
// equals the new name, case included, after the separator rules are applied. So with '_' the file
// "Alien_(199x)_(Supervision).zip" is skipped, while the same name with blanks is logged.
std::vector<LogCase> logCases() {
  const std::string longName(300, 'n');
  return {
      {"Default", changes(), {}, "alien.bin", "N: \"" + kAlien + "\"  O: \"alien\"\n"},
      {"Reverse", changes(false, true), {}, "alien.bin", "O: \"alien\"  N: \"" + kAlien + "\"\n"},
      {"NewReverse", changes(true, true), {}, "alien.bin", "O: \"alien\"  N: \"" + kAlien + "\"\n"},
      {"Off", ChangeLogOptions{}, {}, "alien.bin", ""},
      {"NewSameNameSkipped", changes(true), {}, kAlien + ".BIN", ""},
      {"SameNameLoggedWithoutNew", changes(), {}, kAlien + ".bin", "N: \"" + kAlien + "\"  O: \"" + kAlien + "\"\n"},
      {"NewComparesCase", changes(true), {}, "alien (199x) (supervision).bin",
       "N: \"" + kAlien + "\"  O: \"alien (199x) (supervision)\"\n"},
      {"NewWithSepSkipsSeparatedName", changes(true), withSep('_'), "Alien_(199x)_(Supervision).zip", ""},
      {"NewWithSepLogsBlankName", changes(true), withSep('_'), kAlien + ".zip",
       "N: \"Alien_(199x)_(Supervision)\"  O: \"" + kAlien + "\"\n"},
      {"NoSepRemovesBlanks", changes(), withSep('_', true), "a.bin", "N: \"Alien(199x)(Supervision)\"  O: \"a\"\n"},
      {"NoDot", changes(), {}, "alien", "N: \"" + kAlien + "\"  O: \"alien\"\n"},
      {"OnlyLeadingDot", changes(), {}, ".alien", "N: \"" + kAlien + "\"  O: \".alien\"\n"},
      {"LeadingAndLastDot", changes(), {}, ".alien.bin", "N: \"" + kAlien + "\"  O: \".alien\"\n"},
      {"LastDotOnly", changes(), {}, "a.b.c", "N: \"" + kAlien + "\"  O: \"a.b\"\n"},
      {"TempName", changes(), {}, "{Nolt}" + kAlien + ".bin", "N: \"" + kAlien + "\"  O: \"{Nolt}" + kAlien + "\"\n"},
      {"LongNameKeptWhole", changes(), {}, longName + ".bin", "N: \"" + kAlien + "\"  O: \"" + longName + "\"\n"},
  };
}

class LogTable : public ::testing::TestWithParam<LogCase> {};

TEST_P(LogTable, WritesLineToConsoleAndFile) {
  const LogCase& c = GetParam();
  TempDir start;
  TestRun run(start.path(), start.path());
  CapturedConsole& console = run.console;
  base::Log changeLog("SVLog", run.services, run.places);

  logChange(changeLog, run.services.console.out, /*quiet=*/false, c.options, c.names, c.currentName, kAlien);

  EXPECT_EQ(console.out(), c.expected);
  if (c.expected.empty()) {
    // The log file is opened by the first line written, not by the constructor, so a run without
    // changes must leave no SVLog.txt behind.
    EXPECT_FALSE(changeLog.isOpen());
    EXPECT_FALSE(std::filesystem::exists(start.path() / "SVLog.txt"));
  } else {
    ASSERT_TRUE(changeLog.isOpen());
    // The log is still open when the file is read, so the line must already have reached it
    // without waiting for close.
    EXPECT_EQ(readText(start.path() / "SVLog.txt"), nativeLines(c.expected));
  }
  EXPECT_EQ(console.err(), "");
}

INSTANTIATE_TEST_SUITE_P(Names, LogTable, ::testing::ValuesIn(logCases()),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(ChangeLog, QuietStillWritesFileAndAppends) {
  TempDir start;
  writeText(start.path() / "SVLog.txt", "earlier run\n");
  TestRun run(start.path(), start.path());
  CapturedConsole& console = run.console;
  base::Log changeLog("SVLog", run.services, run.places);

  // Quiet silences the console only. Both lines must still land in the file, in call order and
  // after the text from the earlier run, which shows that opening the log does not truncate it.
  logChange(changeLog, run.services.console.out, /*quiet=*/true, changes(), {}, "alien.bin", kAlien);
  logChange(changeLog, run.services.console.out, /*quiet=*/true, changes(), {}, "x", "Juggler (1992) (Bon Treasure)");
  changeLog.close(run.services.console.err);

  EXPECT_EQ(console.out(), "");
  EXPECT_EQ(readText(start.path() / "SVLog.txt"),
            "earlier run\n" + nativeLines("N: \"" + kAlien + "\"  O: \"alien\"\nN: \"Juggler (1992) (Bon Treasure)\"  O: \"x\"\n"));
}

}  // namespace
