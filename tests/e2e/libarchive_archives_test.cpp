// SPDX-License-Identifier: MIT
// Whole runs over the archives libarchive decodes: 7z archives written by
// 7zz, RAR 5 archives from the tests' writer and RAR archives whose members
// carry unpack version 29 (RAR 3.x). A build without libarchive reads
// neither 7z nor RAR 5 and says nothing about them.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "e2e/e2e_images.h"
#include "e2e/harness.h"
#include "support/rar5_writer.h"
#include "support/rar_writer.h"
#include "support/sevenzip_tools.h"

namespace {

namespace fs = std::filesystem;
using namespace e2e;
using namespace testing_support;

// A 7z archive of the given files, written by 7zz with the given switches.
void put7z(const Sandbox& s, const std::string& archive, const std::vector<std::pair<std::string, Bytes>>& files,
           const std::string& switches = "") {
  const fs::path work = s.start() / ".work";
  fs::create_directory(work);
  std::vector<std::string> names;
  for (const auto& [name, bytes] : files) {
    writeBytes(work / name, bytes);
    names.push_back(name);
  }
  ASSERT_TRUE(sevenZipAdd(work, switches, s.start() / archive, names));
  fs::remove_all(work);
}

void putRar5(const fs::path& p, const std::vector<rar5_writer::Member>& members, const rar5_writer::Options& o = {}) {
  writeBytes(p, rar5_writer::writeArchive(members, o));
}

// A RAR archive as RAR 3.x writes stored members: unpack version 29.
rar_writer::Member rar3Stored(const std::string& name, const Bytes& data, std::uint16_t flags = 0) {
  rar_writer::Member m = rar_writer::storedMember(name, data);
  m.unpackVersion = 29;
  m.extraFlags = flags;
  return m;
}

#if NOLTSV_LIBARCHIVE

std::string scanLine(const Bytes& b, const std::string& name) {
  char crc[9];
  std::snprintf(crc, sizeof crc, "%08x", zlibCrc(b));
  return "\"" + std::string(crc) + " " + name + "\",\n";
}

class SevenZipArchives : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!haveSevenZip()) GTEST_SKIP() << "7zz is not installed (Debian package 7zip)";
  }
};

TEST_F(SevenZipArchives, RenameRunsRenameSingleImageArchivesOnly) {
  Sandbox s;
  put7z(s, "game.7z", {{"readme.txt", Bytes{'h', 'i'}}, {"alien.bin", image(kAlien)}});
  put7z(s, "two.7z", {{"a.bin", image(kAlien)}, {"c.sv", image(kChimera)}});
  put7z(s, "emu.7z", {{"emu.exe", Bytes(10, 1)}, {"c.bin", image(kChimera)}});
  put7z(s, "docs.7z", {{"notes.txt", Bytes(3, 2)}});
  const auto r = s.run({"rename"});
  EXPECT_EQ(r.out, nativeLines(defaultHead(s) + "NO Watara Supervision ROMS found in docs.7z\n" +
                               "I don't rename files inside EMU distros ... skipping emu.7z\n" +
                               "Multiple ROMS found in emu.7z ... skipping\n" +
                               "Multiple ROMS found in two.7z ... skipping\n" + missHeader(31) + haveHeader(1)));
  EXPECT_EQ(tree(s.start()), (std::vector<std::string>{"SVHave.txt", "SVMiss.txt", "SVRen/",
                                                       "SVRen/Alien (199x) (Supervision).7z", "docs.7z", "emu.7z",
                                                       "two.7z"}));
}

