// SPDX-License-Identifier: MIT
// The zip word as a user meets it: each image a rename-mode run places is
// written as a TorrentZip archive of one member, its source kept in
// SVZipped/; the same image gives the same bytes whatever it came in and
// on every platform; an archive already in the form is never rewritten;
// plan shows the writes and undo takes them back.
#include <gtest/gtest.h>

#include <zlib.h>

#include <chrono>
#include <filesystem>

#include "archive/zip/torrentzip_form.h"
#include "archive/zip/zip_builder.h"
#include "base/digest.h"
#include "e2e/e2e_images.h"
#include "e2e/harness.h"
#include "support/collection.h"
#include "support/rar_writer.h"
#include "support/sevenzip_tools.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using namespace e2e;
using namespace testing_support;

const std::string kAlienZip = std::string(kAlien.name) + ".zip";
const std::string kAlienBin = std::string(kAlien.name) + ".bin";
const std::string kCaveZip = std::string(kCave.name) + ".zip";

// The archive of image(kAlien) with the member kAlienBin, as the Linux
// program writes it: the Windows program must write the very same bytes.
constexpr std::uint32_t kAlienArchiveCrc = 0x460efdb3;
constexpr std::size_t kAlienArchiveSize = 32958;

std::uint32_t crcOf(const Bytes& b) { return std::uint32_t(crc32(0, b.data(), uInt(b.size()))); }

void writeGzip(const fs::path& p, const Bytes& data) {
  gzFile gz = gzopen(p.string().c_str(), "wb9");
  ASSERT_NE(gz, nullptr);
  ASSERT_EQ(gzwrite(gz, data.data(), unsigned(data.size())), int(data.size()));
  ASSERT_EQ(gzclose(gz), Z_OK);
}

// A 7z archive of one file, written by 7zz (on Windows taken from the
// Linux suite's cache).
bool put7z(const Sandbox& s, const std::string& archive, const std::string& name, const Bytes& bytes) {
  const fs::path work = s.tmp() / "work7z";
  fs::create_directory(work);
  writeBytes(work / name, bytes);
  const bool made = sevenZipAdd(work, "", s.start() / archive, {name});
  fs::remove_all(work);
  return made;
}

std::string zipLines(const Sandbox& s, const std::string& extra = "") {
  return defaultHead(s) + extra + missHeader(31) + haveHeader(1);
}

struct Source {
  const char* kind;
  const char* file;  // as it lies in the start directory
};

TEST(ZipRun, EveryKindOfSourceGivesTheSameArchive) {
  const Bytes alien = image(kAlien);
  std::vector<Source> sources{{"plain", "alien.BIN"}, {"gzip", "alien.bin.gz"}, {"zip", "alien.zip"},
                              {"rar", "alien.rar"}};
  if (haveSevenZip()) sources.push_back({"7z", "alien.7z"});
  for (const Source& src : sources) {
    SCOPED_TRACE(src.kind);
    Sandbox s;
    const fs::path at = s.start() / src.file;
    const std::string kind = src.kind;
    if (kind == "plain") writeBytes(at, alien);
    if (kind == "gzip") writeGzip(at, alien);
    if (kind == "zip") writeBytes(at, zip_test::buildZip({zip_test::deflated("inner/old name.bin", alien)}).bytes);
    if (kind == "rar") writeBytes(at, rar_writer::writeArchive({rar_writer::storedMember("old.bin", alien)}, {}).bytes);
    if (kind == "7z") {
      ASSERT_TRUE(put7z(s, src.file, "old.bin", alien));
    }
    const Bytes source = readBytes(at);
    const auto r = s.run({"rename", "zip"});
    EXPECT_EQ(r.out, nativeLines(zipLines(s)));
    EXPECT_EQ(r.err, native(banner()));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(tree(s.start()), (std::vector<std::string>{"SVHave.txt", "SVMiss.txt", "SVRen/", "SVRen/" + kAlienZip,
                                                         "SVZipped/", "SVZipped/_noscan.Nolt",
                                                         std::string("SVZipped/") + src.file}));
    EXPECT_EQ(readBytes(s.start() / "SVZipped" / src.file), source);
    EXPECT_EQ(fs::file_size(s.start() / "SVZipped" / "_noscan.Nolt"), 0u);
    const Bytes archive = readBytes(s.start() / "SVRen" / kAlienZip);
    const auto check = nolt::archive::checkTorrentZip(archive);
    EXPECT_TRUE(check.inForm) << check.why;
    EXPECT_EQ(check.names, std::vector<std::string>{kAlienBin});
    EXPECT_EQ(crcOf(archive), kAlienArchiveCrc);
    EXPECT_EQ(archive.size(), kAlienArchiveSize);
  }
}

