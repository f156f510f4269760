// SPDX-License-Identifier: MIT
// A file system that passes every call on to the real one, except the one
// call of a chosen kind that a test wants to fail: the n-th open, write,
// sync, close, move, directory creation, replacement or removal of the
// run. On POSIX it can also
// send every move through the link or the copy strategy of the platform and
// fail the n-th system call made there.
#pragma once

#include <array>
#include <cerrno>
#include <memory>
#include <optional>
#include <string>

#include "platform/file_system.h"
#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>

#include "platform/platform_posix_detail.h"
#endif

namespace testing_support {

// The error numbers an injected failure reports, in the system's own terms.
#ifdef _WIN32
inline constexpr int kNoSpaceError = 112;  // ERROR_DISK_FULL
inline constexpr int kIoError = 29;        // ERROR_WRITE_FAULT
#else
inline constexpr int kNoSpaceError = ENOSPC;
inline constexpr int kIoError = EIO;
#endif

// Link and Copy are the system calls made inside the link + unlink and the
// copy strategies of a move (see useMoveStrategy). Check is the check the
// platform makes of a file it has just opened (POSIX: its fstat), after the
// open may have created the file.
enum class Fault { Open, Write, Sync, Close, Move, MakeDirectory, Replace, Remove, RemoveDirectory, Link, Copy, Read, Check };
inline constexpr std::size_t kFaultKinds = 13;

// How moves are made: as the system chooses, or every one through one of
// the fallback strategies, as on a file system that needs it.
enum class MoveStrategy { System, Linking, Copying };

class FaultyFileSystem final : public nolt::platform::FileSystem {
 public:
  // Where the failed call was aimed: the file or directory (for a move,
  // its source), and for a call on an open file the mode it was opened in.
  struct Site {
    std::string path;
    std::optional<nolt::platform::OpenMode> mode;
  };

  // Fails the n-th call (counted from 1) of the given kind; 0 fails none.
  void failNth(Fault kind, int n) {
    kind_ = kind;
    nth_ = n;
  }
  int calls(Fault kind) const { return counts_[std::size_t(kind)]; }
  // Counts and fails only calls aimed at this path.
  void onlyAt(std::string path) { only_ = std::move(path); }
  // The calls of a kind made before the chosen call failed.
  int callsBeforeFailure(Fault kind) const { return countsAtFailure_[std::size_t(kind)]; }
  // Set once the chosen call has failed.
  const std::optional<Site>& failedAt() const { return site_; }

  void useMoveStrategy(MoveStrategy strategy) { strategy_ = strategy; }

  std::unique_ptr<nolt::platform::File> open(const std::string& path, nolt::platform::OpenMode mode, nolt::platform::FileKind kind,
                                       bool shared) override {
    if (hit(Fault::Open, path, mode)) return nullptr;
#ifndef _WIN32
    if (hit(Fault::Check, path, mode)) {
      return nolt::platform::detail::openFile(path, mode, shared, [](int, struct stat*) { return refuse(EIO); });
    }
#endif
    auto file = real_.open(path, mode, kind, shared);
    if (!file) return nullptr;
    return std::make_unique<FaultyFile>(*this, std::move(file), path, mode);
  }
  int openDescriptor(const std::string& path) override {
    return hit(Fault::Open, path, nolt::platform::OpenMode::Read) ? -1 : real_.openDescriptor(path);
  }
  std::vector<nolt::platform::DirEntry> listDirectory(const std::string& path) override { return real_.listDirectory(path); }
  std::uint32_t fileLength(const std::string& path) override { return real_.fileLength(path); }
  bool isDirectory(const std::string& path) override { return real_.isDirectory(path); }
  nolt::platform::PathKind pathKind(const std::string& path) override { return real_.pathKind(path); }
  bool exists(const std::string& path) override { return real_.exists(path); }
  std::optional<std::string> readLink(const std::string& path) override { return real_.readLink(path); }
  nolt::platform::MoveResult moveNoReplace(const std::string& from, const std::string& to) override {
    if (hit(Fault::Move, from)) return nolt::platform::MoveResult::Failed;
#ifndef _WIN32
    if (strategy_ != MoveStrategy::System) {
      moving_ = this;
      movingFrom_ = from;
      const nolt::platform::MoveResult r = nolt::platform::detail::moveNoReplace(from, to, strategyCalls());
      moving_ = nullptr;
      return r;
    }
#endif
    return real_.moveNoReplace(from, to);
  }
  nolt::platform::MakeDirResult makeDirectory(const std::string& path) override {
    return hit(Fault::MakeDirectory, path) ? nolt::platform::MakeDirResult::Failed : real_.makeDirectory(path);
  }
  int replaceFile(const std::string& from, const std::string& to) override {
    return hit(Fault::Replace, to) ? kIoError : real_.replaceFile(from, to);
  }
  bool removeFile(const std::string& path) override { return !hit(Fault::Remove, path) && real_.removeFile(path); }
  bool removeDirectory(const std::string& path) override {
    return !hit(Fault::RemoveDirectory, path) && real_.removeDirectory(path);
  }
  bool mayReplaceShared(const std::string& path) override { return real_.mayReplaceShared(path); }