TEST_F(SevenZipArchives, ScanListsMembersAsZipMembersAreListed) {
  Sandbox s;
  const Bytes text = patternBytes(50000, 9);
  put7z(s, "a.7z", {{"alien.bin", image(kAlien)}, {"notes.txt", Bytes(3, 2)}, {"text.sv", text}}, "-m0=LZMA2 -ms=on");
  put7z(s, "b.7z", {{"chimera.sv", image(kChimera)}, {"hero.bin", image(kHeroKid)}}, "-m0=PPMd");
  put7z(s, "c.7z", {{"cave.bin", image(kCave)}}, "-m0=BZip2");
  const auto r = s.run({"scan"});
  EXPECT_EQ(r.out, nativeLines(defaultHead(s)));
  EXPECT_EQ(readText(s.start() / "SVScan.txt"),
            nativeLines("\"8dbb2c53 alien\",\n" + scanLine(text, "text") +
                        "\"4a458aa8 chimera\",\n\"25ddd6e1 hero\",\n\"e0266ce7 cave\",\n"));
  EXPECT_FALSE(fs::exists(s.start() / "Nolt_7Z.txt"));
}

// One directory of every kind of archive libarchive decodes, as users have
// them; the Windows suite runs this as the Linux suite does, so both
// programs list exactly these lines.
TEST_F(SevenZipArchives, EveryKindListsTheSameOnEveryPlatform) {
  Sandbox s;
  put7z(s, "lzma2.7z", {{"alien.bin", image(kAlien)}}, "-m0=LZMA2");
  put7z(s, "ppmd.7z", {{"chimera.bin", image(kChimera)}}, "-m0=PPMd");
  rar_writer::ArchiveOptions options;
  writeBytes(s.start() / "rar29.rar", rar_writer::writeArchive({rar3Stored("cave.bin", image(kCave))}, options).bytes);
  putRar5(s.start() / "rar5.rar", {rar5_writer::stored("hero.bin", image(kHeroKid))});
  fs::copy_file(fs::path(NOLTSV_SOURCE_DIR) / "tests/fixtures/rar-real/rar3-solid.rar", s.start() / "solid.rar");
  const auto scan = s.run({"scan"});
  EXPECT_EQ(scan.out, nativeLines(defaultHead(s)));
  EXPECT_EQ(readText(s.start() / "SVScan.txt"),
            nativeLines("\"8dbb2c53 alien\",\n\"4a458aa8 chimera\",\n\"e0266ce7 rar-rar29.rar -cave\",\n"
                        "\"25ddd6e1 rar-rar5.rar -hero\",\n"));
  EXPECT_FALSE(fs::exists(s.start() / "Nolt_7Z.txt"));
  EXPECT_FALSE(fs::exists(s.start() / "Nolt_RAR.txt"));
}

// Flips one byte of the member whose bytes are these, where they lie
// stored in the archive.
void damage(const fs::path& archive, const Bytes& member) {
  Bytes b = readBytes(archive);
  const auto at = std::search(b.begin(), b.end(), member.begin(), member.begin() + 64);
  ASSERT_NE(at, b.end());
  at[100] ^= 0xFF;
  writeBytes(archive, b);
}

TEST_F(SevenZipArchives, ListGoesByTheStoredCrcAndUnpacksTheOthers) {
  // Both members damaged: the known one is named without being unpacked,
  // the unknown one is unpacked and its damage found.
  Sandbox s;
  const Bytes unknown = patternBytes(40000, 7);
  put7z(s, "set.7z", {{"alien.bin", image(kAlien)}, {"u.bin", unknown}}, "-m0=Copy -ms=off -mhc=off");
  damage(s.start() / "set.7z", image(kAlien));
  damage(s.start() / "set.7z", unknown);
  const auto r = s.run({"list", "changes"});
  EXPECT_EQ(r.out, nativeLines(defaultHead(s) + "N: \"Alien (199x) (Supervision)\"  O: \"set\"\n" +
                               "Error reading set.7z ... skipping\n" + missHeader(31) + haveHeader(1)));
  const std::string log = readText(s.start() / "Nolt_7Z.txt");
  EXPECT_EQ(log.rfind("7z: error unpacking set.7z: u.bin: ", 0), 0u) << log;
  EXPECT_NE(log.find("CRC"), std::string::npos) << log;
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1);
}

