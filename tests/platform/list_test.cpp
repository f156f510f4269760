// SPDX-License-Identifier: MIT
// Directory snapshots: which entries are delivered, with which flags and
// lengths, and in which order.
// POSIX only: FIFOs, symbolic links, the leading-dot rule for hidden
// names and sparse files made with ftruncate; platform_win32_test.cpp
// lists directories on Windows.
#ifndef _WIN32
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "support/test_support.h"

using namespace nolt;
using namespace nolt::base;

namespace {

namespace fs = std::filesystem;
using platform::DirEntry;
using testing_support::TempDir;
using testing_support::writeText;

// One row of an expected listing. The rows are written as plain brace lists, so the order of these
// fields is the order of the values in each table row: name, length, directory, hidden, dot.
struct Expected {
  std::string name;
  std::uint32_t length;
  bool isDirectory;
  bool isHidden;
  bool isDot;
};

// Compares position by position, so a right set of entries in the wrong order fails as well. The
// trace adds the expected name to each failure, since an index alone would not tell which row went
// wrong.
void expectEntries(const std::vector<DirEntry>& got, const std::vector<Expected>& want) {
  // The sizes must match before the loop: ASSERT leaves this helper at once, and got is never
  // indexed past its end.
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(want[i].name);
    EXPECT_EQ(got[i].name, want[i].name);
    EXPECT_EQ(got[i].length, want[i].length);
    EXPECT_EQ(got[i].isDirectory, want[i].isDirectory);
    EXPECT_EQ(got[i].isHidden, want[i].isHidden);
    EXPECT_EQ(got[i].isDot, want[i].isDot);
  }
}

// Fourteen names are made, and "." and ".." bring the total to sixteen, but only thirteen rows are
// expected. The link to a directory, the dangling link and the FIFO must be left out.
TEST(ListDirectory, OrderFlagsAndWhichEntriesCount) {
  TempDir tmp;
  const fs::path d = tmp.path();
  writeText(d / "apple", "1");
  writeText(d / "Banana", "22");
  writeText(d / "cherry", "333");
  writeText(d / "_under", "4444");  // '_' lies between the upper and lower case letters
  writeText(d / "b.bin", "55555");
  writeText(d / "B.bin", "666666");  // equal when folded: upper case first
  // UTF-8 bytes from 0x80 up sort behind all ASCII names, so this one comes last. The order folds
  // to upper case: 'S' (0x53) sorts before '_' (0x5F), whereas folding to lower case would put
  // "_under" ahead of "apple".
  writeText(d / "\xC3\xA9t\xC3\xA9", "7");
  writeText(d / ".hidden", "88");
  fs::create_directory(d / "Sub");
  fs::create_directory(d / ".git");
  // A link to a file is listed with the length of its target, here 3, and not with the length of
  // the path stored in the link.
  fs::create_symlink(d / "cherry", d / "link-to-cherry");
  fs::create_directory_symlink(d / "Sub", d / "link-to-sub");
  fs::create_symlink(d / "nowhere", d / "dangling");
  ASSERT_EQ(::mkfifo((d / "pipe").c_str(), 0600), 0);

  expectEntries(platform::systemFileSystem().listDirectory(d.string()), {
                                                        {".", 0, true, true, true},
                                                        {"..", 0, true, true, true},
                                                        {".git", 0, true, true, false},
                                                        {".hidden", 2, false, true, false},
                                                        {"apple", 1, false, false, false},
                                                        {"B.bin", 6, false, false, false},
                                                        {"b.bin", 5, false, false, false},
                                                        {"Banana", 2, false, false, false},
                                                        {"cherry", 3, false, false, false},
                                                        {"link-to-cherry", 3, false, false, false},
                                                        {"Sub", 0, true, false, false},
                                                        {"_under", 4, false, false, false},
                                                        {"\xC3\xA9t\xC3\xA9", 1, false, false, false},
                                                    });
}

// Both a missing path and a regular file give a wholly empty list, without even the "." and ".."
// rows.
TEST(ListDirectory, UnreadableDirectoryIsEmpty) {
  TempDir tmp;
  EXPECT_TRUE(platform::systemFileSystem().listDirectory((tmp.path() / "absent").string()).empty());
  writeText(tmp.path() / "file", "x");
  EXPECT_TRUE(platform::systemFileSystem().listDirectory((tmp.path() / "file").string()).empty());
}

// Lengths are reported in 32 bits. Plain truncation would turn 4 GiB into 0 and 4 GiB + 5 into 5,
// so larger sizes must stick at 0xFFFFFFFF.
TEST(Lengths, SaturateAtFourGibibytes) {
  TempDir tmp;
  struct Case {
    const char* name;
    off_t size;
    std::uint32_t length;
  };
  // The names start with a to d so that the sorted listing comes back in table order, which the
  // last loop relies on.
  const Case cases[] = {
      {"a-just-below", off_t{0xFFFFFFFE}, 0xFFFFFFFEu},
      {"b-all-ones", off_t{0xFFFFFFFF}, 0xFFFFFFFFu},
      {"c-four-gib", off_t{1} << 32, 0xFFFFFFFFu},
      {"d-above", (off_t{1} << 32) + 5, 0xFFFFFFFFu},
  };
  for (const Case& c : cases) {
    const fs::path p = tmp.path() / c.name;
    const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, c.size), 0) << "sparse file of " << c.size;  // sparse: no data blocks
    ::close(fd);
    EXPECT_EQ(platform::systemFileSystem().fileLength(p.string()), c.length) << c.name;
  }
  const std::vector<DirEntry> entries = platform::systemFileSystem().listDirectory(tmp.str());
  // Four files plus "." and "..", which come first; hence the offset of 2 below.
  ASSERT_EQ(entries.size(), 6u);
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(entries[i + 2].name, cases[i].name);
    EXPECT_EQ(entries[i + 2].length, cases[i].length) << cases[i].name;
  }
}

}  // namespace

#endif  // _WIN32
