// SPDX-License-Identifier: MIT
#include "scan/scanner.h"

#include <zlib.h>

#include <filesystem>

#include "archive/fast_inflate.h"
#include "scan/scan_fixture.h"

using namespace nolt;
using namespace nolt::base;
using namespace nolt::archive;
using namespace nolt::scan;

namespace {

namespace fs = std::filesystem;
using namespace testing_support;

void writeGzip(const std::string& name, const Bytes& content) {
  gzFile gz = gzopen(name.c_str(), "wb");
  ASSERT_NE(gz, nullptr);
  ASSERT_EQ(gzwrite(gz, content.data(), unsigned(content.size())), int(content.size()));
  gzclose(gz);
}

// Overwrites the gzip trailer's CRC field.
void setTrailerCrc(const std::string& name, std::uint32_t crc) {
  Bytes b = readBytes(name);
  for (int i = 0; i < 4; ++i) b[b.size() - 8 + i] = std::uint8_t(crc >> (8 * i));
  writeBytes(name, b);
}

class DispatcherTest : public ScanTest {
 protected:
  void dispatch(const std::string& name) { examine(name, platform_length(name)); }
  static std::uint32_t platform_length(const std::string& name) {
    return fs::exists(name) ? std::uint32_t(fs::file_size(name)) : 0;
  }
};

TEST_F(DispatcherTest, PlainFilesByExtensionList) {
  options_.mode = RunMode::Scan;
  for (const char* name : {"alien.bin", "ALIEN.SV", "alien.txt", "sv"}) writeBytes(name, imageWithCrc(0x8dbb2c53));
  for (const char* name : {"alien.bin", "ALIEN.SV", "alien.txt", "sv"}) dispatch(name);
  EXPECT_EQ(listing(), nativeLines("\"8dbb2c53 alien\",\n\"8dbb2c53 ALIEN\",\n"));
}

TEST_F(DispatcherTest, UnreadablePlainFileIsReportedOnStandardError) {
  options_.mode = RunMode::Scan;
  examine("gone.bin", 40000);
  EXPECT_EQ(console_.err(), "Cannot open gone.bin\n");
  EXPECT_FALSE(fs::exists("SVScan.txt"));
}

TEST_F(DispatcherTest, FileIsSkippedWhenTheBufferCannotBeHad) {
  options_.mode = RunMode::Scan;
  session_.work.allocationLimit = 1;
  session_.work.capacity = 100;
  writeBytes("alien.bin", imageWithCrc(0x8dbb2c53));
  dispatch("alien.bin");
  EXPECT_EQ(console_.out(), "Oops. No memory! Trying to shutdown\n");
  EXPECT_FALSE(fs::exists("SVScan.txt"));
}

TEST_F(DispatcherTest, GzipIsUnpackedInScanRuns) {
  options_.mode = RunMode::Scan;
  writeGzip("alien.bin.GZ", imageWithCrc(0x8dbb2c53));
  dispatch("alien.bin.GZ");
  EXPECT_EQ(listing(), nativeLines("\"8dbb2c53 alien.bin\",\n"));
}

TEST_F(DispatcherTest, RenamedGzipKeepsItsEndingAsWritten) {
  options_.mode = RunMode::Rename;
  writeGzip("alien.bin.GZ", imageWithCrc(0x8dbb2c53));
  writeBytes("Alien.BIN", imageWithCrc(0x8dbb2c53, 40000, 3));
  dispatch("alien.bin.GZ");
  dispatch("Alien.BIN");
  EXPECT_TRUE(fs::exists("SVRen/Alien (199x) (Supervision).GZ"));
  // The plain image that follows takes its own ending, in lower case, not
  // the ending of the gzip file before it.
  EXPECT_TRUE(fs::exists("SVRen/Alien (199x) (Supervision).bin"));
}

TEST_F(DispatcherTest, GzipSkipsLargeContentAndNonGzipData) {
  options_.mode = RunMode::Scan;
  writeGzip("big.gz", imageWithCrc(0x8dbb2c53, 66048));
  writeBytes("fake.gz", imageWithCrc(0x8dbb2c53));
  Bytes half = imageWithCrc(0x8dbb2c53);
  half[0] = 0x1F;
  writeBytes("half.gz", half);
  for (const char* n : {"big.gz", "fake.gz", "half.gz"}) dispatch(n);
  EXPECT_EQ(console_.out(), "");
  EXPECT_FALSE(fs::exists("SVScan.txt"));
  // Read as a plain image when ".gz" is one of the image extensions.
  info_.extensionList = ".bin.gz";
  dispatch("fake.gz");
  EXPECT_EQ(listing(), nativeLines("\"8dbb2c53 fake\",\n"));
}

TEST_F(DispatcherTest, UnreadableGzipBodyIsReportedInScanRuns) {
  options_.mode = RunMode::Scan;
  // A trailer that promises a known 32 KiB image, behind a body that gives
  // nothing (an empty stream) or fails (an invalid block type).
  const Bytes trailer = {0x53, 0x2c, 0xbb, 0x8d, 0x00, 0x80, 0x00, 0x00};
  const Bytes header = {0x1f, 0x8b, 8, 0, 0, 0, 0, 0, 0, 3};
  Bytes empty = header, invalid = header;
  empty.insert(empty.end(), {0x03, 0x00});
  invalid.insert(invalid.end(), {0x07, 0x00});
  empty.insert(empty.end(), trailer.begin(), trailer.end());
  invalid.insert(invalid.end(), trailer.begin(), trailer.end());
  writeBytes("empty.gz", empty);
  writeBytes("invalid.gz", invalid);
  dispatch("empty.gz");
  dispatch("invalid.gz");
  EXPECT_EQ(console_.out(), "Error reading empty.gz ... skipping\nError reading invalid.gz ... skipping\n");
  EXPECT_FALSE(fs::exists("SVScan.txt"));
}

TEST_F(DispatcherTest, CutGzipBodyLeavesTheBufferBeyondWhatZlibDeliversAsItWas) {
  options_.mode = RunMode::Scan;
  const Bytes first = imageWithCrc(0x8dbb2c53, 40000);
  writeBytes("alien.bin", first);
  dispatch("alien.bin");
  // Compressible, so that the body is one block with its own codes; it is
  // cut short, and the trailer promises the whole image.
  Bytes second(40000);
  for (std::size_t i = 0; i < second.size(); ++i) second[i] = std::uint8_t(i % 7 == 0 ? i / 13 : i / 101);
  writeGzip("whole.gz", second);
  const Bytes whole = readBytes("whole.gz");
  const Bytes trailer(whole.end() - 8, whole.end());
  // The first cut after the middle whose remains zlib reads in part
  // without an error (the trailer read as more compressed data).
  Bytes delivered(second.size());
  int got = 0;
  for (std::size_t cut = whole.size() / 2; got <= 0 && cut < whole.size() - 8; ++cut) {
    Bytes b(whole.begin(), whole.begin() + long(cut));
    b.insert(b.end(), trailer.begin(), trailer.end());
    writeBytes("cut.gz", b);
    gzFile gz = gzopen("cut.gz", "rb");
    ASSERT_NE(gz, nullptr);
    got = gzread(gz, delivered.data(), unsigned(delivered.size()));
    gzclose(gz);
  }
  ASSERT_GT(got, 0);
  ASSERT_LT(got, int(second.size()));
  // A body libdeflate is given and fails on.
  const Bytes cut = readBytes("cut.gz");
  const std::size_t start = fast_inflate::gzipDataStart(cut.data(), cut.size());
  ASSERT_NE(start, 0u);
  EXPECT_TRUE(fast_inflate::shapeAgrees(cut.data() + start, cut.size() - start - 8));

  dispatch("cut.gz");
  // The image is what zlib delivered, followed by what the buffer held.
  Bytes image = first;
  std::copy(delivered.begin(), delivered.begin() + got, image.begin());
  char crc[9];
  std::snprintf(crc, sizeof crc, "%08x", unsigned(zlibCrc(image)));
  EXPECT_EQ(listing(), nativeLines("\"8dbb2c53 alien\",\n\"" + std::string(crc) + " cut\",\n"));
}

// A gzip file of several members: its trailer is the last member's, and the
// data hold more than it says.
struct GzipMembersCase {
  const char* what;
  Bytes first, second;
  bool rename;
  const char* out;
  const char* listed;
};

class GzipMembersTest : public DispatcherTest, public ::testing::WithParamInterface<GzipMembersCase> {};

TEST_P(GzipMembersTest, TheWholeStreamIsTheImage) {
  const GzipMembersCase& c = GetParam();
  options_.mode = c.rename ? RunMode::Rename : RunMode::Scan;
  writeGzip("a.gz", c.first);
  writeGzip("b.gz", c.second);
  Bytes both = readBytes("a.gz");
  const Bytes b = readBytes("b.gz");
  both.insert(both.end(), b.begin(), b.end());
  writeBytes("two.gz", both);
  dispatch("two.gz");
  EXPECT_EQ(console_.out(), c.out);
  EXPECT_EQ(listing(), nativeLines(c.listed));
  EXPECT_EQ(readBytes("two.gz"), both);
  EXPECT_FALSE(fs::exists("SVRen"));
}

const Bytes kWholeImage = imageWithCrc(0x8dbb2c53, 65536);

INSTANTIATE_TEST_SUITE_P(
    Cases, GzipMembersTest,
    ::testing::Values(
        GzipMembersCase{"ImageWithMoreAfterIt", imageWithCrc(0x8dbb2c53), Bytes(40000, 7), false,
                        "Unrecognized image size in two.gz\n", ""},
        GzipMembersCase{"ImageWithMoreAfterItRenamed", imageWithCrc(0x8dbb2c53), Bytes(40000, 7), true,
                        "Unrecognized image size in two.gz\n", ""},
        GzipMembersCase{"ImageInTwoHalves", Bytes(kWholeImage.begin(), kWholeImage.begin() + 32768),
                        Bytes(kWholeImage.begin() + 32768, kWholeImage.end()), false, "", "\"8dbb2c53 two\",\n"}),
    [](const ::testing::TestParamInfo<GzipMembersCase>& p) { return std::string(p.param.what); });

TEST_F(DispatcherTest, ListRunsTakeTheGzipTrailerWithoutUnpacking) {
  options_.mode = RunMode::List;
  writeGzip("alien.gz", imageWithCrc(0x8dbb2c53));
  Bytes b = readBytes("alien.gz");
  for (std::size_t i = 20; i < 60; ++i) b[i] ^= 0x5A;  // damaged body, intact trailer
  writeBytes("alien.gz", b);
  dispatch("alien.gz");
  EXPECT_EQ(db_.runCopies[0], 1);
  EXPECT_EQ(console_.out(), "");
}

TEST_F(DispatcherTest, ListRunTakesAZeroTrailerCrcAsTheImageCrc) {
  // The buffer still holds a known image of the same length when the gzip
  // file comes: its trailer CRC of 0 must not be replaced by that image's.
  options_.mode = RunMode::List;
  writeBytes("a.bin", imageWithCrc(0x8dbb2c53));
  writeGzip("b.gz", imageWithCrc(0x12345678));
  setTrailerCrc("b.gz", 0);
  dispatch("a.bin");
  dispatch("b.gz");
  EXPECT_EQ(db_.runCopies[0], 1);
  EXPECT_EQ(db_.knownCopies[0], 1);
}

}  // namespace
