// SPDX-License-Identifier: MIT
// POSIX (Linux) implementation of the platform layer.
#include "platform/platform.h"

#include "platform/entry_order.h"
#include "platform/platform_posix_detail.h"

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

namespace nolt::platform {

namespace {

constexpr std::uint32_t kLengthCap = 0xFFFFFFFFu;

std::uint32_t saturatedLength(off_t size) {
  if (size <= 0) return 0;
  if (static_cast<unsigned long long>(size) >= kLengthCap) return kLengthCap;
  return static_cast<std::uint32_t>(size);
}

// Retries a call that a signal interrupted.
template <typename F>
auto retryOnEintr(F call) {
  decltype(call()) result;
  do {
    result = call();
  } while (result == -1 && errno == EINTR);
  return result;
}

// ---- no-replace rename --------------------------------------------------

constexpr unsigned kRenameNoReplace = 1u;  // RENAME_NOREPLACE of <linux/fs.h>

int renameNoReplace(const char* from, const char* to) {
#if defined(__linux__) && defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 28))
  return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, kRenameNoReplace);
#elif defined(__linux__) && defined(SYS_renameat2)
  return static_cast<int>(::syscall(SYS_renameat2, AT_FDCWD, from, AT_FDCWD, to, kRenameNoReplace));
#else
  (void)from;
  (void)to;
  errno = ENOSYS;
  return -1;
#endif
}

MoveResult mapMoveError(int err) {
  switch (err) {
    case EEXIST:
    case ENOTEMPTY:
      return MoveResult::Taken;
    case EACCES:
    case EPERM:
      return MoveResult::Denied;
    default:
      return MoveResult::Failed;
  }
}

// Directory part and last component of a path ("." for a bare name).
struct PathParts {
  std::string parent;
  std::string name;
};

PathParts splitPath(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return {std::string(1, '.'), path};
  return {path.substr(0, slash == 0 ? 1 : slash), path.substr(slash + 1)};
}

std::string canonicalPath(const std::string& path) {
  std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
  return resolved ? std::string(resolved.get()) : std::string();
}

// True when both paths name the same directory entry: the same file, under
// the same name in the same directory. Another hard link to the file is a
// different name and does not count.
bool isSameEntry(const std::string& from, const std::string& to) {
  struct stat a {};
  struct stat b {};
  if (::lstat(from.c_str(), &a) != 0 || ::lstat(to.c_str(), &b) != 0) return false;
  if (a.st_dev != b.st_dev || a.st_ino != b.st_ino) return false;
  const PathParts fromParts = splitPath(from), toParts = splitPath(to);
  if (fromParts.name != toParts.name || fromParts.name.empty()) return false;
  const std::string p = canonicalPath(fromParts.parent);
  return !p.empty() && p == canonicalPath(toParts.parent);
}

bool writeAll(int fd, const char* data, std::size_t size, const detail::MoveCalls& calls = detail::systemMoveCalls()) {
  while (size > 0) {
    const ssize_t n = retryOnEintr([&] { return calls.write(fd, data, size); });
    if (n < 0) return false;
    if (n == 0) {
      errno = EIO;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// Makes the directory entry of a freshly created file durable; returns an
// errno value, 0 on success. Some file systems cannot sync a directory;
// that is not a failure of the copy.
int syncParentDirectory(const std::string& path, const detail::MoveCalls& calls = detail::systemMoveCalls()) {
  const std::string parent = splitPath(path).parent;
  const int fd = retryOnEintr([&] { return calls.open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0); });
  if (fd < 0) return 0;
  const int err = calls.fsync(fd) == 0 ? 0 : errno;
  calls.close(fd);
  return (err == EINVAL || err == EROFS) ? 0 : err;
}

// ---- directory listing ----------------------------------------------------

std::vector<DirEntry> listEntries(const std::string& path) {
  std::vector<DirEntry> entries;
  DIR* dir = ::opendir(path.c_str());
  if (dir == nullptr) return entries;
  const int fd = ::dirfd(dir);
  for (;;) {
    errno = 0;
    const dirent* d = ::readdir(dir);
    if (d == nullptr) {
      if (errno != 0) entries.clear();  // a partial read is no snapshot
      break;
    }
    DirEntry e;
    e.name = d->d_name;
    e.isHidden = e.name[0] == '.';
    if (e.name == "." || e.name == "..") {
      e.isDot = true;
      e.isDirectory = true;
      entries.push_back(std::move(e));
      continue;
    }
    struct stat st {};
    if (::fstatat(fd, d->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;  // gone meanwhile
    if (S_ISLNK(st.st_mode)) {
      // Only links to regular files count, as their targets; links to
      // directories are never followed and dangling links are no entries.
      if (::fstatat(fd, d->d_name, &st, 0) != 0 || !S_ISREG(st.st_mode)) continue;
    }
    if (S_ISREG(st.st_mode)) {
      e.length = saturatedLength(st.st_size);
    } else if (S_ISDIR(st.st_mode)) {
      e.isDirectory = true;
    } else {
      continue;  // sockets, FIFOs, devices
    }
    entries.push_back(std::move(e));
  }
  ::closedir(dir);
  sortEntries(entries);
  return entries;
}


// A file of the C library's descriptor interface, unbuffered: the readers
// take whole images and records in one call, and every write is checked.
// A regular file opened for reading is read at its own position with
// pread, so moving about in it costs no system call, and its length is the
// one the open found.
class PosixFile final : public File {
 public:
  PosixFile(int fd, std::optional<std::uint64_t> readOnlyLength) : fd_(fd), readOnlyLength_(readOnlyLength) {}
  ~PosixFile() override {
    if (fd_ >= 0) ::close(fd_);
  }
  PosixFile(const PosixFile&) = delete;
  PosixFile& operator=(const PosixFile&) = delete;

  std::size_t read(void* into, std::size_t size) override {
    auto* at = static_cast<char*>(into);
    std::size_t total = 0;
    while (total < size) {
      const ssize_t n = retryOnEintr([&] {
        return readOnlyLength_ ? ::pread(fd_, at + total, size - total, static_cast<off_t>(position_ + total))
                               : ::read(fd_, at + total, size - total);
      });
      if (n < 0) {
        error_ = errno;
        break;
      }
      if (n == 0) break;
      total += static_cast<std::size_t>(n);
    }
    position_ += total;
    return total;
  }

  bool write(const void* data, std::size_t size) override {
    if (!writeAll(fd_, static_cast<const char*>(data), size)) return failed();
    position_ += size;
    return true;
  }

  bool seek(std::uint64_t offset) override {
    if (offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) {
      errno = EINVAL;
      return failed();
    }
    if (!readOnlyLength_ && ::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0) return failed();
    position_ = offset;
    return true;
  }

  std::uint64_t position() const override { return position_; }

  std::optional<std::uint64_t> size() override {
    if (readOnlyLength_) return readOnlyLength_;
    struct stat st {};
    if (::fstat(fd_, &st) != 0) {
      error_ = errno;
      return std::nullopt;
    }
    return static_cast<std::uint64_t>(st.st_size);
  }

  bool sync() override { return ::fsync(fd_) == 0 || failed(); }

  bool close() override {
    if (fd_ < 0) return true;
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0 || failed();
  }

  int error() const override { return error_; }

  // Appending starts at the end, as the position of a stream opened for
  // appending says.
  void startAtEnd() {
    const off_t end = ::lseek(fd_, 0, SEEK_END);
    if (end > 0) position_ = static_cast<std::uint64_t>(end);
  }

 private:
  bool failed() {
    error_ = errno;
    return false;
  }

  int fd_;
  // Set for a regular file opened for reading: its length at the open.
  std::optional<std::uint64_t> readOnlyLength_;
  std::uint64_t position_ = 0;
  int error_ = 0;
};

int openFlags(OpenMode mode) {
  switch (mode) {
    case OpenMode::Read:
      return O_RDONLY;
    case OpenMode::Write:
      return O_WRONLY | O_CREAT | O_TRUNC;
    case OpenMode::Append:
      return O_WRONLY | O_CREAT | O_APPEND;
    case OpenMode::CreateNew:
      return O_WRONLY | O_CREAT | O_EXCL;
  }
  return O_RDONLY;
}

using CheckCall = int (*)(int fd, struct stat* st);

// Gives up a descriptor that failed its check. A file that this open
// created exclusively is the program's own and goes with it, so a failed
// open leaves nothing behind.
void abandon(int fd, const std::string& path, int flags) {
  ::close(fd);
  if ((flags & (O_CREAT | O_EXCL)) == (O_CREAT | O_EXCL)) ::unlink(path.c_str());
}

// Opens anything but a directory: on the system's own platform a directory
// never opens as a file, for reading or for writing (where the kernel
// refuses it by itself). The check's status comes back in st.
int openNotDirectory(const std::string& path, int flags, struct stat& st, CheckCall check = ::fstat) {
  const int fd = retryOnEintr([&] { return ::open(path.c_str(), flags | O_CLOEXEC, 0666); });
  if (fd < 0) return -1;
  if (check(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    abandon(fd, path, flags);
    errno = EISDIR;
    return -1;
  }
  return fd;
}

// Opens a file in a directory other users share, where anyone may have
// planted a name: never through a link, only a regular file of the user's
// own, and for writing only one with no other name (a hard link there could
// lead to a file elsewhere). The open does not block, so a FIFO planted
// there cannot hang the run, and nothing is emptied before the checks.
int openShared(const std::string& path, OpenMode mode, struct stat& st, CheckCall check) {
  const int flags = (openFlags(mode) & ~O_TRUNC) | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
  const int fd = retryOnEintr([&] { return ::open(path.c_str(), flags, 0666); });
  if (fd < 0) return -1;
  const bool writes = mode != OpenMode::Read;
  int error = 0;
  if (check(fd, &st) != 0) {
    error = errno;
  } else if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || (writes && st.st_nlink != 1)) {
    error = EPERM;
  } else if (::fcntl(fd, F_SETFL, flags & O_APPEND) != 0 ||  // blocking again, still appending
             (mode == OpenMode::Write && ::ftruncate(fd, 0) != 0)) {
    error = errno;
  }
  if (error == 0) return fd;
  abandon(fd, path, flags);
  errno = error;
  return -1;
}

}  // namespace

namespace detail {

std::unique_ptr<File> openFile(const std::string& path, OpenMode mode, bool shared, int (*check)(int, struct stat*)) {
  struct stat st {};
  const int fd = shared ? openShared(path, mode, st, check) : openNotDirectory(path, openFlags(mode), st, check);
  if (fd < 0) return nullptr;
  std::optional<std::uint64_t> readOnlyLength;
  if (mode == OpenMode::Read && S_ISREG(st.st_mode)) readOnlyLength = static_cast<std::uint64_t>(st.st_size);
  auto file = std::make_unique<PosixFile>(fd, readOnlyLength);
  if (mode == OpenMode::Append) file->startAtEnd();
  return file;
}

// Copies the bytes, permissions and times of `from` to `to`, which must not
// exist yet, and removes `from` only once the copy is on disk. On any
// failure the partial copy is removed and the source stays.
MoveResult moveByCopying(const std::string& from, const std::string& to, const MoveCalls& calls) {
  // O_NONBLOCK: a FIFO put in the file's place must not hang the move; it
  // is refused below like anything else that is not a regular file.
  const int in = retryOnEintr([&] { return calls.open(from.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC, 0); });
  if (in < 0) return mapMoveError(errno);
  struct stat st {};
  if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
    calls.close(in);
    return MoveResult::Failed;
  }
  // O_EXCL: an existing name, or a link planted there, is never touched.
  const int out = retryOnEintr([&] { return calls.open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600); });
  if (out < 0) {
    const int err = errno;
    calls.close(in);
    return mapMoveError(err);
  }

  int err = 0;
  // Not zeroed: every byte written was read first.
  constexpr std::size_t kChunk = 1u << 20;
  const std::unique_ptr<char[]> chunk(new char[kChunk]);
  for (;;) {
    const ssize_t n = retryOnEintr([&] { return calls.read(in, chunk.get(), kChunk); });
    if (n < 0) {
      err = errno;
      break;
    }
    if (n == 0) break;
    if (!writeAll(out, chunk.get(), static_cast<std::size_t>(n), calls)) {
      err = errno;
      break;
    }
  }
  calls.close(in);

  if (err == 0) {
    // Ownership only where we may set it (as the owner or root); chown
    // clears set-id bits, so it comes before the mode.
    if (::fchown(out, st.st_uid, st.st_gid) != 0) {
      (void)::fchown(out, static_cast<uid_t>(-1), st.st_gid);
    }
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    if (calls.fchmod(out, st.st_mode & 07777) != 0 || calls.futimens(out, times) != 0 || calls.fsync(out) != 0) {
      err = errno;
    }
  }
  if (calls.close(out) != 0 && err == 0) err = errno;
  if (err == 0) err = syncParentDirectory(to, calls);
  if (err == 0 && calls.unlink(from.c_str()) != 0) err = errno;

  if (err != 0) {
    calls.unlink(to.c_str());
    return mapMoveError(err);
  }
  return MoveResult::Done;
}

// link + unlink for file systems without a no-replace rename: link refuses
// an existing target just as the rename would.
MoveResult moveByLinking(const std::string& from, const std::string& to, const MoveCalls& calls) {
  if (calls.link(from.c_str(), to.c_str()) != 0) {
    const int err = errno;
    if (err == EXDEV) return moveByCopying(from, to, calls);
    return mapMoveError(err);
  }
  if (calls.unlink(from.c_str()) != 0) {
    const int err = errno;
    calls.unlink(to.c_str());
    return mapMoveError(err);
  }
  return MoveResult::Done;
}

MoveResult moveNoReplace(const std::string& from, const std::string& to, const MoveCalls& calls) {
  if (from.empty() || to.empty()) return MoveResult::Failed;
  if (isSameEntry(from, to)) return MoveResult::Done;
  if (calls.renameNoReplace(from.c_str(), to.c_str()) == 0) return MoveResult::Done;
  const int err = errno;
  if (err == EXDEV) return moveByCopying(from, to, calls);
  // EINVAL/ENOSYS: the kernel or file system has no no-replace rename.
  if (err == EINVAL || err == ENOSYS || err == EOPNOTSUPP) return moveByLinking(from, to, calls);
  return mapMoveError(err);
}

const MoveCalls& systemMoveCalls() {
  static const MoveCalls calls{
      renameNoReplace,
      ::link,
      ::unlink,
      [](const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); },
      ::read,
      ::write,
      ::fchmod,
      ::futimens,
      ::fsync,
      ::close,
  };
  return calls;
}

}  // namespace detail

std::vector<std::string> startProcess(int argc, char** argv) { return std::vector<std::string>(argv, argv + argc); }


std::string currentDirectory() {
  std::string buffer(256, '\0');
  for (;;) {
    if (::getcwd(buffer.data(), buffer.size()) != nullptr) {
      buffer.resize(std::strlen(buffer.c_str()));
      return buffer;
    }
    if (errno != ERANGE) return std::string();
    buffer.resize(buffer.size() * 2);
  }
}

std::string programDirectory() {
  // The kernel reports the executable's path with every link resolved.
  std::string buffer(256, '\0');
  for (;;) {
    const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) return std::string();
    if (static_cast<std::size_t>(n) < buffer.size()) {
      buffer.resize(static_cast<std::size_t>(n));
      break;
    }
    buffer.resize(buffer.size() * 2);
  }
  const std::size_t slash = buffer.find_last_of('/');
  if (slash == std::string::npos) return std::string();
  buffer.resize(slash + 1);
  return buffer;
}

