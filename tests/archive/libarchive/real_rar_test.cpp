// SPDX-License-Identifier: MIT
// Archives written by the RAR archiver itself, RAR 3.x and 5: every member
// is listed and decoded, and the decoded bytes are checked against the
// CRC-32 that the independent extractor unar gives in MANIFEST.tsv.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

#include "archive/libarchive/libarchive_reader.h"
#include "archive/libarchive/rar_headers.h"
#include "base/crc32.h"
#include "support/memory_file.h"
#include "support/test_support.h"

using namespace nolt;
using namespace nolt::base;
using namespace nolt::archive;

namespace {

using namespace nolt::archive;
using testing_support::MemoryFile;

const std::string kFixtures = std::string(NOLTSV_SOURCE_DIR) + "/tests/fixtures/rar-real/";

// archive -> member -> the manifest's CRC text ("c5b7e6a2", "encrypted").
std::map<std::string, std::map<std::string, std::string>> readManifest() {
  std::map<std::string, std::map<std::string, std::string>> rows;
  std::ifstream in(kFixtures + "MANIFEST.tsv");
  std::string line;
  std::getline(in, line);  // column names
  while (std::getline(in, line)) {
    std::vector<std::string> cells;
    std::stringstream cut(line);
    for (std::string cell; std::getline(cut, cell, '\t');) cells.push_back(cell);
    if (cells.size() == 5 && !cells[2].empty()) rows[cells[0]][cells[2]] = cells[4];
  }
  return rows;
}

std::string slashed(std::string name) {
  for (char& c : name)
    if (c == '\\') c = '/';
  return name;
}

std::string hex(std::uint32_t v) {
  char text[9];
  std::snprintf(text, sizeof text, "%08x", v);
  return text;
}

// What each member comes to where it is not simply decoded.
const std::map<std::string, Outcome> kExpected = {
    // libarchive 3.6 reads no member after the first of a solid RAR 3.x
    // archive ("RAR solid archive support unavailable").
    {"rar3-solid.rar/stest2.txt", Outcome::Failed},
    {"unicode.rar/\xF0\x9D\x90\x80\xF0\x9D\x90\x81\xF0\x9D\x90\x81\xF0\x9D\x90\x82.txt", Outcome::Failed},
    {"rar3-comment-psw.rar/file1.txt", Outcome::Encrypted},
    {"rar3-comment-psw.rar/file2.txt", Outcome::Encrypted},
    {"rar5-psw.rar/stest1.txt", Outcome::Encrypted},
    {"rar5-psw.rar/stest2.txt", Outcome::Encrypted},
    {"rar5-vols.vol1.rar/vols/bigfile.txt", Outcome::Volume},
    {"rar5-vols.vol2.rar/vols/bigfile.txt", Outcome::Volume},
    {"rar5-vols.vol3.rar/vols/bigfile.txt", Outcome::Volume},
};

TEST(RealRarArchives, EveryMemberDecodesToTheBytesUnarExtracts) {
  const auto manifest = readManifest();
  ASSERT_FALSE(manifest.empty());
  int decoded = 0;
  for (const char* archiveName :
       {"rar3-comment-psw.rar", "rar3-solid.rar", "rar3-subdirs.rar", "rar3-versions.rar", "seektest.rar", "unicode.rar",
        "rar5-blake.rar", "rar5-crc.rar", "rar5-dups.rar", "rar5-psw.rar", "rar5-solid.rar", "rar5-subdirs.rar",
        "rar5-vols.vol1.rar", "rar5-vols.vol2.rar", "rar5-vols.vol3.rar"}) {
    SCOPED_TRACE(archiveName);
    MemoryFile file(testing_support::readBytes(kFixtures + archiveName));
    const auto format = rarFormatOf(file);
    ASSERT_TRUE(format);
    const Listing listing = listArchive(file, *format);
    ASSERT_EQ(listing.error, "");
    ASSERT_FALSE(listing.headersEncrypted);
    const auto& rows = manifest.at(archiveName);
    const bool volume = std::string(archiveName).find(".vol") != std::string::npos;
    std::size_t listed = 0;
    MemberDecoder decoder(file, listing);
    for (std::size_t i = 0; i < listing.members.size(); ++i) {
      const Member& m = listing.members[i];
      const std::string name = slashed(m.name);
      SCOPED_TRACE(name);
      std::vector<std::uint8_t> buffer(m.size);
      const Extracted got = decoder.extract(i, buffer.data(), std::uint32_t(m.size));
      const auto row = rows.find(name);
      if (row == rows.end()) {
        // Directories and the copies of rar5-dups.rar, which unar does not list.
        EXPECT_TRUE(m.directory || m.noData);
        EXPECT_EQ(got.outcome, Outcome::NoData);
        continue;
      }
      ++listed;
      const auto expected = kExpected.find(std::string(archiveName) + "/" + name);
      ASSERT_EQ(got.outcome, expected == kExpected.end() ? Outcome::Done : expected->second) << got.detail;
      if (got.outcome == Outcome::Done) {
        EXPECT_EQ(hex(computeCrc32(0, buffer.data(), buffer.size())), row->second);
        // The stored CRC where the archive keeps one (not with BLAKE2).
        if (std::string(archiveName) == "rar5-blake.rar") {
          EXPECT_FALSE(m.crc);
        } else {
          EXPECT_EQ(hex(m.crc.value()), row->second);
        }
        ++decoded;
      }
      if (got.outcome == Outcome::Encrypted) {
        EXPECT_EQ(row->second, "encrypted");
      }
    }
    // Every member unar lists is listed, but in a volume only those that
    // lie in it.
    if (!volume) {
      EXPECT_EQ(listed, rows.size());
    }
  }
  EXPECT_EQ(decoded, 23);
}

TEST(RealRarArchives, EncryptedHeadersAreReportedWithoutMembers) {
  for (const char* archiveName : {"rar3-comment-hpsw.rar", "rar5-hpsw.rar"}) {
    SCOPED_TRACE(archiveName);
    MemoryFile file(testing_support::readBytes(kFixtures + archiveName));
    const Listing listing = listArchive(file, rarFormatOf(file).value());
    EXPECT_TRUE(listing.headersEncrypted);
    EXPECT_TRUE(listing.members.empty());
  }
}

TEST(RealRarArchives, APpmdModelAboveTheLimitIsRefusedUnread) {
  // unicode.rar's first member is PPMd with a 25 MiB model (byte 1 of its
  // data: MiB less one). Declaring 256 MiB stops it before libarchive.
  testing_support::Bytes bytes = testing_support::readBytes(kFixtures + "unicode.rar");
  const std::size_t modelByte = 20 + 54 + 1;  // main header, file header, then the byte
  ASSERT_EQ(bytes[modelByte], 0x18);
  for (const std::uint8_t model : {std::uint8_t(0x18), std::uint8_t(0xFF)}) {
    bytes[modelByte] = model;
    MemoryFile file(bytes);
    const Listing listing = listArchive(file, base::Container::Rar);
    ASSERT_EQ(listing.members.size(), 2u);
    EXPECT_EQ(listing.members[0].memory, (std::uint64_t{model} + 1) << 20);
    const std::size_t readsBefore = file.reads();
    std::vector<std::uint8_t> buffer(2);
    MemberDecoder decoder(file, listing);
    const Extracted got = decoder.extract(0, buffer.data(), 2);
    if (model == 0x18) {
      EXPECT_EQ(got.outcome, Outcome::Done);
    } else {
      EXPECT_EQ(got.outcome, Outcome::Memory);
      EXPECT_EQ(file.reads(), readsBefore);
    }
  }
}

}  // namespace

