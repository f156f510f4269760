// SPDX-License-Identifier: MIT
#include "organise/journaled_file_system.h"

#include <algorithm>

#include "base/output_files.h"
#include "base/paths.h"
#include "platform/platform.h"

namespace nolt::organise {

namespace {

using platform::MakeDirResult;
using platform::MoveResult;
using platform::OpenMode;

// A new file of the tree: once it is closed, the journal learns what it
// holds, so that undo removes it only while it still does.
class WrittenFile final : public platform::File {
 public:
  WrittenFile(std::unique_ptr<platform::File> file, platform::FileSystem& fs, JournalWriter& journal, std::string path,
              std::uint64_t step)
      : file_(std::move(file)), fs_(fs), journal_(journal), path_(std::move(path)), step_(step) {}
  ~WrittenFile() override {
    if (file_) {
      file_.reset();
      recordWritten();
    }
  }
  WrittenFile(const WrittenFile&) = delete;
  WrittenFile& operator=(const WrittenFile&) = delete;

  std::size_t read(void* into, std::size_t size) override { return file_->read(into, size); }
  bool write(const void* data, std::size_t size) override { return file_->write(data, size); }
  bool seek(std::uint64_t offset) override { return file_->seek(offset); }
  std::uint64_t position() const override { return file_->position(); }
  std::optional<std::uint64_t> size() override { return file_->size(); }
  bool sync() override { return file_->sync(); }
  bool close() override {
    const bool closed = file_->close();
    error_ = file_->error();
    file_.reset();
    recordWritten();
    return closed;
  }
  int error() const override { return file_ ? file_->error() : error_; }

 private:
  void recordWritten() {
    if (const std::optional<EntryState> state = entryState(fs_, path_)) journal_.wrote(step_, *state);
  }

  std::unique_ptr<platform::File> file_;
  platform::FileSystem& fs_;
  JournalWriter& journal_;
  std::string path_;
  std::uint64_t step_;
  int error_ = 0;
};

}  // namespace

JournaledFileSystem::JournaledFileSystem(platform::FileSystem& inner, JournalWriter& journal,
                                         std::vector<GuardedFile> guarded, std::string tree, std::FILE* err)
    : inner_(inner), journal_(journal), guarded_(std::move(guarded)), tree_(base::withSeparator(std::move(tree))), err_(err) {
  for (const GuardedFile& g : guarded_) temporaries_.push_back(base::replacementTemporary(g.path, platform::processId()));
}

bool JournaledFileSystem::isGuarded(const std::string& path) const {
  for (const GuardedFile& g : guarded_)
    if (g.path == path) return true;
  return false;
}

bool JournaledFileSystem::isBelowTree(const std::string& path) const {
  return path.size() > tree_.size() && path.compare(0, tree_.size(), tree_) == 0;
}

std::unique_ptr<platform::File> JournaledFileSystem::open(const std::string& path, OpenMode mode, platform::FileKind kind,
                                                          bool shared) {
  // Only a new file of the tree is the run's change; the program's own
  // files are kept otherwise, and those elsewhere are not the tree's.
  const bool programs = isGuarded(path) || std::find(temporaries_.begin(), temporaries_.end(), path) != temporaries_.end();
  if (mode != OpenMode::CreateNew || programs || !isBelowTree(path)) return inner_.open(path, mode, kind, shared);
  if (journal_.failed()) return nullptr;
  // A name that is held is refused anyway, and recording it would let undo
  // take the holder for the run's file.
  if (inner_.exists(path)) return inner_.open(path, mode, kind, shared);
  const std::optional<std::uint64_t> step = journal_.beginWrite(base::withoutDotLevels(path));
  if (!step) return nullptr;
  auto file = inner_.open(path, mode, kind, shared);
  if (!file) return nullptr;
  return std::make_unique<WrittenFile>(std::move(file), inner_, journal_, path, *step);
}

MoveResult JournaledFileSystem::moveNoReplace(const std::string& from, const std::string& to) {
  if (journal_.failed()) return MoveResult::Failed;
  const std::string source = base::withoutDotLevels(from), target = base::withoutDotLevels(to);
  // Moves that cannot change anything need no record: onto the file's own
  // name, onto a name that is held (unless by the file itself, in another
  // letter case), from a name nothing holds, or into a directory that is
  // not there.
  const bool sameName = platform::nameKey(source) == platform::nameKey(target);
  if (source == target || (!sameName && inner_.exists(to)) || !inner_.exists(from) ||
      !inner_.isDirectory(base::parentOf(target)))
    return inner_.moveNoReplace(from, to);
  const std::optional<EntryState> state = entryState(inner_, from);
  if (!state) {
    std::fprintf(err_, "Cannot read %s, so its move cannot be journaled; it stays where it is\n", from.c_str());
    return MoveResult::Failed;
  }
  const std::optional<std::uint64_t> step = journal_.beginMove(source, target, *state);
  if (!step) return MoveResult::Failed;
  const MoveResult r = inner_.moveNoReplace(from, to);
  if (r == MoveResult::Done) journal_.done(*step);
  return r;
}

MakeDirResult JournaledFileSystem::makeDirectory(const std::string& path) {
  if (journal_.failed()) return MakeDirResult::Failed;
  if (inner_.exists(path)) return inner_.makeDirectory(path);
  const std::optional<std::uint64_t> step = journal_.beginMakeDirectory(base::withoutDotLevels(path));
  if (!step) return MakeDirResult::Failed;
  const MakeDirResult r = inner_.makeDirectory(path);
  if (r == MakeDirResult::Created) journal_.done(*step);
  return r;
}

int JournaledFileSystem::replaceFile(const std::string& from, const std::string& to) {
  if (!isGuarded(to)) return inner_.replaceFile(from, to);
  if (journal_.failed()) return journal_.error();
  // The new version's state, so that undo knows the file as the run left
  // it even when the run is killed before its end.
  if (const std::optional<EntryState> state = entryState(inner_, from)) {
    if (!journal_.replace(to, *state)) return journal_.error();
  }
  return inner_.replaceFile(from, to);
}

}  // namespace nolt::organise
