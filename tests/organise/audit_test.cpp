// SPDX-License-Identifier: MIT
#include "organise/audit.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include "catalog/rom_database.h"
#include "catalog/info_config.h"
#include "base/output_files.h"
#include "base/run_options.h"
#include "support/test_support.h"

using namespace nolt;
using namespace nolt::base;
using namespace nolt::catalog;
using namespace nolt::organise;

namespace {

using namespace testing_support;

// The two groups of every built-in display name, in table order.
const char* const kBuiltInGroups = R"((199x)
(Supervision)
(199x)
(Supervision)
(199x)
(-)
(199x)
(Supervision)
(199x)
(Travellmate)
(1992)
(Bon Treasure)
(199x)
(-)
(199x)
(Supervision)
(199x)
(Travellmate)
(1992)
(Bon Treasure)
(1992)
(GTC Inc)
(1992)
(Bon Treasure)
(1992)
(Bon Treasure)
(1992)
(Thin Chen Enterprise)
(1992)
(Bon Treasure)
(1992)
(Sachen)
(1991)
(GTC Inc)
(1992)
(-)
(199x)
(-)
(1992)
(Bon Treasure)
(1992)
(Bon Treasure)
(199x)
(-)
(1992)
(Thin Chen Enterprise)
(199x)
(-)
(199x)
(-)
(1992)
(Thin Chen Enterprise)
(199x)
(Bon Treasure)
(199x)
(-)
(1992)
(Bon Treasure)
(1992)
(Thin Chen Enterprise)
(1992)
(Thin Chen Enterprise)
(1992)
(B.I.T.S)
)";

// Strings at namespace scope are initialised from top to bottom, so this has to stay above
// kYearsUnmatched and the cases that build on it.
const std::string kHeading = "Unmatched listings in NoltInfo.cfg\n";
const std::string kYearsConfig = "[SVISION]\n(199x):A\n(1992):B\n";
// The patterns of kYearsConfig take the names holding (199x) or (1992), which leaves the single
// built-in name from 1991. The line with one blank closes the list.
const std::string kYearsUnmatched = kHeading + "Hash Block (1991) (GTC Inc)\n \n";
const std::string kNoEntries = "NoltInfo.cfg not found or no entries for [SVISION]\n \n";

// Builds the listing expected when only the entries before first are matched: namesFrom(1) leaves
// out entry 0 alone.
std::string namesFrom(int first) {
  std::string r;
  for (int i = first; i < kEntryCount; ++i) r += std::string(RomTable::builtIn().displayName(i)) + "\n";
  return r;
}