fs::file_time_type mtimeOf(const fs::path& p) { return fs::last_write_time(p); }

// In place, the archive lies where the next run looks: that run finds it in
// the form with the right member and leaves every byte and time as it was.
TEST(ZipRun, TwiceRewritesNothing) {
  Sandbox s;
  writeBytes(s.start() / "alien.bin", image(kAlien));
  writeBytes(s.start() / "cave.sv", image(kCave));
  ASSERT_EQ(s.run({"inplace", "zip"}).status, 0);
  const fs::path alien = s.start() / kAlienZip, cave = s.start() / kCaveZip;
  // Times a rewrite could not keep, in whole seconds, which every file
  // system (and Wine) keeps exactly.
  const auto past = std::chrono::floor<std::chrono::seconds>(fs::file_time_type::clock::now() - std::chrono::hours(30));
  fs::last_write_time(alien, past);
  fs::last_write_time(cave, past);
  const auto before = treeOf(s.start());
  const auto again = s.run({"inplace", "zip"});
  EXPECT_EQ(again.err, native(banner()));
  EXPECT_EQ(again.status, 0);
  const auto after = treeOf(s.start());
  // The reports count the same images again; nothing else changes.
  const auto users = [](Tree t) {
    std::erase_if(t, [](const auto& e) { return e.first.ends_with(".txt"); });
    return t;
  };
  EXPECT_EQ(describeTreeDifference(users(before), users(after)), "");
  EXPECT_EQ(mtimeOf(alien), past);
  EXPECT_EQ(mtimeOf(cave), past);
  EXPECT_EQ(readBytes(s.start() / "SVZipped" / "alien.bin"), image(kAlien));

  // A rename run moves such an archive as it is, under the name it has.
  fs::rename(alien, s.start() / "mine.zip");
  const auto moved = s.run({"rename", "zip"});
  EXPECT_EQ(moved.err, native(banner()));
  EXPECT_EQ(mtimeOf(s.start() / "SVRen" / kAlienZip), past);
  EXPECT_EQ(after.at(kAlienZip), treeOf(s.start()).at("SVRen/" + kAlienZip));
}


TEST(ZipRun, PlanShowsEveryWriteAndChangesNothing) {
  Sandbox s;
  fillTwoCopiesAndAPair(s);
  const auto start = treeOf(s.start()), program = treeOf(s.program());
  const auto r = s.run({"rename", "zip", "plan"});
  EXPECT_EQ(r.out, native("mkdir \"SVRen\"\n"
                          "zip \"alien.bin\" -> \"SVRen/" + kAlienZip + "\"\n"
                          "mkdir \"SVZipped\"\n"
                          "write \"SVZipped/_noscan.Nolt\"\n"
                          "move \"alien.bin\" -> \"SVZipped/alien.bin\"\n"
                          "mkdir \"SVDupes\"\n"
                          "zip \"alien2.bin\" -> \"SVDupes/" + kAlienZip + "\"\n"
                          "move \"alien2.bin\" -> \"SVZipped/alien2.bin\"\n"
                          "zip \"cave.sv\" -> \"SVRen/" + kCaveZip + "\"\n"
                          "move \"cave.sv\" -> \"SVZipped/cave.sv\"\n"
                          "skip \"two.zip\": holds 2 images\n"));
  EXPECT_EQ(r.err, native(banner()));
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(treeOf(s.start()) == start);
  EXPECT_TRUE(treeOf(s.program()) == program);
}

