// SPDX-License-Identifier: MIT
#include "organise/plan_file_system.h"

#include <algorithm>
#include <cerrno>
#include <vector>

#include "base/paths.h"
#include "base/system.h"
#include "platform/entry_order.h"
#include "platform/platform.h"

namespace nolt::organise {

namespace {

using platform::MakeDirResult;
using platform::MoveResult;
using platform::OpenMode;

std::string baseName(const std::string& path) {
  const std::size_t cut = path.find_last_of(platform::kSeparator);
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

// A new file of the view: its bytes are counted, and kept in memory where
// the view keeps them.
class ViewFile final : public platform::File {
 public:
  // The length is a reference into the view's own entry, so the view sees the file grow while it
  // is being written. That entry must therefore stay in place for as long as this object is
  // written to.
  ViewFile(std::uint32_t& length, std::shared_ptr<std::vector<std::uint8_t>> bytes)
      : length_(length), bytes_(std::move(bytes)) {}
  std::size_t read(void*, std::size_t) override { return 0; }
  bool write(const void* data, std::size_t size) override {
    if (bytes_) {
      // A write past the end after a seek fills the gap with zeros; a write further back
      // overwrites what is there.
      if (bytes_->size() < position_ + size) bytes_->resize(position_ + size);
      std::copy_n(static_cast<const std::uint8_t*>(data), size, bytes_->data() + position_);
    }
    position_ += size;
    // The length only grows, so going back to patch a header does not shorten the file: after 100
    // bytes, a seek to 0 and a write of 4, the position is 4 and the length still 100. Positions
    // have 64 bits but lengths 32, so the length stops at 0xFFFFFFFF instead of wrapping round.
    if (position_ > length_) length_ = std::uint32_t(std::min<std::uint64_t>(position_, 0xFFFFFFFFu));
    return true;
  }
  bool seek(std::uint64_t offset) override {
    position_ = offset;
    return true;
  }
  std::uint64_t position() const override { return position_; }
  std::optional<std::uint64_t> size() override { return length_; }
  bool sync() override { return true; }
  bool close() override { return true; }
  int error() const override { return 0; }

 private:
  std::uint32_t& length_;
  std::shared_ptr<std::vector<std::uint8_t>> bytes_;
  std::uint64_t position_ = 0;
};

// A file the view wrote and kept, read.
class KeptFile final : public platform::File {
 public:
  // Shares ownership of the bytes, so a reader keeps them even when a move or a removal drops them
  // from the view's entry.
  explicit KeptFile(std::shared_ptr<const std::vector<std::uint8_t>> bytes) : bytes_(std::move(bytes)) {}
  std::size_t read(void* into, std::size_t size) override {
    const std::size_t n = position_ < bytes_->size() ? std::min<std::size_t>(size, bytes_->size() - position_) : 0;
    std::copy_n(bytes_->data() + position_, n, static_cast<std::uint8_t*>(into));
    position_ += n;
    return n;
  }
  bool write(const void*, std::size_t) override { return false; }
  bool seek(std::uint64_t offset) override {
    position_ = offset;
    return true;
  }
  std::uint64_t position() const override { return position_; }
  std::optional<std::uint64_t> size() override { return bytes_->size(); }
  bool sync() override { return true; }
  bool close() override { return true; }
  int error() const override { return 0; }

 private:
  std::shared_ptr<const std::vector<std::uint8_t>> bytes_;
  std::uint64_t position_ = 0;
};

// dir and a link's text, the "." and ".." levels taken as written.
std::string linkTarget(const std::string& dir, const std::string& text) {
  const std::string path = base::withoutDotLevels(platform::isAbsolutePath(text) ? text : base::joinPath(dir, text));
  std::string root;
  std::size_t at = 0;
  while (at < path.size() && path[at] == platform::kSeparator) root += path[at++];
  // With "/" as separator, dir "/a/b" and text "../c" give the path "/a/b/../c": the root is "/",
  // a and b are pushed, ".." pops b, c is pushed, and the result is "/a/c". A relative path with
  // nothing left to pop keeps its leading ".." levels.
  std::vector<std::string> levels;
  while (at <= path.size()) {
    std::size_t end = path.find(platform::kSeparator, at);
    if (end == std::string::npos) end = path.size();
    const std::string level = path.substr(at, end - at);
    // Above the root is the root; a drive's letter stays.
    if (level != "..")
      levels.push_back(level);
    else if (!levels.empty() && levels.back() != ".." && !levels.back().ends_with(':'))
      levels.pop_back();
    else if (root.empty() && (levels.empty() || levels.back() == ".."))
      levels.push_back(level);
    at = end + 1;
  }
  std::string joined = root;
  for (std::size_t i = 0; i < levels.size(); ++i) joined += (i ? std::string(1, platform::kSeparator) : std::string()) + levels[i];
  return joined;
}

constexpr int kLinkDepth = 40;

}  // namespace

// Nothing means that the name is no link. A file the view wrote is never one; a moved file is
// asked for at its real place, since on disk it has not moved.
std::optional<std::string> PlanFileSystem::linkText(const std::string& n) {
  const Placed* p = nullptr;
  switch (look(n, &p)) {
    case Seen::Placed:
      if (p->real.empty()) return std::nullopt;
      return real_.readLink(p->real);
    case Seen::Absent: return std::nullopt;
    case Seen::Real: break;
  }
  return real_.readLink(n);
}

// Follows links at the last level of the name until something that is no link is reached. The text
// is resolved against the directory where the view has the link, so a relative link moved from /a
// to /b leads below /b, as it would after the real move. The depth limit ends circles of links,
// which count as leading nowhere.
std::optional<std::string> PlanFileSystem::followLinks(std::string n) {
  for (int depth = 0; depth < kLinkDepth; ++depth) {
    if (!holds(n)) return std::nullopt;
    const std::optional<std::string> text = linkText(n);
    if (!text) return n;
    n = linkTarget(base::parentOf(n), *text);
  }
  return std::nullopt;
}

// Finds the file a name leads to, for reading and for its length; directories are not found here.
// An empty real place in a found result means that the view wrote the file, so its length and
// bytes come from the entry and not from the disk.
PlanFileSystem::Reached PlanFileSystem::reach(const std::string& n) {
  const std::optional<std::string> target = followLinks(n);
  Reached r;
  if (!target) return r;
  const Placed* p = nullptr;
  switch (look(*target, &p)) {
    case Seen::Placed:
      r.found = true;
      r.real = p->real;
      r.length = p->real.empty() ? p->length : real_.fileLength(p->real);
      r.bytes = p->bytes;
      return r;
    case Seen::Absent: return r;
    case Seen::Real: break;
  }
  if (!real_.exists(*target) || real_.isDirectory(*target)) return r;
  r.found = true;
  r.real = *target;
  r.length = real_.fileLength(*target);
  return r;
}

// The maps and sets are searched by this key, while the entries keep the path as spelled, which
// listings and moves need.
std::string PlanFileSystem::key(const std::string& normalised) const { return platform::nameKey(normalised); }

PlanFileSystem::Seen PlanFileSystem::look(const std::string& normalised, const Placed** placed) const {
  const std::string k = key(normalised);
  // Must come before gone_: a name whose real file was moved away and that then received another
  // file is in both, and the newcomer counts. Nothing here takes a key out of gone_, so when the
  // newcomer leaves too, the name is absent and the old real file does not reappear.
  if (const auto found = placed_.find(k); found != placed_.end()) {
    if (placed) *placed = &found->second;
    return Seen::Placed;
  }
  return gone_.count(k) ? Seen::Absent : Seen::Real;
}

bool PlanFileSystem::isDirectoryNormalised(const std::string& n) {
  // Asked before look, because a real directory that was removed and then made again has its key
  // in gone_ as well.
  if (madeDirs_.count(key(n))) return true;
  return look(n) == Seen::Real && real_.isDirectory(n);
}

bool PlanFileSystem::holds(const std::string& n) {
  if (madeDirs_.count(key(n))) return true;
  switch (look(n)) {
    case Seen::Placed: return true;
    case Seen::Absent: return false;
    case Seen::Real: break;
  }
  return real_.exists(n);
}

std::unique_ptr<platform::File> PlanFileSystem::open(const std::string& path, OpenMode mode, platform::FileKind kind,
                                                     bool shared) {
  const std::string n = base::withoutDotLevels(path);
  if (mode == OpenMode::CreateNew) {
    if (holds(n) || !isDirectoryNormalised(base::parentOf(n))) return nullptr;
    // The name is held from here on, with length 0, before a byte is written; a second CreateNew
    // of it is refused.
    Placed& p = placed_[key(n)];
    p = Placed{n, std::string(), 0, std::make_shared<std::vector<std::uint8_t>>()};
    if (observer_) observer_->wrote(n);
    return std::make_unique<ViewFile>(p.length, p.bytes);
  }
  if (mode != OpenMode::Read) return nullptr;
  const Reached r = reach(n);
  // A file the view wrote can be read only while its bytes are kept. Once a move has dropped them
  // it still has a length, but opening it gives nullptr.
  if (r.found && r.real.empty() && r.bytes) return std::make_unique<KeptFile>(r.bytes);
  if (!r.found || r.real.empty()) return nullptr;
  return real_.open(r.real, mode, kind, shared);
}

// A file the view wrote has no descriptor, even while its bytes are in memory.
int PlanFileSystem::openDescriptor(const std::string& path) {
  const Reached r = reach(base::withoutDotLevels(path));
  return r.found && !r.real.empty() ? real_.openDescriptor(r.real) : -1;
}

std::vector<platform::DirEntry> PlanFileSystem::listDirectory(const std::string& path) {
  const std::string n = base::withoutDotLevels(path);
  const std::string k = key(n);
  std::vector<platform::DirEntry> entries;
  // A directory the view made has no real entries to show, even where a removed real one had the
  // same name.
  if (look(n) == Seen::Real && !madeDirs_.count(k)) {
    for (platform::DirEntry& e : real_.listDirectory(n)) {
      if (!e.isDot) {
        const std::string child = base::joinPath(n, e.name);
        const std::string childKey = key(child);
        // Names the view has placed or made are added by the loops below; leaving them out here
        // keeps them from being listed twice.
        if (gone_.count(childKey) || placed_.count(childKey) || madeDirs_.count(childKey)) continue;
        // A link to a file leads where the view has its target.
        if (!e.isDirectory && real_.readLink(child)) {
          const Reached r = reach(child);
          if (!r.found) continue;
          e.length = r.length;
        }
      }
      entries.push_back(std::move(e));
    }
  }
  for (const auto& [placedKey, p] : placed_) {
    // Entries are not grouped by directory, so each listing goes through them and compares the
    // parent's key.
    if (key(base::parentOf(p.path)) != k) continue;
    // As a listing has them: links to files as their targets, none other.
    const Reached r = reach(p.path);
    if (!r.found) continue;
    platform::DirEntry e;
    e.name = baseName(p.path);
    e.length = r.length;
    e.isHidden = !e.name.empty() && e.name[0] == '.';
    entries.push_back(std::move(e));
  }
  for (const auto& [dirKey, dir] : madeDirs_) {
    if (key(base::parentOf(dir)) != k) continue;
    platform::DirEntry e;
    e.name = baseName(dir);
    e.isDirectory = true;
    entries.push_back(std::move(e));
  }
  // The view's entries were appended after the real ones, so the whole list has to be put in order
  // again.
  platform::sortEntries(entries);
  return entries;
}

// A length of 0 stands both for an empty file and for a name that leads to no file; callers who
// need the difference must ask otherwise.
std::uint32_t PlanFileSystem::fileLength(const std::string& path) {
  const Reached r = reach(base::withoutDotLevels(path));
  return r.found ? r.length : 0;
}

bool PlanFileSystem::isDirectory(const std::string& path) {
  const std::optional<std::string> target = followLinks(base::withoutDotLevels(path));
  return target && isDirectoryNormalised(*target);
}

platform::PathKind PlanFileSystem::pathKind(const std::string& path) {
  const std::optional<std::string> target = followLinks(base::withoutDotLevels(path));
  if (!target) return platform::PathKind::Missing;
  if (madeDirs_.count(key(*target))) return platform::PathKind::Directory;
  const Placed* p = nullptr;
  switch (look(*target, &p)) {
    // A moved file is still at its real place on disk, so its kind is asked for there.
    case Seen::Placed: return p->real.empty() ? platform::PathKind::Regular : real_.pathKind(p->real);
    case Seen::Absent: return platform::PathKind::Missing;
    case Seen::Real: break;
  }
  return real_.pathKind(*target);
}

// Takes the name itself, as readLink does, whereas isDirectory, pathKind and fileLength answer for
// what a link leads to.
bool PlanFileSystem::exists(const std::string& path) { return holds(base::withoutDotLevels(path)); }

std::optional<std::string> PlanFileSystem::readLink(const std::string& path) {
  return linkText(base::withoutDotLevels(path));
}

MoveResult PlanFileSystem::moveNoReplace(const std::string& from, const std::string& to) {
  const std::string a = base::withoutDotLevels(from), b = base::withoutDotLevels(to);
  // Checked before the comparison of names, so moving a missing file onto its own name fails too.
  // Directories are not moved by the view.
  if (!holds(a) || isDirectoryNormalised(a)) return MoveResult::Failed;
  if (a == b) return MoveResult::Done;
  // A name held by the file itself in another letter case is no obstacle
  // where names ignore letter case.
  if (key(a) != key(b) && holds(b)) return MoveResult::Taken;
  if (!isDirectoryNormalised(base::parentOf(b))) return MoveResult::Failed;
  Placed moved;
  const Placed* was = nullptr;
  if (look(a, &was) == Seen::Placed) {
    // Copied before the erase, which ends the entry that was points to. The erase must also
    // precede the insertion below: when only the letter case changes, both names can have the same
    // key, and a later erase would remove the new entry.
    moved = *was;
    placed_.erase(key(a));
  } else {
    // The real place is set by the first move and carried along by later ones: after /x to /y and
    // /y to /z, the entry at /z still has /x, where its bytes are to be found.
    moved.real = a;
    gone_.insert(key(a));
  }
  moved.path = b;
  // Only a parked file is read again, by the second walk.
  if (baseName(b).find(base::kTempMarker) == std::string::npos) moved.bytes.reset();
  placed_[key(b)] = moved;
  if (observer_) observer_->moved(a, b);
  return MoveResult::Done;
}

MakeDirResult PlanFileSystem::makeDirectory(const std::string& path) {
  const std::string n = base::withoutDotLevels(path);
  // Whatever holds the name answers as the system does.
  if (holds(n)) return MakeDirResult::Exists;
  // Makes one level only; the parent must already be a directory in the view, so callers make
  // directories from the top down.
  if (!isDirectoryNormalised(base::parentOf(n))) return MakeDirResult::Failed;
  madeDirs_[key(n)] = n;
  if (observer_) observer_->madeDirectory(n);
  return MakeDirResult::Created;
}

// The view refuses replacement whatever the names, and answers with the system's error number.
int PlanFileSystem::replaceFile(const std::string&, const std::string&) { return EPERM; }

bool PlanFileSystem::removeFile(const std::string& path) {
  const std::string n = base::withoutDotLevels(path);
  switch (look(n)) {
    // Dropping the entry is enough: if the file was moved here from a real place, that place is
    // already in gone_, so the file does not turn up there again.
    case Seen::Placed: placed_.erase(key(n)); return true;
    case Seen::Absent: return false;
    case Seen::Real: break;
  }
  if (!real_.exists(n) || real_.isDirectory(n)) return false;
  gone_.insert(key(n));
  return true;
}

bool PlanFileSystem::removeDirectory(const std::string& path) {
  const std::string n = base::withoutDotLevels(path);
  if (!isDirectoryNormalised(n)) return false;
  // Whether it is empty is judged by the view's listing, so a real directory whose files the view
  // has moved elsewhere can go, though on disk they are still in it.
  for (const platform::DirEntry& e : listDirectory(n))
    if (!e.isDot) return false;
  // A directory the view made is simply forgotten; a real one is marked as gone. One that was
  // removed, made again and removed once more still has its key in gone_ from the first time, and
  // so stays absent.
  if (madeDirs_.erase(key(n)) == 0) gone_.insert(key(n));
  return true;
}

}  // namespace nolt::organise
