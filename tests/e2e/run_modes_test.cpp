// SPDX-License-Identifier: MIT
// Whole runs of the built binary for the modes that need no images: usage,
// refused words, conflicts, MESS export, audit, version, and list runs over
// a seeded database state.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "e2e/harness.h"
#include "version.h"

using namespace nolt;
using nolt::base::kProgramVersion;


namespace {

using e2e::banner;
using e2e::Sandbox;
using e2e::statsLine;
using testing_support::readBytes;
using testing_support::nativeLines;
using testing_support::nativePaths;
using testing_support::readText;
using testing_support::writeBytes;
using testing_support::writeText;

// Checks the program's text word for word by assembling the expected streams from shared pieces:
// the usage halves, the configuration notice, the missing header, the banner and the statistics
// line. Which stream carries the banner depends on the mode, so the tests compare standard output
// and standard error separately. Fresh sandboxes keep one run's files from reaching another, and
// several tests also check which files remain. The order of this table is part of the expectation:
// the missing list is compared in this order, and tests pick entries by index, such as 0 for the
// first and 31 for the last.
const char* const kNames[32] = {
    "Alien (199x) (Supervision)",
    "Block Buster & Cross High (199x) (Supervision)",
    "Block Buster (199x) (-)",
    "Brain Power (199x) (Supervision)",
    "Carrier (199x) (Travellmate)",
    "Cave Wonder (1992) (Bon Treasure)",
    "Challenger Tank (199x) (-)",
    "Chimera (199x) (Supervision)",
    "Crystball (199x) (Travellmate)",
    "Delta Hero (1992) (Bon Treasure)",
    "Eagle Plan (1992) (GTC Inc)",
    "Earth Defender (1992) (Bon Treasure)",
    "Fatal Craft (1992) (Bon Treasure)",
    "Galaxy Fighter (1992) (Thin Chen Enterprise)",
    "Grand Prix (1992) (Bon Treasure)",
    "Happy Pairs (1992) (Sachen)",
    "Hash Block (1991) (GTC Inc)",
    "Hero Kid (1992) (-)",
    "Jacky Lucky (199x) (-)",
    "Jaguar Bomber (1992) (Bon Treasure)",
    "Juggler (1992) (Bon Treasure)",
    "Linear Racing (199x) (-)",
    "Magincross (1992) (Thin Chen Enterprise)",
    "Olympic Trials (199x) (-)",
    "P-52 Sea Battle (199x) (-)",
    "Penguin Hideout (1992) (Thin Chen Enterprise)",
    "Police Bust (199x) (Bon Treasure)",
    "Soccer Champion (199x) (-)",
    "Super Block (1992) (Bon Treasure)",
    "Super Kong (1992) (Thin Chen Enterprise)",
    "Tasac 2010 (1992) (Thin Chen Enterprise)",
    "Tennis Pro '92 (1992) (B.I.T.S)",
};

// The usage line and the help lines, then (after the pause, when there is
// one) the list of files.
std::string usageWords() {
  // Kept apart from the list of files because the pause falls between the two in a usage error,
  // while --help prints them without it.
  return "Usage: NoltSV  \t[rename|move|scan[d]|scannew[d]|list[d]|audit[2]\n"
         "\t\t[changes[-]][changesnew[-]][quiet][dirs|inplace][deep][sepX]\n\n"
         "rename     = Rename files\n"
         "move       = Move files\n"
         "scan       = Generate listing of all files [w/dirs]\n"
         "scannew    = Generate listing of unknown files [w/dirs]\n"
         "list       = Lists files you have/need without renaming [w/dirs]\n"
         "audit      = Prints names not matching any line in Noltinfo.cfg\n"
         "inplace    = Renames files in same dir, not making 'Ren' dir\n"
         "changes    = Log rename/move operations (- reverses)\n"
         "changesnew = Log rename/move operations that change a filename\n"
         "dirs       = Move to dirs using Noltinfo.cfg info\n"
         "quiet      = Suppress most non-error messages\n"
         "sepX       = Replaces space in filenames with char X ('nosep' removes spaces)\n"
         "deep       = Adds more detail to scanfiles (where applicable)\n"
         "force63    = Force all filenames into Joliet CD format\n";
}

std::string usageFiles() {
  // The leading newline ends the prompt's line when the pause comes first; in the --help text it
  // gives a blank line instead.
  return "\n"
         "Several output files are created depending on selected options:\n\n"
         "NoltSV.db    = database of scanned ROMs\n"
         "SVMiss       = ROMs missing (if in rename/move/list mode)\n"
         "SVHave       = ROMS present (if in rename/move/list mode)\n"
         "SVScan       = log of 'scan' and 'scannew'\n"
         "SVLog        = log of 'changes' and 'changesnew'\n"
         "Nolt_ZIP     = log of ZIP errors\n"
         "Nolt_RAR     = log of RAR errors\n"
         "\n";
}

// The prompt has no newline of its own. runProcess gives the program an empty standard input, so
// the pause cannot hold up a run.
std::string usageBody() { return usageWords() + "Hit ENTER to continue " + usageFiles(); }

// The directory text already ends in a separator, so the file name follows it directly.
std::string noConfig(const Sandbox& s) { return "Cannot open " + s.programDirText() + "NoltInfo.cfg Using Defaults\n"; }

// The excluded text must bring its own leading space. For example, 22, 24 and " (8 excluded)" give
// "You are missing 22 of 24 ... ROMS (8 excluded)", where 24 is the 32 known names less the 8
// excluded ones.
std::string missHeader(int missing, int of, const std::string& excluded = "") {
  return "You are missing " + std::to_string(missing) + " of " + std::to_string(of) +
         " known Watara Supervision (" + std::string(kProgramVersion) + ") ROMS" + excluded + "\n\n";
}

TEST(RunModes, NoWordShowsUsagePauseAndStatistics) {
  Sandbox s;
  const auto r = s.run({});
  EXPECT_EQ(r.status, 2);
  // Banner and statistics go to standard output and the usage to standard error. The streams are
  // compared separately, so their order relative to each other is not checked.
  EXPECT_EQ(r.out, nativeLines(banner() + statsLine()));
  EXPECT_EQ(r.err, nativeLines(usageBody()));
  EXPECT_TRUE(e2e::tree(s.start()).empty());
}

TEST(RunModes, UnknownWordWarnsThenUsage) {
  Sandbox s;
  // The refused word stands between two valid modes; neither the one before it nor the one after
  // it gets to run.
  const auto r = s.run({"list", "renamed", "scan"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, nativeLines("\nWARNING:\n\n'renamed' is not a valid command\n\n" + banner() + statsLine()));
  EXPECT_EQ(r.err, nativeLines(usageBody()));
  // A MESS word before the refused word keeps its switch on: the usage
  // text comes without the statistics line, as in an export run.
  const auto mess = s.run({"messfiles", "bogus"});
  EXPECT_EQ(mess.out, nativeLines("\nWARNING:\n\n'bogus' is not a valid command\n\n" + banner()));
  EXPECT_EQ(mess.err, nativeLines(usageBody()));
  EXPECT_EQ(mess.status, 2);
}

// Words that choose no run do nothing and say so in the exit status too,
// whatever went wrong; the messages and their streams stay as they are.
TEST(RunModes, WordsThatChooseNoRunExitWithStatusTwo) {
  const std::string conflict =
      "Cannot use more than one of 'scan', 'list' or 'rename'\n"
      "and cannot mix 'sep' and 'nosep' or 'dirs' and 'inplace'\n";
  // The warning comes ahead of the banner, and the statistics line closes standard output.
  const auto refused = [](const char* word) {
    return "\nWARNING:\n\n'" + std::string(word) + "' is not a valid command\n\n" + banner() + statsLine();
  };
  struct Case {
    std::vector<std::string> words;
    std::string out, err;
  };
  // Three outcomes are covered. A refused word warns on standard output, even after a valid mode
  // as in "rename -n". Two modes together leave standard output empty and put banner, usage and
  // conflict on standard error. An option without a mode, "quiet", gives plain usage with no
  // warning, and does not silence the banner.
  const Case cases[] = {
      {{"foo"}, refused("foo"), usageBody()},
      {{"--list"}, refused("--list"), usageBody()},
      {{"rename", "-n"}, refused("-n"), usageBody()},
      {{"list", "rename"}, "", banner() + usageBody() + conflict},
      {{"quiet"}, banner() + statsLine(), usageBody()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words[0]);
    Sandbox s;
    // This CRC belongs to the first known name, Alien, so a rename that ran by mistake would move
    // the file and the tree check below would notice.
    writeBytes(s.start() / "a.bin", testing_support::imageWithCrc(0x8dbb2c53));
    const auto r = s.run(c.words);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, nativeLines(c.out));
    EXPECT_EQ(r.err, nativeLines(c.err));
    EXPECT_EQ(e2e::tree(s.start()), std::vector<std::string>{"a.bin"});
  }
  // A run that does its work keeps status 0.
  Sandbox s;
  // Missing every known image is a result and not a failure, so the status stays 0.
  EXPECT_EQ(s.run({"list"}).status, 0);
}

// --help and --version answer on standard output and do nothing else: no
// pause, no configuration or database read, no file written.
TEST(RunModes, HelpAndVersionPrintOnStandardOutputOnly) {
  // The two halves of the usage joined directly, without the "Hit ENTER" prompt.
  const std::string help = banner() + usageWords() + usageFiles();
  const std::string version = "NoltSV " + std::string(kProgramVersion) + "\n";
  struct Case {
    std::vector<std::string> words;
    std::string out;
  };
  // The pairs check precedence: --help wins over a mode given before it, and --version followed by
  // -h prints the version.
  for (const Case& c : {Case{{"--help"}, help}, Case{{"-h"}, help}, Case{{"--version"}, version},
                        Case{{"list", "--help"}, help}, Case{{"--version", "-h"}, version}}) {
    Sandbox s;
    writeBytes(s.start() / "a.bin", testing_support::imageWithCrc(0x8dbb2c53));
    const auto r = s.run(c.words);
    SCOPED_TRACE(c.words[0]);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, nativeLines(c.out));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(e2e::tree(s.start()), std::vector<std::string>{"a.bin"});
    // Just the binary is left in the program directory, so neither a database nor a journal was
    // written there.
    EXPECT_EQ(e2e::tree(s.program()),
              std::vector<std::string>{std::filesystem::path(NOLTSV_BINARY).filename().string()});
  }
}