 private:
  class FaultyFile final : public nolt::platform::File {
   public:
    FaultyFile(FaultyFileSystem& fs, std::unique_ptr<nolt::platform::File> file, std::string path, nolt::platform::OpenMode mode)
        : fs_(fs), file_(std::move(file)), path_(std::move(path)), mode_(mode) {}
    std::size_t read(void* into, std::size_t size) override {
      if (!fs_.hit(Fault::Read, path_, mode_)) return file_->read(into, size);
      error_ = kIoError;
      return 0;
    }
    bool write(const void* data, std::size_t size) override {
      return fs_.hit(Fault::Write, path_, mode_) ? failed(kNoSpaceError) : file_->write(data, size);
    }
    bool seek(std::uint64_t offset) override { return file_->seek(offset); }
    std::uint64_t position() const override { return file_->position(); }
    std::optional<std::uint64_t> size() override { return file_->size(); }
    bool sync() override { return fs_.hit(Fault::Sync, path_, mode_) ? failed(kIoError) : file_->sync(); }
    bool close() override {
      const bool closed = file_->close();
      return fs_.hit(Fault::Close, path_, mode_) ? failed(kIoError) : closed;
    }
    int error() const override { return error_ != 0 ? error_ : file_->error(); }

   private:
    bool failed(int error) {
      error_ = error;
      return false;
    }
    FaultyFileSystem& fs_;
    std::unique_ptr<nolt::platform::File> file_;
    std::string path_;
    nolt::platform::OpenMode mode_;
    int error_ = 0;
  };

  bool hit(Fault kind, const std::string& path, std::optional<nolt::platform::OpenMode> mode = std::nullopt) {
    if (!only_.empty() && path != only_) return false;
    if (++counts_[std::size_t(kind)] != nth_ || kind != kind_) return false;
    site_ = Site{path, mode};
    countsAtFailure_ = counts_;
    return true;
  }

#ifndef _WIN32
  // The system calls of a strategy move: the no-replace rename always
  // refuses, as a file system without it (link) or across file systems
  // (copy) would; every other call is counted and may be the one to fail.
  static nolt::platform::detail::MoveCalls strategyCalls() {
    using Calls = nolt::platform::detail::MoveCalls;
    return Calls{
        [](const char*, const char*) { return refuse(moving_->strategy_ == MoveStrategy::Linking ? EINVAL : EXDEV); },
        [](const char* from, const char* to) { return failsNow() ? refuse(EIO) : ::link(from, to); },
        [](const char* path) { return failsNow() ? refuse(EIO) : ::unlink(path); },
        [](const char* path, int flags, mode_t mode) { return failsNow() ? refuse(EIO) : ::open(path, flags, mode); },
        [](int fd, void* into, std::size_t size) { return failsNow() ? ssize_t(refuse(EIO)) : ::read(fd, into, size); },
        [](int fd, const void* data, std::size_t size) {
          return failsNow() ? ssize_t(refuse(ENOSPC)) : ::write(fd, data, size);
        },
        [](int fd, mode_t mode) { return failsNow() ? refuse(EPERM) : ::fchmod(fd, mode); },
        [](int fd, const struct timespec times[2]) { return failsNow() ? refuse(EPERM) : ::futimens(fd, times); },
        [](int fd) { return failsNow() ? refuse(EIO) : ::fsync(fd); },
        // A close that fails has still let go of the descriptor.
        [](int fd) {
          const int closed = ::close(fd);
          return failsNow() ? refuse(EIO) : closed;
        },
    };
  }
  static int refuse(int error) {
    errno = error;
    return -1;
  }
  static bool failsNow() {
    FaultyFileSystem& fs = *moving_;
    return fs.hit(fs.strategy_ == MoveStrategy::Linking ? Fault::Link : Fault::Copy, fs.movingFrom_);
  }
  // The file system whose move is under way; the calls above are plain
  // functions and find it here.
  static inline FaultyFileSystem* moving_ = nullptr;
  std::string movingFrom_;
#endif

  nolt::platform::FileSystem& real_ = nolt::platform::systemFileSystem();
  Fault kind_ = Fault::Open;
  int nth_ = 0;
  std::array<int, kFaultKinds> counts_{};
  std::array<int, kFaultKinds> countsAtFailure_{};
  std::optional<Site> site_;
  std::string only_;
  MoveStrategy strategy_ = MoveStrategy::System;
};

}  // namespace testing_support
