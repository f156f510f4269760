// SPDX-License-Identifier: MIT
// The no-replace move: never replaces, keeps every byte across file
// systems, and leaves the source alone whenever it fails.
// POSIX only: inode numbers, a second file system under /dev/shm, the
// link strategy, permission bits, nanosecond times, uids, FIFOs and the
// immutable attribute; platform_win32_test.cpp moves files on Windows.
#ifndef _WIN32
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <ostream>
#include <string>

#include "platform/platform.h"
#include "platform/platform_posix_detail.h"
#include "locked_dir.h"
#include "support/test_support.h"

using namespace nolt;
using namespace nolt::base;

namespace {

namespace fs = std::filesystem;
using platform::MoveResult;
using testing_support::Bytes;
using testing_support::patternBytes;
using testing_support::readBytes;
using testing_support::readText;
using testing_support::TempDir;
using testing_support::writeBytes;
using testing_support::writeText;

// Uses lstat, so a symbolic link is described itself and not followed. A failure is recorded but
// does not stop the test, and the caller then gets a zero-filled struct.
struct stat statOf(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
  return st;
}

// A directory on another file system than TempDir (tmpfs under /dev/shm),
// or none when the machine has no such place.
class OtherFsDir {
 public:
  // mkdtemp writes the chosen name over the X's in place, so it needs a writable buffer. If it
  // fails, path_ stays empty, which the other members take to mean that there is no directory.
  OtherFsDir() {
    std::string tmpl = "/dev/shm/noltsv-test-XXXXXX";
    if (::mkdtemp(tmpl.data()) == nullptr) return;
    path_ = tmpl;
  }
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  ~OtherFsDir() {
    std::error_code ec;
    if (!path_.empty()) fs::remove_all(path_, ec);
  }
  OtherFsDir(const OtherFsDir&) = delete;
  OtherFsDir& operator=(const OtherFsDir&) = delete;
  // Compares device numbers, because /dev/shm may be on the same file system as the temporary
  // directory. Tests call this first and skip on false, which also covers an empty path_.
  bool differsFrom(const fs::path& p) const {
    struct stat a {};
    struct stat b {};
    return !path_.empty() && ::stat(path_.c_str(), &a) == 0 && ::stat(p.c_str(), &b) == 0 && a.st_dev != b.st_dev;
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Every strategy must keep the no-replace promise on its own, since the
// file system decides which one a real move takes.
struct Strategy {
  // Becomes the suffix of the test name, so it may hold only letters, digits and underscores, as
  // GoogleTest requires.
  const char* name;
  // A plain function pointer; the lambda in the table converts to it only because it captures
  // nothing.
  MoveResult (*move)(const std::string&, const std::string&);
};
// GoogleTest finds this by argument-dependent lookup and prints the name in place of the raw bytes
// of the struct.
void PrintTo(const Strategy& s, std::ostream* os) { *os << s.name; }
// The first entry goes through the public call, and the other two call their strategy directly.
// That way linking and copying are tested even where the public call would not need them.
const Strategy kStrategies[] = {
    {"renameat2", [](const std::string& from, const std::string& to) { return platform::systemFileSystem().moveNoReplace(from, to); }},
    {"link", platform::detail::moveByLinking},
    {"copy", platform::detail::moveByCopying},
};

class MoveStrategy : public ::testing::TestWithParam<Strategy> {};

// The refused moves come first and the successful one last, because success uses up the source
// that every earlier step checks for unchanged contents.
TEST_P(MoveStrategy, NeverReplacesAndMovesToAFreeName) {
  TempDir tmp;
  const fs::path a = tmp.path() / "a.bin";
  const fs::path b = tmp.path() / "b.bin";
  const fs::path dir = tmp.path() / "Taken";
  writeText(a, "source bytes");
  writeText(b, "target bytes");
  fs::create_directory(dir);
  writeText(dir / "inside", "x");

  EXPECT_EQ(GetParam().move(a, b), MoveResult::Taken);
  EXPECT_EQ(readText(a), "source bytes");
  EXPECT_EQ(readText(b), "target bytes");

  // An existing directory counts as a taken name. The file must not be moved into it, and its
  // contents must stay.
  EXPECT_EQ(GetParam().move(a, dir), MoveResult::Taken);
  EXPECT_EQ(readText(a), "source bytes");
  EXPECT_TRUE(fs::is_directory(dir));
  EXPECT_EQ(readText(dir / "inside"), "x");

  // A missing parent directory is Failed and not Taken: no entry of that name stands in the way.
  EXPECT_EQ(GetParam().move(a, tmp.path() / "missing-dir" / "c.bin"), MoveResult::Failed);
  EXPECT_EQ(readText(a), "source bytes");

  // With no source there must be no target either, not even an empty file created ahead of the
  // copy.
  EXPECT_EQ(GetParam().move(tmp.path() / "no-such-file", tmp.path() / "d.bin"), MoveResult::Failed);
  EXPECT_FALSE(fs::exists(tmp.path() / "d.bin"));

  EXPECT_EQ(GetParam().move(a, dir / "c.bin"), MoveResult::Done);
  EXPECT_FALSE(fs::exists(a));
  EXPECT_EQ(readText(dir / "c.bin"), "source bytes");
  EXPECT_EQ(readText(b), "target bytes");
}

// Covers both ends of a move, as taking a name out of a directory and putting one into it both
// change that directory. An ordinary user gets EACCES from the permission bits and root gets EPERM
// from the immutable attribute; both must come out as Denied.
TEST_P(MoveStrategy, DeniedWhenTheDirectoryCannotChange) {
  TempDir tmp;
  const fs::path locked = tmp.path() / "locked";
  fs::create_directory(locked);
  writeText(locked / "in.bin", "kept");
  writeText(tmp.path() / "out.bin", "also kept");
  // Locked only after the files are in place. Being declared after tmp, it is destroyed first, so
  // the directory can be changed again by the time tmp is cleaned up.
  LockedDir lock(locked);
  if (!lock.ok()) GTEST_SKIP() << "cannot make a directory unchangeable here";

  // The target side is free here. A strategy that makes the new name before it removes the old one
  // has to take the new name away again.
  EXPECT_EQ(GetParam().move(locked / "in.bin", tmp.path() / "moved.bin"), MoveResult::Denied);
  EXPECT_EQ(readText(locked / "in.bin"), "kept");
  EXPECT_FALSE(fs::exists(tmp.path() / "moved.bin"));

  EXPECT_EQ(GetParam().move(tmp.path() / "out.bin", locked / "out.bin"), MoveResult::Denied);
  EXPECT_EQ(readText(tmp.path() / "out.bin"), "also kept");
  EXPECT_FALSE(fs::exists(locked / "out.bin"));
}

// Runs each MoveStrategy test once per table entry, with names such as
// Platform/MoveStrategy.NeverReplacesAndMovesToAFreeName/link.
INSTANTIATE_TEST_SUITE_P(Platform, MoveStrategy, ::testing::ValuesIn(kStrategies),
                         [](const ::testing::TestParamInfo<Strategy>& p) { return std::string(p.param.name); });

// The target exists in each of these cases, yet it is the source itself under another spelling, so
// the answer is Done and not Taken.
TEST(MoveNoReplace, OntoItsOwnNameIsDoneAndChangesNothing) {
  TempDir tmp;
  const fs::path a = tmp.path() / "Alien.bin";
  writeText(a, "image");
  // Points back at its own parent directory, so via-link/Alien.bin leads to the very same
  // directory entry as Alien.bin.
  fs::create_directory_symlink(tmp.path(), tmp.path() / "via-link");
  const struct stat before = statOf(a);
  testing_support::ScopedCwd cwd(tmp.path());

  const std::pair<std::string, std::string> sameName[] = {
      {"Alien.bin", "Alien.bin"},
      {"./Alien.bin", "Alien.bin"},
      {"Alien.bin", a.string()},
      {"Alien.bin", (tmp.path() / "via-link" / "Alien.bin").string()},
  };
  for (const auto& [from, to] : sameName) {
    EXPECT_EQ(platform::systemFileSystem().moveNoReplace(from, to), MoveResult::Done) << from << " -> " << to;
    const struct stat after = statOf(a);
    // The same inode number shows that the file was not copied and recreated, and a link count of
    // 1 that no extra name was left behind.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_nlink, 1u);
    EXPECT_EQ(readText(a), "image");
  }
  // A differently cased name is another name on this file system.
  EXPECT_EQ(platform::systemFileSystem().moveNoReplace("Alien.bin", "ALIEN.bin"), MoveResult::Done);
  EXPECT_EQ(readText(tmp.path() / "ALIEN.bin"), "image");
  EXPECT_FALSE(fs::exists(a));
}

// The counterpart of the test above: two names share one inode, so comparing inode numbers alone
// would wrongly report Done. A plain POSIX rename would also report success here while leaving
// both names in place.
TEST(MoveNoReplace, HardLinkUnderAnotherNameIsTaken) {
  TempDir tmp;
  const fs::path a = tmp.path() / "a.bin";
  const fs::path b = tmp.path() / "b.bin";
  writeText(a, "shared");
  fs::create_hard_link(a, b);

  EXPECT_EQ(platform::systemFileSystem().moveNoReplace(a, b), MoveResult::Taken);
  EXPECT_EQ(readText(a), "shared");
  EXPECT_EQ(readText(b), "shared");
  EXPECT_EQ(statOf(a).st_nlink, 2u);
}

TEST(MoveNoReplace, AcrossFileSystemsKeepsBytesModeAndTimes) {
  TempDir tmp;
  OtherFsDir other;
  if (!other.differsFrom(tmp.path())) GTEST_SKIP() << "no second file system at /dev/shm";

  // Lengths around the copy chunk, and an empty file.
  for (const std::size_t length : {std::size_t{0}, std::size_t{1} << 20, (std::size_t{3} << 20) + 7}) {
    // The same source name serves each pass because a successful move has removed it; the target
    // carries the length in its name and is new each time.
    const fs::path src = tmp.path() / "image.bin";
    const fs::path dst = other.path() / ("image-" + std::to_string(length) + ".bin");
    const Bytes data = patternBytes(length, static_cast<std::uint32_t>(length) + 3);
    writeBytes(src, data);
    ASSERT_EQ(::chmod(src.c_str(), 0640), 0);
    // The first element is the access time, the second the modification time. Both lie in the past
    // and differ, so neither the time of the copy nor swapped values can pass.
    const struct timespec times[2] = {{1000000000, 111111111}, {1234567890, 123456789}};
    ASSERT_EQ(::utimensat(AT_FDCWD, src.c_str(), times, 0), 0);

    ASSERT_EQ(platform::systemFileSystem().moveNoReplace(src, dst), MoveResult::Done) << length;
    EXPECT_FALSE(fs::exists(src));
    const struct stat st = statOf(dst);  // before reading, which touches the access time
    EXPECT_EQ(readBytes(dst), data);
    // The mask drops the file type bits. 0640 differs from the 0644 that a new file gets under the
    // common umask of 022, so the mode must have been carried over.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(st.st_mtim.tv_sec, 1234567890);
    EXPECT_EQ(st.st_mtim.tv_nsec, 123456789);
    EXPECT_EQ(st.st_atim.tv_sec, 1000000000);
    EXPECT_EQ(st.st_uid, ::geteuid());
  }
}

// Three ways to fail, with the source checked after each of them.
TEST(MoveNoReplace, FailedMoveAcrossFileSystemsLeavesSourceAndNoTarget) {
  TempDir tmp;
  OtherFsDir other;
  if (!other.differsFrom(tmp.path())) GTEST_SKIP() << "no second file system at /dev/shm";
  const fs::path srcDir = tmp.path() / "src";
  fs::create_directory(srcDir);
  const fs::path src = srcDir / "image.bin";
  const Bytes data = patternBytes(70000, 9);
  writeBytes(src, data);
  writeText(other.path() / "taken.bin", "someone else");

  // The name is taken on the other side: the exclusive create refuses it.
  EXPECT_EQ(platform::systemFileSystem().moveNoReplace(src, other.path() / "taken.bin"), MoveResult::Taken);
  EXPECT_EQ(readText(other.path() / "taken.bin"), "someone else");
  EXPECT_EQ(readBytes(src), data);

  // The target directory does not exist.
  EXPECT_EQ(platform::systemFileSystem().moveNoReplace(src, other.path() / "absent" / "image.bin"), MoveResult::Failed);
  EXPECT_EQ(readBytes(src), data);

  // Only regular files are copied; a FIFO in the file's place neither hangs
  // the move nor leaves anything behind.
  ASSERT_EQ(::mkfifo((srcDir / "pipe").c_str(), 0600), 0);
  EXPECT_EQ(platform::systemFileSystem().moveNoReplace(srcDir / "pipe", other.path() / "pipe"), MoveResult::Failed);
  EXPECT_TRUE(fs::is_fifo(srcDir / "pipe"));

  // Only taken.bin may be left on the other side, so no partial or temporary file survived any of
  // the three failures.
  EXPECT_EQ(std::distance(fs::directory_iterator(other.path()), fs::directory_iterator()), 1);
}

// The lock stops the source's name from being removed but not its bytes from being read, so the
// copy succeeds and the last step fails. Keeping both files would leave a duplicate, so the copy
// has to go.
TEST(MoveNoReplace, SourceThatCannotBeRemovedTakesTheCopyBack) {
  TempDir tmp;
  OtherFsDir other;
  if (!other.differsFrom(tmp.path())) GTEST_SKIP() << "no second file system at /dev/shm";
  const fs::path srcDir = tmp.path() / "src";
  fs::create_directory(srcDir);
  const fs::path src = srcDir / "image.bin";
  const Bytes data = patternBytes((std::size_t{2} << 20) + 5, 4);
  writeBytes(src, data);
  LockedDir lock(srcDir);
  if (!lock.ok()) GTEST_SKIP() << "cannot make a directory unchangeable here";

  // The whole copy is written before the source's removal fails.
  EXPECT_EQ(platform::systemFileSystem().moveNoReplace(src, other.path() / "image.bin"), MoveResult::Denied);
  EXPECT_EQ(readBytes(src), data);
  // The directory was empty before the move and must be empty again, which covers leftovers under
  // any name.
  EXPECT_TRUE(fs::is_empty(other.path()));
}

}  // namespace

#endif  // _WIN32