TEST(RunModes, ConversionWordPrintsItsNoticeAndIsRefused) {
  Sandbox s;
  const auto r = s.run({"convert"});
  // The word gets a notice of its own and is then still handled as a refused word, with warning,
  // banner and statistics.
  EXPECT_EQ(r.out, nativeLines("Cannot convert this system to other formats\n\nWARNING:\n\n'convert' is not a valid command\n\n" + banner() +
                       statsLine()));
  EXPECT_EQ(r.status, 2);
}

TEST(RunModes, ConflictsShowUsageAndTheTwoLinesWithoutStatistics) {
  const std::string lines =
      "Cannot use more than one of 'scan', 'list' or 'rename'\n"
      "and cannot mix 'sep' and 'nosep' or 'dirs' and 'inplace'\n";
  struct Case {
    std::vector<std::string> words;
    bool bannerOnStdout;
  };
  // "version" is the one case here that moves the banner to standard output. "move" with "inplace"
  // is refused too, although neither of the two lines names "move". "sep_" is sep with the
  // character '_'.
  for (const Case& c : {Case{{"scan", "list"}, false}, Case{{"version", "scan"}, true}, Case{{"sep_", "nosep"}, false},
                        Case{{"inplace", "dirs"}, false}, Case{{"move", "inplace"}, false}}) {
    Sandbox s;
    const auto r = s.run(c.words);
    SCOPED_TRACE(c.words[0] + " " + c.words[1]);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, nativeLines(c.bannerOnStdout ? banner() : ""));
    // The banner appears on exactly one of the two streams, and the statistics line on neither.
    EXPECT_EQ(r.err, nativeLines((c.bannerOnStdout ? "" : banner()) + usageBody() + lines));
  }
}

