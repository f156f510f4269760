// SPDX-License-Identifier: MIT
// A directory whose entries cannot be created or removed for as long as the
// object lives: read-only permissions for an ordinary user, the immutable
// attribute for root (who bypasses permissions). ok() is false when neither
// can be arranged, and the test should then skip.
#pragma once

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <utility>

class LockedDir {
 public:
  explicit LockedDir(std::string path) : path_(std::move(path)) {
    if (::geteuid() != 0) {
      ok_ = ::chmod(path_.c_str(), 0555) == 0;
      return;
    }
    ok_ = setImmutable(true);
  }
  ~LockedDir() {
    if (!ok_) return;
    if (::geteuid() != 0) {
      ::chmod(path_.c_str(), 0755);
    } else {
      setImmutable(false);
    }
  }
  LockedDir(const LockedDir&) = delete;
  LockedDir& operator=(const LockedDir&) = delete;
  bool ok() const { return ok_; }

 private:
  bool setImmutable(bool on) {
    const int fd = ::open(path_.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return false;
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
      flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
      done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return done;
  }

  std::string path_;
  bool ok_ = false;
};
