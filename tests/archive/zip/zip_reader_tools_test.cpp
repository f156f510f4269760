// SPDX-License-Identifier: MIT
// Archives written by independent tools (Info-ZIP zip, Python's zipfile):
// every entry is listed with its name, CRC and sizes, and its bytes read
// back exactly, for stored and deflated members, with archive comments.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "archive/zip/zip_reader.h"
#include "archive/zip/zip_reported.h"
#include "support/test_support.h"

using namespace nolt;
using namespace nolt::base;
using namespace nolt::archive;

namespace {

using namespace testing_support;
using namespace zip_test;
namespace fs = std::filesystem;

struct Expected {
  std::string name;
  Bytes data;
};

struct ZipToolTest : ::testing::Test {
  TempDir dir;
  ScopedCwd cwd{dir.path()};
  Reporting ctx{dir.path()};
  CapturedConsole& console = ctx.run.console;
  std::vector<Expected> files;

  ZipToolTest() {
    // An image that deflates well, one that does not, a text and a program.
    Bytes image = patternBytes(65536, 2);
    for (std::size_t i = 0; i < image.size(); ++i)
      if (i % 4) image[i] = std::uint8_t((i >> 7) & 0x3F);
    files = {{"alien.bin", image},
             {"noise.sv", patternBytes(32768, 5)},
             {"readme.txt", Bytes{'h', 'i', '\n'}},
             {"emu.exe", patternBytes(4000, 6)}};
    for (const Expected& f : files) writeBytes(dir.path() / f.name, f.data);
  }

  static bool run(const std::string& command) { return std::system(command.c_str()) == 0; }

  // Lists the archive, reads every entry and compares with files; returns
  // the compression methods seen.
  std::vector<int> checkArchive(const std::string& zipName, const std::vector<std::string>& archivedNames) {
    std::vector<int> methods;
    auto a = openZip(ctx, zipName);
    if (!a) {
      ADD_FAILURE() << "cannot open " << zipName << ": " << console.out();
      return methods;
    }
    for (std::size_t i = 0; i < files.size(); ++i) {
      const ZipEntry* e = nextZipEntry(ctx, *a);
      if (!e) {
        ADD_FAILURE() << zipName << " ends before entry " << i;
        return methods;
      }
      const Bytes& want = files[i].data;
      EXPECT_EQ(e->fileName, archivedNames[i]);
      EXPECT_EQ(e->fileNameLength, archivedNames[i].size());
      EXPECT_EQ(e->crc, zlibCrc(want)) << e->fileName;
      EXPECT_EQ(e->uncompressedSize, want.size()) << e->fileName;
      Bytes out(e->uncompressedSize);
      EXPECT_EQ(readZipEntry(ctx, *a, *e, out.data()), 0) << e->fileName;
      EXPECT_EQ(out, want) << e->fileName;
      methods.push_back(e->compressionMethod);
    }
    EXPECT_EQ(nextZipEntry(ctx, *a), nullptr);
    closeZip(std::move(a));
    EXPECT_EQ(console.out(), "");
    EXPECT_FALSE(fs::exists(dir.path() / "Nolt_ZIP.txt"));
    return methods;
  }

  std::vector<std::string> names() const {
    std::vector<std::string> n;
    for (const Expected& f : files) n.push_back(f.name);
    return n;
  }
};

#ifndef _WIN32
// POSIX: the archives are made by host programs run through the shell.
TEST_F(ZipToolTest, InfoZip) {
  if (!fs::exists("/usr/bin/zip")) GTEST_SKIP() << "Info-ZIP zip is not installed";
  writeText(dir.path() / "comment.txt", std::string(2000, 'x') + "\n");
  const std::string list = "alien.bin noise.sv readme.txt emu.exe";
  ASSERT_TRUE(run("/usr/bin/zip -q -0 stored.zip " + list));
  ASSERT_TRUE(run("/usr/bin/zip -q -9 deflated.zip " + list));
  ASSERT_TRUE(run("/usr/bin/zip -q -6 -z commented.zip " + list + " < comment.txt"));

  EXPECT_EQ(checkArchive("stored.zip", names()), (std::vector<int>{0, 0, 0, 0}));
  std::vector<int> deflatedMethods = checkArchive("deflated.zip", names());
  ASSERT_EQ(deflatedMethods.size(), 4u);
  EXPECT_EQ(deflatedMethods[0], 8);  // the image that deflates well
  EXPECT_EQ(deflatedMethods[3], 0);  // noise is kept stored
  EXPECT_EQ(checkArchive("commented.zip", names())[0], 8);

  // Zip64 end record and extra fields, as -fz writes them for any archive.
  ASSERT_TRUE(run("/usr/bin/zip -q -9 -fz zip64.zip " + list));
  EXPECT_EQ(checkArchive("zip64.zip", names()), deflatedMethods);
}

TEST_F(ZipToolTest, PythonZipfile) {
  if (!run("python3 -c 'import zipfile' >/dev/null 2>&1")) GTEST_SKIP() << "python3 is not installed";
  const std::string script =
      "import sys, zipfile\n"
      "for out, method in (('stored.zip', zipfile.ZIP_STORED), ('deflated.zip', zipfile.ZIP_DEFLATED)):\n"
      "    with zipfile.ZipFile(out, 'w', method) as z:\n"
      "        z.comment = b'C' * 300\n"
      "        for name in sys.argv[1:]:\n"
      "            z.write(name, 'sub/' + name)\n";
  writeText(dir.path() / "make.py", script);
  ASSERT_TRUE(run("python3 make.py alien.bin noise.sv readme.txt emu.exe"));

  std::vector<std::string> archived;
  for (const std::string& n : names()) archived.push_back("sub/" + n);
  EXPECT_EQ(checkArchive("stored.zip", archived), (std::vector<int>{0, 0, 0, 0}));
  EXPECT_EQ(checkArchive("deflated.zip", archived), (std::vector<int>{8, 8, 8, 8}));
}

#endif

}  // namespace
