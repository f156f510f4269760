// SPDX-License-Identifier: MIT
// Whole runs over RAR archives written by the tests' archive writer: single
// images renamed with the archive, several images or a program refused,
// every member identified in list and scan runs, short members logged.
#include <gtest/gtest.h>

#include <filesystem>

#include "e2e/e2e_images.h"
#include "e2e/harness.h"
#include "support/rar_writer.h"

namespace {

namespace fs = std::filesystem;
using namespace e2e;
using namespace testing_support;
using rar_writer::compressedMember;
using rar_writer::greedy;
using rar_writer::storedMember;

// Writes one archive holding the given members, in the order given. With solid set, the members
// form one continuous compressed stream, so a later member can only be unpacked after those before
// it.
void putRar(const fs::path& p, const std::vector<rar_writer::Member>& members, bool solid = false) {
  rar_writer::ArchiveOptions options;
  options.solid = solid;
  writeBytes(p, rar_writer::writeArchive(members, options).bytes);
}

// Builds one expected line of SVScan.txt from the image's own bytes: eight lower-case hex digits,
// a space and the name, all in quotes, then a comma. The buffer's nine characters are the eight
// digits and the NUL. The line end is a bare \n, so callers pass the result through nativeLines.
std::string scanLine(const Bytes& b, const std::string& name) {
  char crc[9];
  std::snprintf(crc, sizeof crc, "%08x", zlibCrc(b));
  return "\"" + std::string(crc) + " " + name + "\",\n";
}

TEST(RarArchives, RenameRunsRenameSingleImageArchivesOnly) {
  Sandbox s;
  // Two traits are tried at once here: the extension is in capitals, and a text file sits beside
  // the image. Neither may keep the archive from counting as a single image.
  putRar(s.start() / "game.RAR", {storedMember("readme.txt", Bytes{'h', 'i'}), compressedMember("alien.bin", {greedy(image(kAlien))})});
  putRar(s.start() / "two.rar", {storedMember("a.bin", image(kAlien)), compressedMember("c.sv", {greedy(image(kChimera))})});
  // An archive with a program in it gets two lines, the one about emulator distros and the one
  // about multiple ROMS, though only one of its members is an image.
  putRar(s.start() / "emu.rar", {storedMember("emu.exe", Bytes(10, 1)), storedMember("c.bin", image(kChimera))});
  putRar(s.start() / "docs.rar", {storedMember("notes.txt", Bytes(3, 2))});
  const auto r = s.run({"rename"});
  // The messages come in name order: docs, emu, two. Chimera lies in both emu.rar and two.rar, but
  // a skipped archive adds nothing to the record, so only Alien counts: 1 present, 32 - 1 = 31
  // missing.
  EXPECT_EQ(r.out, nativeLines(defaultHead(s) + "NO Watara Supervision ROMS found in docs.rar\n" +
                       "Please don't rename emulator distros ... skipping emu.rar\n" +
                       "Multiple ROMS found in emu.rar ... skipping\n" + "Multiple ROMS found in two.rar ... skipping\n" +
                       missHeader(31) + haveHeader(1)));
  // game.RAR has left the start directory and stands in SVRen under the image's name, with its
  // extension now in lower case. The three refused archives stay where they were.
  EXPECT_EQ(tree(s.start()), (std::vector<std::string>{"SVHave.txt", "SVMiss.txt", "SVRen/",
                                                       "SVRen/Alien (199x) (Supervision).rar", "docs.rar", "emu.rar",
                                                       "two.rar"}));
}

TEST(RarArchives, ScanUnpacksEveryMemberOfASolidArchive) {
  Sandbox s;
  const Bytes audio = rar_writer::sampleAudio(40000, 2, 3);
  const Bytes text = rar_writer::sampleText(50000, 4);
  // The middle member changes to audio tables and the last one brings LZ tables again, so the
  // decoder has to get through both changes inside one solid stream. An error in an earlier member
  // would also spoil the CRCs of the later ones.
  putRar(s.start() / "games.rar",
         {compressedMember("alien.bin", {greedy(image(kAlien))}),
          compressedMember("wave.sv", {rar_writer::audioTables(2), rar_writer::audio(audio)}),
          compressedMember("text.bin", {rar_writer::lzTables(), greedy(text)})},
         /*solid=*/true);
  const auto r = s.run({"scan"});
  EXPECT_EQ(r.out, nativeLines(defaultHead(s)));
  // A member is listed as rar-, the archive's full name, a space, a dash and the member's name
  // without its extension. Known and unknown images are listed alike, in archive order.
  EXPECT_EQ(readText(s.start() / "SVScan.txt"), nativeLines("\"8dbb2c53 rar-games.rar -alien\",\n" + scanLine(audio, "rar-games.rar -wave") +
                                                    scanLine(text, "rar-games.rar -text")));
}

TEST(RarArchives, ListCountsKnownMembersAndUnpacksTheOthers) {
  Sandbox s;
  // Two known images stand around an unknown one, so the run has to go on past a member that it
  // cannot name.
  putRar(s.start() / "set.rar",
         {compressedMember("alien.bin", {greedy(image(kAlien))}), storedMember("u.bin", patternBytes(40000, 7)),
          compressedMember("c.bin", {greedy(image(kChimera))})});
  const auto r = s.run({"list", "changes"});
  // The old name in each change line is the archive's, without extension, since the members have
  // no files of their own. u.bin gets no line and is in neither total: 2 present, 32 - 2 = 30
  // missing.
  EXPECT_EQ(r.out, nativeLines(defaultHead(s) + "N: \"Alien (199x) (Supervision)\"  O: \"set\"\n" +
                       "N: \"Chimera (199x) (Supervision)\"  O: \"set\"\n" + missHeader(30) + haveHeader(2)));
  // The log of RAR errors is made only when there is something to log; an unknown image that
  // unpacks well is no error.
  EXPECT_FALSE(fs::exists(s.start() / "Nolt_RAR.txt"));
}

TEST(RarArchives, SameNamedMembersOfOtherSizesAreShortNotOverrun) {
  // Both names compare equal, so extracting the second listed member gives
  // the first one's 32768 bytes for an image listed with 40000.
  Sandbox s;
  const Bytes first = patternBytes(32768, 1), second = patternBytes(40000, 2);
  putRar(s.start() / "same.rar", {storedMember("dir\\rom.bin", first), storedMember("dir/rom.bin", second)});
  const auto r = s.run({"scan"});
  EXPECT_EQ(r.out, nativeLines(defaultHead(s)));
  // The CRC is taken over the listed size, not over what was unpacked: the 32768 bytes received
  // are followed by 40000 - 32768 = 7232 zero bytes.
  Bytes shortImage = first;
  shortImage.resize(40000, 0);
  EXPECT_EQ(readText(s.start() / "SVScan.txt"),
            nativeLines(scanLine(first, "rar-same.rar -dir\\rom") + scanLine(shortImage, "rar-same.rar -dir/rom")));
  // Only the short second member is logged, and the line names just the archive. The first member
  // unpacks to its full size.
  EXPECT_EQ(readText(s.start() / "Nolt_RAR.txt"), nativeLines("unrar: error unpacking same.rar\n"));
}

// Sets the file header flag that marks a member as encrypted with a password. Nothing here
// encrypts the data; the flag alone must keep the run from unpacking it.
rar_writer::Member encrypted(rar_writer::Member m) {
  m.extraFlags = 0x0004;
  return m;
}

TEST(RarArchives, EncryptedMembersAreNotUnpackedAndCrcMismatchesAreLogged) {
  Sandbox s;
  const Bytes odd = patternBytes(40000, 3);
  // The two encrypted members differ in one point: the CRC recorded for alien.bin is a known one,
  // that of odd.bin is not. The scan treats them alike, the rename below does not.
  putRar(s.start() / "enc.rar", {encrypted(compressedMember("alien.bin", {greedy(image(kAlien))}))});
  putRar(s.start() / "enc2.rar", {encrypted(storedMember("odd.bin", odd))});
  // The first file header's CRC field, at 20 + 16, made wrong.
  Bytes bad = rar_writer::writeArchive({storedMember("x.bin", odd)}, {}).bytes;
  // The field is little-endian, so bytes 36 to 39 become 78 56 34 12, which reads back as
  // 12345678.
  for (int i = 0; i < 4; ++i) bad[36 + i] = std::uint8_t(0x12345678u >> (8 * i));
  writeBytes(s.start() / "bad.rar", bad);

  const auto scan = s.run({"scan"});
  EXPECT_EQ(scan.out, nativeLines(defaultHead(s)));
  // The member with the wrong record is still listed, by the CRC of its unpacked bytes. The
  // encrypted ones are not listed at all, not even alien.bin, whose recorded CRC is known.
  EXPECT_EQ(readText(s.start() / "SVScan.txt"), nativeLines(scanLine(odd, "rar-bad.rar -x")));
  // scanLine with an empty name starts with a quote and the eight digits; substr(1, 8) drops the
  // quote and keeps the digits.
  const std::string badLine = "unrar: x.bin in bad.rar unpacks to CRC " + scanLine(odd, "").substr(1, 8) +
                              ", the archive records 12345678\n";
  const std::string encLines = "unrar: alien.bin in enc.rar is encrypted, not unpacked\n"
                               "unrar: odd.bin in enc2.rar is encrypted, not unpacked\n";
  const std::string log = badLine + encLines;
  EXPECT_EQ(readText(s.start() / "Nolt_RAR.txt"), nativeLines(log));

  // Renaming takes the CRC the archive records where it is a known one.
  const auto rename = s.run({"rename"});
  // enc.rar is renamed on its recorded CRC alone and so logs nothing this time. enc2.rar has no
  // known CRC to go by and cannot be unpacked, so it is skipped.
  EXPECT_EQ(rename.out, nativeLines(defaultHead(s) + "Error reading enc2.rar ... skipping\n" + missHeader(31) +
                                    haveHeader(1)));
  EXPECT_TRUE(fs::exists(s.start() / "SVRen/Alien (199x) (Supervision).rar"));
  // The log is added to, not started anew: the scan's three lines stay, and the rename's two
  // follow.
  EXPECT_EQ(readText(s.start() / "Nolt_RAR.txt"),
            nativeLines(log + badLine + "unrar: odd.bin in enc2.rar is encrypted, not unpacked\n"));
}

TEST(RarArchives, NoRarArchiveFallsBackToAPlainRead) {
  Sandbox s;
  // Making .rar an image extension lets files of that name be taken as plain images. Both files
  // hold raw image bytes, not archives.
  writeText(s.program() / "NoltInfo.cfg", "[SVISION]\nEXT=.bin.rar\n");
  writeBytes(s.start() / "alien.rar", image(kAlien));
  writeBytes(s.start() / "other.RAR", image(kChimera));
  const auto r = s.run({"scan"});
  EXPECT_EQ(r.out, nativeLines(std::string("Unable to open NoltSV.db\n") + statsLine() + nativePaths("Scanning ./*.bin.rar\n")));
  // The names lack the rar- prefix that archive members get, which shows that the files were read
  // as they stand. The capitals in other.RAR make no difference.
  EXPECT_EQ(readText(s.start() / "SVScan.txt"), nativeLines("\"8dbb2c53 alien\",\n\"4a458aa8 other\",\n"));
}

// Members the RAR 2.0 decoder must not be given: RAR 1.5 compression (unpack
// versions below 2.0) and members split across volumes. Each is logged,
// listed by no CRC, and the rest of the archive goes on; a stored RAR 1.5
// member is copied as it stands.
TEST(RarArchives, Rar15CompressionAndSplitMembersAreLoggedNotDecoded) {
  Sandbox s;
  // The version is stored as ten times its number: 15 is 1.5 and 13 is 1.3, both below the 20 of
  // RAR 2.0.
  auto withVersion = [](rar_writer::Member m, std::uint8_t version) {
    m.unpackVersion = version;
    return m;
  };
  // In a file header, flag 0x01 says that the member continues from the previous volume, and 0x02
  // that it goes on in the next. Either one means that this archive holds only a part of it.
  auto withFlags = [](rar_writer::Member m, std::uint16_t flags) {
    m.extraFlags = flags;
    return m;
  };
  putRar(s.start() / "old.rar", {withVersion(compressedMember("alien.bin", {greedy(image(kAlien))}), 15),
                                 withVersion(storedMember("cave.bin", image(kCave)), 15),
                                 withVersion(compressedMember("hero.bin", {greedy(image(kHeroKid))}), 13)});
  putRar(s.start() / "vol.rar", {withFlags(compressedMember("alien.bin", {greedy(image(kAlien))}), 0x02),
                                 withFlags(storedMember("chimera.bin", image(kChimera)), 0x01),
                                 storedMember("cave.bin", image(kCave))});
  const auto scan = s.run({"scan"});
  EXPECT_EQ(scan.out, nativeLines(defaultHead(s)));
  // Only cave.bin is listed, once for each archive. In old.rar it is stored, so its low version
  // does not matter; in vol.rar it is whole and comes after two split members.
  EXPECT_EQ(readText(s.start() / "SVScan.txt"),
            nativeLines("\"e0266ce7 rar-old.rar -cave\",\n\"e0266ce7 rar-vol.rar -cave\",\n"));
  const std::string log = "unrar: alien.bin in old.rar uses RAR 1.5 compression, not unpacked\n"
                          "unrar: hero.bin in old.rar uses RAR 1.5 compression, not unpacked\n"
                          "unrar: alien.bin in vol.rar is split across volumes, not unpacked\n"
                          "unrar: chimera.bin in vol.rar is split across volumes, not unpacked\n";
  EXPECT_EQ(readText(s.start() / "Nolt_RAR.txt"), nativeLines(log));

  // A list run goes by the CRC each member's header records where it is a
  // known one, as for any archive; nothing is decoded for that.
  const auto list = s.run({"list"});
  // Hero Kid and Chimera occur only in members that the scan refused, so a count of 4 can come
  // only from the recorded CRCs. Cave Wonder is in both archives and is listed once.
  EXPECT_EQ(readText(s.start() / "SVHave.txt"),
            nativeLines(" " + haveHeader(4) + "Alien (199x) (Supervision)\nCave Wonder (1992) (Bon Treasure)\n"
                        "Chimera (199x) (Supervision)\nHero Kid (1992) (-)\n"));
}

// A name the RAR program stored with its Unicode form after the NUL is
// listed and logged by that form, in UTF-8; the real archive's other names
// are plain.
TEST(RarArchives, UnicodeNamesAreListedAsTheArchiveMeansThem) {
  Sandbox s;
  // With .txt as the image extension, the small text files of the fixture are taken for images.
  // Each is refused for its size, and that message prints the member name under test.
  writeText(s.program() / "NoltInfo.cfg", "[SVISION]\nEXT=.txt\n");
  fs::copy_file(fs::path(NOLTSV_SOURCE_DIR) / "tests/fixtures/rar-real/rar3-subdirs.rar", s.start() / "subdirs.rar");
  const auto scan = s.run({"scan"});
  // Here the member names keep their extension and their backslashes. The lines are not sorted:
  // dir1 comes last. The hex escapes are the UTF-8 bytes of the one directory name that is not
  // plain ASCII.
  EXPECT_EQ(scan.out, nativeLines(std::string("Unable to open NoltSV.db\n") + statsLine() +
                                  nativePaths("Scanning ./*.txt\n") +
                                  "Unrecognized image size in rar-subdirs.rar -sub\\dir2\\file2.txt-\n"
                                  "Unrecognized image size in rar-subdirs.rar -sub\\with space\\long fn.txt-\n"
                                  "Unrecognized image size in rar-subdirs.rar -sub\\\xc3\xbc\xc8\xb5\xc4\xa9\xc3\xb6\xe1\xb8\x8b\xc3\xa8\\file.txt-\n"
                                  "Unrecognized image size in rar-subdirs.rar -sub\\dir1\\file1.txt-\n"));
}

}  // namespace
