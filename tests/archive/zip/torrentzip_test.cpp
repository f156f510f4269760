// SPDX-License-Identifier: MIT
// Archives in the TorrentZip form: every rule checked from the written bytes
// by a reading of this test's own, the archives accepted by 7zz and
// Info-ZIP's unzip and read back through our ZIP reader, and the form's
// check telling them from archives that break one rule each.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "archive/zip/torrentzip_form.h"
#include "archive/zip/torrentzip_writer.h"
#include "archive/zip/zip_builder.h"
#include "archive/zip/zip_reported.h"
#include "support/test_support.h"

using namespace nolt;
using namespace nolt::archive;

namespace {

using namespace testing_support;
using namespace zip_test;
namespace fs = std::filesystem;

std::uint16_t le16(const Bytes& b, std::size_t at) { return std::uint16_t(b.at(at) | b.at(at + 1) << 8); }
std::uint32_t le32(const Bytes& b, std::size_t at) { return le16(b, at) | std::uint32_t(le16(b, at + 2)) << 16; }

struct Image {
  std::string name;
  Bytes data;
};

Bytes archiveOf(const std::vector<Image>& images) {
  std::vector<TorrentZipMember> members;
  for (const Image& i : images) members.push_back({i.name, i.data});
  TorrentZipBytes z = torrentZip(members);
  EXPECT_EQ(z.error, "");
  return z.bytes;
}

// Every rule of the form, read from the bytes by offset: local headers back
// to back from the start, then the central directory, then the end record.
void expectTheForm(const Bytes& zip, std::vector<Image> images) {
  std::sort(images.begin(), images.end(), [](const Image& a, const Image& b) {
    std::string x = a.name, y = b.name;
    for (char& c : x) c = char(std::tolower(static_cast<unsigned char>(c)));
    for (char& c : y) c = char(std::tolower(static_cast<unsigned char>(c)));
    return x < y;
  });
  std::size_t at = 0;
  std::vector<std::size_t> offsets;
  for (const Image& i : images) {
    SCOPED_TRACE(i.name);
    offsets.push_back(at);
    const bool utf8 = std::any_of(i.name.begin(), i.name.end(), [](char c) { return (unsigned char)c >= 0x80; });
    const Bytes packed = rawDeflate(i.data, 9);  // zlib, level 9, raw, window 15, memory level 8
    EXPECT_EQ(le32(zip, at), 0x04034b50u);
    EXPECT_EQ(le16(zip, at + 4), 20);                      // version needed
    EXPECT_EQ(le16(zip, at + 6), utf8 ? 0x0802 : 0x0002);  // flags
    EXPECT_EQ(le16(zip, at + 8), 8);                       // deflated
    EXPECT_EQ(le16(zip, at + 10), 0xBC00);                 // 23:32
    EXPECT_EQ(le16(zip, at + 12), 0x2198);                 // 1996-12-24
    EXPECT_EQ(le32(zip, at + 14), zlibCrc(i.data));
    EXPECT_EQ(le32(zip, at + 18), packed.size());
    EXPECT_EQ(le32(zip, at + 22), i.data.size());
    EXPECT_EQ(le16(zip, at + 26), i.name.size());
    EXPECT_EQ(le16(zip, at + 28), 0);  // no extra field
    EXPECT_EQ(std::string(zip.begin() + long(at) + 30, zip.begin() + long(at + 30 + i.name.size())), i.name);
    at += 30 + i.name.size();
    EXPECT_EQ(Bytes(zip.begin() + long(at), zip.begin() + long(at + packed.size())), packed);
    at += packed.size();  // no data descriptor follows
  }
  const std::size_t directory = at;
  for (std::size_t n = 0; n < images.size(); ++n) {
    const Image& i = images[n];
    SCOPED_TRACE(i.name);
    EXPECT_EQ(le32(zip, at), 0x02014b50u);
    EXPECT_EQ(le16(zip, at + 4), 0);  // version made by
    // From the version needed to the extra length: as in the local header.
    EXPECT_EQ(Bytes(zip.begin() + long(at + 6), zip.begin() + long(at + 32)),
              Bytes(zip.begin() + long(offsets[n] + 4), zip.begin() + long(offsets[n] + 30)));
    EXPECT_EQ(le16(zip, at + 32), 0);   // comment length
    EXPECT_EQ(le16(zip, at + 34), 0);   // disk
    EXPECT_EQ(le16(zip, at + 36), 0);   // internal attributes
    EXPECT_EQ(le32(zip, at + 38), 0u);  // external attributes
    EXPECT_EQ(le32(zip, at + 42), offsets[n]);
    at += 46 + i.name.size();
  }
  const std::size_t directorySize = at - directory;
  EXPECT_EQ(le32(zip, at), 0x06054b50u);
  EXPECT_EQ(le16(zip, at + 4), 0);
  EXPECT_EQ(le16(zip, at + 6), 0);
  EXPECT_EQ(le16(zip, at + 8), images.size());
  EXPECT_EQ(le16(zip, at + 10), images.size());
  EXPECT_EQ(le32(zip, at + 12), directorySize);
  EXPECT_EQ(le32(zip, at + 16), directory);
  EXPECT_EQ(le16(zip, at + 20), 22);
  char comment[32];
  std::snprintf(comment, sizeof comment, "TORRENTZIPPED-%08X",
                zlibCrc(Bytes(zip.begin() + long(directory), zip.begin() + long(at))));
  EXPECT_EQ(std::string(zip.begin() + long(at) + 22, zip.end()), comment);
}

const std::vector<Image> kImages = {
    {"Alien (199x) (Supervision).bin", imageWithCrc(0x8dbb2c53, 32768, 1)},
    {"beta.sv", patternBytes(40000, 2)},
    {"ÅLIEN.bin", imageWithCrc(0x12345678, 65536, 3)},  // UTF-8 beyond ASCII
    {"Zeta.bin", Bytes(32768, 0x55)},                   // deflates to almost nothing
};

TEST(TorrentZip, EveryRuleOfTheFormHoldsInTheBytes) {
  for (std::size_t n = 1; n <= kImages.size(); ++n) {
    SCOPED_TRACE(n);
    // Given in reverse order: the archive sorts them.
    std::vector<Image> images(kImages.rbegin(), kImages.rbegin() + long(n));
    const Bytes zip = archiveOf(images);
    expectTheForm(zip, images);
    const TorrentZipCheck check = checkTorrentZip(zip);
    EXPECT_TRUE(check.inForm) << check.why;
    EXPECT_EQ(check.names.size(), n);
  }
  // The same members give the same bytes, whatever their order.
  EXPECT_EQ(archiveOf(kImages), archiveOf({kImages[2], kImages[0], kImages[3], kImages[1]}));
}

TEST(TorrentZip, ReadBackByOurReaderAnd7zzAndUnzip) {
  TempDir dir;
  const fs::path path = dir.path() / "set.zip";
  writeBytes(path, archiveOf(kImages));

  Reporting r(dir.path());
  auto zip = zip_test::openZip(r, path.string());
  ASSERT_NE(zip, nullptr);
  std::size_t n = 0;
  while (const ZipEntry* e = zip_test::nextZipEntry(r, *zip)) {
    const auto found =
        std::find_if(kImages.begin(), kImages.end(), [&](const Image& i) { return i.name == e->displayName(); });
    ASSERT_NE(found, kImages.end()) << e->displayName();
    Bytes out(e->uncompressedSize);
    ASSERT_EQ(zip_test::readZipEntry(r, *zip, *e, out.data()), 0);
    EXPECT_EQ(out, found->data);
    ++n;
  }
  EXPECT_EQ(n, kImages.size());
  EXPECT_EQ(r.run.console.out(), "");

#ifndef _WIN32
  for (const std::string& tool : {std::string("/usr/bin/7zz t "), std::string("/usr/bin/unzip -tq ")}) {
    if (!fs::exists(tool.substr(0, tool.find(' ')))) continue;
    const std::string command = tool + "'" + path.string() + "' >/dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
  }
#endif
}

// Each case breaks one rule of a well-formed archive of two members.
struct Broken {
  const char* what;
  std::function<void(Bytes&)> damage;
  const char* why;  // the rule the check names
};

TEST(TorrentZipCheck, TellsTheFormFromArchivesThatBreakARule) {
  const std::vector<Image> two = {kImages[0], kImages[1]};
  const Bytes good = archiveOf(two);
  const std::size_t second = 30 + two[0].name.size() + rawDeflate(two[0].data, 9).size();
  const std::size_t directory = le32(good, good.size() - 22 - 22 + 16);
  const std::size_t end = good.size() - 44;
  // A change of the central directory also has its CRC put right again, so
  // that only the rule under test is broken.
  const auto fixComment = [&](Bytes& b) {
    char comment[32];
    std::snprintf(comment, sizeof comment, "TORRENTZIPPED-%08X",
                  zlibCrc(Bytes(b.begin() + long(directory), b.begin() + long(end))));
    std::copy(comment, comment + 22, b.begin() + long(end + 22));
  };
  const std::vector<Broken> cases = {
      {"a comment of another CRC", [](Bytes& b) { b[b.size() - 1] = b[b.size() - 1] == '0' ? '1' : '0'; },
       "the comment is not the central directory's CRC"},
      {"a lower-case comment",
       [](Bytes& b) {
         for (std::size_t i = b.size() - 8; i < b.size(); ++i) b[i] = std::uint8_t(std::tolower(b[i]));
         b[b.size() - 8] = 'a';
       },
       "the comment is not the central directory's CRC"},
      {"another local time", [&](Bytes& b) { putLe16(b, second + 10, 0x0000); },
       "a local header differs from its central entry"},
      {"another central date",
       [&](Bytes& b) {
         putLe16(b, directory + 14, 0x2199);
         fixComment(b);
       },
       "a central entry's fixed values"},
      {"a version made by",
       [&](Bytes& b) {
         putLe16(b, directory + 4, 0x0314);
         fixComment(b);
       },
       "a central entry's signature or maker"},
      {"external attributes",
       [&](Bytes& b) {
         putLe32(b, directory + 38, 0x81a40000);
         fixComment(b);
       },
       "a central entry's comment, disk or attributes"},
      {"flags without the level bit",
       [&](Bytes& b) {
         putLe16(b, 6, 0);
         putLe16(b, directory + 8, 0);
         fixComment(b);
       },
       "a central entry's fixed values"},
      {"a byte after the comment", [](Bytes& b) { b.push_back(0); }, "no end record with a 22-byte comment at the end"},
      {"names out of order",
       [&](Bytes& b) {
         // The second member renamed to sort before the first.
         b[second + 30] = '0';
         const std::size_t secondEntry = directory + 46 + two[0].name.size();
         b[secondEntry + 46] = '0';
         fixComment(b);
       },
       "the names are not sorted in lower case"},
  };
  EXPECT_TRUE(checkTorrentZip(good).inForm) << checkTorrentZip(good).why;
  for (const Broken& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes b = good;
    c.damage(b);
    const TorrentZipCheck check = checkTorrentZip(b);
    EXPECT_FALSE(check.inForm);
    EXPECT_EQ(check.why, c.why);
  }
  // Archives of other writers are not in the form, however sound.
  const Bytes other = buildZip({deflated("a.bin", kImages[0].data)}).bytes;
  EXPECT_FALSE(checkTorrentZip(other).inForm);
  EXPECT_FALSE(checkTorrentZip(Bytes{}).inForm);
}

}  // namespace

// ZIP archives as their publishers made them (the groups' zipped DATs) are
// read to the first rule they break, and never taken for the form.
TEST(TorrentZipCheck, PublishedArchivesAreNotInTheForm) {
  struct Case {
    const char* file;
    const char* why;
  };
  for (const Case& c : {Case{"nointro_nes.zip", "no end record with a 22-byte comment at the end"},
                        Case{"mame2000_xml.zip", "no end record with a 22-byte comment at the end"}}) {
    SCOPED_TRACE(c.file);
    const testing_support::Bytes bytes = testing_support::readBytes(std::filesystem::path(NOLTSV_REAL_DATS) / c.file);
    ASSERT_FALSE(bytes.empty());
    const TorrentZipCheck check = checkTorrentZip(bytes);
    EXPECT_FALSE(check.inForm);
    EXPECT_EQ(check.why, c.why);
  }
}
