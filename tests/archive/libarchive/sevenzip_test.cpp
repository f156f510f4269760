// SPDX-License-Identifier: MIT
// 7z archives written by 7zz: our reading of the header (packed or not)
// lists every entry with its stored CRC, libarchive decodes the members
// with every coder 7zz offers, and what must not be decoded is refused
// before libarchive is asked.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <utility>

#include "archive/libarchive/libarchive_reader.h"
#include "archive/libarchive/sevenzip_header.h"
#include "support/memory_file.h"
#include "support/sevenzip_tools.h"
#include "support/test_support.h"

using namespace nolt;
using namespace nolt::base;
using namespace nolt::archive;

namespace {

namespace fs = std::filesystem;
using namespace nolt::archive;
using namespace testing_support;

class SevenZip : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!haveSevenZip()) GTEST_SKIP() << "7zz is not installed (Debian package 7zip)";
    fs::create_directories(dir_.path() / "in" / "sub");
    contents_ = {{"a.bin", patternBytes(32768, 1)},
                 {"b.sv", patternBytes(40000, 2)},
                 {"sub/c.txt", Bytes{'h', 'i', '\n'}},
                 {"empty.bin", {}}};
    for (const auto& [name, bytes] : contents_) writeBytes(dir_.path() / "in" / name, bytes);
  }

  // An archive of every file and the directory, written with switches.
  Bytes make(const std::string& switches) {
    const fs::path archive = dir_.path() / "out.7z";
    fs::remove(archive);
    EXPECT_TRUE(sevenZipAdd(dir_.path() / "in", switches, archive, {"a.bin", "b.sv", "sub", "empty.bin"}));
    return readBytes(archive);
  }

  TempDir dir_;
  std::map<std::string, Bytes> contents_;
};

Listing listed(const Bytes& archive) {
  MemoryFile file(archive);
  EXPECT_TRUE(isSevenZip(file));
  return listArchive(file, base::Container::SevenZip);
}

TEST_F(SevenZip, EveryCoderSolidOrNotDecodesEveryMember) {
  for (const char* method : {"LZMA", "LZMA2", "PPMd", "BZip2", "Copy"}) {
    for (const char* solid : {"-ms=on", "-ms=off"}) {
      for (const char* headers : {"-mhc=on", "-mhc=off"}) {
        SCOPED_TRACE(std::string(method) + " " + solid + " " + headers);
        const Bytes archive = make(std::string("-m0=") + method + " " + solid + " " + headers);
        const Listing listing = listed(archive);
        ASSERT_EQ(listing.error, "");
        ASSERT_EQ(listing.members.size(), 5u);
        MemoryFile file(archive);
        MemberDecoder decoder(file, listing);
        std::size_t files = 0;
        // Backwards too: a member before the last one read starts a new pass.
        for (const bool backwards : {false, true}) {
          for (std::size_t k = 0; k < listing.members.size(); ++k) {
            const std::size_t i = backwards ? listing.members.size() - 1 - k : k;
            const Member& m = listing.members[i];
            SCOPED_TRACE(m.name);
            EXPECT_EQ(m.entryIndex, i);
            Bytes got(m.size);
            const Extracted x = decoder.extract(i, got.data(), std::uint32_t(got.size()));
            if (m.name == "sub") {
              EXPECT_TRUE(m.directory);
              EXPECT_EQ(x.outcome, Outcome::NoData);
              continue;
            }
            ASSERT_EQ(contents_.count(m.name), 1u);
            const Bytes& expected = contents_.at(m.name);
            EXPECT_EQ(m.size, expected.size());
            if (!expected.empty()) {
              EXPECT_EQ(m.crc, zlibCrc(expected));
            }
            ASSERT_EQ(x.outcome, Outcome::Done) << x.detail;
            EXPECT_EQ(got, expected);
            files += !backwards;
          }
        }
        EXPECT_EQ(files, 4u);
      }
    }
  }
}

TEST_F(SevenZip, PasswordsAreRefusedAndEncryptedHeadersReported) {
  const Listing locked = listed(make("-psecret"));
  ASSERT_EQ(locked.error, "");
  ASSERT_EQ(locked.members.size(), 5u);
  for (std::size_t i = 0; i < locked.members.size(); ++i) {
    const Member& m = locked.members[i];
    if (m.size == 0) continue;
    SCOPED_TRACE(m.name);
    // The CRC stays readable: list and rename can go by it.
    EXPECT_EQ(m.crc, zlibCrc(contents_.at(m.name)));
    EXPECT_TRUE(m.encrypted);
    MemoryFile file(make("-psecret"));
    MemberDecoder decoder(file, locked);
    Bytes got(m.size);
    const std::size_t readsBefore = file.reads();
    EXPECT_EQ(decoder.extract(i, got.data(), std::uint32_t(got.size())).outcome, Outcome::Encrypted);
    EXPECT_EQ(file.reads(), readsBefore);
  }

  const Listing hidden = listed(make("-psecret -mhe=on"));
  EXPECT_TRUE(hidden.headersEncrypted);
  EXPECT_TRUE(hidden.members.empty());
}