// Standard output is the CRC file alone, on a first run too and with
// quiet: what the run says about its configuration and its record goes to
// standard error.
TEST(RunModes, MessExportPrintsTheCrcFile) {
  // The header and the first entry. The year is taken out of the name and put in its own column:
  // "Alien (199x) (Supervision)" becomes "Alien (Supervision) | 199x".
  const std::string crcFile = nativeLines(
      "# This MESS CRC file was generated from Halvek's Nolt databases (" + std::string(kProgramVersion) + ")\n"
      "# Please keep this notice intact if editing this file\n"
      "# crc= Game Name | Year | Manufacturer | Emulation Status\n\n[svision]\n"
      "8dbb2c53= Alien (Supervision) | 199x | | \n");
  for (const bool quiet : {false, true}) {
    SCOPED_TRACE(quiet ? "quiet" : "");
    Sandbox s;
    const auto r = s.run(quiet ? std::vector<std::string>{"messfiles", "quiet"} : std::vector<std::string>{"messfiles"});
    EXPECT_EQ(r.status, 0);
    // The notices are the same with and without quiet, so both passes of the loop share this
    // expectation.
    EXPECT_EQ(r.err, nativeLines(banner() + noConfig(s) + "Unable to open NoltSV.db\n"));
    ASSERT_GE(r.out.size(), crcFile.size());
    EXPECT_EQ(r.out.substr(0, crcFile.size()), crcFile);
    EXPECT_NE(r.out.find(nativeLines("e0266ce7= Cave Wonder (Bon Treasure) | 1992 | | \n")), std::string::npos);
    // The last entry must also be the end of the stream, so no statistics or closing message may
    // follow it.
    EXPECT_TRUE(r.out.ends_with(nativeLines("bd004cb7= Tennis Pro '92 (B.I.T.S) | 1992 | | \n")));
    // Every line after the header is an entry.
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 5 + 32);
  }

  Sandbox s;
  const auto full = s.run({"messcrcfull"});
  // The full form keeps the year inside the name and leaves the year column empty.
  EXPECT_NE(full.out.find(nativeLines("[svision]\n8dbb2c53= Alien (199x) (Supervision) |  | | \n")), std::string::npos);
}