TEST_F(SevenZipArchives, EncryptedDamagedAndOversizedArchivesAreLogged) {
  Sandbox s;
  put7z(s, "locked.7z", {{"alien.bin", image(kAlien)}}, "-psecret");
  put7z(s, "hidden.7z", {{"alien.bin", image(kAlien)}}, "-psecret -mhe=on");
  put7z(s, "huge.7z", {{"chimera.bin", image(kChimera)}}, "-m0=LZMA2 -mhc=off");
  // Enough entries that 7zz packs the header.
  put7z(s, "packed.7z", {{"chimera.bin", image(kChimera)}, {"a.txt", Bytes(5, 'a')}, {"b.txt", Bytes(5, 'b')}, {"c.txt", Bytes(5, 'c')}},
        "-mhc=on");
  writeBytes(s.start() / "fake.7z", image(kAlien));  // no 7z archive at all
  // A dictionary of 4 GiB in the member's coder; 1 GiB in the packed
  // header's own coder.
  Bytes huge = readBytes(s.start() / "huge.7z");
  ASSERT_TRUE(patchNextHeader(huge, {0x21, 0x21, 0x01}, 0, {40}));
  writeBytes(s.start() / "huge.7z", huge);
  Bytes packed = readBytes(s.start() / "packed.7z");
  ASSERT_TRUE(patchNextHeader(packed, {0x23, 0x03, 0x01, 0x01, 0x05}, 1, {0, 0, 0, 0x40}));
  writeBytes(s.start() / "packed.7z", packed);
  const auto scan = s.run({"scan"});
  EXPECT_EQ(scan.out,
            nativeLines(defaultHead(s) + "Error reading huge.7z ... skipping\nError reading locked.7z ... skipping\n"));
  EXPECT_FALSE(fs::exists(s.start() / "SVScan.txt"));
  EXPECT_EQ(readText(s.start() / "Nolt_7Z.txt"),
            nativeLines("7z: error reading fake.7z: not a 7z archive\n"
                        "7z: hidden.7z has encrypted headers, skipped\n"
                        "7z: chimera.bin in huge.7z declares 4096 MiB of decoder memory, more than 48 MiB, not unpacked\n"
                        "7z: alien.bin in locked.7z is encrypted, not unpacked\n"
                        "7z: error reading packed.7z: header declares more than 48 MiB\n"));

  // List and rename go by the CRC the archive stores, encrypted or not.
  fs::remove(s.start() / "Nolt_7Z.txt");
  fs::remove(s.start() / "fake.7z");
  const auto list = s.run({"list", "changes", "NODB"});
  EXPECT_NE(list.out.find(nativeLines("N: \"Alien (199x) (Supervision)\"  O: \"locked\"\n")), std::string::npos) << list.out;
  EXPECT_NE(list.out.find(nativeLines("N: \"Chimera (199x) (Supervision)\"  O: \"huge\"\n")), std::string::npos) << list.out;
  s.run({"rename", "NODB"});
  EXPECT_TRUE(fs::exists(s.start() / "SVRen" / (std::string(kAlien.name) + ".7z")));
  EXPECT_TRUE(fs::exists(s.start() / "SVRen" / (std::string(kChimera.name) + ".7z")));

  // A file that is no 7z archive is read as a plain image when its name
  // allows it.
  Sandbox f;
  writeBytes(f.start() / "fake.7z", image(kAlien));
  writeText(f.program() / "NoltInfo.cfg", "[SVISION]\nEXT=.bin.7z\n");
  const auto plain = f.run({"scan"});
  EXPECT_EQ(plain.out, nativeLines("Unable to open NoltSV.db\n" + statsLine() + nativePaths("Scanning ./*.bin.7z\n")));
  EXPECT_EQ(readText(f.start() / "SVScan.txt"), nativeLines("\"8dbb2c53 fake\",\n"));
  EXPECT_EQ(readText(f.start() / "Nolt_7Z.txt"), nativeLines("7z: error reading fake.7z: not a 7z archive\n"));
}