struct AuditCase {
  const char* name;
  std::string config;
  bool audit2, audit3, audit4, quiet;
  std::string expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// AuditCase; without it a failure would show the parameter as raw bytes.
void PrintTo(const AuditCase& c, std::ostream* os) { *os << c.name; }

// An empty pattern ends the list: in EmptyPatternHidesLater "Alien" takes entry 0, ":b" stops the
// search, and "*:c" is not tried for entries 1 onwards. Put first, it gives the same text as a
// file without the section. Audit2NoLongNames adds nothing because no built-in name is over the
// length limit.
std::vector<AuditCase> auditCases() {
  return {
      {"Plain", kYearsConfig, false, false, false, false, kYearsUnmatched},
      {"QuietChangesNothing", kYearsConfig, false, false, false, true, kYearsUnmatched},
      {"Audit2NoLongNames", kYearsConfig, true, false, false, false, kYearsUnmatched},
      {"Audit3Groups", kYearsConfig, false, true, false, false, kBuiltInGroups + kYearsUnmatched},
      {"AllVariants", kYearsConfig, true, true, true, false, kBuiltInGroups + kYearsUnmatched},
      {"StarMatchesAll", "[SVISION]\n*:All\n", false, false, false, false, kHeading + "[None found]\n \n"},
      {"EmptyFirstPattern", "[SVISION]\n:x\n*:y\n", false, false, false, false, kHeading + kNoEntries},
      {"NoSection", "*:y\n", false, false, false, false, kHeading + kNoEntries},
      {"EmptyPatternHidesLater", "[SVISION]\nAlien:a\n:b\n*:c\n", false, false, false, false,
       kHeading + namesFrom(1) + " \n"},
  };
}

class AuditTable : public ::testing::TestWithParam<AuditCase> {};

TEST_P(AuditTable, PrintsExactOutput) {
  const AuditCase& c = GetParam();
  TempDir program;
  writeText(program.path() / "NoltInfo.cfg", c.config);
  TestRun run(program.path(), program.path());
  CapturedConsole& console = run.console;
  // The audit takes no quiet switch: its output is the same with quiet.
  const base::AuditOptions options{c.audit2, c.audit3, c.audit4};
  catalog::InfoConfig info;

  catalog::readInfoConfig(run.services, run.places.home, info);
  auditInfoConfig(run.services, options, run.places.home, info, catalog::RomTable::builtIn());

  EXPECT_EQ(console.out(), c.expected);
  EXPECT_EQ(console.err(), "");
}

INSTANTIATE_TEST_SUITE_P(Configs, AuditTable, ::testing::ValuesIn(auditCases()),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(Audit, MissingConfigReportedTwice) {
  TempDir program;
  TestRun run(program.path(), program.path());
  CapturedConsole& console = run.console;
  base::AuditOptions options;
  catalog::InfoConfig info;
  const std::string cannotOpen = "Cannot open " + run.places.home + "NoltInfo.cfg Using Defaults\n";

  catalog::readInfoConfig(run.services, run.places.home, info);
  auditInfoConfig(run.services, options, run.places.home, info, catalog::RomTable::builtIn());

  // The failed read leaves info unloaded, so the audit tries again itself. It does so after
  // writing the heading, which is why the second notice stands below it.
  EXPECT_EQ(console.out(), cannotOpen + kHeading + cannotOpen + kNoEntries);
}

TEST(Audit, ReadsConfigWhenNotReadYet) {
  TempDir program;
  writeText(program.path() / "NoltInfo.cfg", kYearsConfig);
  TestRun run(program.path(), program.path());
  CapturedConsole& console = run.console;
  base::AuditOptions options;
  catalog::InfoConfig info;

  // Nothing has filled info here, so the audit must load the file itself to find the unmatched
  // entry.
  auditInfoConfig(run.services, options, run.places.home, info, catalog::RomTable::builtIn());

  EXPECT_TRUE(info.loaded);
  EXPECT_EQ(console.out(), kYearsUnmatched);
}

struct GroupCase {
  const char* name;
  std::string displayName;
  bool audit3, audit4;
  std::string expected;
};

void PrintTo(const GroupCase& c, std::ostream* os) { *os << c.name; }

// Text is written while a depth is not zero, and a closer adds a newline. In "Foo) Bar" the closer
// takes the depth from 0 to -1: it is not written itself, but its newline and " Bar" are, and the
// notice follows on the same line. Parentheses and brackets count separately, parentheses first
// for each character. In "[a)b]" both depths are non-zero after ")", so "b" and "]" come out
// twice; the brackets then balance and only () is reported.
std::vector<GroupCase> groupCases() {
  return {
      {"BalancedSilent", "Alien (199x) (Supervision)", false, false, ""},
      {"Nested", "(a (b) c)", true, false, "(a (b)\n c)\n"},
      {"StrayCloser", "Foo) Bar", false, false, "unmatched () Foo) Bar\n"},
      {"StrayCloserWritesRest", "Foo) Bar", true, false, "\n Barunmatched () Foo) Bar\n"},
      {"Brackets", "Name [b1] (x)", false, true, "[b1]\n"},
      {"BracketsAndParens", "Name [b1] (x)", true, true, "[b1]\n(x)\n"},
      {"OpenBracket", "X [b", false, false, "unmatched [] X [b\n"},
      {"OpenBracketWritten", "X [b", false, true, "[bunmatched [] X [b\n"},
      {"BothUnbalanced", "((x]", false, false, "unmatched () ((x]\nunmatched [] ((x]\n"},
      {"Interleaved", "[a)b]", true, true, "[a\n)bb]]\nunmatched () [a)b]\n"},
  };
}

class GroupTable : public ::testing::TestWithParam<GroupCase> {};

TEST_P(GroupTable, WritesGroupsAndNotices) {
  const GroupCase& c = GetParam();
  base::Console out;
  CapturedConsole console(out);
  base::AuditOptions options;
  options.parentheses = c.audit3;
  options.brackets = c.audit4;

  // The switches decide only whether groups are written; the notices for unbalanced names come
  // with both off, as StrayCloser and OpenBracket show.
  auditNameGroups(out.out, options, c.displayName);

  EXPECT_EQ(console.out(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Names, GroupTable, ::testing::ValuesIn(groupCases()),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(Audit, LongNameOver60Characters) {
  base::Console out;
  CapturedConsole console(out);
  base::RunOptions options;
  const std::string name61(61, 'n');

  // The limit itself is allowed: 60 characters give no line, 61 are the first length reported.
  auditLongName(out.out, std::string(60, 'm'));
  auditLongName(out.out, name61);

  EXPECT_EQ(console.out(), "Long: [61] " + name61 + "\n");
}

}  // namespace