void closeDescriptor(int descriptor) { ::close(descriptor); }

unsigned long processId() { return static_cast<unsigned long>(::getpid()); }

bool processRunning(unsigned long pid) {
  // Numbers beyond pid_t, and 0 (the caller's group), are no process.
  if (pid == 0 || pid > static_cast<unsigned long>(std::numeric_limits<pid_t>::max())) return false;
  // EPERM: it runs, as another user's.
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH;
}

std::string errorText(int error) { return std::strerror(error); }

namespace {

// The home directory as the password database gives it, not $HOME.
std::string passwordHome() {
  long hint = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(hint > 0 ? static_cast<std::size_t>(hint) : 1024u);
  struct passwd entry {};
  struct passwd* found = nullptr;
  for (;;) {
    const int rc = ::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found);
    if (rc == ERANGE && buffer.size() < (1u << 20)) {
      buffer.resize(buffer.size() * 2);
      continue;
    }
    break;
  }
  return (found != nullptr && found->pw_dir != nullptr) ? std::string(found->pw_dir) : std::string();
}

}  // namespace

std::string collectionDirectory() {
  std::string home = userHomeDirectory();
  // Without a home there is no collection directory; a path below a
  // device file never exists, so the run says so and moves nothing.
  if (home.empty() || home[0] != '/') return "/dev/null/temp/";
  if (home.back() != '/') home += '/';
  return home + "temp/";
}