TEST(ZipRun, UndoGivesBackTheTreeBefore) {
  Sandbox s;
  fillTwoCopiesAndAPair(s);
  const auto start = treeOf(s.start());
  const auto r = s.run({"rename", "zip", "changes"});
  EXPECT_EQ(r.out, nativeLines(defaultHead(s) + "N: \"" + kAlien.name + "\"  O: \"alien\"\n" +
                               "N: \"" + kAlien.name + "\"  O: \"alien2\"\n" + "File " +
                               nativePaths("SVRen/" + kAlienZip) + " already exists (Original: alien2.bin)\n" +
                               "N: \"" + kCave.name + "\"  O: \"cave\"\n" +
                               "Multiple ROMS found in two.zip ... skipping\n" + missHeader(30) + haveHeader(2) +
                               "Multiple copies of the following were found (this session):\n" + kAlien.name +
                               " [2 copies]\n1 duplicates in total were found (previous + this session)\n"));
  EXPECT_EQ(r.err, native(banner()));
  EXPECT_EQ(tree(s.start()),
            (std::vector<std::string>{"SVDupes/", "SVDupes/" + kAlienZip, "SVDupesG.txt", "SVDupesL.txt", "SVHave.txt",
                                      "SVLog.txt", "SVMiss.txt", "SVRen/", "SVRen/" + kAlienZip, "SVRen/" + kCaveZip,
                                      "SVZipped/", "SVZipped/_noscan.Nolt", "SVZipped/alien.bin", "SVZipped/alien2.bin",
                                      "SVZipped/cave.sv", "two.zip"}));
  const auto undo = s.run({"undo"});
  EXPECT_EQ(undo.status, 0);
  EXPECT_EQ(describeTreeDifference(start, treeOf(s.start())), "");
}

// An archive written and then changed is the user's: undo leaves it, and
// with it the directory it lies in.
TEST(ZipRun, UndoLeavesAnArchiveChangedSince) {
  Sandbox s;
  writeBytes(s.start() / "alien.bin", image(kAlien));
  ASSERT_EQ(s.run({"rename", "zip"}).status, 0);
  writeBytes(s.start() / "SVRen" / kAlienZip, Bytes{1, 2, 3});
  ASSERT_EQ(s.run({"undo"}).status, 0);
  EXPECT_EQ(tree(s.start()), (std::vector<std::string>{"SVRen/", "SVRen/" + kAlienZip, "alien.bin"}));
  EXPECT_EQ(readBytes(s.start() / "alien.bin"), image(kAlien));
}

TEST(ZipRun, GoesOnlyWithARunThatPlacesImages) {
  for (const std::vector<std::string>& words :
       {std::vector<std::string>{"list", "zip"}, {"scan", "zip"}, {"undo", "zip"}, {"audit", "zip"}}) {
    SCOPED_TRACE(words[0]);
    Sandbox s;
    const auto r = s.run(words);
    EXPECT_TRUE(r.err.ends_with(native("Cannot use more than one of 'scan', 'list' or 'rename'\n"
                                       "and cannot mix 'sep' and 'nosep' or 'dirs' and 'inplace'\n"
                                       "and 'zip' goes only with rename, move, inplace or moveit\n")))
        << r.err;
    EXPECT_EQ(r.status, 2);
  }
  // Three letters, Z first, P third; anything else is no word.
  Sandbox s;
  EXPECT_EQ(s.run({"rename", "zap"}).status, 0);
  EXPECT_EQ(s.run({"rename", "zips"}).status, 2);
  EXPECT_EQ(s.run({"zip"}).status, 2);
}

