// SPDX-License-Identifier: MIT
// What cannot be an image is refused on its size before it is read: a CD
// image beside the cartridge images costs no memory, and an archive member
// too small to be an image is still read and reported when damaged.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "archive/zip/zip_builder.h"
#include "e2e/e2e_images.h"
#include "e2e/harness.h"

using namespace nolt;
using namespace nolt::base;

namespace {

namespace fs = std::filesystem;
using namespace e2e;
using namespace testing_support;

void makeSparse(const fs::path& p, std::uintmax_t size) {
  std::ofstream(p.string(), std::ios::binary).put('\0');
  fs::resize_file(p, size);
}

TEST(SizeFirst, LargeFilesBesideTheImagesAreRefusedWithoutBeingRead) {
  Sandbox s;
  makeSparse(s.start() / "disc.bin", 4ull << 30);
  makeSparse(s.start() / "track.bin", 600ull << 20);
  writeBytes(s.start() / "alien.bin", image(kAlien));
  const auto r = s.run({"scan"});
  EXPECT_EQ(r.out, nativeLines(defaultHead(s) + "Unrecognized image size in disc.bin\nUnrecognized image size in track.bin\n"));
  EXPECT_EQ(readText(s.start() / "SVScan.txt"), nativeLines("\"8dbb2c53 alien\",\n"));
  if (const auto peak = peakChildMemoryKiB()) {
    EXPECT_LE(*peak, 8 * 1024) << "peak resident memory in KiB";
  }
}

TEST(SizeFirst, SmallZipMembersAreReadAndADamagedOneReported) {
  Sandbox s;
  writeBytes(s.start() / "small.zip", zip_test::buildZip({zip_test::stored("tiny.bin", Bytes(100, 7))}).bytes);
  writeBytes(s.start() / "empty.zip", zip_test::buildZip({zip_test::stored("empty.bin", Bytes{})}).bytes);
  const auto r = s.run({"scan"});
  EXPECT_EQ(r.out, nativeLines(defaultHead(s) +
                                   "Error in zipfile empty.zip\nThe zipfile seems to be corrupt, please check it\n"
                                   "Error reading empty.zip ... skipping\n"
                                   "Unrecognized image size in tiny.bin\n"));
  EXPECT_EQ(readText(s.start() / "Nolt_ZIP.txt"), nativeLines("Error in zipfile empty.zip: Reading compressed data\n"));
}

}  // namespace