// A place of the user's own, never a shared one such as /tmp: a report
// that another run or another user left there would be read as the user's.
std::string fallbackDirectory() {
  const auto under = [](std::string dir, const char* rest) {
    if (dir.back() != '/') dir += '/';
    return dir + rest;
  };
  if (const std::string state = environmentVariable("XDG_STATE_HOME"); !state.empty()) return under(state, "noltsv/");
  const std::string home = userHomeDirectory();
  return home.empty() ? std::string() : under(home, ".local/state/noltsv/");
}

std::string environmentVariable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::string(value) : std::string();
}

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kBudgetsTakeEffect = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kBudgetsTakeEffect = false;
#else
constexpr bool kBudgetsTakeEffect = true;
#endif
#else
constexpr bool kBudgetsTakeEffect = true;
#endif

// The process's data, as the data limit counts it: VmData of
// /proc/self/status, in bytes; 0 when it cannot be told.
std::uint64_t dataInUse() {
  std::FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return 0;
  char line[256];
  unsigned long long kib = 0;
  while (std::fgets(line, sizeof line, f)) {
    if (std::sscanf(line, "VmData: %llu kB", &kib) == 1) break;
  }
  std::fclose(f);
  return std::uint64_t(kib) * 1024;
}

}  // namespace

MemoryBudget::MemoryBudget(std::size_t bytes) : bytes_(bytes) {
  if (!kBudgetsTakeEffect) return;
  const std::uint64_t used = dataInUse();
  struct rlimit limit {};
  if (used == 0 || ::getrlimit(RLIMIT_DATA, &limit) != 0) return;
  const std::uint64_t wanted = used + bytes;
  if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur <= wanted) return;  // already as tight
  restore_ = limit.rlim_cur;
  limit.rlim_cur = wanted;
  active_ = ::setrlimit(RLIMIT_DATA, &limit) == 0;
  limit_ = wanted;
}