TEST(NewerRarArchives, Rar3And5MembersAreIdentified) {
  Sandbox s;
  const Bytes text = patternBytes(50000, 9);
  rar_writer::ArchiveOptions options;
  writeBytes(s.start() / "three.rar",
             rar_writer::writeArchive({rar3Stored("alien.bin", image(kAlien)), rar3Stored("text.sv", text)}, options).bytes);
  rar5_writer::Member noCrc = rar5_writer::stored("hero.bin", image(kHeroKid));
  noCrc.storeCrc = false;  // as with BLAKE2 checksums
  putRar5(s.start() / "five.rar", {rar5_writer::stored("chimera.sv", image(kChimera)), noCrc});
  putRar5(s.start() / "single.rar", {rar5_writer::stored("readme.txt", Bytes{'h', 'i'}), rar5_writer::stored("cave.bin", image(kCave))});

  const auto scan = s.run({"scan"});
  EXPECT_EQ(scan.out, nativeLines(defaultHead(s)));
  EXPECT_EQ(readText(s.start() / "SVScan.txt"),
            nativeLines("\"4a458aa8 rar-five.rar -chimera\",\n\"25ddd6e1 rar-five.rar -hero\",\n"
                        "\"e0266ce7 rar-single.rar -cave\",\n\"8dbb2c53 rar-three.rar -alien\",\n" +
                        scanLine(text, "rar-three.rar -text")));
  EXPECT_FALSE(fs::exists(s.start() / "Nolt_RAR.txt"));

  // List unpacks the member whose CRC the archive does not store.
  const auto list = s.run({"list", "changes", "NODB"});
  EXPECT_NE(list.out.find(nativeLines("N: \"Hero Kid (1992) (-)\"  O: \"five\"\n")), std::string::npos) << list.out;

  const auto rename = s.run({"rename", "NODB"});
  EXPECT_NE(rename.out.find(nativeLines("Multiple ROMS found in five.rar ... skipping\n")), std::string::npos) << rename.out;
  EXPECT_TRUE(fs::exists(s.start() / "SVRen" / (std::string(kCave.name) + ".rar")));
}

