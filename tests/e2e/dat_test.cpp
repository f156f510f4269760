// SPDX-License-Identifier: MIT
// Whole runs with a DAT file named in NoltInfo.cfg: the DAT's table names,
// counts and sorts the images in every mode, in each of the forms a DAT
// comes in; a DAT that cannot be used stops the run before any image is
// touched; the sizes the DAT gives are the sizes examined; names are
// checked as they will be used; NoltSV.db and the record beside it keep
// exactly what earlier runs found; a list run writes what is missing as a
// DAT.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <zlib.h>

#include <filesystem>
#include <functional>

#include "archive/zip/zip_builder.h"
#include "base/digest.h"
#include "catalog/dat_file.h"
#include "catalog/record_file.h"
#include "support/rar_writer.h"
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

std::string sha1Of(const Bytes& b) { return base::digestText(base::computeDigest(base::HashKind::Sha1, b)); }

struct DatForm {
  const char* file;
  int refusedLine;  // where the form names Tools/Menu
};

class DatForms : public ::testing::TestWithParam<DatForm> {};

// Every mode reads the DAT's table, whichever form the DAT takes; the
// forms give the same results.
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
  EXPECT_EQ(scan.err, nativeLines(banner() + head));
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
  // The images the list run saw here are the ones this run moves: no
  // duplicates.
  EXPECT_EQ(tree(s.start()), (std::vector<std::string>{"SVHave.txt", "SVLog.txt", "SVMiss.dat", "SVMiss.txt",
                                                       "SVRen/", "SVRen/A-C/", "SVRen/A-C/Alien (Europe).bin",
                                                       "SVRen/Cave Wonder (Asia) [!].bin", "SVRen/Protos/",
                                                       "SVRen/Protos/Lost Island (World) (Proto).sv", "SVScan.txt",
                                                       "hero.bin", "other.bin"}));
}

INSTANTIATE_TEST_SUITE_P(LogiqxSoftwareListClrMameProAndZipped, DatForms,
                         ::testing::Values(DatForm{"set.dat", 30}, DatForm{"set.softlist.xml", 80},
                                           DatForm{"set.clrmamepro.dat", 41}, DatForm{"set.zip", 30}),
                         [](const auto& param) {
                           std::string name = param.param.file;
                           for (char& c : name)
                             if (c == '.') c = '_';
                           return name;
                         });

// A DAT of 400,000 copies of one rom: 20 MiB of text in a zip of a few
// dozen KiB.
Bytes zipBomb() {
  std::string text = "clrmamepro ( name bomb )\n";
  for (int i = 0; i < 400000; ++i) text += "game ( name g rom ( name r size 32768 crc 12345678 ) )\n";
  return zip_test::buildZip({zip_test::deflated("bomb.dat", Bytes(text.begin(), text.end()))}).bytes;
}

