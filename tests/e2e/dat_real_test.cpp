// SPDX-License-Identifier: MIT
// Whole runs with the DATs as the dumping groups and emulator projects
// publish them (read in place, where NOLTSV_REAL_DATS says): their names and
// counts in every mode, an image whose CRC and size are an entry's but
// whose bytes are another dump's taken as unknown, and a set of images with
// a DAT's true bytes had whole, in each of the forms the DAT comes in.
#include <gtest/gtest.h>

#include <zlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "archive/zip/zip_builder.h"
#include "base/digest.h"
#include "base/text.h"
#include "catalog/dat_file.h"
#include "e2e/e2e_images.h"
#include "e2e/harness.h"

using namespace nolt;

namespace {

namespace fs = std::filesystem;
using namespace e2e;
using namespace testing_support;

const fs::path kReal = fs::path(NOLTSV_REAL_DATS);

std::string headerOf(const char* what, int n, int of) {
  return std::string(what) + std::to_string(n) + " of " + std::to_string(of) + " known Watara Supervision (" +
         std::string(kProgramVersion) + ") ROMS\n\n";
}

// Makes the sandbox's NoltInfo.cfg name a copy of the published DAT.
void useDat(const Sandbox& s, const char* file) {
  ASSERT_TRUE(fs::is_regular_file(kReal / file)) << "the published DATs are not in " << kReal;
  fs::copy_file(kReal / file, s.program() / file);
  writeText(s.program() / "NoltInfo.cfg", std::string("[SVISION]\nDAT=") + file + "\n");
}

// No-Intro's Supervision DAT gives SHA-1s: images forged to the CRCs and
// sizes of three of its roms (two of them larger than the built-in table's
// window) are none of them, in every mode, whether plain or in a ZIP
// archive whose directory records the CRC.
TEST(RealDatRuns, ForgedImagesOfTheRightCrcAndSizeAreNotNamedByNoIntrosSupervisionDat) {
  Sandbox s;
  useDat(s, "nointro_supervision.dat");
  writeBytes(s.start() / "alien.sv", imageWithCrc(0x8DBB2C53, 65536));
  writeBytes(s.start() / "four.sv", imageWithCrc(0xAB3BBF1A, 262144));
  writeBytes(s.start() / "west.zip", zip_test::buildZip({zip_test::deflated("west.sv", imageWithCrc(0x9FB4DB9A, 524288))}).bytes);
  // A gzip file's trailer gives the CRC too.
  const Bytes chimera = imageWithCrc(0x5ECFB674, 32768);
  gzFile gz = gzopen((s.start() / "carrier.sv.gz").string().c_str(), "wb");
  ASSERT_NE(gz, nullptr);
  ASSERT_EQ(gzwrite(gz, chimera.data(), unsigned(chimera.size())), int(chimera.size()));
  gzclose(gz);
  const std::string notices =
      "CRC of alien.sv matches Alien (USA, Europe), but its SHA-1 does not: taken as unknown\n"
      "CRC of carrier.sv.gz matches Carrier (USA, Europe) (Rev 1), but its SHA-1 does not: taken as unknown\n"
      "CRC of four.sv matches 4 in 1 - Hash Block + Challenger Tank + Brain Power + Jacky Lucky (USA, Europe), but its "
      "SHA-1 does not: taken as unknown\n"
      "CRC of west.zip matches Journey to the West (USA), but its SHA-1 does not: taken as unknown\n";
  const std::string stats = "\nStats: 74 entries, 0 redumps, 0 hacks/trainers, 0 bad/overdumps\n";
  const std::string head = "Unable to open NoltSV.db\n" + stats + nativePaths("Scanning ./*.bin.sv\n");

  const auto list = s.run({"list"});
  EXPECT_EQ(list.status, 0);
  EXPECT_EQ(list.err, nativeLines(banner()));
  EXPECT_EQ(list.out, nativeLines(head + notices + headerOf("You are missing ", 74, 74)));
  EXPECT_TRUE(readText(s.start() / "SVMiss.dat").find("<name>Watara - Supervision (missing)</name>") != std::string::npos);

  const auto rename = s.run({"rename", "dirs"});
  EXPECT_EQ(rename.out, nativeLines(head + notices + headerOf("You are missing ", 74, 74)));
  for (const char* f : {"alien.sv", "carrier.sv.gz", "four.sv", "west.zip"}) EXPECT_TRUE(fs::exists(s.start() / f)) << f;
  EXPECT_FALSE(fs::exists(s.start() / "SVRen"));

  s.run({"scan"});
  // The listing says so too, as a comment beside the image's line.
  EXPECT_EQ(readText(s.start() / "SVScan.txt"),
            nativeLines("// CRC of alien.sv matches Alien (USA, Europe), but its SHA-1 does not: taken as unknown\n"
                        "\"8dbb2c53 alien\",\n"
                        "// CRC of carrier.sv.gz matches Carrier (USA, Europe) (Rev 1), but its SHA-1 does not: taken as unknown\n"
                        "\"5ecfb674 carrier.sv\",\n"
                        "// CRC of four.sv matches 4 in 1 - Hash Block + Challenger Tank + Brain Power + Jacky Lucky (USA, "
                        "Europe), but its SHA-1 does not: taken as unknown\n"
                        "\"ab3bbf1a four\",\n"
                        "// CRC of west.sv matches Journey to the West (USA), but its SHA-1 does not: taken as unknown\n"
                        "\"9fb4db9a west\",\n"));

  const auto mess = s.run({"messfiles"});
  EXPECT_NE(mess.out.find(nativeLines("[svision]\n7e05d84f= 2 in 1 - Block Buster + Cross High (USA, Europe) |  | | \n")),
            std::string::npos);
  EXPECT_NE(mess.out.find(nativeLines("\n8dbb2c53= Alien (USA, Europe) |  | | \n")), std::string::npos);
  const auto audit = s.run({"audit"});
  EXPECT_NE(audit.out.find(nativeLines(stats + "Unmatched listings in NoltInfo.cfg\nNoltInfo.cfg not found or no entries "
                                               "for [SVISION]\n \n")),
            std::string::npos)
      << audit.out;
}

// No-Intro's NES DAT, zipped: both dumps of a game have names, a forged
// headerless dump is told by its SHA-1, and the multicarts larger than any
// image are summed up in one line.
TEST(RealDatRuns, NoIntrosNesDatTellsBothDumpsOfAGameApart) {
  Sandbox s;
  useDat(s, "nointro_nes.zip");
  writeText(s.program() / "NoltInfo.cfg", "[SVISION]\nDAT=nointro_nes.zip\nEXT=.unh\n");
  writeBytes(s.start() / "clik.unh", imageWithCrc(0xA2C2C172, 16384));
  const auto list = s.run({"list"});
  EXPECT_EQ(list.err, nativeLines(banner() + "DAT " + s.programDirText() +
                                  "nointro_nes.zip: 36 entries left out: they are larger than any image; `audit` lists them\n"));
  EXPECT_NE(list.out.find(nativeLines("\nStats: 14096 entries, 0 redumps, 0 hacks/trainers, 0 bad/overdumps\n")),
            std::string::npos);
  EXPECT_NE(list.out.find(nativeLines("CRC of clik.unh matches !Clik! (World) (Proto 1) (Aftermarket) (Unl).unh, but its "
                                      "SHA-1 does not: taken as unknown\n")),
            std::string::npos)
      << list.out;
  const auto audit = s.run({"audit"});
  EXPECT_NE(audit.out.find(nativeLines("Left out of the DAT's table\nline 680: entry \"245-in-1 Real Game (China) (Pirate)\" "
                                       "is left out: its size 16777232 is larger than the 16 MiB an image may have\n")),
            std::string::npos);
}

// A MAME DAT (Logiqx, with its DOCTYPE, zipped) gives no hashes: its roms
// are told by CRC and size, each renamed onto a name of its own, and the
// thousands of roms its clones share are one line.
TEST(RealDatRuns, MamesRomsGetNamesOfTheirOwn) {
  Sandbox s;
  useDat(s, "mame2000_xml.zip");
  writeText(s.program() / "NoltInfo.cfg", "[SVISION]\nDAT=mame2000_xml.zip\nEXT=.01.02\n");
  writeBytes(s.start() / "1943.01", imageWithCrc(0xc686cc5c, 32768));
  writeBytes(s.start() / "1943.02", imageWithCrc(0xd8880a41, 65536));
  writeBytes(s.start() / "copy.01", imageWithCrc(0xc686cc5c, 32768, 2));
  const auto r = s.run({"rename"});
  EXPECT_EQ(r.err, nativeLines(banner() + "DAT " + s.programDirText() +
                               "mame2000_xml.zip: 11,321 entries left out: they share a rom with an earlier entry; `audit` "
                               "lists them\n"));
  EXPECT_NE(r.out.find(nativeLines("\nStats: 22822 entries, 0 redumps, 0 hacks/trainers, 0 bad/overdumps\n")),
            std::string::npos);
  // A second image of one rom is that rom's duplicate, not another's.
  EXPECT_EQ(tree(s.start()), (std::vector<std::string>{"SVDupes/", "SVDupes/1943 - 1943.01.01", "SVDupesG.txt",
                                                       "SVDupesL.txt", "SVHave.txt", "SVMiss.txt", "SVRen/",
                                                       "SVRen/1943 - 1943.01.01", "SVRen/1943 - 1943.02.02"}));
}

// Every mode counts and names by each published DAT that gives entries.
struct RealDat {
  const char* file;
  int entries;
  std::size_t leftOut;
  const char* summary;  // the run's line on standard error, after "DAT <path>: "; empty for none
  const char* messLine; // one entry as the MESS export gives it
};

class RealDatModes : public ::testing::TestWithParam<RealDat> {};

TEST_P(RealDatModes, EveryModeCountsAndNamesByTheDat) {
  const RealDat& d = GetParam();
  Sandbox s;
  useDat(s, d.file);
  const std::string stats = "\nStats: " + std::to_string(d.entries) + " entries, 0 redumps, 0 hacks/trainers, 0 bad/overdumps\n";
  const std::string err = nativeLines(banner() + (std::string(d.summary).empty()
                                                      ? std::string()
                                                      : "DAT " + s.programDirText() + d.file + ": " + d.summary + "\n"));
  const auto list = s.run({"list"});
  EXPECT_EQ(list.err, err);
  EXPECT_EQ(list.out, nativeLines("Unable to open NoltSV.db\n" + stats + nativePaths("Scanning ./*.bin.sv\n") +
                                  headerOf("You are missing ", d.entries, d.entries)));
  const std::string miss = readText(s.start() / "SVMiss.txt");
  EXPECT_EQ(std::count(miss.begin(), miss.end(), '\n'), d.entries + 2);
  const std::string fix = readText(s.start() / "SVMiss.dat");
  std::size_t games = 0;
  for (std::size_t at = fix.find("<game "); at != std::string::npos; at = fix.find("<game ", at + 1)) ++games;
  EXPECT_EQ(games, std::size_t(d.entries));

  const auto mess = s.run({"messfiles"});
  EXPECT_EQ(mess.err, err + nativeLines("Unable to open NoltSV.db\n"));
  // The four header lines and [svision] first.
  EXPECT_EQ(std::count(mess.out.begin(), mess.out.end(), '\n'), d.entries + 5);
  EXPECT_NE(mess.out.find(nativeLines(std::string(d.messLine) + "\n")), std::string::npos) << d.messLine;

  const auto audit = s.run({"audit", "audit2"});
  EXPECT_EQ(audit.err, err);
  const std::size_t listed = audit.out.find(nativeLines("Left out of the DAT's table\n"));
  if (d.leftOut == 0) {
    EXPECT_EQ(listed, std::string::npos);
  } else {
    ASSERT_NE(listed, std::string::npos);
    const std::string tail = audit.out.substr(listed);
    EXPECT_EQ(std::size_t(std::count(tail.begin(), tail.end(), '\n')), d.leftOut + 2);  // heading and " "
  }

  const auto scan = s.run({"scan"});
  EXPECT_EQ(scan.err, err);
  EXPECT_NE(scan.out.find(nativeLines(stats)), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Published, RealDatModes,
    ::testing::Values(RealDat{"nointro_supervision.dat", 74, 0, "", "9fb4db9a= Journey to the West (USA) |  | | "},
                      RealDat{"nointro_nes.zip", 14096, 36,
                              "36 entries left out: they are larger than any image; `audit` lists them",
                              "a2c2c172= !Clik! (World) (Proto 1) (Aftermarket) (Unl).unh |  | | "},
                      RealDat{"mame2000_xml.zip", 22822, 11321,
                              "11,321 entries left out: they share a rom with an earlier entry; `audit` lists them",
                              "c686cc5c= 1943 - 1943.01 |  | | "}),
    [](const auto& param) {
      std::string name = param.param.file;
      for (char& c : name)
        if (c == '.') c = '_';
      return name;
    });

TEST(RealDatRuns, ADatOfFactsAboutGamesStopsTheRun) {
  Sandbox s;
  useDat(s, "developer_supervision.dat");
  writeBytes(s.start() / "alien.bin", image(kAlien));
  const auto r = s.run({"list"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, nativeLines(banner() + "Cannot use DAT " + s.programDirText() +
                               "developer_supervision.dat: it gives no usable entry: none of its 56 roms with a CRC belongs "
                               "to a game with a name (a DAT of facts about games, not a set of dumps)\n"));
  EXPECT_EQ(tree(s.start()), std::vector<std::string>{"alien.bin"});
}

// A set with the true bytes of its DAT: images forged to the CRCs and sizes
// of No-Intro's Supervision DAT (262,144 and 524,288 bytes included), and a
// DAT of the same names and sizes that gives their own MD5s and SHA-1s, in
// the shapes No-Intro publishes (ClrMamePro, Logiqx XML with its DOCTYPE,
// zipped). The set is had whole, and every form gives the same results.
TEST(RealDatRuns, ASetWithTheDatsTrueBytesIsHadWhole) {
  ASSERT_TRUE(fs::is_regular_file(kReal / "nointro_supervision.dat")) << "the published DATs are not in " << kReal;
  const std::string published = readText(kReal / "nointro_supervision.dat");
  const catalog::DatReadResult read =
      catalog::readDat(std::span(reinterpret_cast<const std::uint8_t*>(published.data()), published.size()));
  ASSERT_TRUE(read.dat) << read.error;
  const auto& roms = read.dat->roms;
  ASSERT_EQ(roms.size(), 74u);

  std::string cmp = "clrmamepro (\n\tname \"Watara - Supervision\"\n\tdescription \"Watara - Supervision\"\n"
                    "\tversion \"2026.08.01\"\n\thomepage \"http://example.org/set\"\n)\n\n";
  std::string xml = "<?xml version=\"1.0\"?>\n<!DOCTYPE datafile PUBLIC \"-//Logiqx//DTD ROM Management Datafile//EN\" "
                    "\"http://www.logiqx.com/Dats/datafile.dtd\">\n<datafile>\n\t<header>\n"
                    "\t\t<name>Watara - Supervision</name>\n\t\t<description>Watara - Supervision</description>\n"
                    "\t\t<version>2026.08.01</version>\n\t\t<homepage>http://example.org/set</homepage>\n\t</header>\n";
  std::vector<std::pair<std::string, Bytes>> images;
  for (std::size_t i = 0; i < roms.size(); ++i) {
    const catalog::DatRom& rom = roms[i];
    const Bytes bytes = imageWithCrc(*rom.crc, std::size_t(*rom.size), std::uint32_t(i + 1));
    const std::string crc = base::crcText(*rom.crc);
    const std::string md5 = base::digestText(base::computeDigest(base::HashKind::Md5, bytes));
    const std::string sha1 = base::digestText(base::computeDigest(base::HashKind::Sha1, bytes));
    const std::string size = std::to_string(*rom.size);
    cmp += "game (\n\tname \"" + rom.game + "\"\n\trom ( name \"" + rom.name + "\" size " + size + " crc " +
           base::toLower(crc) + " md5 " + md5 + " sha1 " + sha1 + " )\n)\n";
    std::string gameXml = rom.game, romXml = rom.name;
    for (std::string* t : {&gameXml, &romXml}) {
      for (std::size_t at = 0; (at = t->find('&', at)) != std::string::npos; at += 5) t->replace(at, 1, "&amp;");
    }
    xml += "\t<game name=\"" + gameXml + "\">\n\t\t<description>" + gameXml + "</description>\n\t\t<rom name=\"" + romXml +
           "\" size=\"" + size + "\" crc=\"" + crc + "\" md5=\"" + md5 + "\" sha1=\"" + sha1 + "\"/>\n\t</game>\n";
    // Plain files and ZIP archives, as a collection has them.
    images.emplace_back("image" + std::to_string(i) + (i % 2 ? ".sv" : ".zip"), bytes);
  }
  xml += "</datafile>\n";

  struct Form {
    const char* file;
    Bytes bytes;
  };
  const std::vector<Form> forms = {
      {"set.dat", Bytes(cmp.begin(), cmp.end())},
      {"set.xml", Bytes(xml.begin(), xml.end())},
      {"set.zip", zip_test::buildZip({zip_test::deflated("Watara - Supervision.dat", Bytes(xml.begin(), xml.end()))}).bytes},
  };
  std::vector<std::string> results;
  for (const Form& f : forms) {
    SCOPED_TRACE(f.file);
    Sandbox s;
    writeBytes(s.program() / f.file, f.bytes);
    writeText(s.program() / "NoltInfo.cfg", std::string("[SVISION]\nDAT=") + f.file + "\n");
    for (const auto& [name, bytes] : images) {
      writeBytes(s.start() / name, name.ends_with(".zip") ? zip_test::buildZip({zip_test::deflated("rom.sv", bytes)}).bytes
                                                           : bytes);
    }
    const auto list = s.run({"list"});
    EXPECT_EQ(list.err, nativeLines(banner()));
    EXPECT_NE(list.out.find(nativeLines(headerOf("You are missing ", 0, 74) + headerOf("You have ", 74, 74))),
              std::string::npos)
        << list.out;
    EXPECT_EQ(readText(s.start() / "SVMiss.txt"), nativeLines(" " + headerOf("You are missing ", 0, 74)));
    const auto rename = s.run({"rename"});
    std::vector<std::string> renamed = tree(s.start() / "SVRen");
    EXPECT_EQ(renamed.size(), 74u);
    EXPECT_EQ(std::count_if(renamed.begin(), renamed.end(),
                            [](const std::string& n) { return n.starts_with("Journey to the West (USA)."); }),
              1);
    std::vector<std::string> left = tree(s.start());
    std::erase_if(left, [](const std::string& n) { return n.starts_with("SVRen/"); });
    // The rename meets the images the list saw, where it saw them: no
    // duplicates.
    EXPECT_EQ(left, (std::vector<std::string>{"SVHave.txt", "SVMiss.dat", "SVMiss.txt"}));
    results.push_back(list.out + rename.out + readText(s.start() / "SVHave.txt") + s.run({"messfiles"}).out);
    for (const std::string& n : renamed) results.back() += n + "\n";
  }
  EXPECT_EQ(results[1], results[0]);
  EXPECT_EQ(results[2], results[0]);
}

}  // namespace