std::size_t MemoryBudget::left() const {
  if (!active_) return bytes_;
  const std::uint64_t used = dataInUse();
  return used >= limit_ ? 0 : std::size_t(limit_ - used);
}

MemoryBudget::~MemoryBudget() {
  if (!active_) return;
  struct rlimit limit {};
  if (::getrlimit(RLIMIT_DATA, &limit) != 0) return;
  limit.rlim_cur = restore_;
  ::setrlimit(RLIMIT_DATA, &limit);
}

bool isAbsolutePath(const std::string& path) { return !path.empty() && path[0] == '/'; }

std::string nameKey(const std::string& path) { return path; }

std::FILE* openDiscardingStream() { return std::fopen("/dev/null", "w"); }

// A name without a slash is looked up only in the loader's own paths.
void* openSharedLibrary(const char* name) { return ::dlopen(name, RTLD_NOW | RTLD_LOCAL); }

void* sharedLibrarySymbol(void* library, const char* name) { return ::dlsym(library, name); }

std::string userHomeDirectory() {
  std::string home = environmentVariable("HOME");
  return home.empty() ? passwordHome() : home;
}

int makePrivateDirectories(const std::string& path) {
  struct stat st {};
  if (path.empty()) return ENOENT;
  if (::stat(path.c_str(), &st) != 0) {
    const std::string parent = splitPath(path.back() == '/' ? path.substr(0, path.size() - 1) : path).parent;
    if (parent != path && parent != ".") {
      if (const int error = makePrivateDirectories(parent)) return error;
    }
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return errno;
  } else if (!S_ISDIR(st.st_mode)) {
    return ENOTDIR;
  }
  return ::faccessat(AT_FDCWD, path.c_str(), W_OK | X_OK, AT_EACCESS) == 0 ? 0 : errno;
}

