// SPDX-License-Identifier: MIT
// The zip word as a user meets it: each image a rename-mode run places is
// written as a TorrentZip archive of one member, its source kept in
// SVZipped/; the same image gives the same bytes whatever it came in and
// on every platform; an archive already in the form is never rewritten;
// plan shows the writes and undo takes them back.
#include <gtest/gtest.h>

#include <zlib.h>

#include <filesystem>

#include "archive/zip/torrentzip_form.h"
#include "archive/zip/zip_builder.h"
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
constexpr std::uint32_t kAlienArchiveCrc = 0x460f6bb3;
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
}  // namespace
