// SPDX-License-Identifier: MIT
// Whole runs with a DAT file named in NoltInfo.cfg: the DAT's table names,
// counts and sorts the images in every mode, in each of the forms a DAT
// comes in; a DAT that cannot be used stops the run before any image is
// touched; NoltSV.db keeps what other tables found.
#include <gtest/gtest.h>

#include <filesystem>

#include "e2e/e2e_images.h"
#include "e2e/harness.h"

using namespace nolt;

namespace {

namespace fs = std::filesystem;
using namespace e2e;
using namespace testing_support;

const fs::path kDats = fs::path(NOLTSV_SOURCE_DIR) / "tests/fixtures/dat";

// The DAT the test set names: Alien (Europe) and (World) share a CRC, Hero
// Kid's size is not that of the images, Lost Island is not in the built-in
// table, Tools/Menu names no file, Manual has no CRC.
constexpr Known kLost{0x1234abcd, "Lost Island (World) (Proto)"};

// The DAT's two entries left out, as the audit lists them; the line is the
// refused entry's in the form at hand.
std::string leftOut(int line) {
  return "line " + std::to_string(line) + ": entry \"Tools/Menu\" is refused: the name holds a path separator (/ or \\)\n" +
         "entry \"Alien (World)\" is left out: its CRC 8dbb2c53 and size are those of \"Alien (Europe)\"\n";
}

// The same as warnings at the start of a run.
std::string datLines(const Sandbox& s, const std::string& dat, int line) {
  std::string lines;
  for (std::size_t at = 0, end; (end = leftOut(line).find('\n', at)) != std::string::npos; at = end + 1)
    lines += "DAT " + s.programDirText() + dat + ": " + leftOut(line).substr(at, end + 1 - at);
  return lines;
}

const std::string kStats = "\nStats: 5 entries, 1 redumps, 0 hacks/trainers, 0 bad/overdumps\n";

std::string missHeaderOf(int missing, int of) {
  return "You are missing " + std::to_string(missing) + " of " + std::to_string(of) + " known Watara Supervision (" +
         std::string(kProgramVersion) + ") ROMS\n\n";
}
std::string haveHeaderOf(int had, int of) {
  return "You have " + std::to_string(had) + " of " + std::to_string(of) + " known Watara Supervision (" +
         std::string(kProgramVersion) + ") ROMS\n\n";
}

// A collection: three images the DAT names, one of the wrong size for its
// entry, one the built-in table does not know, one of neither.
void putImages(const Sandbox& s) {
  writeBytes(s.start() / "alien.bin", image(kAlien));
  writeBytes(s.start() / "cave.bin", image(kCave));
  writeBytes(s.start() / "hero.bin", image(kHeroKid));
  writeBytes(s.start() / "lost.bin", image(kLost));
  writeBytes(s.start() / "other.bin", imageWithCrc(0x11111111));
}

struct DatForm {
  const char* file;
  int refusedLine;  // where the form names Tools/Menu
};

class DatForms : public ::testing::TestWithParam<DatForm> {};

// Every mode reads the DAT's table, whichever form the DAT takes.
TEST_P(DatForms, EveryModeUsesTheDatsNamesAndCounts) {
  const std::string dat = GetParam().file;
  const int line = GetParam().refusedLine;
  Sandbox s;
  fs::copy_file(kDats / dat, s.program() / dat);
  writeText(s.program() / "NoltInfo.cfg", "[SVISION]\nDAT=" + dat + "\n(Proto):Protos\\;sv\nAlien:A-C\\\n");
  putImages(s);
  const std::string head = datLines(s, dat, line);
  const std::string scanning = nativePaths("Scanning ./*.bin.sv\n");

  const auto list = s.run({"list", "changes"});
  EXPECT_EQ(list.err, nativeLines(banner() + head));
  EXPECT_EQ(list.out, nativeLines("Unable to open NoltSV.db\n" + kStats + scanning +
                                  "N: \"Alien (Europe)\"  O: \"alien\"\nN: \"Cave Wonder (Asia) [!]\"  O: \"cave\"\n"
                                  "N: \"Lost Island (World) (Proto)\"  O: \"lost\"\n" +
                                  missHeaderOf(2, 5) + haveHeaderOf(3, 5)));
  EXPECT_EQ(readText(s.start() / "SVMiss.txt"),
            nativeLines(" " + missHeaderOf(2, 5) + "Chimera (World)\nHero Kid (World)\n"));
  EXPECT_EQ(readText(s.start() / "SVHave.txt"),
            nativeLines(" " + haveHeaderOf(3, 5) + "Alien (Europe)\nCave Wonder (Asia) [!]\nLost Island (World) (Proto)\n"));

  const auto scan = s.run({"scannew", "deep"});
  EXPECT_EQ(scan.status, 0);
  EXPECT_EQ(readText(s.start() / "SVScan.txt"),
            nativeLines("\"8dbb2c53 alien\",\n\"e0266ce7 cave\",\n\"25ddd6e1 hero\",\n\"1234abcd lost\",\n"
                        "\"11111111 other\",\n"));

  const auto audit = s.run({"audit"});
  EXPECT_EQ(audit.out, nativeLines("Found NoltSV.db, Ignoring SVHave\n" + kStats + "Unmatched listings in NoltInfo.cfg\n"
                                   "Cave Wonder (Asia) [!]\nChimera (World)\nHero Kid (World)\n"
                                   "Left out of the DAT's table\n" + leftOut(line) + " \n"));

  const auto mess = s.run({"messfiles"});
  EXPECT_EQ(mess.out, nativeLines("# This MESS CRC file was generated from Halvek's Nolt databases (" +
                                  std::string(kProgramVersion) + ")\n# Please keep this notice intact if editing this file\n"
                                  "# crc= Game Name | Year | Manufacturer | Emulation Status\n\n[svision]\n"
                                  "8dbb2c53= Alien (Europe) |  | | \ne0266ce7= Cave Wonder (Asia) [!] |  | | \n"
                                  "4a458aa8= Chimera (World) |  | | \n25ddd6e1= Hero Kid (World) |  | | \n"
                                  "1234abcd= Lost Island (World) (Proto) |  | | \n"));

  const auto rename = s.run({"rename", "dirs"});
  EXPECT_EQ(rename.status, 0);
  // The list run's record and this run's copy make a duplicate of each.
  EXPECT_EQ(tree(s.start()), (std::vector<std::string>{"SVDupesG.txt", "SVHave.txt", "SVLog.txt", "SVMiss.txt", "SVRen/", "SVRen/A-C/",
                                                       "SVRen/A-C/Alien (Europe).bin", "SVRen/Cave Wonder (Asia) [!].bin",
                                                       "SVRen/Protos/", "SVRen/Protos/Lost Island (World) (Proto).sv",
                                                       "SVScan.txt", "hero.bin", "other.bin"}));
}

INSTANTIATE_TEST_SUITE_P(LogiqxClrMameProAndZipped, DatForms,
                         ::testing::Values(DatForm{"set.dat", 29}, DatForm{"set.clrmamepro.dat", 41},
                                           DatForm{"set.zip", 29}),
                         [](const auto& param) {
                           std::string name = param.param.file;
                           for (char& c : name)
                             if (c == '.') c = '_';
                           return name;
                         });

// A DAT that cannot be used stops the run before it reads or moves any
// image: one line on standard error, exit status 1.
TEST(Dat, OneThatCannotBeUsedStopsTheRun) {
  struct Case {
    const char* label;
    std::string content;  // empty: no file at all
    std::string reason;
  };
  const Case cases[] = {
      {"Missing", "", "it cannot be opened"},
      {"Unparseable", "<datafile><game name=\"x\">", "line 1: no element found"},
      {"Doctype", "<!DOCTYPE datafile SYSTEM \"http://example.org/datafile.dtd\">\n<datafile/>",
       "line 1: a DOCTYPE declaration is refused"},
      {"NoUsableEntry", "<datafile><game name=\"a/b\"><rom name=\"x\" crc=\"12345678\"/></game></datafile>",
       "it gives no usable entry (no rom with a CRC and a usable name)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Sandbox s;
    if (!c.content.empty()) writeText(s.program() / "my.dat", c.content);
    writeText(s.program() / "NoltInfo.cfg", "[SVISION]\nDAT=my.dat\n");
    putImages(s);
    const std::vector<std::string> before = tree(s.start());
    for (const char* mode : {"rename", "list"}) {
      const auto r = s.run({mode});
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(r.err, nativeLines(banner() + "Cannot use DAT " + s.programDirText() + "my.dat: " + c.reason + "\n"));
      EXPECT_EQ(tree(s.start()), before);
      EXPECT_FALSE(fs::exists(s.program() / "NoltSV.db"));
    }
  }
}

// NoltSV.db keeps the records of entries the table in use lacks, so a
// switch to a DAT and back loses nothing an earlier run found.
TEST(Dat, SwitchingTablesLosesNoRecord) {
  Sandbox s;
  fs::copy_file(kDats / "set.dat", s.program() / "set.dat");
  putImages(s);
  writeText(s.program() / "NoltInfo.cfg", "[SVISION]\nDAT=set.dat\n");
  s.run({"list"});
  // Alien, Cave Wonder and Lost Island, in the DAT's order.
  const Bytes withDat = readBytes(s.program() / "NoltSV.db");
  EXPECT_EQ(withDat, (Bytes{'N', 'O', 'L', 'T', 0, 0, 0, 32, 0x8d, 0xbb, 0x2c, 0x53, 0xe0, 0x26, 0x6c, 0xe7,
                            0x12, 0x34, 0xab, 0xcd}));

  // The built-in table: Lost Island is none of its entries, and stays.
  writeText(s.program() / "NoltInfo.cfg", "[SVISION]\n");
  fs::remove(s.start() / "lost.bin");
  const auto builtIn = s.run({"list"});
  EXPECT_NE(builtIn.out.find(nativeLines(haveHeader(3))), std::string::npos) << builtIn.out;
  EXPECT_EQ(readBytes(s.program() / "NoltSV.db"),
            (Bytes{'N', 'O', 'L', 'T', 0, 0, 0, 32, 0x8d, 0xbb, 0x2c, 0x53, 0xe0, 0x26, 0x6c, 0xe7, 0x25, 0xdd, 0xd6,
                   0xe1, 0x12, 0x34, 0xab, 0xcd}));

  // Back to the DAT: Lost Island is still had, without its file. (A record
  // holds a CRC only, so the built-in table's Hero Kid now counts for the
  // DAT's entry of that CRC as well, whatever size the DAT gives it.)
  writeText(s.program() / "NoltInfo.cfg", "[SVISION]\nDAT=set.dat\n");
  const auto back = s.run({"list"});
  EXPECT_NE(back.out.find(nativeLines(haveHeaderOf(4, 5))), std::string::npos) << back.out;
  EXPECT_NE(readText(s.start() / "SVHave.txt").find("Lost Island (World) (Proto)"), std::string::npos);
}

}  // namespace
