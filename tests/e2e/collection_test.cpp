// SPDX-License-Identifier: MIT
// One collection of every kind, with names outside ASCII, run through scan,
// list and rename. The expectations are the same on every platform, turned
// into its separator and line ends only: a Windows build gives exactly the
// results of the POSIX one.
#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>

#include "archive/zip/zip_builder.h"
#include "e2e/e2e_images.h"
#include "e2e/harness.h"
#include "support/rar_writer.h"

using namespace nolt;
using namespace nolt::base;

namespace {

namespace fs = std::filesystem;
using namespace e2e;
using namespace testing_support;

constexpr Known kTennis{0xbd004cb7, "Tennis Pro '92 (1992) (B.I.T.S)"};

// UTF-8 names: a Latin letter beyond ASCII, and Cyrillic ones. The RAR
// archive keeps an ASCII name: its reader opens files through the C library
// (by ANSI names on Windows) until it reads through the platform layer.
const std::string kAlienFile = "\xC3\x85lien.bin";                                         // Ålien.bin
const std::string kChimeraZip = "\xD0\xA5\xD0\xB8\xD0\xBC\xD0\xB5\xD1\x80\xD0\xB0.zip";   // Химера.zip
const std::string kHeroRar = "hero.rar";
const std::string kSubDir = "\xD0\xA1\xD0\xBF\xD1\x83\xD1\x82\xD0\xBD\xD0\xB8\xD0\xBA";     // Спутник

std::string crcText(const Bytes& b) {
  char t[9];
  std::snprintf(t, sizeof t, "%08x", zlibCrc(b));
  return t;
}

// The collection: a plain image, a ZIP, a gzip file and a RAR archive at
// the top; below, an unknown image and a split image whose joined file
// already exists and belongs to the user.
class Collection : public ::testing::Test {
 protected:
  Collection() {
    writeText(s.program() / "NoltInfo.cfg", "[SVISION]\nEXT=.bin.sv.1\n");
    writeBytes(s.start() / u8path(kAlienFile), image(kAlien));
    writeBytes(s.start() / u8path(kChimeraZip), zip_test::buildZip({zip_test::deflated("chimera.bin", image(kChimera))}).bytes);
    gzFile gz = gzopen(utf8(s.start() / "cave.gz").c_str(), "wb");
    const Bytes cave = image(kCave);
    gzwrite(gz, cave.data(), unsigned(cave.size()));
    gzclose(gz);
    writeBytes(s.start() / u8path(kHeroRar),
               rar_writer::writeArchive({rar_writer::compressedMember("hero.bin", {rar_writer::greedy(image(kHeroKid))})}, {})
                   .bytes);
    const fs::path sub = s.start() / u8path(kSubDir);
    fs::create_directory(sub);
    writeBytes(sub / "neu.sv", unknown);
    writeBytes(sub / "game.1", Bytes(split.begin(), split.begin() + 32768));
    writeBytes(sub / "game.2", Bytes(split.begin() + 32768, split.end()));
    writeText(sub / "game.smd", "the user's own game.smd");
  }

  // What every run prints before its work.
  std::string head() const { return "Unable to open NoltSV.db\n" + statsLine() + nativePaths("Scanning ./*.bin.sv.1\n"); }
  std::string subHead() const { return nativePaths("Scanning ./" + kSubDir + "/*.bin.sv.1\n"); }