// A DAT's SHA-1 tells the image; the archive's member is read back and
// checked against it too.
TEST(ZipRun, ImagesOfADatWithHashes) {
  Sandbox s;
  const Bytes alien = image(kAlien);
  writeBytes(s.start() / "alien.bin", alien);
  writeText(s.program() / "a.dat", "clrmamepro (\n\tname \"A\"\n)\n\ngame (\n\tname \"Alien (World)\"\n\trom ( name "
                                   "\"Alien (World).sv\" size 32768 crc 8DBB2C53 sha1 " +
                                       nolt::base::digestText(nolt::base::computeDigest(nolt::base::HashKind::Sha1, alien)) +
                                       " )\n)\n");
  writeText(s.program() / "NoltInfo.cfg", "[SVISION]\nDAT=a.dat\n");
  const auto r = s.run({"rename", "zip"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, native(banner()));
  const auto check = nolt::archive::checkTorrentZip(readBytes(s.start() / "SVRen" / "Alien (World).zip"));
  EXPECT_TRUE(check.inForm) << check.why;
  EXPECT_EQ(check.names, std::vector<std::string>{"Alien (World).bin"});
}


// The target rules name the archive as they name a file: the pattern's
// directory, the separator; the member takes the pattern's extension, or
// the image's own.
TEST(ZipRun, TargetRulesNameTheArchiveAndItsMember) {
  Sandbox s;
  writeBytes(s.start() / "alien.BIN", image(kAlien));
  writeBytes(s.start() / "cave.bin", image(kCave));
  writeText(s.program() / "NoltInfo.cfg", "[SVISION]\n(Bon Treasure):Bon/Treasure;sv\n");
  const auto r = s.run({"rename", "dirs", "sep_", "zip"});
  EXPECT_EQ(r.err, native(banner()));
  const std::string alien = "Alien_(199x)_(Supervision)", cave = "Cave_Wonder_(1992)_(Bon_Treasure)";
  for (const auto& [archive, member] : {std::pair{"SVRen/" + alien + ".zip", alien + ".bin"},
                                        std::pair{"SVRen/Bon/Treasure/" + cave + ".zip", cave + ".sv"}}) {
    SCOPED_TRACE(archive);
    ASSERT_TRUE(fs::exists(s.start() / archive));
    const auto check = nolt::archive::checkTorrentZip(readBytes(s.start() / archive));
    EXPECT_TRUE(check.inForm) << check.why;
    EXPECT_EQ(check.names, std::vector<std::string>{member});
  }
  EXPECT_EQ(readBytes(s.start() / "SVZipped" / "alien.BIN"), image(kAlien));
  EXPECT_EQ(readBytes(s.start() / "SVZipped" / "cave.bin"), image(kCave));
}

#ifndef _WIN32
// The collect word keeps each image's name: the archive is the image's
// name with ".zip", in the collection directory; undo takes it back, from
// there too.
TEST(ZipRun, CollectWritesArchivesIntoTheCollectionDirectory) {
  Sandbox s;
  writeBytes(s.start() / "alien.bin", image(kAlien));
  writeGzip(s.start() / "cave.sv.gz", image(kCave));
  const fs::path temp = s.home() / "temp";
  fs::create_directories(temp);
  const auto before = treeOf(s.start());
  const std::string prefix = temp.string() + "/";
  const auto r = s.run({"moveit", "zip"});
  EXPECT_EQ(r.err, banner());
  EXPECT_EQ(r.out, defaultHead(s) + "Moving [alien.bin] to [" + prefix + "alien.zip]\nMoving [cave.sv.gz] to [" + prefix +
                       "cave.sv.zip]\n");
  EXPECT_EQ(tree(temp), (std::vector<std::string>{"alien.zip", "cave.sv.zip"}));
  EXPECT_EQ(tree(s.start()), (std::vector<std::string>{"SVScan.txt", "SVZipped/", "SVZipped/_noscan.Nolt",
                                                       "SVZipped/alien.bin", "SVZipped/cave.sv.gz"}));
  for (const auto& [file, member] : {std::pair<std::string, std::string>{"alien.zip", "alien.bin"}, {"cave.sv.zip", "cave.sv"}}) {
    const auto check = nolt::archive::checkTorrentZip(readBytes(temp / file));
    EXPECT_TRUE(check.inForm) << check.why;
    EXPECT_EQ(check.names, std::vector<std::string>{member});
  }
  ASSERT_EQ(s.run({"undo"}).status, 0);
  EXPECT_EQ(describeTreeDifference(before, treeOf(s.start())), "");
  EXPECT_EQ(tree(temp), std::vector<std::string>{});
}
#endif

}  // namespace
