// SPDX-License-Identifier: MIT
// The no-replace move of the POSIX platform and its two fallback paths,
// and the open of a file, reachable on their own so that they can be
// exercised on file systems that would never choose them, and with system
// calls that tests can fail one at a time.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <ctime>
#include <memory>
#include <string>

#include "platform/platform.h"

namespace nolt::platform::detail {

// The system calls a move makes. The program always uses the real ones
// (systemMoveCalls); a test may put failing ones in their place.
struct MoveCalls {
  int (*renameNoReplace)(const char* from, const char* to);
  int (*link)(const char* from, const char* to);
  int (*unlink)(const char* path);
  int (*open)(const char* path, int flags, mode_t mode);
  ssize_t (*read)(int fd, void* into, std::size_t size);
  ssize_t (*write)(int fd, const void* data, std::size_t size);
  int (*fchmod)(int fd, mode_t mode);
  int (*futimens)(int fd, const struct timespec times[2]);
  int (*fsync)(int fd);
  int (*close)(int fd);
};

const MoveCalls& systemMoveCalls();

// The whole move as FileSystem::moveNoReplace makes it: renameat2 with
// RENAME_NOREPLACE, else link + unlink, else the copy across file systems.
MoveResult moveNoReplace(const std::string& from, const std::string& to, const MoveCalls& calls);

// link + unlink, for file systems without a no-replace rename. Falls back
// to moveByCopying when the names lie on different file systems.
MoveResult moveByLinking(const std::string& from, const std::string& to, const MoveCalls& calls);
inline MoveResult moveByLinking(const std::string& from, const std::string& to) {
  return moveByLinking(from, to, systemMoveCalls());
}

// Copy into a target created exclusively, flush it, give it the source's
// permissions and times, then remove the source. On any failure the
// partial target is removed and the source stays.
MoveResult moveByCopying(const std::string& from, const std::string& to, const MoveCalls& calls);
inline MoveResult moveByCopying(const std::string& from, const std::string& to) {
  return moveByCopying(from, to, systemMoveCalls());
}

// FileSystem::open, with the check of what was opened (the program's is
// fstat) made by the given call, so that tests can fail it. A file the open
// created and then refused is removed again.
std::unique_ptr<File> openFile(const std::string& path, OpenMode mode, bool shared, int (*check)(int, struct stat*));

}  // namespace nolt::platform::detail