TEST(RunModes, AuditListsNamesNoPatternMatches) {
  Sandbox s;
  // The letters cover the first letter of every known name except those starting with H, and none
  // of the three H names contains "(Bon Treasure)". Those three are therefore what the audit has
  // to list.
  writeText(s.program() / "NoltInfo.cfg", "[SVISION]\n(Bon Treasure):Bon\n*ABCDEFGJLMOPST:Rest\n");
  const auto r = s.run({"audit"});
  EXPECT_EQ(r.err, nativeLines(banner()));
  // The list closes with a line holding a single space, which is there even when no names are
  // printed, as the next test shows.
  EXPECT_EQ(r.out, nativeLines(std::string("Unable to open NoltSV.db\n") + statsLine() +
                       "Unmatched listings in NoltInfo.cfg\n"
                       "Happy Pairs (1992) (Sachen)\n"
                       "Hash Block (1991) (GTC Inc)\n"
                       "Hero Kid (1992) (-)\n"
                       " \n"));
}

TEST(RunModes, AuditWithoutConfigurationSaysSoTwice) {
  Sandbox s;
  const auto r = s.run({"audit", "audit2"});
  // The configuration notice appears once at the start and again under the audit heading. No names
  // follow, although without patterns none of them could have matched.
  EXPECT_EQ(r.out, nativeLines(noConfig(s) + "Unable to open NoltSV.db\n" + statsLine() + "Unmatched listings in NoltInfo.cfg\n" + noConfig(s) +
                       "NoltInfo.cfg not found or no entries for [SVISION]\n \n"));
}