TEST(NewerRarArchives, MembersThatAreNotDecodedAreLogged) {
  Sandbox s;
  rar_writer::ArchiveOptions options;
  // RAR 3.x: an encrypted member (flag 0x04), one continued in the next
  // volume (0x02); a copy of an archive with encrypted headers.
  writeBytes(s.start() / "r3.rar", rar_writer::writeArchive({rar3Stored("locked.bin", image(kAlien), 0x04),
                                                             rar3Stored("split.bin", image(kChimera), 0x02)},
                                                            options)
                                       .bytes);
  fs::copy_file(fs::path(NOLTSV_SOURCE_DIR) / "tests/fixtures/rar-real/rar3-comment-hpsw.rar", s.start() / "r3h.rar");
  // RAR 5: encrypted, continued from the last volume, a 128 MiB
  // dictionary; an archive with encrypted headers.
  rar5_writer::Member locked = rar5_writer::stored("locked.bin", image(kAlien));
  locked.encrypted = true;
  rar5_writer::Member split = rar5_writer::stored("split.bin", image(kChimera));
  split.splitBefore = true;
  rar5_writer::Member huge = rar5_writer::stored("huge.bin", image(kCave));
  huge.dictionaryBits = 10;
  rar5_writer::Options volume;
  volume.volume = true;
  putRar5(s.start() / "r5.rar", {locked, split, huge}, volume);
  rar5_writer::Options hidden;
  hidden.encryptedHeaders = true;
  putRar5(s.start() / "r5h.rar", {}, hidden);

  const auto scan = s.run({"scan"});
  EXPECT_EQ(scan.out, nativeLines(defaultHead(s)));
  EXPECT_FALSE(fs::exists(s.start() / "SVScan.txt"));
  EXPECT_EQ(readText(s.start() / "Nolt_RAR.txt"),
            nativeLines("unrar: locked.bin in r3.rar is encrypted, not unpacked\n"
                        "unrar: split.bin in r3.rar is split across volumes, not unpacked\n"
                        "unrar: r3h.rar has encrypted headers, skipped\n"
                        "unrar: locked.bin in r5.rar is encrypted, not unpacked\n"
                        "unrar: split.bin in r5.rar is split across volumes, not unpacked\n"
                        "unrar: huge.bin in r5.rar declares 128 MiB of decoder memory, more than 48 MiB, not unpacked\n"
                        "unrar: r5h.rar has encrypted headers, skipped\n"));

  // The rename pass goes by the stored CRC of an encrypted member; one
  // whose CRC is unknown would have to be decoded, and is not.
  for (const char* name : {"Nolt_RAR.txt", "r3.rar", "r3h.rar", "r5.rar", "r5h.rar"}) fs::remove(s.start() / name);
  putRar5(s.start() / "known.rar", {locked});
  rar5_writer::Member unknown = rar5_writer::stored("u.bin", patternBytes(40000, 3));
  unknown.encrypted = true;
  putRar5(s.start() / "unknown.rar", {unknown});
  const auto rename = s.run({"rename", "NODB"});
  EXPECT_NE(rename.out.find(nativeLines("Error reading unknown.rar ... skipping\n")), std::string::npos) << rename.out;
  EXPECT_EQ(tree(s.start()), (std::vector<std::string>{"Nolt_RAR.txt", "SVHave.txt", "SVMiss.txt", "SVRen/",
                                                       "SVRen/Alien (199x) (Supervision).rar", "unknown.rar"}));
  EXPECT_EQ(readText(s.start() / "Nolt_RAR.txt"), nativeLines("unrar: u.bin in unknown.rar is encrypted, not unpacked\n"));
}

// The file headers of a RAR 1.5-4 archive made to record every member as
// unpacking to size bytes, with their header CRCs made right again.
Bytes withUnpackedSize(Bytes archive, std::uint32_t size) {
  for (std::size_t at = 7; at + 7 <= archive.size();) {
    const std::size_t headSize = archive[at + 5] | (archive[at + 6] << 8);
    if (headSize < 7 || at + headSize > archive.size()) break;
    std::size_t next = at + headSize;
    if (archive[at + 2] == 0x74 && headSize >= 32) {
      next += archive[at + 7] | (archive[at + 8] << 8) | (archive[at + 9] << 16) | (std::size_t(archive[at + 10]) << 24);
      for (int i = 0; i < 4; ++i) archive[at + 11 + i] = std::uint8_t(size >> (8 * i));
      const std::uint32_t crc = zlibCrc(Bytes(archive.begin() + std::ptrdiff_t(at + 2), archive.begin() + std::ptrdiff_t(at + headSize)));
      archive[at] = std::uint8_t(crc);
      archive[at + 1] = std::uint8_t(crc >> 8);
    }
    at = next;
  }
  return archive;
}

