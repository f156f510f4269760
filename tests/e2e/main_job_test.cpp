// SPDX-License-Identifier: MIT
// Whole runs over real files: scan listings, renames, moves, in-place
// renames with parked names, duplicates, pattern directories, gzip files,
// split images and the reports across two runs.
#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>

#include "e2e/e2e_images.h"
#include "archive/zip/zip_builder.h"
#include "e2e/harness.h"
#include "platform/platform.h"

using namespace nolt;
using namespace nolt::base;

namespace {

namespace fs = std::filesystem;
using namespace e2e;
using namespace testing_support;

// The image has the CRC of k, so the program knows it. Another seed gives other bytes with the
// same CRC, which lets a test tell two copies of one title apart after they have moved.
void put(const fs::path& p, const Known& k, std::uint32_t seed = 1) { writeBytes(p, imageWithCrc(k.crc, 32768, seed)); }

// Eight lowercase hex digits, zeros in front included, as SVScan.txt writes them; the ninth char
// of the buffer is for the terminator.
std::string crcText(const Bytes& b) {
  char t[9];
  std::snprintf(t, sizeof t, "%08x", zlibCrc(b));
  return t;
}

// The assertion leaves only this helper: if the file cannot be opened, the calling test is marked
// failed but goes on.
void writeGzip(const fs::path& p, const Bytes& content) {
  gzFile gz = gzopen(p.string().c_str(), "wb");
  ASSERT_NE(gz, nullptr);
  gzwrite(gz, content.data(), unsigned(content.size()));
  // Closing flushes the compressed data and writes the gzip trailer with the CRC and length;
  // without it the file would be cut short.
  gzclose(gz);
}

// Four runs share one sandbox, and SVScan.txt grows from run to run, so each expected listing
// builds on the ones before it.
TEST(MainJob, ScanListingsOverTheTopDirectoryAndTheTree) {
  Sandbox s;
  put(s.start() / "Alien.bin", kAlien);
  const Bytes unknown = patternBytes(40000, 9);
  writeBytes(s.start() / "unknown.sv", unknown);
  fs::create_directories(s.start() / "sub");
  put(s.start() / "sub" / "chim.bin", kChimera);
  fs::create_directories(s.start() / ".hid");
  hideDotName(s.start() / ".hid");
  // A known image that no listing below may name: the tree walk neither announces .hid nor enters
  // it.
  put(s.start() / ".hid" / "x.bin", kCave);
  fs::create_directories(s.start() / "marked");
  // The marker works by its name alone, as it is empty. The directory is announced and then
  // skipped, so m.bin is never listed.
  writeText(s.start() / "marked" / "_noscan.Nolt", "");
  put(s.start() / "marked" / "m.bin", kCave);
  writeText(s.start() / "short.bin", "too short");
  const std::string unknownLine = "\"" + crcText(unknown) + " unknown\",\n";

  auto r = s.run({"scan"});
  EXPECT_EQ(r.err, nativeLines(banner()));
  EXPECT_EQ(r.out, nativeLines(defaultHead(s) + "Unrecognized image size in short.bin\n"));
  EXPECT_EQ(readText(s.start() / "SVScan.txt"), nativeLines("\"8dbb2c53 Alien\",\n" + unknownLine));

  // Runs append to the listing, so the first run's lines would otherwise stand before those of
  // this one.
  fs::remove(s.start() / "SVScan.txt");
  r = s.run({"scand"});
  EXPECT_EQ(r.out, nativeLines(defaultHead(s) +
                       nativePaths("Scanning ./marked/*.bin.sv\nSkipping ./marked (noscan file found)\n") +
                       "Unrecognized image size in short.bin\n" + nativePaths("Scanning ./sub/*.bin.sv\n")));
  // Subdirectories are entered at their place in the name order, among the files: sub comes before
  // unknown.sv, so chim is listed before unknown.
  EXPECT_EQ(readText(s.start() / "SVScan.txt"), nativeLines("\"8dbb2c53 Alien\",\n\"4a458aa8 chim\",\n" + unknownLine));

  // scannew lists unknown images only; with deep every image; runs append.
  r = s.run({"scannewd", "quiet"});
  // With quiet the "Skipping" line for the marked directory goes, while the line that announces it
  // and the size message stay.
  EXPECT_EQ(r.out, nativeLines(defaultHead(s) + nativePaths("Scanning ./marked/*.bin.sv\nUnrecognized image size in short.bin\nScanning ./sub/*.bin.sv\n")));
  r = s.run({"scannew", "deep"});
  // Three lines are left from scand, one comes from scannewd (the unknown image) and two from
  // scannew deep, which stays in the top directory and so does not list chim again.
  EXPECT_EQ(readText(s.start() / "SVScan.txt"), nativeLines("\"8dbb2c53 Alien\",\n\"4a458aa8 chim\",\n" + unknownLine + unknownLine +
                                                    "\"8dbb2c53 Alien\",\n" + unknownLine));
  EXPECT_EQ(tree(s.start()), (std::vector<std::string>{".hid/", ".hid/x.bin", "Alien.bin", "SVScan.txt", "marked/",
                                                        "marked/_noscan.Nolt", "marked/m.bin", "short.bin", "sub/",
                                                        "sub/chim.bin", "unknown.sv"}));
}

TEST(MainJob, RenameThenListTheTreeCarriesTheRecordOver) {
  Sandbox s;
  put(s.start() / "alien.BIN", kAlien, 1);
  put(s.start() / "dup.bin", kAlien, 2);
  writeBytes(s.start() / "junk.bin", patternBytes(32768, 5));
  put(s.start() / "x.sv", kChimera);

  auto r = s.run({"rename", "changes"});
  const std::string alien = kAlien.name, chim = kChimera.name;
  EXPECT_EQ(r.err, nativeLines(banner()));
  EXPECT_EQ(r.out, nativeLines(defaultHead(s) + "N: \"" + alien + "\"  O: \"alien\"\n" + "N: \"" + alien + "\"  O: \"dup\"\n" + nativePaths("File SVRen/") + alien +
                       ".bin already exists (Original: dup.bin)\n" + "N: \"" + chim + "\"  O: \"x\"\n" + missHeader(30) +
                       haveHeader(2) + "Multiple copies of the following were found (this session):\n" + alien +
                       " [2 copies]\n1 duplicates in total were found (previous + this session)\n"));
  EXPECT_EQ(tree(s.start()),
            (std::vector<std::string>{"SVDupes/", "SVDupes/" + alien + ".bin", "SVDupesG.txt", "SVDupesL.txt", "SVHave.txt",
                                      "SVLog.txt", "SVMiss.txt", "SVRen/", "SVRen/" + alien + ".bin", "SVRen/" + chim + ".sv",
                                      "junk.bin"}));
  EXPECT_EQ(readBytes(s.start() / "SVRen" / (alien + ".bin")), imageWithCrc(kAlien.crc, 32768, 1));
  EXPECT_EQ(readBytes(s.start() / "SVDupes" / (alien + ".bin")), imageWithCrc(kAlien.crc, 32768, 2));
  EXPECT_EQ(readText(s.start() / "SVLog.txt"),
            nativeLines("N: \"" + alien + "\"  O: \"alien\"\nN: \"" + alien + "\"  O: \"dup\"\nN: \"" + chim + "\"  O: \"x\"\n"));
  EXPECT_EQ(readText(s.start() / "SVHave.txt"), nativeLines(" " + haveHeader(2) + alien + "\n" + chim + "\n"));
  EXPECT_EQ(readText(s.start() / "SVDupesG.txt"), nativeLines(alien + " [2 copies]\n"));
  EXPECT_EQ(readText(s.start() / "SVDupesL.txt"), nativeLines(alien + " [2 copies]\n"));
  EXPECT_EQ(readBytes(s.program() / "NoltSV.db"),
            (Bytes{'N', 'O', 'L', 'T', 0, 0, 0, 0x20, 0x8d, 0xbb, 0x2c, 0x53, 0x4a, 0x45, 0x8a, 0xa8}));

  // The next run starts from the database file and finds the copies again,
  // where they were seen: none of them counts twice.
  r = s.run({"listd"});
  EXPECT_EQ(r.out, nativeLines("Cannot open " + s.programDirText() + "NoltInfo.cfg Using Defaults\nFound NoltSV.db, Ignoring SVHave\n" +
                       statsLine() + nativePaths("Scanning ./*.bin.sv\nScanning ./SVDupes/*.bin.sv\nScanning ./SVRen/*.bin.sv\n") +
                       missHeader(30) + haveHeader(2) + "Multiple copies of the following were found (this session):\n" + alien +
                       " [2 copies]\n1 duplicates in total were found (previous + this session)\n"));
  EXPECT_EQ(readText(s.start() / "SVDupesG.txt"), nativeLines(alien + " [2 copies]\n"));
  EXPECT_EQ(readText(s.start() / "SVDupesL.txt"), nativeLines(alien + " [2 copies]\n" + alien + " [2 copies]\n"));
  EXPECT_TRUE(fs::exists(s.start() / "SVRen" / (chim + ".sv")));
}

// A run over a start directory takes the place of what earlier runs there
// recorded: images seen again where they were seen are no duplicates.
// Copies seen from another start directory, or known from a NoltSV.db with
// no record beside it, are previous copies.
TEST(MainJob, ImagesSeenAgainWhereTheyWereSeenAreNoDuplicates) {
  const std::string alien = kAlien.name, chim = kChimera.name;
  struct Case {
    const char* name;
    const char* firstIn;  // the first list run's start directory, below the sandbox's
    bool dropRecord;      // NoltSV.rec removed after it
    std::string dupes;    // SVDupesG.txt after the second and the third run; empty: none
  };
  const std::vector<Case> cases = {
      {"the same start directory", ".", false, ""},
      {"another start directory", "other", false, alien + " [2 copies]\n"},
      {"NoltSV.db alone", ".", true, alien + " [2 copies]\n" + chim + " [2 copies]\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Sandbox s;
    put(s.start() / "alien.bin", kAlien);
    put(s.start() / "chim.bin", kChimera);
    fs::create_directory(s.start() / "other");
    put(s.start() / "other" / "alien.bin", kAlien, 2);
    ASSERT_EQ(s.run({"list"}, s.start() / c.firstIn).status, 0);
    if (c.dropRecord) fs::remove(s.program() / "NoltSV.rec");
    // Twice: the second run over the start directory counts no more than
    // the first.
    for (int run = 0; run < 2; ++run) {
      const auto r = s.run({"list"});
      EXPECT_EQ(r.err, nativeLines(banner()));
      const std::string total = std::to_string(std::count(c.dupes.begin(), c.dupes.end(), '\n')) +
                                " duplicates in total were found (previous + this session)\n";
      EXPECT_EQ(r.out.ends_with(nativeLines(haveHeader(2) + (c.dupes.empty() ? "" : total))), true) << r.out;
      EXPECT_EQ(r.out.find("Multiple copies"), std::string::npos) << r.out;
      if (c.dupes.empty()) {
        EXPECT_FALSE(fs::exists(s.start() / "SVDupesG.txt"));
      } else {
        EXPECT_EQ(readText(s.start() / "SVDupesG.txt"), nativeLines(c.dupes));
      }
      if (c.dropRecord) break;  // the first run made a record again
    }
  }
}

// Each file has the name the other needs. The first cannot take its name yet and is parked as
// {Nolt}Chimera; that frees Alien for the second file, and a second walk gives the parked one its
// final name.
TEST(MainJob, InplaceSwapEndsWithBothNamesRightAndEachCountedOnce) {
  Sandbox s;
  const std::string alien = kAlien.name, chim = kChimera.name;
  put(s.start() / (alien + ".bin"), kChimera);
  put(s.start() / (chim + ".bin"), kAlien);
  auto r = s.run({"inplace", "changes-"});
  // Three renames for two files, yet 2 titles and no duplicate report: the parked file is not
  // counted again when the second walk meets it. The word changes- puts the old name first.
  EXPECT_EQ(r.out, nativeLines(defaultHead(s) + "O: \"" + alien + "\"  N: \"" + chim + "\"\n" + "O: \"" + chim + "\"  N: \"" + alien + "\"\n" +
                       "O: \"{Nolt}" + chim + "\"  N: \"" + chim + "\"\n" + missHeader(30) + haveHeader(2)));
  EXPECT_EQ(readBytes(s.start() / (alien + ".bin")), imageWithCrc(kAlien.crc));
  EXPECT_EQ(readBytes(s.start() / (chim + ".bin")), imageWithCrc(kChimera.crc));
  // No name with {Nolt} may be left once the run has ended.
  EXPECT_EQ(tree(s.start()), (std::vector<std::string>{alien + ".bin", chim + ".bin", "SVHave.txt", "SVLog.txt", "SVMiss.txt"}));
}

TEST(MainJob, InplaceTrueDuplicateGoesToSVDupesInTheSecondWalk) {
  Sandbox s;
  const std::string alien = kAlien.name;
  put(s.start() / (alien + ".bin"), kAlien, 1);
  put(s.start() / "copy.bin", kAlien, 2);
  auto r = s.run({"inplace"});
  EXPECT_EQ(r.out, nativeLines(defaultHead(s) + nativePaths("File ./") + alien + ".bin already exists (Original: copy.bin)\n" + missHeader(31) +
                       haveHeader(1) + "Multiple copies of the following were found (this session):\n" + alien +
                       " [2 copies]\n1 duplicates in total were found (previous + this session)\n"));
  EXPECT_EQ(readBytes(s.start() / (alien + ".bin")), imageWithCrc(kAlien.crc, 32768, 1));
  EXPECT_EQ(readBytes(s.start() / "SVDupes" / (alien + ".bin")), imageWithCrc(kAlien.crc, 32768, 2));
}

// Text files occupy the name in SVRen and the first two choices in SVDupes. The number replaces
// the last letter of the extension: .bin and .bi0 are taken, so the image becomes .bi1.
TEST(MainJob, TakenNamesAreNeverReplacedAndNumberedInstead) {
  Sandbox s;
  const std::string alien = kAlien.name;
  fs::create_directories(s.start() / "SVRen");
  fs::create_directories(s.start() / "SVDupes");
  writeText(s.start() / "SVRen" / (alien + ".bin"), "first");
  writeText(s.start() / "SVDupes" / (alien + ".bin"), "second");
  writeText(s.start() / "SVDupes" / (alien + ".bi0"), "third");
  put(s.start() / "alien.bin", kAlien);
  auto r = s.run({"rename", "quiet"});
  // With quiet no "already exists" line is printed, and there is no duplicate report, since the
  // title was found only once in this run.
  EXPECT_EQ(r.out, nativeLines(defaultHead(s) + missHeader(31) + haveHeader(1)));
  EXPECT_EQ(readText(s.start() / "SVRen" / (alien + ".bin")), "first");
  EXPECT_EQ(readText(s.start() / "SVDupes" / (alien + ".bin")), "second");
  EXPECT_EQ(readText(s.start() / "SVDupes" / (alien + ".bi0")), "third");
  EXPECT_EQ(readBytes(s.start() / "SVDupes" / (alien + ".bi1")), imageWithCrc(kAlien.crc));
  EXPECT_FALSE(fs::exists(s.start() / "alien.bin"));
}

TEST(MainJob, AFailedMoveLeavesTheSourceInPlace) {
  Sandbox s;
  // A plain file with the directory's name keeps SVRen from being created, so the move has no
  // target.
  writeText(s.start() / "SVRen", "a file where the directory should be");
  put(s.start() / "alien.bin", kAlien);
  auto r = s.run({"rename"});
  // The image is still counted; the move fails without a message.
  EXPECT_EQ(r.out, nativeLines(defaultHead(s) + missHeader(31) + haveHeader(1)));
  EXPECT_EQ(readBytes(s.start() / "alien.bin"), imageWithCrc(kAlien.crc));
  EXPECT_EQ(readText(s.start() / "SVRen"), "a file where the directory should be");
}

TEST(MainJob, DirsSortIntoPatternDirectoriesWithSeparatorAndPatternExtension) {
  Sandbox s;
  // The first line sends names with (Bon Treasure) to Bon/Games and gives them the extension sv;
  // the second takes Alien to A-C. Hero Kid fits neither and stays directly in SVRen.
  writeText(s.program() / "NoltInfo.cfg", "[SVISION]\n(Bon Treasure):Bon\\Games;sv\n*AC:A-C\n");
  put(s.start() / "cave.bin", kCave);
  put(s.start() / "alien.BIN", kAlien);
  put(s.start() / "hero.bin", kHeroKid);
  auto r = s.run({"rename", "dirs", "sep_"});
  char creating[128];
  // Both messages share one line, each name padded to 25 characters and followed by two blanks,
  // with a line end only after the second. Bon/Games comes first, as in the configuration,
  // although alien.BIN is walked before cave.bin.
  std::snprintf(creating, sizeof creating, "Creating %-25s  %sCreating %-25s  %s", nativePaths("Bon/Games/").c_str(), "",
                nativePaths("A-C/").c_str(), "\n");
  EXPECT_EQ(r.out, nativeLines(std::string("Unable to open NoltSV.db\n") + statsLine() + nativePaths("Scanning ./*.bin.sv\n") + creating + missHeader(29) +
                       haveHeader(3)));
  EXPECT_EQ(tree(s.start() / "SVRen"),
            (std::vector<std::string>{"A-C/", "A-C/Alien_(199x)_(Supervision).bin", "Bon/", "Bon/Games/",
                                      "Bon/Games/Cave_Wonder_(1992)_(Bon_Treasure).sv", "Hero_Kid_(1992)_(-).bin"}));
}

TEST(MainJob, MoveKeepsTheNameAndGzipKeepsItsExtension) {
  Sandbox s;
  put(s.start() / "foo.sv", kAlien);
  writeGzip(s.start() / "chim.GZ", imageWithCrc(kChimera.crc));
  auto r = s.run({"move", "changesnew", "nosep"});
  // The log shows the title without its spaces, as nosep asks, even though move leaves the file
  // names as they were.
  EXPECT_EQ(r.out, nativeLines(defaultHead(s) + "N: \"Chimera(199x)(Supervision)\"  O: \"chim\"\n" + "N: \"Alien(199x)(Supervision)\"  O: \"foo\"\n" +
                       missHeader(30) + haveHeader(2)));
  EXPECT_EQ(tree(s.start() / "SVRen"), (std::vector<std::string>{"chim.GZ", "foo.sv"}));

  Sandbox t;
  writeGzip(t.start() / "chim.GZ", imageWithCrc(kChimera.crc));
  t.run({"rename"});
  // Only the title part is new: a gzip file keeps .GZ, capitals included, where .BIN would become
  // .bin.
  EXPECT_EQ(tree(t.start() / "SVRen"), (std::vector<std::string>{std::string(kChimera.name) + ".GZ"}));
}

// The known CRC belongs to the two parts joined, 32768 + 1024 = 33792 bytes, so game is identified
// only if game.2 is read after game.1.
TEST(MainJob, ListJoinsSplitImagesAndReadsGzipTrailers) {
  Sandbox s;
  // Only .bin and .1 are scanned for: game.2 is reached through game.1 alone, and c.gz is read
  // without being named here.
  writeText(s.program() / "NoltInfo.cfg", "[SVISION]\nEXT=.bin.1\n");
  const Bytes whole = imageWithCrc(kAlien.crc, 33792);
  writeBytes(s.start() / "game.1", Bytes(whole.begin(), whole.begin() + 32768));
  writeBytes(s.start() / "game.2", Bytes(whole.begin() + 32768, whole.end()));
  writeGzip(s.start() / "c.gz", imageWithCrc(kChimera.crc));
  auto r = s.run({"list", "changes"});
  EXPECT_EQ(r.out, nativeLines(std::string("Unable to open NoltSV.db\n") + statsLine() + nativePaths("Scanning ./*.bin.1\n") +
                       "N: \"" + kChimera.name + "\"  O: \"c\"\n" + "Scanning Multipart file game.2\n" + "N: \"" + kAlien.name +
                       "\"  O: \"game\"\n" + missHeader(30) + haveHeader(2)));
  // Even list, which moves nothing, leaves the joined image behind as a new file, with both parts
  // still beside it.
  EXPECT_EQ(readBytes(s.start() / "game.smd"), whole);
  EXPECT_EQ(tree(s.start()), (std::vector<std::string>{"SVHave.txt", "SVLog.txt", "SVMiss.txt", "c.gz", "game.1", "game.2",
                                                       "game.smd"}));
}

// The collect word moves into temp of the run's own HOME (on Windows into
// h:\temp\). Without that
// directory one line says so and no move is tried; with it, files move and
// an image inside an archive, no file of its own, is named once and stays.
TEST(MainJob, CollectMovesFilesOnlyIntoAnExistingDirectory) {
  const std::string moved = "Moving [alien.bin] to [";
  for (const bool exists : {false, true}) {
    SCOPED_TRACE(exists ? "temp exists" : "no temp");
    Sandbox s;
    put(s.start() / "alien.bin", kAlien);
    writeGzip(s.start() / "cave.gz", image(kCave));
    writeBytes(s.start() / "pair.zip", zip_test::buildZip({zip_test::deflated("chimera.bin", image(kChimera)),
                                                           zip_test::deflated("hero.bin", image(kHeroKid))})
                                           .bytes);
#ifdef _WIN32
    // Windows keeps its fixed h:\temp\, which the suite cannot make.
    const fs::path temp = "h:\\temp";
    if (exists || fs::exists(temp)) continue;
#else
    const fs::path temp = s.home() / "temp";
    if (exists) fs::create_directory(temp);
#endif
    const std::string prefix = utf8(temp) + std::string(1, platform::kSeparator);

    auto r = s.run({"moveit"});
    EXPECT_EQ(r.status, 0);
    if (exists) {
      EXPECT_EQ(r.err, nativeLines(banner()));
      EXPECT_EQ(r.out, nativeLines(defaultHead(s) + moved + prefix + "alien.bin]\n" + "Moving [cave.gz] to [" + prefix +
                                   "cave.gz]\n" + "Cannot collect [chimera.bin]: it lies inside [pair.zip]\n" +
                                   "Cannot collect [hero.bin]: it lies inside [pair.zip]\n"));
      EXPECT_EQ(tree(temp), (std::vector<std::string>{"alien.bin", "cave.gz"}));
      EXPECT_EQ(tree(s.start()), (std::vector<std::string>{"SVScan.txt", "pair.zip"}));
    } else {
      EXPECT_EQ(r.err, nativeLines(banner() + "Cannot collect: the collection directory " + prefix + " does not exist\n"));
      EXPECT_EQ(r.out, nativeLines(defaultHead(s)));
      EXPECT_EQ(tree(s.start()), (std::vector<std::string>{"SVScan.txt", "alien.bin", "cave.gz", "pair.zip"}));
      EXPECT_FALSE(fs::exists(temp));
    }
    // The collect word is a scan of the tree too.
    EXPECT_EQ(readText(s.start() / "SVScan.txt"),
              nativeLines("\"8dbb2c53 alien\",\n\"e0266ce7 cave\",\n\"4a458aa8 chimera\",\n\"25ddd6e1 hero\",\n"));
  }
}

}  // namespace
