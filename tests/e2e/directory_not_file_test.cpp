// A directory that stands where the run expects a file is treated as a file
// that cannot be opened, as on the system's own platform.
#include <gtest/gtest.h>

#include <filesystem>

#include "e2e/e2e_images.h"
#include "e2e/harness.h"

namespace {

namespace fs = std::filesystem;
using namespace e2e;
using testing_support::nativeLines;
using testing_support::nativePaths;
using testing_support::readText;
using testing_support::writeBytes;
using testing_support::writeText;

TEST(DirectoryNotFile, ConfigurationDirectoryMeansDefaults) {
  Sandbox s;
  fs::create_directory(s.program() / "NoltInfo.cfg");
  writeBytes(s.start() / "a.bin", image(kAlien));
  const auto r = s.run({"list"});
  EXPECT_EQ(r.out, nativeLines(defaultHead(s) + missHeader(31) + haveHeader(1)));
  EXPECT_EQ(r.err, nativeLines(banner()));
}

TEST(DirectoryNotFile, DatabaseDirectoryFallsBackToTheHaveList) {
  Sandbox s;
  fs::create_directory(s.program() / "NoltSV.db");
  writeText(s.start() / "SVHave.txt", std::string(" header\n\n") + kCave.name + "\n");
  writeBytes(s.start() / "a.bin", image(kAlien));
  const auto r = s.run({"list"});
  EXPECT_EQ(r.out, nativeLines(defaultHead(s) + missHeader(30) + haveHeader(2)));
  EXPECT_EQ(readText(s.start() / "SVHave.txt"), nativeLines(" " + haveHeader(2) + kAlien.name + "\n" + kCave.name + "\n"));
  EXPECT_TRUE(fs::is_directory(s.program() / "NoltSV.db"));
  EXPECT_TRUE(fs::is_empty(s.program() / "NoltSV.db"));
}

TEST(DirectoryNotFile, DirectoryIsNoPartOfASplitImage) {
  Sandbox s;
  writeText(s.program() / "NoltInfo.cfg", "[SVISION]\nEXT=.bin.1\n");
  writeBytes(s.start() / "game.1", image(kAlien));
  fs::create_directory(s.start() / "game.2");
  const auto r = s.run({"scan"});
  EXPECT_EQ(r.out, nativeLines("Unable to open NoltSV.db\n" + statsLine() + nativePaths("Scanning ./*.bin.1\n")));
  EXPECT_EQ(readText(s.start() / "SVScan.txt"), nativeLines("\"8dbb2c53 game\",\n"));
  EXPECT_EQ(tree(s.start()), (std::vector<std::string>{"SVScan.txt", "game.1", "game.2/"}));
}

}  // namespace