TEST(NewerRarArchives, DamagedStreamThatMakesTheDecoderAskForGigabytesCostsNoMemory) {
  // Damaged LZ data in a RAR 3.x member make libarchive ask malloc for
  // 3.3 GiB; no header declares it, so nothing can refuse it beforehand.
  // Members that cannot be images are not decoded at all; one recorded
  // with an image's size is, and the library's allocation fails within
  // its budget: the member is logged as damaged and the run stays small.
  Sandbox s;
  writeText(s.program() / "NoltInfo.cfg", "[SVISION]\nEXT=.bin.txt\n");
  const Bytes known = readBytes(fs::path(NOLTSV_SOURCE_DIR) / "fuzz/known/libarchive-rar3-lz-allocates-3GiB.rar");
  writeBytes(s.start() / "x.rar", known);
  const auto small = s.run({"scan"});
  EXPECT_EQ(small.out, nativeLines(std::string("Unable to open NoltSV.db\n") + statsLine() +
                                   nativePaths("Scanning ./*.bin.txt\n") +
                                   "Unrecognized image size in rar-x.rar -stest1.txt-\n"
                                   "Unrecognized image size in rar-x.rar -stest1.txt-\n"));
  EXPECT_FALSE(fs::exists(s.start() / "Nolt_RAR.txt"));

  writeBytes(s.start() / "x.rar", withUnpackedSize(known, 40000));
  const auto r = s.run({"scan"});
  const std::string log = readText(s.start() / "Nolt_RAR.txt");
  EXPECT_TRUE(log.starts_with("unrar: error unpacking x.rar: stest1.txt: ")) << log;
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2) << log;
  EXPECT_FALSE(fs::exists(s.start() / "SVScan.txt"));
  if (const auto peak = peakChildMemoryKiB()) {
    EXPECT_LE(*peak, 8 * 1024) << "peak resident memory in KiB";
  }
}

// A 125-byte RAR 2.9 archive from libarchive's own tests, whose 4-byte member
// makes libarchive 3.6.2 take some 960 MiB and seconds: a member that cannot
// be an image is never handed to it, and one recorded with an image's size
// is decoded within the library's budget.
TEST(NewerRarArchives, HostileSmallArchiveCostsNeitherMemoryNorTime) {
  const Bytes hostile =
      readBytes(fs::path(NOLTSV_SOURCE_DIR) / "tests/fixtures/libarchive-test/test_read_format_rar_unbound_staticdata.rar");
  struct Case {
    Bytes archive;
    std::string out;
    std::string log;
  };
  const Case cases[] = {
      {hostile, "Unrecognized image size in rar-x.rar -poc_b76.txt-\n", ""},
      {withUnpackedSize(hostile, 40000), "", "unrar: error unpacking x.rar: poc_b76.txt: Bad RAR file data\n"},
  };
  for (const Case& c : cases) {
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer's allocator takes no budget: only the first case holds.
    if (&c != &cases[0]) continue;
#endif
    Sandbox s;
    writeText(s.program() / "NoltInfo.cfg", "[SVISION]\nEXT=.txt\n");
    writeBytes(s.start() / "x.rar", c.archive);
    const auto started = std::chrono::steady_clock::now();
    const auto r = s.run({"scan"});
    const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    EXPECT_EQ(r.out, nativeLines(std::string("Unable to open NoltSV.db\n") + statsLine() +
                                 nativePaths("Scanning ./*.txt\n") + c.out));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(fs::exists(s.start() / "Nolt_RAR.txt") ? readText(s.start() / "Nolt_RAR.txt") : "", nativeLines(c.log));
    // Not a timing of the program: a bound a hundred times what it takes,
    // to show that nothing decodes for seconds.
    EXPECT_LT(seconds, 5.0);
    if (const auto peak = peakChildMemoryKiB()) {
      EXPECT_LE(*peak, 64 * 1024) << "peak resident memory in KiB";
    }
  }
}

