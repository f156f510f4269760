// SPDX-License-Identifier: MIT
// The record of images had: its text, read back whole or not at all; the
// merge of a run's images into it; and how it decides, beside NoltSV.db,
// which entries an earlier run had.
#include "catalog/record_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "base/crc32.h"
#include "base/text.h"
#include "catalog/dat_table.h"
#include "catalog/database_state.h"
#include "catalog/reports.h"
#include "db_fixture.h"

using namespace nolt;
using namespace nolt::catalog;

namespace {

using db_testing::DbRun;
using testing_support::Bytes;
using testing_support::readText;
using testing_support::writeBytes;
using testing_support::writeText;
namespace fs = std::filesystem;

base::Digest sha1(char fill) { return *base::parseDigest(base::HashKind::Sha1, std::string(40, fill)); }

const std::vector<HadImage> kImages = {
    {0x8dbb2c53, 65536, sha1('a'), 2, "Watara - Supervision (2026.08.01)", "/home/me/roms"},
    {0x0a3db285, 32768, {}, 1, "built-in", std::string("C:\\odd\tdir\nwith\r\x01 and caf\xC3\xA9", 27)},
};

TEST(RecordFile, TextIsAsDocumentedAndReadsBack) {
  const std::string text = recordText(kImages);
  const std::string body =
      "NoltSV record 1\n"
      "8dbb2c53\t65536\tsha1:aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\t2\tWatara - Supervision (2026.08.01)\t/home/me/roms\n"
      "0a3db285\t32768\t-\t1\tbuilt-in\tC:\\\\odd\\tdir\\nwith\\r\\x01 and caf\xC3\xA9\n";
  ASSERT_EQ(text.substr(0, body.size()), body);
  const std::uint32_t crc = base::computeCrc32(0, reinterpret_cast<const std::uint8_t*>(body.data()), body.size());
  EXPECT_EQ(text.substr(body.size()), "end 2 " + base::crcText(crc) + "\n");
  std::vector<HadImage> back;
  ASSERT_TRUE(parseRecord(text, back));
  EXPECT_EQ(back, kImages);
  ASSERT_TRUE(parseRecord(recordText({}), back));
  EXPECT_TRUE(back.empty());
}

// A record cut short, or with any byte changed, is told from a whole one.
TEST(RecordFile, AnyDamageIsTold) {
  const std::string text = recordText(kImages);
  std::vector<HadImage> back;
  for (std::size_t cut = 0; cut < text.size(); ++cut) EXPECT_FALSE(parseRecord(text.substr(0, cut), back)) << cut;
  for (std::size_t at = 0; at < text.size(); ++at) {
    for (const char flip : {'\x01', '\x20'}) {
      std::string damaged = text;
      damaged[at] = char(damaged[at] ^ flip);
      EXPECT_FALSE(parseRecord(damaged, back)) << at;
      EXPECT_TRUE(back.empty());
    }
  }
  EXPECT_FALSE(parseRecord(text + "x\n", back));
}

TEST(RecordFile, ARunsImagesReplaceThoseOfTheSameImageAndStartDirectory) {
  const std::vector<HadImage> earlier = {
      {1, 32768, {}, 3, "built-in", "/a"},
      {1, 32768, {}, 1, "built-in", "/b"},
      {1, 65536, {}, 1, "built-in", "/a"},
      {2, 32768, sha1('a'), 1, "DAT", "/a"},
  };
  const std::vector<HadImage> found = {
      {1, 32768, {}, 1, "DAT", "/a"},          // seen again where it was: replaces it
      {2, 32768, sha1('b'), 1, "DAT", "/a"},   // another dump of that CRC and size: beside it
  };
  EXPECT_EQ(mergedRecord(earlier, found), (std::vector<HadImage>{
                                              {1, 32768, {}, 1, "DAT", "/a"},
                                              {1, 32768, {}, 1, "built-in", "/b"},
                                              {1, 65536, {}, 1, "built-in", "/a"},
                                              {2, 32768, sha1('a'), 1, "DAT", "/a"},
                                              {2, 32768, sha1('b'), 1, "DAT", "/a"},
                                          }));
}

DatTable tableOf(const std::string& text) {
  const DatReadResult read = readDat(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  EXPECT_TRUE(read.dat) << read.error;
  DatLoad load = datTableOf(*read.dat, "t.dat");
  EXPECT_TRUE(load.dat) << load.error;
  return std::move(*load.dat);
}

void writeRecordFile(const DbRun& run, const std::vector<HadImage>& images) {
  writeText(run.program / kRecordFile, recordText(images));
}

// Beside NoltSV.db, the record decides for the CRCs it knows: an entry is
// had when an image it holds has the entry's CRC, size and (where both
// give one of a kind) hash; NoltSV.db's value of a CRC that then marks
// nothing is carried over.
TEST(ImageRecord, DecidesTheMarksOfTheCrcsItKnows) {
  const DatTable t = tableOf(
      "clrmamepro ( name t )\n"
      "game ( name A rom ( name a size 65536 crc 00000001 ) )\n"
      "game ( name B rom ( name b size 32768 crc 00000002 sha1 " + std::string(40, 'b') + " ) )\n"
      "game ( name C rom ( name c size 32768 crc 00000003 sha1 " + std::string(40, 'c') + " ) )\n"
      "game ( name D rom ( name d size 32768 crc 00000004 md5 " + std::string(32, 'd') + " ) )\n"
      "game ( name E rom ( name e size 32768 crc 00000005 ) )\n"
      "game ( name F rom ( name f size 32768 crc 00000006 ) )\n");
  DbRun run;
  run.db = RomDatabase(t.table);
  // NoltSV.db names every CRC but F's.
  writeBytes(run.dbFile(), Bytes{'N', 'O', 'L', 'T', 0, 0, 0, 32, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0, 5,
                                 0, 0, 0, 9});
  writeRecordFile(run, {
                           {1, 32768, {}, 1, "built-in", "/x"},  // A: another size
                           {2, 32768, sha1('b'), 1, "t", "/x"},  // B: the same hash
                           {3, 32768, sha1('0'), 1, "t", "/x"},  // C: another hash
                           {4, 32768, sha1('0'), 1, "u", "/x"},  // D: a hash of another kind
                           {6, 32768, {}, 1, "t", "/y"},         // F: not in NoltSV.db, known here
                       });
  loadDatabaseState(run.services, run.places, run.reading(), run.db);
  EXPECT_EQ(run.db.knownCopies, (std::vector<std::int8_t>{0, 1, 0, 1, 1, 1}));
  // A's and C's CRCs stay in NoltSV.db; so does the one no entry has.
  EXPECT_EQ(run.db.carriedRecords, (std::vector<std::uint32_t>{9, 1, 3}));
  EXPECT_EQ(run.console.err(), "");
  EXPECT_EQ(run.db.earlierImages.size(), 5u);

  // The run's reports keep every line of the record, with this run's
  // images in place of the same ones seen in the same directory.
  countCopy(run.db, 4, 32768);
  writeHaveReports(run.services, run.places, false, run.db);
  std::vector<HadImage> after;
  ASSERT_TRUE(parseRecord(readText(run.program / kRecordFile), after));
  ASSERT_EQ(after.size(), 6u);
  EXPECT_EQ(after[4].crc, 5u);
  EXPECT_EQ(after[4].startDir, run.places.startDir);
  EXPECT_EQ(after[4].table, "t");
  EXPECT_EQ(readText(run.dbFile()).size(), 8u + 4 * 7);  // B D E F, then 9 1 3
}

// Without a record (or with one that is damaged or cannot be read),
// NoltSV.db's CRCs decide, with one line where the table gives sizes or
// hashes; the built-in table gives neither, and there nothing is said.
TEST(ImageRecord, WithoutOneNoltSvDbDecidesWithALine) {
  const DatTable t = tableOf("clrmamepro ( name t )\ngame ( name A rom ( name a size 65536 crc 8DBB2C53 ) )\n");
  struct Case {
    const char* label;
    bool dat;
    std::function<void(const fs::path&)> make;
    std::string said;  // empty: nothing
  };
  const Case cases[] = {
      {"missing", true, {}, "is missing"},
      {"damaged", true, [](const fs::path& p) { writeText(p, "NoltSV record 1\nend 0 00000000\n"); }, "is damaged"},
      {"unreadable", true, [](const fs::path& p) { fs::create_directory(p); }, "cannot be read (it is kept as it is)"},
      {"missing, built-in table", false, {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    DbRun run;
    if (c.dat) run.db = RomDatabase(t.table);
    writeBytes(run.dbFile(), Bytes{'N', 'O', 'L', 'T', 0, 0, 0, 32, 0x8d, 0xbb, 0x2c, 0x53});
    if (c.make) c.make(run.program / kRecordFile);
    loadDatabaseState(run.services, run.places, run.reading(), run.db);
    EXPECT_EQ(run.db.knownCopies[0], 1);
    EXPECT_EQ(run.console.err(), c.said.empty() ? "" : run.places.home + "NoltSV.rec " + c.said +
                                                           ": earlier runs' images are taken from NoltSV.db, by their "
                                                           "CRCs alone\n");
    // A record that cannot be read is left as it is.
    countCopy(run.db, 0, 65536);
    writeHaveReports(run.services, run.places, false, run.db);
    EXPECT_EQ(fs::is_directory(run.program / kRecordFile), std::string(c.label) == "unreadable");
  }
}

}  // namespace