TEST(RunModes, ListInEmptyDirectoryReportsAllMissing) {
  Sandbox s;
  const auto r = s.run({"list"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, nativeLines(banner()));
  EXPECT_EQ(r.out, nativeLines(noConfig(s) + "Unable to open NoltSV.db\n" + statsLine() + nativePaths("Scanning ./*.bin.sv\n") + missHeader(32, 32)));
  // The file begins with a space that the same header on standard output does not have.
  std::string miss = " " + missHeader(32, 32);
  for (const char* n : kNames) miss += std::string(n) + "\n";
  EXPECT_EQ(readText(s.start() / "SVMiss.txt"), nativeLines(miss));
  // With nothing found, no SVHave.txt is written, and the check below shows that no database is
  // created either.
  EXPECT_EQ(e2e::tree(s.start()), std::vector<std::string>{"SVMiss.txt"});
  EXPECT_EQ(e2e::tree(s.program()), std::vector<std::string>{std::filesystem::path(NOLTSV_BINARY).filename().string()});
}

TEST(RunModes, ListCarriesTheDatabaseFileOver) {
  Sandbox s;
  // Entries 0 and 31 recorded by an earlier run; a have list that would say
  // otherwise is ignored.
  const testing_support::Bytes db = {'N', 'O', 'L', 'T', 0, 0, 0, 0x20, 0x8d, 0xbb, 0x2c, 0x53, 0xbd, 0x00, 0x4c, 0xb7};
  writeBytes(s.program() / "NoltSV.db", db);
  // Hero Kid appears only in this old list. If the run read it, the count below would be 3 and not
  // 2.
  writeText(s.start() / "SVHave.txt", " header\n\nHero Kid (1992) (-)\n");
  // This pattern excludes the names containing "(-)". The table has 8 of them, which leaves 32 - 8
  // = 24 to look for; 2 are held, so 22 are missing. The have line still counts against all 32.
  writeText(s.program() / "NoltInfo.cfg", "[SVISION]\n(-):;;N\n");
  const auto r = s.run({"list"});
  const std::string have = "You have 2 of 32 known Watara Supervision (" + std::string(kProgramVersion) + ") ROMS\n\n";
  EXPECT_EQ(r.out, nativeLines(std::string("Found NoltSV.db, Ignoring SVHave\n") + statsLine() + nativePaths("Scanning ./*.bin.sv\n") +
                       missHeader(22, 24, " (8 excluded)") + have));
  // The old have list is replaced by one built from the database, in table order.
  EXPECT_EQ(readText(s.start() / "SVHave.txt"), nativeLines(" " + have + kNames[0] + "\n" + kNames[31] + "\n"));
  EXPECT_EQ(readBytes(s.program() / "NoltSV.db"), db);
  const std::string miss = readText(s.start() / "SVMiss.txt");
  // Hero Kid is not held, but as an excluded name it must not be reported missing.
  EXPECT_EQ(miss.find("Hero Kid"), std::string::npos);
  // The list starts at index 1 because 0 is held, then jumps to 3 because 2, "Block Buster (199x)
  // (-)", is excluded.
  EXPECT_TRUE(miss.starts_with(nativeLines(" " + missHeader(22, 24, " (8 excluded)") + kNames[1] + "\n" + kNames[3] + "\n")));
}

TEST(RunModes, ListFallsBackToTheHaveList) {
  Sandbox s;
  // The third name has no newline after it and is not counted, so the run reports 2 held and 30
  // missing.
  writeText(s.start() / "SVHave.txt", std::string(" header\n\n") + kNames[5] + "\n" + kNames[20] + "\n" + kNames[3]);
  const auto r = s.run({"list", "NODB"});
  EXPECT_EQ(r.out, nativeLines(noConfig(s) + "NODB specified, ignoring NoltSV.db\n" + statsLine() + nativePaths("Scanning ./*.bin.sv\n") + missHeader(30, 32) +
                       "You have 2 of 32 known Watara Supervision (" + std::string(kProgramVersion) + ") ROMS\n\nNODB specified, NoltSV.db was not updated\n"));
  EXPECT_FALSE(std::filesystem::exists(s.program() / "NoltSV.db"));
  // The rewritten list holds the two names that were counted; the unterminated third one is gone.
  EXPECT_EQ(readText(s.start() / "SVHave.txt"),
            nativeLines(std::string(" You have 2 of 32 known Watara Supervision (" + std::string(kProgramVersion) + ") ROMS\n\n") + kNames[5] + "\n" + kNames[20] + "\n"));
}

TEST(RunModes, VersionWordWalksButReportsNothing) {
  Sandbox s;
  // quiet does not remove the banner, the notices or the scanning line here. What sets this run
  // apart from list is that no missing or have counts follow, and no list file is written.
  const auto r = s.run({"version", "quiet"});
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, nativeLines(banner() + noConfig(s) + "Unable to open NoltSV.db\n" + statsLine() + nativePaths("Scanning ./*.bin.sv\n")));
  EXPECT_TRUE(e2e::tree(s.start()).empty());
}

}  // namespace