namespace {

class PosixFileSystem final : public FileSystem {
 public:
  std::unique_ptr<File> open(const std::string& path, OpenMode mode, FileKind /*kind*/, bool shared) override {
    return detail::openFile(path, mode, shared, ::fstat);
  }

  int openDescriptor(const std::string& path) override {
    struct stat st {};
    return openNotDirectory(path, O_RDONLY, st);
  }

  std::vector<DirEntry> listDirectory(const std::string& path) override { return listEntries(path); }

  std::uint32_t fileLength(const std::string& path) override {
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
    return saturatedLength(st.st_size);
  }

  bool isDirectory(const std::string& path) override {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  }

  PathKind pathKind(const std::string& path) override {
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0) return PathKind::Missing;
    if (S_ISREG(st.st_mode)) return PathKind::Regular;
    return S_ISDIR(st.st_mode) ? PathKind::Directory : PathKind::Other;
  }

  bool exists(const std::string& path) override {
    struct stat st {};
    return !path.empty() && ::lstat(path.c_str(), &st) == 0;
  }

  std::optional<std::string> readLink(const std::string& path) override {
    struct stat st {};
    if (path.empty() || ::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return std::nullopt;
    std::string text(st.st_size > 0 ? static_cast<std::size_t>(st.st_size) + 1 : 256, '\0');
    for (;;) {
      const ssize_t n = ::readlink(path.c_str(), text.data(), text.size());
      if (n < 0) return std::nullopt;
      if (static_cast<std::size_t>(n) < text.size()) {
        text.resize(static_cast<std::size_t>(n));
        return text;
      }
      text.resize(text.size() * 2);
    }
  }

  MoveResult moveNoReplace(const std::string& from, const std::string& to) override {
    return detail::moveNoReplace(from, to, detail::systemMoveCalls());
  }

  int replaceFile(const std::string& from, const std::string& to) override {
    if (::rename(from.c_str(), to.c_str()) != 0) return errno;
    // The new version is in place; making its name durable is all that is
    // left, and a file system that cannot is no reason to call it failed.
    syncParentDirectory(to);
    return 0;
  }

  bool removeFile(const std::string& path) override { return ::unlink(path.c_str()) == 0; }

  bool removeDirectory(const std::string& path) override { return !path.empty() && ::rmdir(path.c_str()) == 0; }

  bool mayReplaceShared(const std::string& path) override {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT;
    return S_ISREG(st.st_mode) && st.st_uid == ::geteuid();
  }

  MakeDirResult makeDirectory(const std::string& path) override {
    if (::mkdir(path.c_str(), 0777) == 0) return MakeDirResult::Created;
    switch (errno) {
      case EEXIST:
        return MakeDirResult::Exists;
      case EACCES:
      case EPERM:
        return MakeDirResult::Denied;
      default:
        return MakeDirResult::Failed;
    }
  }
};

}  // namespace

FileSystem& systemFileSystem() {
  // It holds no state: one instance serves every run.
  static PosixFileSystem system;
  return system;
}

}  // namespace nolt::platform
