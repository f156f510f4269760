// SPDX-License-Identifier: MIT
#include "scan/walker.h"

#include <filesystem>

#include "scan/scan_fixture.h"

using namespace nolt;
using namespace nolt::base;
using namespace nolt::scan;

namespace {

namespace fs = std::filesystem;
using namespace testing_support;

// Builds a small tree in the temporary start directory and walks it with different options, then
// compares the console lines and the listing. The tree holds plain images, a dot file, nested
// subdirectories, a hidden directory and one with a marker file. Images carry CRCs of one repeated
// digit, so a listing line shows at once which file it came from.
class WalkerTest : public ScanTest {
 protected:
  WalkerTest() {
    writeBytes("b.bin", imageWithCrc(0xbbbbbbbb));
    writeBytes("A.bin", imageWithCrc(0xaaaaaaaa));
    writeBytes(".hidden.bin", imageWithCrc(0x11111111));
    fs::create_directories("sub/deeper");
    writeBytes("sub/s.bin", imageWithCrc(0x22222222));
    writeBytes("sub/deeper/d.bin", imageWithCrc(0x33333333));
    fs::create_directory(".secret");
    hideDotName(".secret");
    writeBytes(".secret/x.bin", imageWithCrc(0x44444444));
    fs::create_directory("marked");
    writeText("marked/_noscan.NoltSV", "");
    writeBytes("marked/m.bin", imageWithCrc(0x55555555));
  }
};

TEST_F(WalkerTest, TopDirectoryOnlyWithoutTheSubdirectoryWords) {
  options_.mode = RunMode::Scan;
  walk();
  EXPECT_EQ(console_.out(), "");
  // b.bin was written first but is listed last, so the order does not follow creation. The dot
  // file is listed: hiding matters for directories, not for files.
  EXPECT_EQ(listing(), nativeLines("\"11111111 .hidden\",\n\"aaaaaaaa A\",\n\"bbbbbbbb b\",\n"));
}

TEST_F(WalkerTest, DescendsSkippingHiddenAndMarkedDirectories) {
  options_.mode = RunMode::Scan;
  options_.subdirectories = true;
  writeText("_noscan.Nolt", "");  // a marker at the top has no effect
  walk();
  EXPECT_EQ(console_.out(),
            nativePaths("Scanning ./marked/*.bin.sv\n"
            "Skipping ./marked (noscan file found)\n"
            "Scanning ./sub/*.bin.sv\n"
            "Scanning ./deeper/*.bin.sv\n"));
  // d is listed before s, so the walk enters sub/deeper before it examines sub/s.bin.
  EXPECT_EQ(listing(), nativeLines("\"11111111 .hidden\",\n\"aaaaaaaa A\",\n\"bbbbbbbb b\",\n\"33333333 d\",\n\"22222222 s\",\n"));
  EXPECT_EQ(fs::current_path(), dir_.path());
}

TEST_F(WalkerTest, QuietKeepsScanningLinesButNotSkippingLines) {
  options_.mode = RunMode::Scan;
  options_.subdirectories = options_.quiet = true;
  // Leaves the marked directory as the only one that can print a line.
  fs::remove_all("sub");
  walk();
  EXPECT_EQ(console_.out(), nativePaths("Scanning ./marked/*.bin.sv\n"));
}

TEST_F(WalkerTest, SecondPassExaminesOnlyParkedNames) {
  options_.mode = RunMode::Scan;
  writeBytes("Alien {Nolt}.bin", imageWithCrc(0x8dbb2c53));
  walk(/*secondWalk=*/true);
  EXPECT_EQ(listing(), nativeLines("\"8dbb2c53 Alien {Nolt}\",\n"));
}

TEST_F(WalkerTest, FileLengthOfFilesOnly) {
  // 32768 is the default length of imageWithCrc. A result of 0 does not tell a missing file from a
  // directory.
  EXPECT_EQ(run_.services.fs->fileLength("A.bin"), 32768u);
  EXPECT_EQ(run_.services.fs->fileLength("missing"), 0u);
  EXPECT_EQ(run_.services.fs->fileLength("sub"), 0u);
  EXPECT_EQ(run_.services.fs->fileLength("."), 0u);
}

}  // namespace
