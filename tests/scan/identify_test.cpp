// SPDX-License-Identifier: MIT
#include "scan/identifier.h"

#include <cstring>
#include <filesystem>

#include "base/crc32.h"
#include "catalog/dat_table.h"
#include "scan/scan_fixture.h"

using namespace nolt;
using namespace nolt::base;
using namespace nolt::scan;

namespace {

namespace fs = std::filesystem;
using namespace testing_support;

// The tests put an image into the session's work buffer, describe it with a Candidate built from a
// name and a length, and pass that to the fixture's identifier. The outcome is read back from the
// captured console, from SVScan.txt through listing(), and from joined .smd files on disk. Options
// and info fields have to be set before identify(), which copies them into the rules on its way.
// The ImageSizes test stands apart: it needs no files and asks only which lengths a table lets
// through.
Candidate plain(const std::string& name, std::uint32_t length) {
  Candidate c;
  c.name = name;
  c.length = length;
  return c;
}

class IdentifyTest : public ScanTest {
 protected:
  using ScanTest::identify;
  // Copies the image to the start of the work buffer and passes on only its name and length. The
  // copy has no bounds check, so the image must fit the buffer's capacity.
  void identify(const std::string& name, const Bytes& image) {
    std::memcpy(session_.work.data.get(), image.data(), image.size());
    identify(plain(name, std::uint32_t(image.size())));
  }
};

TEST_F(IdentifyTest, SizeWindowIsInclusive) {
  options_.mode = RunMode::Scan;
  // Both bounds are tried from both sides: 32767 and 66561 are one byte outside and give only a
  // console message, while 32768 and 66560 lie on the bounds and reach the listing.
  identify("small.bin", patternBytes(32767));
  identify("big.bin", patternBytes(66561));
  identify("low.bin", imageWithCrc(0x11111111, 32768));
  identify("high.bin", imageWithCrc(0x22222222, 66560));
  EXPECT_EQ(console_.out(), "Unrecognized image size in small.bin\nUnrecognized image size in big.bin\n");
  EXPECT_EQ(listing(), nativeLines("\"11111111 low\",\n\"22222222 high\",\n"));
}

// The sizes examined: the built-in table's window; every size a DAT's
// entries give, and the window too while an entry gives none.
TEST(ImageSizes, AreThoseTheTableGives) {
  const auto tableOf = [](const std::string& text) {
    const catalog::DatReadResult read =
        catalog::readDat(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    // EXPECT_TRUE and not ASSERT_TRUE, because a fatal gtest assertion returns without a value and
    // this lambda has to return a table.
    EXPECT_TRUE(read.dat) << read.error;
    catalog::DatLoad load = catalog::datTableOf(*read.dat);
    EXPECT_TRUE(load.dat) << load.error;
    return std::move(load.dat->table);
  };
  const std::string sized =
      "game ( name a rom ( name a size 262144 crc 00000001 ) )\ngame ( name b rom ( name b size 16384 crc 00000002 ) )\n"
      "game ( name c rom ( name c size 16777216 crc 00000003 ) )\n";
  const catalog::RomTable dat = tableOf(sized);
  // Entry d has no size, which brings the window back beside the three exact sizes.
  const catalog::RomTable both = tableOf(sized + "game ( name d rom ( name d crc 00000004 ) )\n");
  struct Case {
    std::uint64_t length;
    bool builtIn, dat, both;
  };
  // 40000 shows the difference best: the sized DAT refuses it because no entry has exactly that
  // size, while the mixed table takes it through the window. 262145 is one byte past a listed size
  // and fails in all three.
  const Case cases[] = {
      {16384, false, true, true},     {32767, false, false, false},   {32768, true, false, true},
      {40000, true, false, true},     {66560, true, false, true},     {66561, false, false, false},
      {262144, false, true, true},    {262145, false, false, false},  {16777216, false, true, true},
  };
  const ImageSizes b(catalog::RomTable::builtIn()), d(dat), bd(both);
  for (const Case& c : cases) {
    EXPECT_EQ(b.examines(c.length), c.builtIn) << c.length;
    EXPECT_EQ(d.examines(c.length), c.dat) << c.length;
    EXPECT_EQ(bd.examines(c.length), c.both) << c.length;
  }
  EXPECT_EQ(b.largest(), kLargestImage);
  EXPECT_EQ(b.largestGiven(), 0u);
  EXPECT_EQ(d.largest(), 16777216u);
  EXPECT_EQ(bd.largestGiven(), 16777216u);
}

TEST_F(IdentifyTest, ScanListingLinesByMode) {
  struct Case {
    bool scanNew, deep;
    std::uint32_t key;
    const char* expected;
  };
  // scanNew drops the known image and deep brings it back. The key is XORed into the listed CRC:
  // 8dbb2c53 with 0000ffff gives 8dbbd3ac. The dot that starts ".hidden" does not count as the
  // start of an extension, so the name stays whole.
  const Case cases[] = {
      {false, false, 0, "\"8dbb2c53 Alien\",\n\"12345678 noext\",\n\"12345678 .hidden\",\n"},
      {true, false, 0, "\"12345678 noext\",\n\"12345678 .hidden\",\n"},
      {true, true, 0, "\"8dbb2c53 Alien\",\n\"12345678 noext\",\n\"12345678 .hidden\",\n"},
      {false, false, 0x0000ffff, "\"8dbbd3ac Alien\",\n\"1234a987 noext\",\n\"1234a987 .hidden\",\n"},
  };
  for (const Case& c : cases) {
    // The listing of the case before must go, or its lines could be taken for this one's.
    // listing() has closed the log by then.
    fs::remove(dir_.path() / "SVScan.txt");
    options_.mode = RunMode::Scan;
    options_.scanNew = c.scanNew;
    options_.deep = c.deep;
    info_.crcKey = c.key;
    identify("Alien.bin", imageWithCrc(0x8dbb2c53));
    identify("noext", imageWithCrc(0x12345678));
    identify(".hidden", imageWithCrc(0x12345678));
    EXPECT_EQ(listing(), nativeLines(c.expected)) << c.scanNew << c.deep << c.key;
  }
}

TEST_F(IdentifyTest, PresetCrcIsUsedWithoutReadingTheBuffer) {
  options_.mode = RunMode::Scan;
  Candidate c = plain("Alien.bin", 40000);  // the buffer holds nothing of it
  // If the buffer were hashed instead, the listed CRC would be that of whatever bytes it holds.
  c.presetCrc = 0x8dbb2c53;
  identify(c);
  EXPECT_EQ(listing(), nativeLines("\"8dbb2c53 Alien\",\n"));
}

TEST_F(IdentifyTest, JoinsNumberedPartsIntoSmd) {
  options_.mode = RunMode::Scan;
  const Bytes first = patternBytes(32768, 1), second = patternBytes(1536, 2), third = patternBytes(1024, 3);
  writeBytes("game.1", first);
  writeBytes("game.2", second);
  writeBytes("game.3", third);
  identify("game.1", first);

  Bytes joined = first;
  // 1536 modulo 1024 is 512, and for that remainder the first 512 bytes of the part are dropped.
  // The third part, 1024 bytes, has no remainder and is joined whole: 32768 + 1024 + 1024 = 34816.
  joined.insert(joined.end(), second.begin() + 512, second.end());
  joined.insert(joined.end(), third.begin(), third.end());
  ASSERT_EQ(joined.size(), 34816u);
  EXPECT_EQ(readBytes("game.smd"), joined);
  EXPECT_EQ(console_.out(), "Scanning Multipart file game.2\n");
  char line[64];
  std::snprintf(line, sizeof line, "\"%08x game\",\n", zlibCrc(joined));
  EXPECT_EQ(listing(), nativeLines(line));
}

TEST_F(IdentifyTest, JoinCutsPartsByTheirLengthModulo1024) {
  options_.mode = RunMode::List;  // list mode joins too; nothing is renamed without the rename switch
  const Bytes first = patternBytes(32768, 1), part = patternBytes(1100, 2), tiny = patternBytes(500, 3);
  writeBytes("SFgamea.078", first);
  writeBytes("SFgameb.078", part);
  writeBytes("SFgamec.078", tiny);
  identify("SFgamea.078", first);
  Bytes joined = first;
  // 1100 leaves a remainder of 76, which is cut from the end and not from the front. The 500 byte
  // part is all remainder, so it adds nothing.
  joined.insert(joined.end(), part.begin(), part.begin() + 1024);
  EXPECT_EQ(readBytes("SFgame.smd"), joined);
}

TEST_F(IdentifyTest, NoJoinWithoutPartsInRenameRunsOrForOtherNames) {
  const Bytes first = patternBytes(32768, 1);
  writeBytes("xa.078", first);
  writeBytes("xb.078", first);
  options_.mode = RunMode::Scan;
  identify("xa.078", first);  // "a.078" without the SF prefix
  identify("solo.1", first);  // no solo.2
  EXPECT_EQ(console_.out(), "");
  EXPECT_FALSE(fs::exists("x.smd"));
  EXPECT_FALSE(fs::exists("solo.smd"));

  writeBytes("game.1", first);
  writeBytes("game.2", patternBytes(1024));
  // Both parts exist this time, so the run mode alone prevents the join.
  options_.mode = RunMode::Rename;
  identify("game.1", first);
  EXPECT_FALSE(fs::exists("game.smd"));
}

TEST_F(IdentifyTest, JoinGrowsTheBufferKeepingItsBytesAndNeverReplacesAFile) {
  options_.mode = RunMode::Scan;
  // Replaces the fixture's large buffer with a small one, so that the joined 32768 + 204800 =
  // 237568 bytes outgrow it and the first part has to survive the move.
  session_.work.data.reset();
  session_.work.capacity = 0;
  ASSERT_TRUE(growWorkBuffer(session_.work, 32768, 0));  // 32 KiB + the 64 KiB slack
  const Bytes first = patternBytes(32768, 1), big = patternBytes(200 * 1024, 2);
  writeBytes("huge.1", first);
  writeBytes("huge.2", big);
  writeText("huge.smd", "the user's own file");
  identify("huge.1", first);
  Bytes joined = first;
  joined.insert(joined.end(), big.begin(), big.end());
  EXPECT_EQ(readText("huge.smd"), "the user's own file");
  // The join was still identified whole.
  char line[64];
  std::snprintf(line, sizeof line, "\"%08x huge\",\n", zlibCrc(joined));
  EXPECT_EQ(listing(), nativeLines(line));
}

}  // namespace
