#include "scan/walker.h"

#include <filesystem>

#include "scan/scan_fixture.h"

namespace {

namespace fs = std::filesystem;
using namespace testing_support;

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
  ctx_.options.scan = true;
  walkDirectory(ctx_, ".");
  EXPECT_EQ(console_.out(), "");
  EXPECT_EQ(listing(), nativeLines("\"11111111 .hidden\",\n\"aaaaaaaa A\",\n\"bbbbbbbb b\",\n"));
}

TEST_F(WalkerTest, DescendsSkippingHiddenAndMarkedDirectories) {
  ctx_.options.scan = ctx_.options.scanDirs = true;
  writeText("_noscan.Nolt", "");  // a marker at the top has no effect
  walkDirectory(ctx_, ".");
  EXPECT_EQ(console_.out(),
            nativePaths("Scanning ./marked/*.bin.sv\n"
            "Skipping ./marked (noscan file found)\n"
            "Scanning ./sub/*.bin.sv\n"
            "Scanning ./deeper/*.bin.sv\n"));
  EXPECT_EQ(listing(), nativeLines("\"11111111 .hidden\",\n\"aaaaaaaa A\",\n\"bbbbbbbb b\",\n\"33333333 d\",\n\"22222222 s\",\n"));
  EXPECT_EQ(fs::current_path(), dir_.path());
}

TEST_F(WalkerTest, QuietKeepsScanningLinesButNotSkippingLines) {
  ctx_.options.scan = ctx_.options.scanDirs = ctx_.options.quiet = true;
  fs::remove_all("sub");
  walkDirectory(ctx_, ".");
  EXPECT_EQ(console_.out(), nativePaths("Scanning ./marked/*.bin.sv\n"));
}

TEST_F(WalkerTest, SecondPassExaminesOnlyParkedNames) {
  ctx_.options.scan = true;
  ctx_.renameState.secondPass = true;
  writeBytes("Alien {Nolt}.bin", imageWithCrc(0x8dbb2c53));
  walkDirectory(ctx_, ".");
  EXPECT_EQ(listing(), nativeLines("\"8dbb2c53 Alien {Nolt}\",\n"));
}

TEST_F(WalkerTest, FileLengthOfFilesOnly) {
  EXPECT_EQ(ctx_.fs->fileLength("A.bin"), 32768u);
  EXPECT_EQ(ctx_.fs->fileLength("missing"), 0u);
  EXPECT_EQ(ctx_.fs->fileLength("sub"), 0u);
  EXPECT_EQ(ctx_.fs->fileLength("."), 0u);
}

}  // namespace