// A DAT that cannot be used stops the run before it reads or moves any
// image: one line on standard error, exit status 1.
TEST(Dat, OneThatCannotBeUsedStopsTheRun) {
  struct Case {
    const char* label;
    std::function<void(const fs::path&)> make;  // nothing: no file at all
    std::string reason;
  };
  const auto text = [](std::string content) { return [content](const fs::path& p) { writeText(p, content); }; };
  const Case cases[] = {
      {"Missing", {}, "it cannot be opened"},
      {"Unparseable", text("<datafile><game name=\"x\">"), "line 1: no element found"},
      {"EntityDeclared",
       text("<?xml version=\"1.0\"?>\n<!DOCTYPE datafile [\n<!ENTITY e SYSTEM \"http://example.org/e\">\n]>\n<datafile/>"),
       "line 3: an entity declaration is refused"},
      {"NoUsableEntry", text("<datafile><game name=\"a/b\"><rom name=\"x\" crc=\"12345678\"/></game></datafile>"),
       "it gives no usable entry (no rom with a CRC and a usable name)"},
      {"Directory", [](const fs::path& p) { fs::create_directory(p); }, "it is a directory, not a file"},
      {"ZipBomb", [](const fs::path& p) { writeBytes(p, zipBomb()); },
       "it gives more than 200,000 roms with a CRC, more than a run may hold"},
      {"TooLarge", [](const fs::path& p) {
         writeText(p, "clrmamepro ( name big )\n");
         fs::resize_file(p, (256u << 20) + 1);
       }, "it is larger than 256 MiB"},
#ifndef _WIN32
      // Its open would wait for a writer that never comes.
      {"Fifo", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
       "it is not a regular file (a device, a FIFO or the like)"},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Sandbox s;
    if (c.make) c.make(s.program() / "my.dat");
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

// The record beside NoltSV.db, read back.
std::vector<catalog::HadImage> recordOf(const Sandbox& s) {
  std::vector<catalog::HadImage> images;
  EXPECT_TRUE(catalog::parseRecord(readText(s.program() / catalog::kRecordFile), images));
  return images;
}

// NoltSV.db keeps the records of entries the table in use lacks, so a
// switch to a DAT and back loses nothing an earlier run found; the record
// beside it keeps each image's size, so an entry of another size is not
// had for an image of that CRC.
TEST(Dat, SwitchingTablesLosesNoRecordAndMarksOnlyWhatWasFound) {
  Sandbox s;
  fs::copy_file(kDats / "set.dat", s.program() / "set.dat");
  putImages(s);
  writeText(s.program() / "NoltInfo.cfg", "[SVISION]\nDAT=set.dat\n");
  s.run({"list"});
  // Alien, Cave Wonder and Lost Island, in the DAT's order.
  EXPECT_EQ(readBytes(s.program() / "NoltSV.db"), (Bytes{'N', 'O', 'L', 'T', 0, 0, 0, 32, 0x8d, 0xbb, 0x2c, 0x53, 0xe0,
                                                         0x26, 0x6c, 0xe7, 0x12, 0x34, 0xab, 0xcd}));
  const std::string datTable = "Watara - Supervision (20261215)";
  const std::string start = s.startDirText();
  {
    const std::vector<catalog::HadImage> r = recordOf(s);
    ASSERT_EQ(r.size(), 3u);
    const std::uint32_t crcs[] = {kLost.crc, kAlien.crc, kCave.crc};  // in CRC order
    for (std::size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(r[i].crc, crcs[i]);
      EXPECT_EQ(r[i].size, 32768u);
      EXPECT_FALSE(r[i].hash.given());
      EXPECT_EQ(r[i].copies, 1u);
      EXPECT_EQ(r[i].table, datTable);
      EXPECT_EQ(r[i].startDir, start);
    }
  }

  // The built-in table: Lost Island is none of its entries, and stays.
  writeText(s.program() / "NoltInfo.cfg", "[SVISION]\n");
  fs::remove(s.start() / "lost.bin");
  const auto builtIn = s.run({"list"});
  EXPECT_EQ(builtIn.err, nativeLines(banner()));
  EXPECT_NE(builtIn.out.find(nativeLines(haveHeader(3))), std::string::npos) << builtIn.out;
  EXPECT_EQ(readBytes(s.program() / "NoltSV.db"),
            (Bytes{'N', 'O', 'L', 'T', 0, 0, 0, 32, 0x8d, 0xbb, 0x2c, 0x53, 0xe0, 0x26, 0x6c, 0xe7, 0x25, 0xdd, 0xd6,
                   0xe1, 0x12, 0x34, 0xab, 0xcd}));
  EXPECT_EQ(recordOf(s).size(), 4u);  // Hero Kid's 32,768-byte image joins

  // Back to the DAT: Lost Island is still had, without its file; the
  // recorded Hero Kid of 32,768 bytes is not the DAT's of 65,536.
  writeText(s.program() / "NoltInfo.cfg", "[SVISION]\nDAT=set.dat\n");
  const auto back = s.run({"list"});
  EXPECT_NE(back.out.find(nativeLines(haveHeaderOf(3, 5))), std::string::npos) << back.out;
  EXPECT_EQ(readText(s.start() / "SVHave.txt"),
            nativeLines(" " + haveHeaderOf(3, 5) + "Alien (Europe)\nCave Wonder (Asia) [!]\nLost Island (World) (Proto)\n"));
  // Hero Kid's CRC stays in NoltSV.db, for the table whose entry it is.
  EXPECT_EQ(readBytes(s.program() / "NoltSV.db"),
            (Bytes{'N', 'O', 'L', 'T', 0, 0, 0, 32, 0x8d, 0xbb, 0x2c, 0x53, 0xe0, 0x26, 0x6c, 0xe7, 0x12, 0x34, 0xab,
                   0xcd, 0x25, 0xdd, 0xd6, 0xe1}));

  // A NoltSV.db without its record (as an older version left it), or with
  // a damaged one: the marks come from its CRCs, with one line.
  for (const char* damage : {"missing", "damaged"}) {
    SCOPED_TRACE(damage);
    if (std::string(damage) == "missing") {
      fs::remove(s.program() / catalog::kRecordFile);
    } else {
      std::string text = readText(s.program() / catalog::kRecordFile);
      text[text.find("32768")] = '6';
      writeText(s.program() / catalog::kRecordFile, text);
    }
    const auto r = s.run({"list"});
    EXPECT_EQ(r.err, nativeLines(banner() + datLines(s, "set.dat", 30) + s.programDirText() + "NoltSV.rec is " + damage +
                                 ": earlier runs' images are taken from NoltSV.db, by their CRCs alone\n"));
    EXPECT_NE(r.out.find(nativeLines(haveHeaderOf(4, 5))), std::string::npos) << r.out;
  }
}

// The hash an earlier run took of an image is kept: an entry of its CRC
// and size but another hash is not had for it.
TEST(Dat, TheRecordKeepsTheHashOfWhatWasFound) {
  Sandbox s;
  const Bytes alien = imageWithCrc(kAlien.crc, 65536);
  writeBytes(s.start() / "alien.sv", alien);
  const std::string other = std::string(40, '0');
  const auto datWith = [&](const std::string& sha1) {
    writeText(s.program() / "a.dat", "clrmamepro (\n\tname \"A\"\n)\n\ngame (\n\tname \"Alien (World)\"\n\trom ( name \"Alien (World).sv\" "
                                     "size 65536 crc 8DBB2C53 sha1 " + sha1 + " )\n)\n");
  };
  writeText(s.program() / "NoltInfo.cfg", "[SVISION]\nDAT=a.dat\n");
  datWith(sha1Of(alien));
  EXPECT_NE(s.run({"list"}).out.find(nativeLines(haveHeaderOf(1, 1))), std::string::npos);
  const std::vector<catalog::HadImage> r = recordOf(s);
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(base::digestText(r[0].hash), sha1Of(alien));
  EXPECT_EQ(r[0].table, "A");

  // The same CRC and size, another dump: not what was found.
  fs::remove(s.start() / "alien.sv");
  datWith(other);
  const auto list = s.run({"list"});
  EXPECT_NE(list.out.find(nativeLines(missHeaderOf(1, 1))), std::string::npos) << list.out;
  EXPECT_EQ(list.out.find("You have"), std::string::npos) << list.out;
}

// In a list run with a DAT, SVMiss.dat gives what is missing as a Logiqx
// DAT, which reads back as those entries.
TEST(Dat, AListRunWritesWhatIsMissingAsADat) {
  Sandbox s;
  fs::copy_file(kDats / "set.clrmamepro.dat", s.program() / "set.dat");
  writeText(s.program() / "NoltInfo.cfg", "[SVISION]\nDAT=set.dat\n");
  putImages(s);
  s.run({"list"});
  const std::string expected =
      "<?xml version=\"1.0\"?>\n"
      "<!DOCTYPE datafile PUBLIC \"-//Logiqx//DTD ROM Management Datafile//EN\" "
      "\"http://www.logiqx.com/Dats/datafile.dtd\">\n"
      "<datafile>\n"
      "\t<header>\n"
      "\t\t<name>Watara - Supervision (missing)</name>\n"
      "\t\t<description>Missing from Watara - Supervision (20261215)</description>\n"
      "\t\t<version>20261215</version>\n"
      "\t\t<author>NoltSV " + std::string(kProgramVersion) + "</author>\n"
      "\t</header>\n"
      "\t<game name=\"Chimera (World)\">\n"
      "\t\t<description>Chimera (World)</description>\n"
      "\t\t<rom name=\"Chimera (World).bin\" size=\"32768\" crc=\"4a458aa8\"/>\n"
      "\t</game>\n"
      "\t<game name=\"Hero Kid (World)\">\n"
      "\t\t<description>Hero Kid (World)</description>\n"
      "\t\t<rom name=\"Hero Kid (World).bin\" size=\"65536\" crc=\"25ddd6e1\"/>\n"
      "\t</game>\n"
      "</datafile>\n";
  EXPECT_EQ(readText(s.start() / "SVMiss.dat"), expected);

  // Read as a DAT, it is those two entries.
  fs::copy_file(s.start() / "SVMiss.dat", s.program() / "missing.dat");
  writeText(s.program() / "NoltInfo.cfg", "[SVISION]\nDAT=missing.dat\n");
  const auto mess = s.run({"messfiles"});
  EXPECT_TRUE(mess.out.ends_with(nativeLines("[svision]\n4a458aa8= Chimera (World) |  | | \n25ddd6e1= Hero Kid (World) |  | | \n")))
      << mess.out;

  // Rename runs write none; where a directory holds its name it goes to
  // the fallback directory, as the other reports do.
  Sandbox r;
  fs::copy_file(kDats / "set.dat", r.program() / "set.dat");
  writeText(r.program() / "NoltInfo.cfg", "[SVISION]\nDAT=set.dat\n");
  putImages(r);
  r.run({"rename"});
  EXPECT_FALSE(fs::exists(r.start() / "SVMiss.dat"));
  fs::create_directory(r.start() / "SVMiss.dat");
  const auto list = r.run({"list"});
  EXPECT_NE(list.err.find("Using default log: " + fs::path(r.fallback() / "SVMiss.dat").string()), std::string::npos)
      << list.err;
  EXPECT_TRUE(readText(r.fallback() / "SVMiss.dat").starts_with("<?xml version=\"1.0\"?>\n<!DOCTYPE datafile"));
  EXPECT_TRUE(fs::is_empty(r.start() / "SVMiss.dat"));
}

// The name a file gets is checked as it will be used, after the separator
// word, nosep and force63 have changed the DAT's name: one that cannot be a
// file name is not used, with one line, and the image stays.
TEST(Dat, ANameIsCheckedAsItWillBeUsed) {
  struct Case {
    const char* datName;  // the entry's name in the DAT, which is a file name
    const char* word;
    const char* used;     // the name it would become
    catalog::NameProblem problem;
  };
  const Case cases[] = {
      {" .. .. escaped", "sep/", "/../../escaped", catalog::NameProblem::ParentDirectory},
      {"C O N", "nosep", "CON", catalog::NameProblem::ReservedDevice},
      {"N U L", "nosep", "NUL", catalog::NameProblem::ReservedDevice},
      {"A U X", "nosep", "AUX", catalog::NameProblem::ReservedDevice},
      {"C O M 1", "nosep", "COM1", catalog::NameProblem::ReservedDevice},
      {"L P T \xC2\xB3", "nosep", "LPT\xC2\xB3", catalog::NameProblem::ReservedDevice},
      {"a b", "sep*", "a*b", catalog::NameProblem::WindowsCharacter},
  };
  for (const Case& c : cases) {
    for (const char* mode : {"inplace", "rename"}) {
      SCOPED_TRACE(std::string(c.datName) + " " + c.word + " " + mode);
      Sandbox s;
      writeText(s.program() / "names.dat", std::string("clrmamepro ( name names )\ngame ( name \"") + c.datName +
                                               "\" rom ( name a.bin size 32768 crc 8DBB2C53 ) )\n");
      writeText(s.program() / "NoltInfo.cfg", "[SVISION]\nDAT=names.dat\n");
      writeBytes(s.start() / "a.bin", image(kAlien));
      const auto r = s.run({mode, c.word});
      EXPECT_EQ(r.status, 0);
      EXPECT_NE(r.out.find(nativeLines(std::string("Cannot rename a.bin: its new name \"") + c.used + "\" cannot be used: " +
                                       std::string(catalog::nameProblemText(c.problem)) + "\n")),
                std::string::npos)
          << r.out;
      // The image stays where it was; the reports are the run's only files.
      std::vector<std::string> left = tree(s.start());
      std::erase_if(left, [](const std::string& n) { return n.starts_with("SV"); });
      EXPECT_EQ(left, std::vector<std::string>{"a.bin"});
      EXPECT_FALSE(fs::exists(s.start().parent_path().parent_path() / "escaped.bin"));
      EXPECT_FALSE(fs::exists(s.start() / "SVRen" / "a.bin"));
    }
  }

  // The built-in table's names pass through the same check.
  Sandbox b;
  writeBytes(b.start() / "alien.bin", image(kAlien));
  const auto colon = b.run({"rename", "sep:"});
  EXPECT_NE(colon.out.find(nativeLines("Cannot rename alien.bin: its new name \"Alien:(199x):(Supervision)\" cannot be "
                                       "used: the name holds a character Windows refuses (< > : \" | ? *)\n")),
            std::string::npos)
      << colon.out;
  EXPECT_TRUE(fs::exists(b.start() / "alien.bin"));
}

// With a DAT, an image is examined when its size is one the DAT's entries
// give, whatever it is up to 16 MiB, as a plain file, a ZIP member or a
// gzip file; entries without a size keep the built-in window. Other sizes
// are refused as ever.
TEST(Dat, TheDatsSizesAreTheSizesExamined) {
  const Bytes big = imageWithCrc(0x11111111, 262144), bigger = imageWithCrc(0x22222222, 524288);
  const Bytes gzipped = imageWithCrc(0x66666666, 262144, 2);
  const std::string sized =
      "clrmamepro ( name sizes )\n"
      "game ( name \"Big\" rom ( name big.sv size 262144 crc 11111111 sha1 " + sha1Of(big) + " ) )\n"
      "game ( name \"Bigger\" rom ( name bigger.sv size 524288 crc 22222222 sha1 " + sha1Of(bigger) + " ) )\n"
      "game ( name \"Packed\" rom ( name packed.sv size 262144 crc 66666666 sha1 " + sha1Of(gzipped) + " ) )\n";
  struct Case {
    const char* label;
    std::string dat;
    bool window;  // an entry without a size: the 32,768 to 66,560 window holds
  };
  const Case cases[] = {{"Sized", sized, false},
                        {"Unsized", sized + "game ( name \"Any\" rom ( name any.sv crc 33333333 ) )\n", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Sandbox s;
    writeText(s.program() / "sizes.dat", c.dat);
    writeText(s.program() / "NoltInfo.cfg", "[SVISION]\nDAT=sizes.dat\nEXT=.sv\n");
    writeBytes(s.start() / "a.sv", big);
    writeBytes(s.start() / "b.zip", zip_test::buildZip({zip_test::deflated("b.sv", bigger)}).bytes);
    gzFile gz = gzopen((s.start() / "c.sv.gz").string().c_str(), "wb");
    ASSERT_NE(gz, nullptr);
    ASSERT_EQ(gzwrite(gz, gzipped.data(), unsigned(gzipped.size())), int(gzipped.size()));
    gzclose(gz);
    writeBytes(s.start() / "odd.sv", imageWithCrc(0x44444444, 40000));
    writeBytes(s.start() / "huge.sv", imageWithCrc(0x55555555, 600000));
    const auto r = s.run({"scan"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find(nativeLines("Unrecognized image size in huge.sv\n")), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("Unrecognized image size in odd.sv") != std::string::npos, !c.window) << r.out;
    EXPECT_EQ(readText(s.start() / "SVScan.txt"),
              nativeLines(std::string("\"11111111 a\",\n\"22222222 b\",\n\"66666666 c.sv\",\n") +
                          (c.window ? "\"44444444 odd\",\n" : "")));
    const auto list = s.run({"list"});
    EXPECT_NE(list.out.find(nativeLines(haveHeaderOf(3, c.window ? 4 : 3))), std::string::npos) << list.out;
    s.run({"rename"});
    EXPECT_TRUE(fs::exists(s.start() / "SVRen" / "Big.sv"));
    EXPECT_TRUE(fs::exists(s.start() / "SVRen" / "Bigger.zip"));
    EXPECT_TRUE(fs::exists(s.start() / "SVRen" / "Packed.gz"));
  }
}

// Memory is the program's bound, not the DAT's: with a DAT as large as a
// run may hold (nearly 200,000 roms, nearly 16 MiB of names and hashes) and
// an image of 16 MiB in a plain file, a ZIP and a RAR archive, a run stays
// under 64 MiB, in every mode that reads images.
TEST(Dat, ARunAtTheBoundsStaysUnder64MiB) {
  Sandbox s;
  // The test's own large buffers go before the runs: a child's peak counts
  // what it shares of its parent before it starts the program.
  {
    const Bytes huge = imageWithCrc(0x0ca8eaad, 16u << 20);
    std::FILE* dat = std::fopen((s.program() / "bounds.dat").string().c_str(), "wb");
    ASSERT_NE(dat, nullptr);
    std::fputs("clrmamepro (\n\tname \"Bounds\"\n)\n\n", dat);
    for (int i = 0; i < 180000; ++i) {
      std::fprintf(dat,
                   "game (\n\tname \"Game %06d - The Quest for the Lost Cartridge of the Ancient\"\n\trom ( name \"Game "
                   "%06d - The Quest for the Lost Cartridge of the Ancient.bin\" size 32768 crc %08X sha1 %040d )\n)\n",
                   i, i, unsigned(i) * 2654435761u, i);
    }
    std::fprintf(dat, "game (\n\tname \"Huge\"\n\trom ( name \"huge.bin\" size 16777216 crc 0CA8EAAD sha1 %s )\n)\n",
                 sha1Of(huge).c_str());
    std::fclose(dat);
    writeText(s.program() / "NoltInfo.cfg", "[SVISION]\nDAT=bounds.dat\n");
    writeBytes(s.start() / "huge.bin", huge);
    writeBytes(s.start() / "huge.zip", zip_test::buildZip({zip_test::deflated("huge.bin", huge)}).bytes);
    writeBytes(s.start() / "huge.rar", rar_writer::writeArchive({rar_writer::storedMember("huge.bin", huge)}).bytes);
  }
#ifdef __GLIBC__
  ::malloc_trim(0);
#endif
  for (const char* mode : {"scan", "list", "rename"}) {
    SCOPED_TRACE(mode);
    const auto r = s.run({mode});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, nativeLines(banner()));
  }
  EXPECT_EQ(readText(s.start() / "SVScan.txt"), nativeLines("\"0ca8eaad huge\",\n\"0ca8eaad rar-huge.rar -huge\",\n\"0ca8eaad huge\",\n"));
  EXPECT_EQ(tree(s.start() / "SVRen"), (std::vector<std::string>{"Huge.bin", "Huge.rar", "Huge.zip"}));
  if (const auto peak = peakChildMemoryKiB()) {
    EXPECT_LT(*peak, 64 * 1024) << "peak resident memory in KiB";
  }
}

}  // namespace
