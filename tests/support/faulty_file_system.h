// A file system that passes every call on to the real one, except the one
// call of a chosen kind that a test wants to fail: the n-th open, write,
// sync, close, move or directory creation of the run.
#pragma once

#include <array>
#include <cerrno>
#include <memory>
#include <string>

#include "platform/file_system.h"

namespace testing_support {

enum class Fault { Open, Write, Sync, Close, Move, MakeDirectory, Replace };
inline constexpr std::size_t kFaultKinds = 7;

class FaultyFileSystem final : public platform::FileSystem {
 public:
  // Fails the n-th call (counted from 1) of the given kind; 0 fails none.
  void failNth(Fault kind, int n) {
    kind_ = kind;
    nth_ = n;
  }
  int calls(Fault kind) const { return counts_[std::size_t(kind)]; }

  std::unique_ptr<platform::File> open(const std::string& path, platform::OpenMode mode, platform::FileKind kind,
                                       bool noFollow) override {
    if (hit(Fault::Open)) return nullptr;
    auto file = real_.open(path, mode, kind, noFollow);
    if (!file) return nullptr;
    return std::make_unique<FaultyFile>(*this, std::move(file));
  }
  int openDescriptor(const std::string& path) override { return hit(Fault::Open) ? -1 : real_.openDescriptor(path); }
  std::vector<platform::DirEntry> listDirectory(const std::string& path) override { return real_.listDirectory(path); }
  std::uint32_t fileLength(const std::string& path) override { return real_.fileLength(path); }
  platform::MoveResult moveNoReplace(const std::string& from, const std::string& to) override {
    return hit(Fault::Move) ? platform::MoveResult::Failed : real_.moveNoReplace(from, to);
  }
  platform::MakeDirResult makeDirectory(const std::string& path) override {
    return hit(Fault::MakeDirectory) ? platform::MakeDirResult::Failed : real_.makeDirectory(path);
  }
  int replaceFile(const std::string& from, const std::string& to) override {
    return hit(Fault::Replace) ? EIO : real_.replaceFile(from, to);
  }
  bool removeFile(const std::string& path) override { return real_.removeFile(path); }

 private:
  class FaultyFile final : public platform::File {
   public:
    FaultyFile(FaultyFileSystem& fs, std::unique_ptr<platform::File> file) : fs_(fs), file_(std::move(file)) {}
    std::size_t read(void* into, std::size_t size) override { return file_->read(into, size); }
    bool write(const void* data, std::size_t size) override {
      return fs_.hit(Fault::Write) ? failed(ENOSPC) : file_->write(data, size);
    }
    bool seek(std::uint64_t offset) override { return file_->seek(offset); }
    std::uint64_t position() const override { return file_->position(); }
    std::optional<std::uint64_t> size() override { return file_->size(); }
    bool sync() override { return fs_.hit(Fault::Sync) ? failed(EIO) : file_->sync(); }
    bool close() override {
      const bool closed = file_->close();
      return fs_.hit(Fault::Close) ? failed(EIO) : closed;
    }
    int error() const override { return error_ != 0 ? error_ : file_->error(); }

   private:
    bool failed(int error) {
      error_ = error;
      return false;
    }
    FaultyFileSystem& fs_;
    std::unique_ptr<platform::File> file_;
    int error_ = 0;
  };

  bool hit(Fault kind) { return ++counts_[std::size_t(kind)] == nth_ && kind == kind_; }

  platform::FileSystem& real_ = platform::systemFileSystem();
  Fault kind_ = Fault::Open;
  int nth_ = 0;
  std::array<int, kFaultKinds> counts_{};
};

}  // namespace testing_support