  Sandbox s;
  const Bytes unknown = patternBytes(40000, 5);
  const Bytes split = imageWithCrc(kTennis.crc, 33792);
};

TEST_F(Collection, ScanListsEveryImageByItsOwnName) {
  const auto r = s.run({"scand"});
  EXPECT_EQ(r.err, nativeLines(banner()));
  EXPECT_EQ(r.out, nativeLines(head() + subHead() + "Scanning Multipart file game.2\n"));
  EXPECT_EQ(readText(s.start() / "SVScan.txt"),
            nativeLines("\"e0266ce7 cave\",\n"
                        "\"25ddd6e1 rar-" + kHeroRar + " -hero\",\n"
                        "\"8dbb2c53 \xC3\x85lien\",\n"
                        "\"bd004cb7 game\",\n"
                        "\"" + crcText(unknown) + " neu\",\n"
                        "\"4a458aa8 chimera\",\n"));
  EXPECT_EQ(readText(s.start() / u8path(kSubDir) / "game.smd"), "the user's own game.smd");
}

TEST_F(Collection, ListFindsEveryKnownImageAndMovesNothing) {
  const auto r = s.run({"listd", "changes"});
  EXPECT_EQ(r.out, nativeLines(head() + "N: \"" + kCave.name + "\"  O: \"cave\"\n" +
                               "N: \"" + kHeroKid.name + "\"  O: \"hero\"\n" +
                               "N: \"" + kAlien.name + "\"  O: \"\xC3\x85lien\"\n" + subHead() +
                               "Scanning Multipart file game.2\n" + "N: \"" + kTennis.name + "\"  O: \"game\"\n" +
                               "N: \"" + kChimera.name + "\"  O: \"\xD0\xA5\xD0\xB8\xD0\xBC\xD0\xB5\xD1\x80\xD0\xB0\"\n" +
                               missHeader(27) + haveHeader(5)));
  EXPECT_EQ(readText(s.start() / "SVHave.txt"),
            nativeLines(" " + haveHeader(5) + kAlien.name + "\n" + kCave.name + "\n" + kChimera.name + "\n" + kHeroKid.name +
                        "\n" + kTennis.name + "\n"));
  EXPECT_EQ(readBytes(s.program() / "NoltSV.db"),
            (Bytes{'N', 'O', 'L', 'T', 0, 0, 0, 0x20, 0x8d, 0xbb, 0x2c, 0x53, 0xe0, 0x26, 0x6c, 0xe7, 0x4a, 0x45, 0x8a, 0xa8,
                   0x25, 0xdd, 0xd6, 0xe1, 0xbd, 0x00, 0x4c, 0xb7}));
  EXPECT_EQ(tree(s.start()), (std::vector<std::string>{"SVHave.txt", "SVLog.txt", "SVMiss.txt", "cave.gz", kHeroRar, kAlienFile,
                                                       kSubDir + "/", kSubDir + "/game.1", kSubDir + "/game.2",
                                                       kSubDir + "/game.smd", kSubDir + "/neu.sv", kChimeraZip}));
  EXPECT_EQ(readText(s.start() / u8path(kSubDir) / "game.smd"), "the user's own game.smd");
}

TEST_F(Collection, RenameMovesEachKnownImageAndNeverReplacesAFile) {
  // A file of the user's already holds the gzip image's new name.
  fs::create_directory(s.start() / "SVRen");
  writeText(s.start() / "SVRen" / (std::string(kCave.name) + ".gz"), "taken");
  const auto r = s.run({"rename", "changes"});
  EXPECT_EQ(r.out, nativeLines(head() + "N: \"" + kCave.name + "\"  O: \"cave\"\n" + nativePaths("File SVRen/") + kCave.name +
                               ".gz already exists (Original: cave.gz)\n" + "N: \"" + kHeroKid.name + "\"  O: \"hero\"\n" +
                               "N: \"" + kAlien.name + "\"  O: \"\xC3\x85lien\"\n" +
                               "N: \"" + kChimera.name + "\"  O: \"\xD0\xA5\xD0\xB8\xD0\xBC\xD0\xB5\xD1\x80\xD0\xB0\"\n" +
                               missHeader(28) + haveHeader(4)));
  EXPECT_EQ(tree(s.start()),
            (std::vector<std::string>{"SVDupes/", "SVDupes/" + std::string(kCave.name) + ".gz", "SVHave.txt", "SVLog.txt",
                                      "SVMiss.txt", "SVRen/", "SVRen/" + std::string(kAlien.name) + ".bin",
                                      "SVRen/" + std::string(kCave.name) + ".gz", "SVRen/" + std::string(kChimera.name) + ".zip",
                                      "SVRen/" + std::string(kHeroKid.name) + ".rar", kSubDir + "/", kSubDir + "/game.1",
                                      kSubDir + "/game.2", kSubDir + "/game.smd", kSubDir + "/neu.sv"}));
  EXPECT_EQ(readText(s.start() / "SVRen" / (std::string(kCave.name) + ".gz")), "taken");
  EXPECT_EQ(readBytes(s.start() / "SVRen" / (std::string(kAlien.name) + ".bin")), image(kAlien));
  EXPECT_EQ(readText(s.start() / "SVLog.txt"),
            nativeLines("N: \"" + std::string(kCave.name) + "\"  O: \"cave\"\n" + "N: \"" + kHeroKid.name +
                        "\"  O: \"hero\"\n" + "N: \"" + kAlien.name + "\"  O: \"\xC3\x85lien\"\n" + "N: \"" + kChimera.name +
                        "\"  O: \"\xD0\xA5\xD0\xB8\xD0\xBC\xD0\xB5\xD1\x80\xD0\xB0\"\n"));
}

}  // namespace
