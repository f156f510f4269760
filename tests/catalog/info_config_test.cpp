// SPDX-License-Identifier: MIT
#include "catalog/info_config.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "catalog/rom_database.h"
#include "platform/platform.h"
#include "support/test_support.h"

using namespace nolt;
using namespace nolt::base;
using namespace nolt::catalog;

namespace {

using namespace testing_support;

// Directories are written with '/' here and compared in the platform's form.
std::string dir(const std::string& text) { return nativePaths(text); }

// A test-side copy of the compared fields of a DirPattern. The defaulted comparison lets whole
// vectors be checked with one EXPECT_EQ.
struct Pat {
  std::string pattern;
  std::string directory;
  std::string extension;
  bool listMissing;
  bool operator==(const Pat&) const = default;
};

// GoogleTest finds this by argument lookup and uses it in failure messages, so it has to stay in
// the namespace of Pat. The flag prints as 1 or 0.
void PrintTo(const Pat& p, std::ostream* os) {
  *os << "{\"" << p.pattern << "\", \"" << p.directory << "\", \"" << p.extension << "\", " << p.listMissing << "}";
}

// Keeps the order of the table, which is part of what is checked, since matchPattern answers with
// the position of the first pattern that fits.
std::vector<Pat> patternsOf(const InfoConfig& info) {
  std::vector<Pat> r;
  for (const DirPattern& p : info.patterns) r.push_back({p.pattern, p.directory, p.extension, p.listMissing});
  return r;
}

// One configuration file and everything that reading it should leave behind. The messages are the
// complete console output, so an empty string demands silence.
struct ConfigCase {
  const char* name;
  std::string file;
  std::vector<Pat> patterns;
  std::uint32_t crcKey;
  std::string extensions;
  std::string messages;
};

void PrintTo(const ConfigCase& c, std::ostream* os) { *os << c.name; }

std::string repeat(char c, std::size_t n) { return std::string(n, c); }

// The expected result of reading numberedLines with the same count: the line "p0:d" becomes
// pattern "p0" with directory "d/", no extension and listMissing set. The two functions have to
// change together.
std::vector<Pat> numberedPatterns(int count) {
  std::vector<Pat> r;
  for (int i = 0; i < count; ++i) r.push_back({"p" + std::to_string(i), dir("d/"), "", true});
  return r;
}

std::string numberedLines(int count) {
  std::string r;
  for (int i = 0; i < count; ++i) r += "p" + std::to_string(i) + ":d\n";
  return r;
}

// Each case starts from a fresh InfoConfig, so a key of 0 and the list ".bin.sv" are the values
// left when the file sets neither. Lines outside [SVISION] set nothing and are not reported as
// unreadable, though an overlong line is reported even there. Inside the section, KEY= and EXT=
// are recognised before the colon is looked for, so "KEY=a:b" gives the key 0xa and not a pattern.
std::vector<ConfigCase> configCases() {
  // 254 + 5 + 41 characters. The reader takes the first 254 as one piece and reports it as too
  // long; what remains, "Tail:" and the D's, is then read as a line of its own and becomes a
  // pattern.
  const std::string longLine = repeat('L', 254) + "Tail:" + repeat('D', 41);  // 300 characters
  // The lengths count the line end: 2 + 250 + 1 = 253 is refused, while the next line, 2 + 249 + 1
  // = 252, is the longest one accepted.
  const std::string line253 = "A:" + repeat('d', 250) + "\n";
  const std::string line252 = "B:" + repeat('e', 249) + "\n";
  // Some cases depend on exact counts. NulEndsLine passes the length 30 (10 + 12 + 8) because a
  // plain literal would end at the NUL. With 63 patterns the KEY line after them is still read;
  // the 64th pattern ends the reading, so there the key stays 0 and "last:x" is not added. An
  // extension of five characters is kept; one of six is dropped with a message, but its pattern
  // remains and the "n" after it still clears listMissing.
  return {
      {"NoSection", "KEY=12\nEXT=sv\nA:B\nnonsense\n", {}, 0, ".bin.sv", ""},
      {"EmptyFile", "", {}, 0, ".bin.sv", ""},
      {"KeyAndExtInOtherSection", "[OTHER]\nKEY=12\nEXT=sv\nA:B\n[SVISION]\nx:y\n", {{"x", dir("y/"), "", true}}, 0,
       ".bin.sv", ""},
      {"OtherHeaderEndsSection", "[SVISION]\nA:one\n[OTHER]\nB:two\nstray\n[SVISION]\nC:three\n",
       {{"A", dir("one/"), "", true}, {"C", dir("three/"), "", true}}, 0, ".bin.sv", ""},
      {"HeaderAgainKeepsSection", "[SVISION]\nA:one\n[SVISION] again\nB:two\n",
       {{"A", dir("one/"), "", true}, {"B", dir("two/"), "", true}}, 0, ".bin.sv", ""},
      {"HeaderIsCaseSensitive", "[svision]\nA:one\n", {}, 0, ".bin.sv", ""},
      {"BracketWithColonIsPattern", "[SVISION]\n[b]:Bad\n", {{"[b]", dir("Bad/"), "", true}}, 0, ".bin.sv", ""},
      {"HeaderWithColonOpensSection", "[SVISION]:x\nA:one\n", {{"A", dir("one/"), "", true}}, 0, ".bin.sv", ""},
      {"ExtWithoutDot", "[SVISION]\nEXT=bin\n", {}, 0, ".bin", ""},
      {"ExtWithDot", "[SVISION]\nEXT=.bin.sv\n", {}, 0, ".bin.sv", ""},
      {"ExtStopsAtControlAndLaterWins", "[SVISION]\nEXT=.gb\tjunk\r\nEXT=.sv\xE9x\r\n", {}, 0, ".sv", ""},
      {"ExtEmptyGivesDot", "[SVISION]\nEXT=\n", {}, 0, ".", ""},
      {"KeyPlain", "[SVISION]\nKEY=1234abCD\n", {}, 0x1234abcd, ".bin.sv", ""},
      {"KeyPrefixAndBlanks", "[SVISION]\nKEY=  0xFFzz\n", {}, 0xff, ".bin.sv", ""},
      {"KeyNoDigits", "[SVISION]\nKEY=zz\n", {}, 0, ".bin.sv", ""},
      {"KeyTooLargeSaturates", "[SVISION]\nKEY=1FFFFFFFF\n", {}, 0xFFFFFFFF, ".bin.sv", ""},
      {"KeyNegative", "[SVISION]\nKEY=-2\n", {}, 0xFFFFFFFE, ".bin.sv", ""},
      {"KeyWithColonIsNoPattern", "[SVISION]\nKEY=a:b\nEXT=x:y\n", {}, 0xa, ".x:y", ""},
      {"FlagsAndExtensions",
       "[SVISION]\nP1:Dir\nP2:Dir;;n\nP3:Dir;sv;N\nP4:Dir;sv;x\nP5:Dir;sv\nP6:Dir;sv;Nonsense\n(-):;;N\n",
       {{"P1", dir("Dir/"), "", true},
        {"P2", dir("Dir/"), "", false},
        {"P3", dir("Dir/"), "sv", false},
        {"P4", dir("Dir/"), "sv", true},
        {"P5", dir("Dir/"), "sv", true},
        {"P6", dir("Dir/"), "sv", false},
        {"(-)", dir("/"), "", false}},
       0, ".bin.sv", ""},
      {"ExtensionLength", "[SVISION]\nA:Dir;abcde\nB:Dir;abcdef;n\n",
       {{"A", dir("Dir/"), "abcde", true}, {"B", dir("Dir/"), "", false}}, 0, ".bin.sv",
       "Extensions in .cfg file must be < 6 chars\n"},
      {"BlanksKept", "[SVISION]\n Bon : Dir ;sv ;N\n", {{" Bon ", dir(" Dir /"), "sv ", false}}, 0, ".bin.sv", ""},
      {"DirectorySeparators", "[SVISION]\nA:Games\\Puzzle\nB:Games/Puzzle/\nC:Sorted\\\nD:Sorted\n",
       {{"A", dir("Games/Puzzle/"), "", true},
        {"B", dir("Games/Puzzle/"), "", true},
        {"C", dir("Sorted/"), "", true},
        {"D", dir("Sorted/"), "", true}},
       0, ".bin.sv", ""},
      {"RestEndsAtControlOrHighByte", "[SVISION]\nA:Dir\tx;sv\nB:Di\x80r;sv\nC:Dir;sv;N\r\n",
       {{"A", dir("Dir/"), "", true}, {"B", dir("Di/"), "", true}, {"C", dir("Dir/"), "sv", false}}, 0, ".bin.sv",
       ""},
      {"EmptyPatternKept", "[SVISION]\n:Dir\nA:B\n", {{"", dir("Dir/"), "", true}, {"A", dir("B/"), "", true}}, 0,
       ".bin.sv", ""},
      {"ShortLinesCommentsAndUnknown", "[SVISION]\na\nab\n#A:B\nhello\nab", {}, 0, ".bin.sv",
       "Cannot interpret \"ab\n\"\nCannot interpret \"hello\n\"\n"},
      {"LineLengthLimits", "[SVISION]\n" + line253 + line252, {{"B", dir(repeat('e', 249) + "/"), "", true}}, 0,
       ".bin.sv", "Line [" + line253 + "] to long in .cfg file\n"},
      {"LongLineSplit", "[SVISION]\n" + longLine + "\n", {{"Tail", dir(repeat('D', 41) + "/"), "", true}}, 0,
       ".bin.sv", "Line [" + repeat('L', 254) + "] to long in .cfg file\n"},
      {"LongLineOutsideSection", longLine + "\n", {}, 0, ".bin.sv",
       "Line [" + repeat('L', 254) + "] to long in .cfg file\n"},
      {"NulEndsLine", std::string("[SVISION]\nA:one\0B:two\nC:three\n", 30),
       {{"A", dir("one/"), "", true}, {"C", dir("three/"), "", true}}, 0, ".bin.sv", ""},
      {"SixtyThreePatterns", "[SVISION]\n" + numberedLines(63) + "KEY=5\n", numberedPatterns(63), 5, ".bin.sv", ""},
      {"SixtyFourPatterns", "[SVISION]\n" + numberedLines(64) + "KEY=5\nlast:x\n", numberedPatterns(64), 0,
       ".bin.sv", "Only 64 patterns allowed!\n"},
  };
}

// The fixture holds no state; it only carries the case. Each case runs as a separate test with its
// own directory and configuration.
class ConfigTable : public ::testing::TestWithParam<ConfigCase> {};

TEST_P(ConfigTable, ReadsFileIntoConfig) {
  const ConfigCase& c = GetParam();
  TempDir program;
  writeText(program.path() / "NoltInfo.cfg", c.file);
  TestRun run(program.path(), program.path());
  CapturedConsole& console = run.console;
  InfoConfig info;

  readInfoConfig(run.services, run.places.home, info);

  // Expected for each case, including the empty file and the one without a section: loaded says
  // that the file was opened and read, not that anything useful was in it.
  EXPECT_TRUE(info.loaded);
  EXPECT_EQ(patternsOf(info), c.patterns);
  EXPECT_EQ(info.crcKey, c.crcKey);
  EXPECT_EQ(info.extensionList, c.extensions);
  EXPECT_EQ(console.out(), c.messages);
  EXPECT_EQ(console.err(), "");
}

// The case name becomes part of the test name, so names in the table must be unique and made of
// letters and digits.
INSTANTIATE_TEST_SUITE_P(Files, ConfigTable, ::testing::ValuesIn(configCases()),
                         [](const auto& param) { return std::string(param.param.name); });

// The reader takes no options: quiet cannot silence its messages.
TEST(InfoConfig, MessagesPrintedUnderQuiet) {
  TempDir program;
  writeText(program.path() / "NoltInfo.cfg", "[SVISION]\nwhat\nA:B;toolong\n");
  TestRun run(program.path(), program.path());
  CapturedConsole& console = run.console;
  InfoConfig info;

  readInfoConfig(run.services, run.places.home, info);

  // The quoted line keeps its line end, which is why the closing quote stands on the next line.
  // The messages come in the order of the lines that cause them.
  EXPECT_EQ(console.out(), "Cannot interpret \"what\n\"\nExtensions in .cfg file must be < 6 chars\n");
}

TEST(InfoConfig, MissingFileUsesDefaultsAndTriesAgain) {
  TempDir program;
  TestRun run(program.path(), program.path());
  CapturedConsole& console = run.console;
  InfoConfig info;
  // Cleared first, so that finding ".bin.sv" below proves that the failed read itself puts the
  // default in place.
  info.extensionList = "";
  const std::string path = run.places.home + "NoltInfo.cfg";

  readInfoConfig(run.services, run.places.home, info);
  // A failed open leaves loaded false, and that is what lets the second call look for the file
  // again.
  EXPECT_FALSE(info.loaded);
  EXPECT_TRUE(info.patterns.empty());
  EXPECT_EQ(info.crcKey, 0u);
  EXPECT_EQ(info.extensionList, ".bin.sv");

  writeText(program.path() / "NoltInfo.cfg", "[SVISION]\nA:B\n");
  readInfoConfig(run.services, run.places.home, info);
  EXPECT_TRUE(info.loaded);
  EXPECT_EQ(patternsOf(info), (std::vector<Pat>{{"A", dir("B/"), "", true}}));
  // The console covers both calls, so this also shows that the successful second read prints
  // nothing.
  EXPECT_EQ(console.out(), "Cannot open " + path + " Using Defaults\n");
}

TEST(InfoConfig, ReadOnlyOncePerRun) {
  TempDir program;
  writeText(program.path() / "NoltInfo.cfg", "[SVISION]\nKEY=7\nA:B\n");
  TestRun run(program.path(), program.path());
  CapturedConsole& console = run.console;
  InfoConfig info;

  readInfoConfig(run.services, run.places.home, info);
  // The new file differs in key and patterns and has a line that would be reported. A second read
  // would therefore show in each of the three checks below.
  writeText(program.path() / "NoltInfo.cfg", "[SVISION]\nKEY=9\nC:D\nE:F\nwhat\n");
  readInfoConfig(run.services, run.places.home, info);

  EXPECT_EQ(info.crcKey, 7u);
  EXPECT_EQ(patternsOf(info), (std::vector<Pat>{{"A", dir("B/"), "", true}}));
  EXPECT_EQ(console.out(), "");
}

// Entries whose display name the single pattern matches.
struct MatchCase {
  const char* name;
  std::string pattern;
  std::vector<int> matching;
};

void PrintTo(const MatchCase& c, std::ostream* os) { *os << c.name; }

std::vector<int> allEntries() {
  std::vector<int> r;
  for (int i = 0; i < kEntryCount; ++i) r.push_back(i);
  return r;
}

// A star in front of other characters makes them a set of first letters in either case: "*tT"
// picks the names starting with T, and "**" looks for names starting with a star, of which there
// are none. Elsewhere a star separates pieces that must all occur, in any order and with matching
// case. "Super" also occurs in "Supervision", but those names have (199x), so "Super*(1992)"
// leaves 28 and 29. A trailing star adds no condition, and a lone star matches all entries.
std::vector<MatchCase> matchCases() {
  return {
      {"FirstLetters", "*tT", {30, 31}},
      {"FirstLettersAnyCase", "*abC", {0, 1, 2, 3, 4, 5, 6, 7, 8}},
      {"StarStarIsLetterSet", "**", {}},
      {"PlainIsCaseSensitive", "(199x)", {0, 1, 2, 3, 4, 6, 7, 8, 18, 21, 23, 24, 26, 27}},
      {"PlainUpperCaseMatchesNothing", "(199X)", {}},
      {"Substring", "Block", {1, 2, 16, 28}},
      {"PiecesBoth", "Super*(1992)", {28, 29}},
      {"PiecesAnyOrder", "(1992)*Super", {28, 29}},
      {"PiecesAllNeeded", "Bon*Super", {28}},
      {"TrailingStar", "Alien*", {0}},
      {"LoneStar", "*", allEntries()},
  };
}

class MatchTable : public ::testing::TestWithParam<MatchCase> {};

TEST_P(MatchTable, MatchesDisplayNames) {
  InfoConfig info;
  info.patterns.push_back({GetParam().pattern, dir("x/"), "", true});
  std::vector<int> matching;
  for (int i = 0; i < kEntryCount; ++i) {
    const int r = matchPattern(info, RomTable::builtIn(), i);
    // The table holds one pattern, so the only valid answers are its index 0 and -1 for no match.
    // ASSERT ends the case at the first other value.
    ASSERT_TRUE(r == 0 || r == -1) << r;
    if (r == 0) matching.push_back(i);
  }
  EXPECT_EQ(matching, GetParam().matching);
}

INSTANTIATE_TEST_SUITE_P(Patterns, MatchTable, ::testing::ValuesIn(matchCases()),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(MatchPattern, FirstMatchingPatternWins) {
  InfoConfig info;
  // The patterns are set directly, without the file reader. Entry 5 fits all three and gets the
  // lowest index, entry 26 fails only "(1992)" and gets 1, and entry 0 is left to the star.
  info.patterns = {{"(1992)", "a/", "", true}, {"Bon", "b/", "", true}, {"*", "c/", "", true}};
  EXPECT_EQ(matchPattern(info, RomTable::builtIn(), 5), 0);   // Cave Wonder (1992) (Bon Treasure)
  EXPECT_EQ(matchPattern(info, RomTable::builtIn(), 26), 1);  // Police Bust (199x) (Bon Treasure)
  EXPECT_EQ(matchPattern(info, RomTable::builtIn(), 0), 2);
}

TEST(MatchPattern, EmptyPatternEndsTable) {
  InfoConfig info;
  // Entry 2 is a "Block" name and would match index 2, but the empty pattern at index 1 stops the
  // search first. The file reader keeps empty patterns, so a line such as ":Dir" cuts off the
  // patterns after it.
  info.patterns = {{"Alien", "a/", "", true}, {"", "b/", "", true}, {"Block", "c/", "", true}};
  EXPECT_EQ(matchPattern(info, RomTable::builtIn(), 0), 0);
  EXPECT_EQ(matchPattern(info, RomTable::builtIn(), 2), -1);
}

TEST(MatchPattern, NoPatternsOrBadIndexMatchNothing) {
  InfoConfig info;
  EXPECT_EQ(matchPattern(info, RomTable::builtIn(), 0), -1);
  // A lone star fits any real entry, so the two results below can only come from the index: one
  // just below the valid range and one just past its end.
  info.patterns = {{"*", "a/", "", true}};
  EXPECT_EQ(matchPattern(info, RomTable::builtIn(), -1), -1);
  EXPECT_EQ(matchPattern(info, RomTable::builtIn(), kEntryCount), -1);
}

}  // namespace
