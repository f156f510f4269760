// SPDX-License-Identifier: MIT
// The MESS CRC file: header, the line of every entry, and how year groups,
// bad-dump groups and braced statuses move out of the name.
#include "catalog/mess_export.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "base/system.h"
#include "db_fixture.h"

using namespace nolt;
using namespace nolt::base;
using namespace nolt::catalog;

namespace {

using db_testing::DbRun;

// The version comes from kProgramVersion, so a new version number does not break the comparison.
// The rest must match the export byte for byte.
const std::string kHeader =
    "# This MESS CRC file was generated from Halvek's Nolt databases (" + std::string(kProgramVersion) + ")\n"
    "# Please keep this notice intact if editing this file\n"
    "# crc= Game Name | Year | Manufacturer | Emulation Status\n"
    "\n"
    "[svision]\n";

// The full output is compared, which fixes the order of the table, the CRC as eight lower-case
// digits with leading zeros, and the blank at the end of each line. The year group moves from the
// name to its own column; the manufacturer column stays empty, and the maker remains in the name.
TEST(ExportMessCrcFile, PrintsHeaderAndAllEntries) {
  DbRun run;
  run.db.knownCopies.assign(kEntryCount, 3);  // copy counts play no part
  exportMessCrcFile(run.services.console.out, RomTable::builtIn(), run.options.messFullNames);
  EXPECT_EQ(run.console.out(), kHeader +
      "8dbb2c53= Alien (Supervision) | 199x | | \n"
      "7e05d84f= Block Buster & Cross High (Supervision) | 199x | | \n"
      "0a3db285= Block Buster (-) | 199x | | \n"
      "5e6706b9= Brain Power (Supervision) | 199x | | \n"
      "8847c439= Carrier (Travellmate) | 199x | | \n"
      "e0266ce7= Cave Wonder (Bon Treasure) | 1992 | | \n"
      "c92382ce= Challenger Tank (-) | 199x | | \n"
      "4a458aa8= Chimera (Supervision) | 199x | | \n"
      "10dcc110= Crystball (Travellmate) | 199x | | \n"
      "32ccdf89= Delta Hero (Bon Treasure) | 1992 | | \n"
      "01cb8364= Eagle Plan (GTC Inc) | 1992 | | \n"
      "a6cbb074= Earth Defender (Bon Treasure) | 1992 | | \n"
      "917cab48= Fatal Craft (Bon Treasure) | 1992 | | \n"
      "581703be= Galaxy Fighter (Thin Chen Enterprise) | 1992 | | \n"
      "cef3f295= Grand Prix (Bon Treasure) | 1992 | | \n"
      "112f5eed= Happy Pairs (Sachen) | 1992 | | \n"
      "6bd7c885= Hash Block (GTC Inc) | 1991 | | \n"
      "25ddd6e1= Hero Kid (-) | 1992 | | \n"
      "7d8a607f= Jacky Lucky (-) | 199x | | \n"
      "aa4372d4= Jaguar Bomber (Bon Treasure) | 1992 | | \n"
      "32e68d6f= Juggler (Bon Treasure) | 1992 | | \n"
      "6f8abaf9= Linear Racing (-) | 199x | | \n"
      "e406a91c= Magincross (Thin Chen Enterprise) | 1992 | | \n"
      "85dc8111= Olympic Trials (-) | 199x | | \n"
      "748f9dae= P-52 Sea Battle (-) | 199x | | \n"
      "17a4ca40= Penguin Hideout (Thin Chen Enterprise) | 1992 | | \n"
      "531f0b51= Police Bust (Bon Treasure) | 199x | | \n"
      "45204dc4= Soccer Champion (-) | 199x | | \n"
      "d46ab5e0= Super Block (Bon Treasure) | 1992 | | \n"
      "59c7ff64= Super Kong (Thin Chen Enterprise) | 1992 | | \n"
      "3d5f3964= Tasac 2010 (Thin Chen Enterprise) | 1992 | | \n"
      "bd004cb7= Tennis Pro '92 (B.I.T.S) | 1992 | | \n");
  EXPECT_EQ(run.console.err(), "");
}

TEST(ExportMessCrcFile, FullNamesKeepTheYearInTheName) {
  DbRun run;
  exportMessCrcFile(run.services.console.out, RomTable::builtIn(), true);
  const std::string out = run.console.out();
  // Searching backwards from position 0 can match only at the very start, so this tests for a
  // prefix. It is an ASSERT because the substr below would throw on output shorter than the
  // header.
  ASSERT_EQ(out.rfind(kHeader, 0), 0u);
  const std::string body = out.substr(kHeader.size());
  // The line is cut just after its line end so that the end is compared too. With the year left in
  // the name its column is empty, which gives two blanks between the bars.
  EXPECT_EQ(body.substr(0, body.find('\n') + 1), "8dbb2c53= Alien (199x) (Supervision) |  | | \n");
  // The leading line end ties the match to the start of a line, and the closing one makes sure
  // nothing follows the last bar.
  EXPECT_NE(body.find("\nbd004cb7= Tennis Pro '92 (1992) (B.I.T.S) |  | | \n"), std::string::npos);
  EXPECT_EQ(std::count(body.begin(), body.end(), '\n'), 32);
}

// The entry text is eight CRC digits, a blank and the display name. The expected parts are
// compared exactly, so a blank at the end of a name, as in "Game (Maker) ", is intended.
struct FieldsCase {
  const char* entry;
  bool fullNames;
  const char* name;
  const char* year;
  const char* status;
};

void PrintTo(const FieldsCase& c, std::ostream* os) { *os << '"' << c.entry << '"' << (c.fullNames ? " full" : ""); }

class MessFieldsCase : public ::testing::TestWithParam<FieldsCase> {};

// An entry written as the table of known images lists it: the CRC, a
// blank, the display name.
RomEntry entryOf(const std::string& text) {
  RomEntry e;
  e.crc = std::uint32_t(std::stoul(text.substr(0, 8), nullptr, 16));
  // An entry of only eight digits has no name. The length check is needed because substr(9) on
  // eight characters would throw.
  e.displayName = text.size() > 9 ? text.substr(9) : "";
  return e;
}

TEST_P(MessFieldsCase, SplitsTheName) {
  const FieldsCase& c = GetParam();
  const MessFields f = messFields(entryOf(c.entry), c.fullNames);
  // The CRC went through a number in entryOf, so this checks that it is written back as the same
  // eight digits.
  EXPECT_EQ(f.crc, std::string(c.entry).substr(0, 8));
  EXPECT_EQ(f.name, c.name);
  EXPECT_EQ(f.year, c.year);
  EXPECT_EQ(f.status, c.status);
}

// A "(19" group is looked for before a "(20" one, so "(2001) (1995)" gives 1995 and leaves (2001)
// in the name. 2001 and 2002 count as years, 2003 does not. The "[b" mark must be lower case and
// leaves the name together with the character before it, while a braced status leaves that blank
// behind. Full names keep the year and the [b1] in the name, yet the status is still set. Text
// from "<" on is dropped, and a [b1] after it gives no status.
INSTANTIATE_TEST_SUITE_P(
    Marks, MessFieldsCase,
    ::testing::Values(
        FieldsCase{"12345678 Game (1994-05) (Maker)", false, "Game (Maker)", "1994-05", ""},
        FieldsCase{"12345678 Game (2001) (Maker)", false, "Game (Maker)", "2001", ""},
        FieldsCase{"12345678 Game (2001) (1995) (Maker)", false, "Game (2001) (Maker)", "1995", ""},
        FieldsCase{"12345678 Game (2002)", false, "Game", "2002", ""},
        FieldsCase{"12345678 Game (2003) (Maker)", false, "Game (2003) (Maker)", "", ""},
        // A "(19" group of no year shape stops the search: no later group is tried.
        FieldsCase{"12345678 Game (19 Mix) (2001)", false, "Game (19 Mix) (2001)", "", ""},
        FieldsCase{"12345678 Game (199", false, "Game (199", "", ""},
        // Whatever character precedes the group goes with it.
        FieldsCase{"12345678 Game-(1995)-Maker", false, "Game-Maker", "1995", ""},
        FieldsCase{"12345678 (1995) Game", false, " Game", "1995", ""},
        FieldsCase{"12345678 Game (1995) (Maker) [b1]", false, "Game (Maker)", "1995", "Known Bad Dump"},
        FieldsCase{"12345678 Game (1995) (Maker) [b1]", true, "Game (1995) (Maker) [b1]", "", "Known Bad Dump"},
        FieldsCase{"12345678 Game (1995) [b2] (Maker)", false, "Game (Maker)", "1995", "Known Bad Dump"},
        FieldsCase{"12345678 Game (1995)[b1]", false, "Game", "1995", "Known Bad Dump"},
        FieldsCase{"12345678 Game (1995) [b1", false, "Game", "1995", "Known Bad Dump"},
        FieldsCase{"12345678 Game (1995) (Maker) {Imperfect}", false, "Game (Maker) ", "1995", "Imperfect"},
        FieldsCase{"12345678 Game (1995) (Maker) {Imperfect}", true, "Game (1995) (Maker) ", "", "Imperfect"},
        FieldsCase{"12345678 Game {Beta", false, "Game ", "", "Beta"},
        // A bad dump wins over a braced status, which then stays in the name.
        FieldsCase{"12345678 Game [b1] {Beta}", false, "Game {Beta}", "", "Known Bad Dump"},
        FieldsCase{"12345678 Game (1995) (Maker) <alt> [b1]", false, "Game (Maker) ", "1995", ""},
        FieldsCase{"12345678 Game [B1] {b}", false, "Game [B1] ", "", "b"},
        FieldsCase{"12345678", false, "", "", ""}));

// An entry its DAT calls a bad dump exports as one, with its name whole.
TEST(MessFields, AnEntryTheDatCallsABadDumpIsOne) {
  RomEntry e = entryOf("12345678 Game (1995) (Maker) {Beta}");
  // The flag acts like a [b1] in the name: it takes the status column, so {Beta} is not read as a
  // status and stays in the name. The year still moves out.
  e.badDump = true;
  const MessFields f = messFields(e, false);
  EXPECT_EQ(f.name, "Game (Maker) {Beta}");
  EXPECT_EQ(f.year, "1995");
  EXPECT_EQ(f.status, "Known Bad Dump");
  // The flag is still set here. A name that also has the mark gives the same status, and the mark
  // is removed from the name as usual.
  e.displayName = "Game [b1]";
  EXPECT_EQ(messFields(e, false).status, "Known Bad Dump");
  EXPECT_EQ(messFields(e, false).name, "Game");
}

}  // namespace
