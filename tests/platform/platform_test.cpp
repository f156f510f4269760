// SPDX-License-Identifier: MIT
// Directories of the process, file lengths, directory creation and the
// link-refusing open. The tests marked POSIX need its facilities (the
// password database, /proc, FIFOs, symbolic links, permission bits);
// platform_win32_test.cpp has the Windows counterparts.
#include <gtest/gtest.h>

#include <cstdlib>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "locked_dir.h"
#endif

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/platform.h"
#include "support/test_support.h"

using namespace nolt;
using namespace nolt::base;

namespace {

namespace fs = std::filesystem;
using platform::MakeDirResult;
using testing_support::readText;
using testing_support::ScopedCwd;
using testing_support::TempDir;
using testing_support::utf8;
using testing_support::writeText;

// Nested scopes check that the answer follows each change of directory, including the change back
// when the inner scope ends, so it cannot be a value remembered from the first call.
TEST(Directories, CurrentDirectoryIsTheProcesses) {
  TempDir tmp;
  fs::create_directory(tmp.path() / "sub");
  ScopedCwd cwd(tmp.path());
  EXPECT_EQ(platform::currentDirectory(), tmp.str());
  {
    ScopedCwd sub(tmp.path() / "sub");
    EXPECT_EQ(platform::currentDirectory(), utf8(tmp.path() / "sub"));
  }
  EXPECT_EQ(platform::currentDirectory(), tmp.str());
}

#ifndef _WIN32
// POSIX: /proc/self/exe and inode numbers.
TEST(Directories, ProgramDirectoryHoldsTheRunningProgram) {
  const std::string dir = platform::programDirectory();
  ASSERT_FALSE(dir.empty());
  EXPECT_EQ(dir.front(), '/');
  // The closing separator is part of the result, so a file name can be appended directly, as the
  // stat call below does.
  EXPECT_EQ(dir.back(), '/');
  // Links resolved: the path is already canonical.
  EXPECT_EQ(fs::canonical(dir).string() + "/", dir);
  // The running program and the file found through the directory are compared by identity, not by
  // path. An inode number is unique only within its device, so both numbers have to match.
  struct stat self {};
  struct stat found {};
  ASSERT_EQ(::stat("/proc/self/exe", &self), 0);
  ASSERT_EQ(::stat((dir + "platform_tests").c_str(), &found), 0);
  EXPECT_EQ(found.st_ino, self.st_ino);
  EXPECT_EQ(found.st_dev, self.st_dev);
}

// POSIX: the user's own places, by XDG_STATE_HOME, HOME and at last the
// password database; never created here.
TEST(Directories, FallbackAndCollectionDirectories) {
  const passwd* pw = ::getpwuid(::getuid());
  ASSERT_NE(pw, nullptr);
  // The entry belongs to the password database functions and a later call may overwrite it, so the
  // path is copied into a string at once.
  std::string user = pw->pw_dir;
  if (user.back() != '/') user += '/';
  // An absent optional stands for a variable that is not set; the last two fields are the
  // directories expected from that combination.
  struct Case {
    std::optional<std::string> state, home;
    std::string fallback, collection;
  };
  // The rows cover both variables with and without a trailing slash, which must not be doubled.
  // XDG_STATE_HOME decides only the fallback directory: in the second row it is set while HOME is
  // not, so the collection directory still comes from the password database.
  const Case cases[] = {
      {"/s/state", "/h/ann", "/s/state/noltsv/", "/h/ann/temp/"},
      {"/s/state/", std::nullopt, "/s/state/noltsv/", user + "temp/"},
      {std::nullopt, "/h/ann/", "/h/ann/.local/state/noltsv/", "/h/ann/temp/"},
      {std::nullopt, std::nullopt, user + ".local/state/noltsv/", user + "temp/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fallback);
    const testing_support::ScopedEnv state("XDG_STATE_HOME", c.state), home("HOME", c.home);
    EXPECT_EQ(platform::fallbackDirectory(), c.fallback);
    EXPECT_EQ(platform::collectionDirectory(), c.collection);
  }
  // The user's real home may already hold a temp directory, so the state before and after the call
  // is compared instead of expecting it to be absent.
  const bool existed = fs::exists(user + "temp");
  platform::collectionDirectory();
  EXPECT_EQ(fs::exists(user + "temp"), existed);  // never created
}

// POSIX: symbolic links and a FIFO.
TEST(FileLength, Cases) {
  TempDir tmp;
  const fs::path d = tmp.path();
  writeText(d / "five", "12345");
  writeText(d / "empty", "");
  fs::create_directory(d / "dir");
  fs::create_symlink(d / "five", d / "link");
  fs::create_directory_symlink(d / "dir", d / "dirlink");
  fs::create_symlink(d / "nowhere", d / "dangling");
  // A plain open of a FIFO for reading waits until a writer comes, and none does here. The length
  // has to be found without such a wait, or the test would hang.
  ASSERT_EQ(::mkfifo((d / "pipe").c_str(), 0600), 0);
  // The bare names in the table, "." and ".." among them, are resolved from here.
  ScopedCwd cwd(d);

  // Links are followed, so "link" gives the 5 bytes of its target. Zero covers an empty file, a
  // missing name and anything that is not a regular file, so a caller cannot tell these apart by
  // length.
  const std::pair<const char*, std::uint32_t> cases[] = {
      {"five", 5}, {"empty", 0}, {"link", 5},     {"missing", 0}, {"dir", 0}, {".", 0},
      {"..", 0},   {"", 0},      {"dirlink", 0}, {"dangling", 0}, {"pipe", 0},
  };
  for (const auto& [name, length] : cases) EXPECT_EQ(platform::systemFileSystem().fileLength(name), length) << name;
}
#endif

// A name a directory holds takes no file; a link counts as what it leads to.
TEST(IsDirectory, Cases) {
  TempDir tmp;
  const fs::path d = tmp.path();
  writeText(d / "SVMiss.txt", "x");
  fs::create_directory(d / "SVHave.txt");
  // A vector rather than a fixed array, because the link cases are appended where links can be
  // made.
  std::vector<std::pair<std::string, bool>> cases = {
      {"SVMiss.txt", false}, {"SVHave.txt", true}, {"missing", false}, {"", false}, {".", true}, {"..", true},
  };
#ifndef _WIN32
  // POSIX: symbolic links.
  fs::create_directory_symlink(d / "SVHave.txt", d / "dirlink");
  fs::create_symlink(d / "SVMiss.txt", d / "filelink");
  fs::create_symlink(d / "nowhere", d / "dangling");
  // A dangling link leads to nothing, so it is not a directory even though the name is held.
  cases.insert(cases.end(), {{"dirlink", true}, {"filelink", false}, {"dangling", false}});
#endif
  ScopedCwd cwd(d);
  for (const auto& [name, expected] : cases) {
    EXPECT_EQ(platform::systemFileSystem().isDirectory(name), expected) << name;
  }
  // Full paths as the output files use them.
  EXPECT_TRUE(platform::systemFileSystem().isDirectory(utf8(d / "SVHave.txt")));
  EXPECT_FALSE(platform::systemFileSystem().isDirectory(utf8(d / "SVMiss.txt")));
}

// Whatever holds a name holds it, a dangling link too; a link's text is
// read as written, and only a link has one.
TEST(Exists, AnythingThatHoldsTheName) {
  TempDir tmp;
  const fs::path d = tmp.path();
  writeText(d / "file", "x");
  fs::create_directory(d / "dir");
  std::vector<std::pair<std::string, bool>> cases = {{"file", true}, {"dir", true}, {"missing", false}};
#ifndef _WIN32
  // Both links are given relative texts. Expecting exactly "file" and "../nowhere" back shows that
  // readLink neither resolves the text nor joins it to the directory.
  fs::create_symlink("file", d / "filelink");
  fs::create_symlink("../nowhere", d / "dangling");
  cases.insert(cases.end(), {{"filelink", true}, {"dangling", true}});
  EXPECT_EQ(platform::systemFileSystem().readLink(utf8(d / "filelink")), "file");
  EXPECT_EQ(platform::systemFileSystem().readLink(utf8(d / "dangling")), "../nowhere");
#endif
  for (const auto& [name, expected] : cases) EXPECT_EQ(platform::systemFileSystem().exists(utf8(d / name)), expected) << name;
  // The empty name is asked for by itself, since joining it to the directory would ask about the
  // directory instead.
  EXPECT_FALSE(platform::systemFileSystem().exists(""));
  // No value means there is no link text to read, whether the name is held by a plain file or by
  // nothing.
  EXPECT_EQ(platform::systemFileSystem().readLink(utf8(d / "file")), std::nullopt);
  EXPECT_EQ(platform::systemFileSystem().readLink(utf8(d / "missing")), std::nullopt);
}

TEST(DirectoryRemoval, OnlyAnEmptyOne) {
  TempDir tmp;
  const fs::path d = tmp.path();
  // An empty subdirectory is enough to make "full" count as not empty.
  fs::create_directories(d / "full" / "inner");
  fs::create_directory(d / "empty");
  writeText(d / "file", "x");
  EXPECT_FALSE(platform::systemFileSystem().removeDirectory(utf8(d / "full")));
  EXPECT_FALSE(platform::systemFileSystem().removeDirectory(utf8(d / "file")));
  EXPECT_FALSE(platform::systemFileSystem().removeDirectory(utf8(d / "missing")));
  EXPECT_TRUE(platform::systemFileSystem().removeDirectory(utf8(d / "empty")));
  EXPECT_FALSE(fs::exists(d / "empty"));
  // The refused removals must leave everything in place: nothing is removed recursively, and a
  // file is not removed in a directory's stead.
  EXPECT_TRUE(fs::is_directory(d / "full" / "inner"));
  EXPECT_EQ(readText(d / "file"), "x");
}

// Two paths are one name exactly when the file system takes them for one.
TEST(NameKey, EqualForTheSameName) {
  // Only the equality of two keys is tested. What a key looks like is left open, so nothing here
  // depends on its form.
  const auto same = [](const char* a, const char* b) { return platform::nameKey(a) == platform::nameKey(b); };
#ifdef _WIN32
  // Here the two paths differ in letter case and in the direction of their separators.
  EXPECT_TRUE(same("C:\\Roms\\Alien.bin", "c:/roms/ALIEN.BIN"));
  // The escapes are the UTF-8 bytes of a capital and a small a with a ring. The letter after each
  // is not a hexadecimal digit, so the escape ends where it should.
  EXPECT_TRUE(same("\xc3\x85lien.bin", "\xc3\xa5LIEN.BIN"));  // letters beyond ASCII too
  EXPECT_FALSE(same("C:\\roms\\a.bin", "C:\\roms\\b.bin"));
#else
  EXPECT_TRUE(same("/roms/Alien.bin", "/roms/Alien.bin"));
  // Letter case separates names here, so the key must not fold it.
  EXPECT_FALSE(same("/roms/Alien.bin", "/roms/alien.bin"));
#endif
}

TEST(MakeDirectory, Results) {
  TempDir tmp;
  const fs::path d = tmp.path();
  writeText(d / "file", "x");
  EXPECT_EQ(platform::systemFileSystem().makeDirectory(utf8(d / "SVRen")), MakeDirResult::Created);
  EXPECT_TRUE(fs::is_directory(d / "SVRen"));
  EXPECT_EQ(platform::systemFileSystem().makeDirectory(utf8(d / "SVRen")), MakeDirResult::Exists);
  // Exists says that the name is held, not that a directory holds it. A caller that needs a
  // directory learns of a file in the way only at its next step.
  EXPECT_EQ(platform::systemFileSystem().makeDirectory(utf8(d / "file")), MakeDirResult::Exists);
  EXPECT_EQ(readText(d / "file"), "x");
  // One level is made per call. A missing parent is a failure and is not created along the way.
  EXPECT_EQ(platform::systemFileSystem().makeDirectory(utf8(d / "absent" / "SVRen")), MakeDirResult::Failed);
  EXPECT_FALSE(fs::exists(d / "absent"));

#ifndef _WIN32
  // POSIX: permission bits (Windows directories ignore the read-only
  // attribute).
  fs::create_directory(d / "locked");
  // The lock is declared after tmp and so is released first, which lets the temporary directory be
  // cleared away afterwards.
  LockedDir lock(d / "locked");
  if (!lock.ok()) GTEST_SKIP() << "cannot make a directory unchangeable here";
  // Denied is kept apart from Failed: the parent exists here but takes no new entry.
  EXPECT_EQ(platform::systemFileSystem().makeDirectory((d / "locked" / "SVRen").string()), MakeDirResult::Denied);
  EXPECT_FALSE(fs::exists(d / "locked" / "SVRen"));
#endif
}

using platform::OpenMode;

// Opens through the system's file system in binary, so that bytes and positions are the same on
// each platform. The flag says that the file lies in a shared directory, and it is off unless a
// test asks for it.
std::unique_ptr<platform::File> openFile(const fs::path& p, OpenMode mode, bool shared = false) {
  return platform::systemFileSystem().open(utf8(p), mode, platform::FileKind::Binary, shared);
}

std::string readAll(platform::File& f) {
  // Reads from the current position, at most 64 bytes, which is more than the texts read through
  // it here. A longer text would come back cut off.
  std::string text(64, '\0');
  text.resize(platform::readFully(f, text.data(), text.size()));
  return text;
}

// The modes that the link and directory tests go through. A new mode has to be added here to be
// covered by them.
const OpenMode kModes[] = {OpenMode::Read, OpenMode::Write, OpenMode::Append, OpenMode::CreateNew};

#ifndef _WIN32
// POSIX: symbolic links.
TEST(OpenFile, SharedPlaceRefusesALinkAndWritesNothingThroughIt) {
  TempDir tmp;
  const fs::path d = tmp.path();
  writeText(d / "victim", "keep");
  fs::create_symlink(d / "victim", d / "planted");
  // If this link were followed, a mode that creates files would make the target, which the check
  // after the loop would find.
  fs::create_symlink(d / "would-be-created", d / "planted-dangling");

  for (const OpenMode mode : kModes) {
    EXPECT_EQ(openFile(d / "planted", mode, true), nullptr) << int(mode);
    EXPECT_EQ(openFile(d / "planted-dangling", mode, true), nullptr) << int(mode);
  }
  // An open that empties the file first and refuses it afterwards would return null as well. Only
  // the contents show that the target was left alone.
  EXPECT_EQ(readText(d / "victim"), "keep");
  EXPECT_FALSE(fs::exists(d / "would-be-created"));

  // Without the flag the link is an ordinary way to the file.
  const auto f = openFile(d / "planted", OpenMode::Read);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(readAll(*f), "keep");
}

// POSIX: in a shared directory only a regular file of the user's own is
// read, and written only when it has no other name; nothing else is
// changed, emptied or waited on.
TEST(OpenFile, SharedPlaceOpensOnlyTheUsersOwnRegularFile) {
  struct Case {
    const char* name;
    bool reads, writes;
  };
  // A file with a second name may be read but not written, since writing would change what the
  // other name shows too. A FIFO is refused either way.
  const Case cases[] = {{"own", true, true}, {"hard-linked", true, false}, {"fifo", false, false}};
  for (const Case& c : cases) {
    // CreateNew is left out, because the name is already taken in each of these cases.
    for (const OpenMode mode : {OpenMode::Read, OpenMode::Append, OpenMode::Write}) {
      SCOPED_TRACE(std::string(c.name) + " " + std::to_string(int(mode)));
      // Each mode starts in a fresh directory, as a successful Write empties the file and would
      // spoil the contents for the next round.
      TempDir tmp;
      const fs::path p = tmp.path() / "SVLog.txt";
      const fs::path other = tmp.path() / "elsewhere";
      if (std::string(c.name) == "fifo") {
        ASSERT_EQ(::mkfifo(p.c_str(), 0666), 0);
      } else {
        writeText(p, "keep");
        if (std::string(c.name) == "hard-linked") fs::create_hard_link(p, other);
      }
      const bool opens = mode == OpenMode::Read ? c.reads : c.writes;
      const auto f = openFile(p, mode, true);
      EXPECT_EQ(f != nullptr, opens);
      // A refused file must keep its text. The FIFO is left out by the first condition, since
      // reading it would wait for a writer.
      if (fs::is_regular_file(p) && !opens) {
        EXPECT_EQ(readText(p), "keep");
      }
      // The second name exists only in the hard-linked case, where its text must survive each of
      // the modes.
      if (fs::exists(other)) {
        EXPECT_EQ(readText(other), "keep");
      }
      // Replacing is judged differently from writing: the hard-linked file may not be written, yet
      // its name may be replaced.
      EXPECT_EQ(platform::systemFileSystem().mayReplaceShared(utf8(p)), std::string(c.name) != "fifo");
    }
  }
  TempDir tmp;
  writeText(tmp.path() / "own", "keep");
  fs::create_symlink(tmp.path() / "own", tmp.path() / "link");
  fs::create_directory(tmp.path() / "dir");
  const auto mayReplace = [&](const char* name) {
    return platform::systemFileSystem().mayReplaceShared(utf8(tmp.path() / name));
  };
  // A name that nothing holds may be taken, so a first run is not refused.
  EXPECT_TRUE(mayReplace("absent"));
  EXPECT_TRUE(mayReplace("own"));
  EXPECT_FALSE(mayReplace("link"));
  EXPECT_FALSE(mayReplace("dir"));
}

// POSIX: a file another user owns in a shared directory is neither read,
// written, emptied nor replaced. Only root can give a file away.
TEST(OpenFile, SharedPlaceLeavesAnotherUsersFileAlone) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can make a file of another user's";
  TempDir tmp;
  const fs::path p = tmp.path() / "SVHave.txt";
  writeText(p, "theirs");
  ::chmod(p.c_str(), 0666);
  // The mode set above lets everyone read and write, and root could do so anyway. The refusals
  // below therefore rest on the owner alone.
  ASSERT_EQ(::chown(p.c_str(), 65534, 65534), 0);  // nobody
  // Without the shared flag the same file opens, so it is the flag that brings in the check of the
  // owner.
  EXPECT_NE(openFile(p, OpenMode::Read), nullptr);  // elsewhere root may
  for (const OpenMode mode : {OpenMode::Read, OpenMode::Append, OpenMode::Write}) {
    EXPECT_EQ(openFile(p, mode, true), nullptr) << int(mode);
    EXPECT_EQ(readText(p), "theirs") << int(mode);
  }
  EXPECT_FALSE(platform::systemFileSystem().mayReplaceShared(utf8(p)));
}
#endif

TEST(OpenFile, WritesAppendsReadsAndSeeks) {
  TempDir tmp;
  const fs::path p = tmp.path() / "SVLog.txt";
  // For a regular file of the user's own the shared flag must make no difference, so the whole
  // sequence runs with and without it.
  for (const bool shared : {false, true}) {
    SCOPED_TRACE(shared);
    // This text is longer than what is written next; if Write did not empty the file, its tail
    // would still be there after "one".
    writeText(p, "old contents that must go");
    auto f = openFile(p, OpenMode::Write, shared);
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(platform::writeText(*f, "one\n"));
    EXPECT_TRUE(f->close());
    f = openFile(p, OpenMode::Append, shared);
    ASSERT_NE(f, nullptr);
    // Append starts at the end, behind the 4 bytes of "one" and its line end, and reports that
    // position before anything is written.
    EXPECT_EQ(f->position(), 4u);
    EXPECT_TRUE(platform::printTo(*f, "%s\n", "two"));
    EXPECT_TRUE(f->sync());
    // The file is closed before it is read back, so that no text is still waiting in a buffer.
    EXPECT_TRUE(f->close());
    EXPECT_EQ(readText(p), "one\ntwo\n");
    f = openFile(p, OpenMode::Read, shared);
    ASSERT_NE(f, nullptr);
    // Two lines of 4 bytes each, with no carriage returns added since the file is binary.
    EXPECT_EQ(f->size(), std::optional<std::uint64_t>(8));
    EXPECT_EQ(readAll(*f), "one\ntwo\n");
    // The refused write must leave an error code behind, and the file must still be usable for the
    // seeks and reads that follow.
    EXPECT_FALSE(f->write("x", 1));  // read-only
    EXPECT_NE(f->error(), 0);
    ASSERT_TRUE(f->seek(4));
    EXPECT_EQ(f->position(), 4u);
    EXPECT_EQ(readAll(*f), "two\n");
    // Seeking past the end succeeds by itself; it is the read from there that comes back empty.
    ASSERT_TRUE(f->seek(100));  // past the end: nothing to read there
    EXPECT_EQ(readAll(*f), "");
    EXPECT_EQ(openFile(tmp.path() / "missing", OpenMode::Read, shared), nullptr);
  }
#ifndef _WIN32
  // POSIX: a new file gets the usual permissions (0666 less the umask).
  const mode_t mask = ::umask(022);
  ::umask(mask);
  // The mask can only be read by setting it, hence the two calls above, the second of which puts
  // it back before this file is made.
  ASSERT_NE(openFile(tmp.path() / "new.txt", OpenMode::Write, true), nullptr);
  struct stat st {};
  ASSERT_EQ(::stat((tmp.path() / "new.txt").c_str(), &st), 0);
  // With a mask of 022, for example, the new file has to come out as 0644.
  EXPECT_EQ(st.st_mode & 0777, 0666u & ~mask);
#endif
}

TEST(OpenFile, CreateNewNeverReplacesAnExistingName) {
  TempDir tmp;
  const fs::path p = tmp.path() / "game.smd";
  writeText(p, "user's own");
  // The refusal has to come from the open itself. Asking first whether the name exists would leave
  // a moment for someone else to take it.
  EXPECT_EQ(openFile(p, OpenMode::CreateNew), nullptr);
  EXPECT_EQ(readText(p), "user's own");
  const fs::path fresh = tmp.path() / "fresh.smd";
  auto f = openFile(fresh, OpenMode::CreateNew);
  ASSERT_NE(f, nullptr);
  EXPECT_TRUE(platform::writeText(*f, "joined"));
  EXPECT_TRUE(f->close());
  EXPECT_EQ(readText(fresh), "joined");
}

TEST(OpenFile, ADirectoryNeverOpensAsAFile) {
  TempDir tmp;
  const fs::path d = tmp.path() / "NoltInfo.cfg";
  fs::create_directory(d);
#ifndef _WIN32
  fs::create_directory_symlink(d, tmp.path() / "dirlink");  // POSIX: symbolic links
#endif
  // Each mode is tried with and without the shared flag, as some systems let a directory be opened
  // for reading and the refusal must not depend on the mode.
  for (const OpenMode mode : kModes) {
    for (const bool shared : {false, true}) {
      EXPECT_EQ(openFile(d, mode, shared), nullptr) << int(mode);
#ifndef _WIN32
      EXPECT_EQ(openFile(tmp.path() / "dirlink", mode, shared), nullptr) << int(mode);
#endif
    }
  }
  // A negative number is the failure value of openDescriptor, where open gives a null pointer.
  EXPECT_LT(platform::systemFileSystem().openDescriptor(utf8(d)), 0);
  EXPECT_TRUE(fs::is_directory(d));
  EXPECT_TRUE(fs::is_empty(d));
}

// A library the system keeps, one of its entry points, and the file it is
// loaded from.
#ifdef _WIN32
constexpr const char* kSystemLibrary = "version.dll";
constexpr const char* kSystemSymbol = "GetFileVersionInfoSizeW";
fs::path systemLibraryFile() {
  wchar_t dir[MAX_PATH];
  const UINT n = ::GetSystemDirectoryW(dir, MAX_PATH);
  // The call returns the length without the closing zero, so n characters are exactly the path.
  return fs::path(std::wstring(dir, n)) / kSystemLibrary;
}
#else
constexpr const char* kSystemLibrary = "libz.so.1";
constexpr const char* kSystemSymbol = "zlibVersion";
// The loader finds the library by its bare name, and dladdr then tells which file the entry point
// came from. The handle is not closed, which keeps the library and the name in info valid while
// the path is copied. Failure gives an empty path, which the caller checks.
fs::path systemLibraryFile() {
  Dl_info info{};
  void* library = ::dlopen(kSystemLibrary, RTLD_NOW | RTLD_LOCAL);
  if (!library || !::dladdr(::dlsym(library, kSystemSymbol), &info)) return {};
  return info.dli_fname;
}
#endif

// A process that ended and was reaped is gone; the test's own runs.
TEST(Process, RunningTellsALiveProcessFromAGoneOne) {
  EXPECT_TRUE(platform::processRunning(platform::processId()));
#ifdef _WIN32
  // CreateProcessW may write into its command line, so this has to be an array that can be
  // changed, not a literal.
  wchar_t command[] = L"cmd.exe /c exit 0";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION child{};
  ASSERT_TRUE(::CreateProcessW(nullptr, command, nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr,
                               &startup, &child));
  ::WaitForSingleObject(child.hProcess, INFINITE);
  const unsigned long gone = child.dwProcessId;
  ::CloseHandle(child.hThread);
  ::CloseHandle(child.hProcess);
#else
  const pid_t child = ::fork();
  // _exit ends the child at once, without running the exit handlers or flushing the output buffers
  // it shares in copy with the test program.
  if (child == 0) ::_exit(0);
  ASSERT_GT(child, 0);
  // Until it is waited for, an ended child keeps its process number and would still seem to be
  // there.
  ASSERT_EQ(::waitpid(child, nullptr, 0), child);
  const unsigned long gone = static_cast<unsigned long>(child);
#endif
  EXPECT_FALSE(platform::processRunning(gone));
}

TEST(SharedLibrary, OpensBySystemNameAndFindsEntryPoints) {
  void* library = platform::openSharedLibrary(kSystemLibrary);
  ASSERT_NE(library, nullptr);
  EXPECT_NE(platform::sharedLibrarySymbol(library, kSystemSymbol), nullptr);
  // An entry point that is not there gives null, even though the library itself is open.
  EXPECT_EQ(platform::sharedLibrarySymbol(library, "noltsvNoSuchEntryPoint"), nullptr);
  EXPECT_EQ(platform::openSharedLibrary("noltsv-no-such-library"), nullptr);
}

TEST(SharedLibrary, NeverOpensOneFromTheWorkingDirectory) {
  // A collection may come from anywhere: a library lying in it must not
  // be what the program loads.
  const fs::path real = systemLibraryFile();
  ASSERT_FALSE(real.empty());
  TempDir tmp;
#ifdef _WIN32
  const char* planted = "noltsvplanted.dll";
#else
  const char* planted = "libnoltsvplanted.so.1";
#endif
  // The copy is a library that really loads, under a name the system does not have. A refusal then
  // comes from where it lies and not from its contents.
  fs::copy_file(real, tmp.path() / planted);
  ScopedCwd cwd(tmp.path());
  // The bare name is what a search of the working directory would match, since the planted file
  // lies there.
  EXPECT_EQ(platform::openSharedLibrary(planted), nullptr);
}

// Sanitizer builds put their own allocator in place, which takes no budget.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// __has_feature is tested in an #if of its own, because a compiler without it could not parse the
// call even behind a defined() check on the same line.
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

TEST(MemoryBudget, RefusesWhatGoesBeyondItAndEndsWithItsScope) {
  if (kSanitized) GTEST_SKIP() << "the sanitizer's allocator takes no budget";
  constexpr std::size_t kMiB = std::size_t(1) << 20;
  // volatile: the allocations must happen as written.
  void* volatile big = nullptr;
  {
    // The budget holds until the end of this block: 64 MiB is far beyond its 16 and must be
    // refused, while 4 MiB fits.
    const platform::MemoryBudget budget(16 * kMiB);
    big = std::malloc(64 * kMiB);
    EXPECT_EQ(big, nullptr);
    void* volatile small = std::malloc(4 * kMiB);
    ASSERT_NE(small, nullptr);
    // 16 less 4 leaves 12 MiB. The extra half allows for the budget not being counted to the exact
    // byte.
    EXPECT_LE(budget.left(), 12 * kMiB + kMiB / 2);
    std::free(small);
  }
  // The same size that was refused above now succeeds, which shows that the limit ended with the
  // budget object.
  big = std::malloc(64 * kMiB);
  EXPECT_NE(big, nullptr);
  std::free(big);
}

}  // namespace