// A solid 7z whose coder was turned from LZMA2 into Copy: its stream holds
// fewer bytes than its members declare. Every member fails with the
// library's reason and the run goes on, in every scan; libarchive spins for
// ever when it is asked to skip over one of them, so none is skipped.
TEST(SevenZipHostile, CopyCoderShorterThanItsMembersFailsEachMember) {
  const Bytes hostile = readBytes(fs::path(NOLTSV_SOURCE_DIR) / "tests/fixtures/hostile/copy-coder-hang.7z");
  std::string log;
  for (const char* m : {"m0.bin", "m1.bin", "m2.bin"})
    log += std::string("7z: error unpacking x.7z: ") + m + ": Truncated 7-Zip file body\n";
  for (const char* word : {"scan", "scand", "scannew"}) {
    SCOPED_TRACE(word);
    Sandbox s;
    writeText(s.program() / "NoltInfo.cfg", "[SVISION]\nEXT=.bin\n");
    writeBytes(s.start() / "x.7z", hostile);
    const auto started = std::chrono::steady_clock::now();
    const auto r = s.run({word});
    const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, nativeLines(banner()));
    EXPECT_EQ(r.out, nativeLines(std::string("Unable to open NoltSV.db\n") + statsLine() +
                                 nativePaths("Scanning ./*.bin\n") + "Error reading x.7z ... skipping\n" +
                                 "Error reading x.7z ... skipping\n" + "Error reading x.7z ... skipping\n"));
    EXPECT_EQ(readText(s.start() / "Nolt_7Z.txt"), nativeLines(log));
    EXPECT_EQ(tree(s.start()), (std::vector<std::string>{"Nolt_7Z.txt", "x.7z"}));
    // Not a timing of the program: a bound far above what it takes, to
    // show that nothing spins.
    EXPECT_LT(seconds, 5.0);
  }
}

#ifndef NOLTSV_LIBARCHIVE_STATIC
// Only a program that opens the library at run time can find it missing.
TEST(MissingLibarchive, ItsArchivesAreLoggedAndTheRunGoesOn) {
  // The library is opened only when an archive needs it. An unloadable
  // file of its name, found first, stands for an installation without it.
  if (!haveSevenZip()) GTEST_SKIP() << "7zz is not installed (Debian package 7zip)";
  Sandbox s;
  TempDir libraries;
  writeBytes(libraries.path() / NOLTSV_LIBARCHIVE_SONAME, Bytes{});
  putRar5(s.start() / "five.rar", {rar5_writer::stored("alien.bin", image(kAlien))});
  put7z(s, "seven.7z", {{"cave.bin", image(kCave)}});
  rar_writer::ArchiveOptions options;
  writeBytes(s.start() / "three.rar", rar_writer::writeArchive({rar3Stored("chimera.bin", image(kChimera))}, options).bytes);
  writeBytes(s.start() / "plain.bin", image(kHeroKid));

  ScopedEnv path("LD_LIBRARY_PATH", libraries.str());
  const auto scan = s.run({"scan"});
  EXPECT_EQ(scan.out, defaultHead(s));
  EXPECT_EQ(scan.status, 0);
  EXPECT_EQ(readText(s.start() / "SVScan.txt"), "\"25ddd6e1 plain\",\n");
  const std::string missing = ": libarchive could not be loaded (" NOLTSV_LIBARCHIVE_SONAME ")\n";
  EXPECT_EQ(readText(s.start() / "Nolt_RAR.txt"), "unrar: error unpacking five.rar: alien.bin" + missing +
                                                      "unrar: error unpacking three.rar: chimera.bin" + missing);
  EXPECT_EQ(readText(s.start() / "Nolt_7Z.txt"), "7z: error reading seven.7z" + missing);
}
#endif

#else

TEST(WithoutLibarchive, SevenZipAndRar5AreNotRead) {
#ifdef _WIN32
  GTEST_SKIP() << "the 7z archive is written by 7zz on the build machine";
#endif
  if (!haveSevenZip()) GTEST_SKIP() << "7zz is not installed (Debian package 7zip)";
  Sandbox s;
  putRar5(s.start() / "five.rar", {rar5_writer::stored("alien.bin", image(kAlien))});
  put7z(s, "seven.7z", {{"cave.bin", image(kCave)}});
  rar_writer::ArchiveOptions options;
  writeBytes(s.start() / "three.rar", rar_writer::writeArchive({rar3Stored("chimera.bin", image(kChimera))}, options).bytes);
  const auto scan = s.run({"scan"});
  EXPECT_EQ(scan.out, nativeLines(defaultHead(s)));
  EXPECT_EQ(tree(s.start()), (std::vector<std::string>{"five.rar", "seven.7z", "three.rar"}));
}

#endif

}  // namespace