namespace {

TEST(RealRarArchives, AMemberFlaggedEncryptedIsRefusedUnread) {
  // seektest.rar's first file header (at 20, 44 bytes) with its encrypted
  // flag set and its header CRC made right again.
  testing_support::Bytes bytes = testing_support::readBytes(kFixtures + "seektest.rar");
  bytes[20 + 3] |= 0x04;
  const std::uint32_t crc = computeCrc32(0, bytes.data() + 22, 42);
  bytes[20] = std::uint8_t(crc);
  bytes[21] = std::uint8_t(crc >> 8);
  MemoryFile file(bytes);
  const Listing listing = listArchive(file, base::Container::Rar);
  ASSERT_EQ(listing.members.size(), 2u);
  EXPECT_TRUE(listing.members[0].encrypted);
  EXPECT_EQ(listing.members[0].crc, 0xc5b7e6a2u);
  const std::size_t readsBefore = file.reads();
  std::vector<std::uint8_t> buffer(2048);
  MemberDecoder decoder(file, listing);
  EXPECT_EQ(decoder.extract(0, buffer.data(), 2048).outcome, Outcome::Encrypted);
  EXPECT_EQ(file.reads(), readsBefore);
  EXPECT_EQ(decoder.extract(1, buffer.data(), 2048).outcome, Outcome::Done);
  EXPECT_EQ(computeCrc32(0, buffer.data(), buffer.size()), 0xc5b7e6a2u);
}

}  // namespace