TEST_F(SevenZip, DeclaredMemoryAboveTheLimitIsRefusedUnread) {
  struct Case {
    const char* method;
    std::vector<std::uint8_t> coder;  // the coder's id and property size as the header has them
    std::size_t skip;                 // property bytes kept before the size field
    std::vector<std::uint8_t> size;
    std::uint64_t declared;
  };
  const std::vector<Case> cases = {
      {"LZMA", {0x23, 0x03, 0x01, 0x01, 0x05}, 1, {0, 0, 0, 0x10}, 0x10000000},  // 256 MiB dictionary
      {"LZMA2", {0x21, 0x21, 0x01}, 0, {40}, 0xFFFFFFFF},                        // 4 GiB dictionary
      {"PPMd", {0x23, 0x03, 0x04, 0x01, 0x05}, 1, {0, 0, 0, 0x40}, 0x40000000},  // 1 GiB model
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method);
    Bytes archive = make(std::string("-mhc=off -m0=") + c.method);
    ASSERT_TRUE(patchNextHeader(archive, c.coder, c.skip, c.size));
    const Listing listing = listed(archive);
    ASSERT_EQ(listing.error, "");
    MemoryFile file(archive);
    MemberDecoder decoder(file, listing);
    for (std::size_t i = 0; i < listing.members.size(); ++i) {
      const Member& m = listing.members[i];
      if (m.size == 0) continue;
      EXPECT_EQ(m.memory, c.declared);
      Bytes got(m.size);
      EXPECT_EQ(decoder.extract(i, got.data(), std::uint32_t(got.size())).outcome, Outcome::Memory);
    }
    EXPECT_EQ(file.reads(), 0u);
  }
}

TEST_F(SevenZip, APackedHeaderIsCheckedBeforeItIsUnpacked) {
  Bytes archive = make("-mhc=on");
  // The packed header's own LZMA coder made to declare a 1 GiB dictionary.
  ASSERT_TRUE(patchNextHeader(archive, {0x23, 0x03, 0x01, 0x01, 0x05}, 1, {0, 0, 0, 0x40}));
  const Listing listing = listed(archive);
  EXPECT_EQ(listing.error, "header declares more than 48 MiB");
  EXPECT_TRUE(listing.members.empty());
}

TEST_F(SevenZip, DamageIsReported) {
  const Bytes good = make("-m0=Copy -ms=off -mhc=off");
  // Start header, next header and packed header checked by their CRCs.
  Bytes badStart = good;
  badStart[20] ^= 1;
  EXPECT_EQ(listed(badStart).error, "start header CRC mismatch");
  Bytes badHeader = good;
  badHeader[badHeader.size() - 3] ^= 1;
  EXPECT_EQ(listed(badHeader).error, "header CRC mismatch");
  EXPECT_EQ(listed(Bytes(good.begin(), good.end() - 10)).error, "truncated archive");
  // The attributes property claiming one byte more than the header holds
  // (its fields end the header, before two end markers).
  Bytes longProperty = good;
  const Bytes attributes = {0x15, 2 + 5 * 4, 0x01, 0x00};
  const auto at = std::search(longProperty.begin(), longProperty.end(), attributes.begin(), attributes.end());
  ASSERT_NE(at, longProperty.end());
  ASSERT_EQ(longProperty.end() - at, 2 + 2 + 5 * 4 + 2);
  at[1] += 3;
  ASSERT_TRUE(patchNextHeader(longProperty, {0x15}, 0, {}));
  EXPECT_EQ(listed(longProperty).error, "damaged header");

  MemoryFile notSevenZip(Bytes{'7', 'z', 0xBC, 0xAF});
  EXPECT_EQ(listArchive(notSevenZip, base::Container::SevenZip).error, "not a 7z archive");

  // Member data: libarchive checks it against the stored CRC.
  Bytes badData = good;
  badData[32 + 100] ^= 1;
  const Listing listing = listed(badData);
  ASSERT_EQ(listing.error, "");
  MemoryFile file(badData);
  MemberDecoder decoder(file, listing);
  bool first = true;
  for (std::size_t i = 0; i < listing.members.size(); ++i) {
    const Member& m = listing.members[i];
    if (m.size == 0 || m.directory) continue;
    Bytes got(m.size);
    const Extracted x = decoder.extract(i, got.data(), std::uint32_t(got.size()));
    // The first packed stream holds the flipped byte.
    if (std::exchange(first, false)) {
      EXPECT_EQ(x.outcome, Outcome::Failed);
      EXPECT_NE(x.detail.find("CRC"), std::string::npos) << x.detail;
    } else {
      EXPECT_EQ(x.outcome, Outcome::Done) << m.name;
    }
  }
}

}  // namespace
