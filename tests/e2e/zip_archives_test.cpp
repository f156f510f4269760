// SPDX-License-Identifier: MIT
// Whole runs over ZIP archives: single-image archives renamed as a whole,
// archives with several images or a program left alone, every image
// identified in list and scan runs, and damaged archives reported.
#include <gtest/gtest.h>

#include <filesystem>

#include "archive/zip/zip_builder.h"
#include "e2e/e2e_images.h"
#include "e2e/harness.h"
#include "support/sevenzip_tools.h"

using namespace nolt;
using namespace nolt::base;

namespace {

namespace fs = std::filesystem;
using namespace e2e;
using namespace testing_support;
using zip_test::buildZip;
using zip_test::deflated;
using zip_test::stored;

// Each call writes one complete archive. The members keep the order given here, and the expected
// listings further down rely on that order.
void putZip(const fs::path& p, const std::vector<zip_test::Member>& members) { writeBytes(p, buildZip(members).bytes); }

// Five archives cover the outcomes of a rename run: one image beside a text file, two images, a
// program with an image, a program without one, and no image or program. Just the first is
// renamed, and it moves as a whole with its text file still inside.
TEST(ZipArchives, RenameRunsRenameSingleImageArchivesOnly) {
  Sandbox s;
  // The extension is upper case on purpose: the archive must still be found, and its new name ends
  // in a lower-case .zip.
  putZip(s.start() / "game.ZIP", {stored("readme.txt", Bytes{'h', 'i'}), deflated("alien.bin", image(kAlien))});
  putZip(s.start() / "two.zip", {stored("a.bin", image(kAlien)), stored("c.sv", image(kChimera))});
  putZip(s.start() / "emu.zip", {stored("emu.exe", Bytes(10, 1)), stored("c.bin", image(kChimera))});
  putZip(s.start() / "emuonly.zip", {stored("emu.exe", Bytes(10, 1)), stored("notes.txt", Bytes(3, 2))});
  putZip(s.start() / "docs.zip", {stored("notes.txt", Bytes(3, 2))});
  const auto r = s.run({"rename"});
  // Reports follow the archive names, docs, emu, two. An archive with a program and a single image
  // gets both the EMU line and the "Multiple ROMS" line, while emuonly.zip gets no line at all.
  // One image found out of 32 table entries gives the counts 31 and 1.
  EXPECT_EQ(r.out, nativeLines(defaultHead(s) + "NO Watara Supervision ROMS found in docs.zip\n" +
                       "I don't rename files inside EMU distros ... skipping emu.zip\n" +
                       "Multiple ROMS found in emu.zip ... skipping\n" + "Multiple ROMS found in two.zip ... skipping\n" +
                       missHeader(31) + haveHeader(1)));
  // The complete tree is compared, so this also proves that game.ZIP has left the start folder and
  // that the four other archives stayed under their old names.
  EXPECT_EQ(tree(s.start()), (std::vector<std::string>{"SVHave.txt", "SVMiss.txt", "SVRen/",
                                                       "SVRen/Alien (199x) (Supervision).zip", "docs.zip", "emu.zip",
                                                       "emuonly.zip", "two.zip"}));

  // Under quiet the missing-image notice goes, the refusals stay.
  Sandbox q;
  putZip(q.start() / "docs.zip", {stored("notes.txt", Bytes(3, 2))});
  putZip(q.start() / "two.zip", {stored("a.bin", image(kAlien)), stored("c.sv", image(kChimera))});
  // No image is renamed here, so all 32 entries are missing and the have header does not appear.
  EXPECT_EQ(q.run({"rename", "quiet"}).out, nativeLines(defaultHead(q) + "Multiple ROMS found in two.zip ... skipping\n" + missHeader(32)));
}

TEST(ZipArchives, ListIdentifiesEveryImageWithoutUnpackingKnownOnes) {
  Sandbox s;
  // The known member's data are damaged: a list run trusts its stored CRC.
  zip_test::Member damaged = stored("alien.bin", image(kAlien));
  // The byte is flipped after the member has been made, so the data no longer agree with the CRC
  // recorded for the intact image. The Alien line expected below can come only from that recorded
  // CRC.
  damaged.payload[100] ^= 0xFF;
  putZip(s.start() / "set.zip", {damaged, deflated("c.bin", image(kChimera)), stored("u.bin", patternBytes(40000, 3))});
  const auto r = s.run({"list", "changes"});
  // O: shows the archive's name without its extension, not the member's, so both lines say "set".
  // The unknown 40000-byte u.bin adds no line and is not counted: 32 entries less 2 found leaves
  // 30 missing.
  EXPECT_EQ(r.out, nativeLines(defaultHead(s) + "N: \"Alien (199x) (Supervision)\"  O: \"set\"\n" +
                       "N: \"Chimera (199x) (Supervision)\"  O: \"set\"\n" + missHeader(30) + haveHeader(2)));
  EXPECT_TRUE(fs::exists(s.start() / "set.zip"));
}

// A scan lists an image whether or not the table knows it. Here the member name without its
// extension is printed, in contrast to list runs, which print the archive's name.
TEST(ZipArchives, ScanListsMembersUnderTheirOwnNames) {
  Sandbox s;
  const Bytes unknown = patternBytes(40000, 3);
  putZip(s.start() / "set.zip", {deflated("alien.bin", image(kAlien)), stored("x.sv", unknown)});
  const auto r = s.run({"scan"});
  EXPECT_EQ(r.out, nativeLines(defaultHead(s)));
  char line[64];
  // The CRC of the made-up image is computed instead of written out. %08x keeps leading zeros, so
  // the field is eight digits wide whatever the value.
  std::snprintf(line, sizeof line, "\"%08x x\",\n", zlibCrc(unknown));
  EXPECT_EQ(readText(s.start() / "SVScan.txt"), nativeLines(std::string("\"8dbb2c53 alien\",\n") + line));
}

// Names the archive marks as Unicode are listed in UTF-8: flag bit 11, or
// the Unicode path extra field made for the name beside it; a field made
// for another name is not taken, and an unmarked name stays its bytes.
TEST(ZipArchives, UnicodeNamesAreListedAsTheArchiveMeansThem) {
  Sandbox s;
  // A hex escape takes in each hex digit that follows it, so the dot after \xA8 is what ends it. A
  // name going on with a letter from a to f would need the literal split in two.
  const std::string legacy = "\x8F\xE0\xA8.bin";  // "При.bin" in code page 866
  const std::string unicode = "\xD0\x9F\xD1\x80\xD0\xB8.bin";
  // Builds one extra field record: a 16-bit id, a 16-bit length, a version byte of 1, the CRC of
  // the name it was made for, and the UTF-8 name. The length counts what follows it, so 5 stands
  // for the version byte and the four CRC bytes; with the 10-byte name used here it is 15.
  const auto unicodePath = [&](std::uint32_t nameCrc) {
    Bytes extra;
    zip_test::append16(extra, 0x7075);
    zip_test::append16(extra, std::uint32_t(5 + unicode.size()));
    extra.push_back(1);
    zip_test::append32(extra, nameCrc);
    extra.insert(extra.end(), unicode.begin(), unicode.end());
    return extra;
  };
  const Bytes legacyBytes(legacy.begin(), legacy.end());
  zip_test::Member withField = stored(legacy, image(kAlien));
  withField.centralExtra = unicodePath(zlibCrc(legacyBytes));
  zip_test::Member otherName = stored(legacy, image(kCave));
  // Flipping one bit of the CRC makes the field belong to some other name. Both members share the
  // same legacy name, so their different images are what tells the two result lines apart.
  otherName.centralExtra = unicodePath(zlibCrc(legacyBytes) ^ 1);
  zip_test::Member flagged = stored("\xD0\x94\xD0\xBE\xD0\xBC.bin", image(kChimera));  // "Дом.bin"
  flagged.flags = 0x0800;
  putZip(s.start() / "names.zip", {withField, otherName, flagged, stored("\xC4.bin", image(kHeroKid))});
  const auto r = s.run({"scan"});
  EXPECT_EQ(r.out, nativeLines(defaultHead(s)));
  // The lines come in member order: name taken from the extra field, field ignored and raw bytes
  // kept, name flagged as UTF-8, and an unmarked single byte passed through unchanged.
  EXPECT_EQ(readText(s.start() / "SVScan.txt"),
            nativeLines("\"8dbb2c53 \xD0\x9F\xD1\x80\xD0\xB8\",\n\"e0266ce7 \x8F\xE0\xA8\",\n"
                        "\"4a458aa8 \xD0\x94\xD0\xBE\xD0\xBC\",\n\"25ddd6e1 \xC4\",\n"));
}

TEST(ZipArchives, DamagedArchivesAreReportedAndPlainFallbackApplies) {
  Sandbox s;
  // Putting .zip in EXT beside .bin makes the extension of alien.zip acceptable for a plain image,
  // which lets its bytes be tried as one after ZIP reading fails.
  writeText(s.program() / "NoltInfo.cfg", "[SVISION]\nEXT=.bin.zip\n");
  writeBytes(s.start() / "alien.zip", image(kAlien));  // no ZIP at all
  zip_test::Member bad = stored("c.bin", image(kChimera));
  // A stored member is not compressed, so its two sizes must be equal. Claiming 100 bytes for a
  // larger image breaks that rule while the rest of the archive stays well formed.
  bad.compressedSize = 100;  // stored sizes disagree
  putZip(s.start() / "bad.zip", {bad});
  const auto r = s.run({"scan", "quiet"});
  const std::string corrupt = "The zipfile seems to be corrupt, please check it\n";
  // Quiet does not hide these errors. Only bad.zip gets the "skipping" line, because alien.zip is
  // still read as a plain image and appears in the scan file.
  EXPECT_EQ(r.out, nativeLines(std::string("Unable to open NoltSV.db\n") + statsLine() + nativePaths("Scanning ./*.bin.zip\n") +
                       "Error in zipfile alien.zip\n" + corrupt + "Error in zipfile bad.zip\n" + corrupt +
                       "Error reading bad.zip ... skipping\n"));
  EXPECT_EQ(readText(s.start() / "SVScan.txt"), nativeLines("\"8dbb2c53 alien\",\n"));
  // The console gives the same general advice for both archives, while the exact cause of each
  // failure goes to this file.
  EXPECT_EQ(readText(s.start() / "Nolt_ZIP.txt"),
            nativeLines("Error in zipfile alien.zip: Reading ECD (end of central directory)\n"
            "Error in zipfile bad.zip: Wrong uncompressed size in store compression\n"));
}

TEST(ZipArchives, Zip64AndEncryptedMembersAsInfoZipWritesThem) {
  if (!haveInfoZip()) GTEST_SKIP() << "Info-ZIP zip is not installed";
  Sandbox s;
  const fs::path work = s.start() / "work";
  fs::create_directory(work);
  writeBytes(work / "alien.bin", image(kAlien));
  writeBytes(work / "chimera.sv", image(kChimera));
  ASSERT_TRUE(infoZipAdd(work, "-fz", s.start() / "big.zip", {"alien.bin", "chimera.sv"}));
  ASSERT_TRUE(infoZipAdd(work, "-P secret", s.start() / "locked.zip", {"alien.bin"}));
  ASSERT_TRUE(infoZipAdd(work, "-fz", s.start() / "one64.zip", {"chimera.sv"}));
  // The loose images must be gone before the first run, so that the archives are the only source
  // of the results below.
  fs::remove_all(work);

  // Scan unpacks: the Zip64 archive is read like any other, the encrypted
  // member is refused as unsupported.
  const auto scan = s.run({"scan"});
  EXPECT_EQ(scan.out, nativeLines(defaultHead(s) +
                                  "Error in zipfile locked.zip\nThe format of this zipfile is not supported, please "
                                  "recompress it\nError reading locked.zip ... skipping\n"));
  // A scan does not merge duplicates: chimera is listed once for big.zip and once for one64.zip.
  // Alien appears once, since the copy in locked.zip cannot be unpacked.
  EXPECT_EQ(readText(s.start() / "SVScan.txt"),
            nativeLines("\"8dbb2c53 alien\",\n\"4a458aa8 chimera\",\n\"4a458aa8 chimera\",\n"));
  EXPECT_EQ(readText(s.start() / "Nolt_ZIP.txt"),
            nativeLines("Error in zipfile locked.zip: Encrypted member (traditional encryption)\n"));

  // List and rename go by the CRC the archive stores.
  const auto list = s.run({"list", "NODB"});
  // locked.zip counts here although it could not be scanned. Alien is found in big.zip and
  // locked.zip, Chimera in big.zip and one64.zip, which makes two entries with two copies each and
  // therefore 2 duplicates in total.
  EXPECT_EQ(list.out, nativeLines("Cannot open " + s.programDirText() +
                                  "NoltInfo.cfg Using Defaults\nNODB specified, ignoring NoltSV.db\n" + statsLine() +
                                  nativePaths("Scanning ./*.bin.sv\n") + missHeader(30) + haveHeader(2) +
                                  "NODB specified, NoltSV.db was not updated\nMultiple copies of the following were found "
                                  "(this session):\n" + kAlien.name + " [2 copies]\n" + kChimera.name + " [2 copies]\n" +
                                  "2 duplicates in total were found (previous + this session)\n"));
  const auto rename = s.run({"rename", "NODB"});
  EXPECT_EQ(rename.err, nativeLines(banner()));
  // These two files come from locked.zip and one64.zip, the archives with a single image. big.zip
  // holds two images and so cannot supply either name.
  EXPECT_TRUE(fs::exists(s.start() / "SVRen" / (std::string(kAlien.name) + ".zip")));
  EXPECT_TRUE(fs::exists(s.start() / "SVRen" / (std::string(kChimera.name) + ".zip")));
}

}  // namespace
