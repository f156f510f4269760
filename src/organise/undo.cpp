// SPDX-License-Identifier: MIT
#include "organise/undo.h"

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "base/crc32.h"
#include "base/paths.h"
#include "organise/journal.h"
#include "organise/journaled_file_system.h"
#include "organise/plan_file_system.h"
#include "organise/plan_steps.h"
#include "platform/platform.h"

namespace nolt::organise {

namespace {

using platform::MoveResult;
using platform::OpenMode;

std::vector<GuardedFile> guardedOf(const Journal& j) {
  std::vector<GuardedFile> files;
  for (const KeptFile& k : j.kept) files.push_back({k.path, k.keeping});
  return files;
}

// Takes back the steps of a journal, on the file system it is given: the
// system's, through the undo's own journal, or a plan's view.
class Undoer {
 public:
  Undoer(const base::Services& services, std::string startDir, bool plan)
      : services_(services), fs_(*services.fs), out_(services.console.out), startDir_(std::move(startDir)), plan_(plan) {}

  // True when a step failed for a reason that may pass.
  bool unfinished() const { return unfinished_; }

  void takeBack(const Journal& j) {
    for (auto s = j.steps.rbegin(); s != j.steps.rend(); ++s) {
      switch (s->kind) {
        case JournalStep::Kind::Move: s->done ? moveBack(*s) : moveBegun(*s); break;
        case JournalStep::Kind::Write: removeWritten(*s); break;
        case JournalStep::Kind::MakeDirectory: break;  // once every file is back
      }
    }
    for (auto s = j.steps.rbegin(); s != j.steps.rend(); ++s) {
      if (s->kind == JournalStep::Kind::MakeDirectory) removeDirectory(s->path);
    }
    removeTemporaries(j, j.pid);
    for (const KeptFile& k : j.kept) putBack(k);
  }

  // What a killed undo began and did not finish: a copy it was making
  // across file systems, and a new version of one of the files of the run
  // it took back (undone, when that is the run now taken back). The moves
  // it made stand: the undo that follows finds those files back already.
  void finishKilledUndo(const Journal& u, const Journal* undone) {
    for (auto s = u.steps.rbegin(); s != u.steps.rend(); ++s) {
      if (s->kind != JournalStep::Kind::Move || s->done || !fs_.exists(s->to) || nameFree(s->path, s->to)) continue;
      if (entryState(fs_, s->path) == s->state && isBegunCopy(s->to, s->path, s->state)) remove(s->to);
    }
    if (undone) removeTemporaries(*undone, u.pid);
  }

 private:
  std::string shown(const std::string& path) const { return quotedPath(base::shownBelow(startDir_, path)); }

  void left(const std::string& path, const std::string& why) {
    std::fprintf(out_, "left %s: %s\n", shown(path).c_str(), why.c_str());
  }

  // What stands at path (nothing when nothing does); false, after its
  // line, when something does that cannot be read: a step that may be
  // taken when it can.
  bool look(const std::string& path, std::optional<EntryState>& state) {
    state.reset();
    if (!fs_.exists(path)) return true;
    state = entryState(fs_, path);
    if (state) return true;
    left(path, "cannot be read");
    unfinished_ = true;
    return false;
  }

  // The old name is free, or held by the file itself in another letter
  // case where names ignore it.
  bool nameFree(const std::string& name, const std::string& holder) {
    return platform::nameKey(name) == platform::nameKey(holder) || !fs_.exists(name);
  }

  // The file at copy is the start (or the whole) of the file at source: a
  // copy a move across file systems began. The move made it where the
  // journal had found the name free.
  bool isBegunCopy(const std::string& copy, const std::string& source, const EntryState& state) {
    const std::optional<EntryState> at = entryState(fs_, copy);
    if (!at || at->link || state.link || at->size > state.size) return false;
    return prefixCrc(fs_, source, at->size) == at->crc;
  }

  void moveFile(const std::string& from, const std::string& to) {
    if (fs_.moveNoReplace(from, to) == MoveResult::Done) {
      std::fprintf(out_, "move %s -> %s\n", shown(from).c_str(), shown(to).c_str());
    } else {
      left(from, "cannot be moved back to " + shown(to));
      unfinished_ = true;
    }
  }

  void remove(const std::string& path) {
    if (fs_.removeFile(path)) {
      std::fprintf(out_, "remove %s\n", shown(path).c_str());
    } else {
      left(path, "cannot be removed");
      unfinished_ = true;
    }
  }

  void moveBack(const JournalStep& s) {
    std::optional<EntryState> at;
    if (!look(s.to, at)) return;
    if (!at) {
      // Back already, when a killed undo took it.
      std::optional<EntryState> back;
      if (look(s.path, back) && back != s.state) left(s.to, "gone since the run");
      return;
    }
    if (at != s.state) return left(s.to, "changed since the run");
    if (!nameFree(s.path, s.to)) return left(s.to, "its old name " + shown(s.path) + " is taken");
    moveFile(s.to, s.path);
  }

  // A move recorded but not marked done: what the disk shows decides.
  void moveBegun(const JournalStep& s) {
    if (!fs_.exists(s.to)) return;  // not made
    std::optional<EntryState> at;
    if (!look(s.to, at)) return;
    if (nameFree(s.path, s.to)) {
      if (at != s.state) return left(s.to, "changed since the run");
      return moveFile(s.to, s.path);
    }
    // Both names are held: the target is a copy the move began, when the
    // source is still whole.
    std::optional<EntryState> source;
    if (!look(s.path, source)) return;
    if (source == s.state && isBegunCopy(s.to, s.path, s.state)) return remove(s.to);
    left(s.to, "changed since the run");
  }

  void removeWritten(const JournalStep& s) {
    std::optional<EntryState> at;
    if (!look(s.path, at) || !fs_.exists(s.path)) return;
    // Without its completion the file is one the run began: the name was
    // free when it was recorded.
    if (s.done && at != s.state) return left(s.path, "changed since the run");
    remove(s.path);
  }

  void removeDirectory(const std::string& path) {
    if (!fs_.isDirectory(path)) return;
    for (const platform::DirEntry& e : fs_.listDirectory(path)) {
      if (!e.isDot) return left(path, "not empty");
    }
    if (fs_.removeDirectory(path)) {
      std::fprintf(out_, "rmdir %s\n", shown(path).c_str());
    } else {
      left(path, "cannot be removed");
      unfinished_ = true;
    }
  }

  // The temporary versions of the guarded files that the journal's run
  // left when it was killed while writing one.
  void removeTemporaries(const Journal& j, unsigned long pid) {
    for (const KeptFile& k : j.kept) {
      const std::string temp = base::replacementTemporary(k.path, pid);
      if (fs_.exists(temp)) remove(temp);
    }
  }

  void putBack(const KeptFile& k) {
    std::optional<EntryState> now;
    if (!look(k.path, now)) return;
    std::optional<EntryState> before;
    if (k.existed) before.emplace(EntryState{false, k.length, k.crc});
    // As it was, or as the run left it when the run changed nothing.
    if (now == before || (k.ended && k.after == before)) return;
    if (k.ended && now != k.after) return left(k.path, "changed since the run");
    if (k.keeping == Keeping::Whole) {
      // A killed run left the old version or its one new one.
      if (!k.ended && (!k.replacement || now != *k.replacement)) return left(k.path, "changed since the run");
      if (!k.existed) return remove(k.path);
      return write(k.path, k.bytes);
    }
    if (!k.existed) return remove(k.path);
    // An appended log: its first bytes are what it held.
    if (!now || now->size < k.length) return left(k.path, "changed since the run");
    const std::optional<std::string> bytes = readPrefix(k.path, k.length);
    if (!bytes) {
      left(k.path, "cannot be read");
      unfinished_ = true;
      return;
    }
    if (base::computeCrc32(0, reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()) != k.crc)
      return left(k.path, "changed since the run");
    write(k.path, *bytes);
  }

  std::optional<std::string> readPrefix(const std::string& path, std::uint64_t length) {
    const auto file = fs_.open(path, OpenMode::Read);
    if (!file) return std::nullopt;
    std::string bytes(std::size_t(length), '\0');
    if (platform::readFully(*file, bytes.data(), bytes.size()) != bytes.size()) return std::nullopt;
    return bytes;
  }

  // A new version of one of the program's files, whole or not at all.
  void write(const std::string& path, const std::string& bytes) {
    if (!plan_) {
      const auto file = base::ReplacementFile::create(services_, {path, std::string()}, platform::FileKind::Binary);
      const bool written = file && platform::writeText(file->file(), bytes) && file->commit();
      if (!written) {
        if (!file) std::fprintf(services_.console.err, "Cannot write %s\n", path.c_str());
        left(path, "cannot be put back");
        unfinished_ = true;
        return;
      }
    }
    std::fprintf(out_, "restore %s\n", shown(path).c_str());
  }

  const base::Services& services_;
  platform::FileSystem& fs_;
  std::FILE* out_;
  std::string startDir_;
  bool plan_;
  bool unfinished_ = false;
};

struct Found {
  JournalFile file;
  Journal journal;
};

std::string wordsText(const std::vector<std::string>& words) {
  std::string text;
  for (const std::string& w : words) text += (text.empty() ? "" : " ") + w;
  return text;
}

}  // namespace

int undoLastRun(const base::Services& services, const base::OutputPlaces& places, bool plan) {
  platform::FileSystem& system = *services.fs;
  std::FILE* out = services.console.out;
  std::FILE* err = services.console.err;

  // The newest journal of a run not undone; on the way, the journals of
  // undos that a kill cut short, and of undos that ended.
  std::optional<Found> target;
  std::vector<Found> killedUndos;
  std::vector<std::string> endedUndos;
  const std::vector<JournalFile> journals = listJournals(system, places.home);
  for (auto it = journals.rbegin(); it != journals.rend() && !target; ++it) {
    const std::optional<std::string> bytes = readWholeFile(system, it->path);
    if (!bytes) {
      std::fprintf(err, "Cannot read %s\n", it->path.c_str());
      return 1;
    }
    std::optional<Journal> j = parseJournal(*bytes);
    if (!j) {
      std::fprintf(err, "Cannot read %s: it is no journal of this version\n", it->path.c_str());
      return 1;
    }
    // Cut short before it recorded anything: there is nothing to take back.
    if (!j->ready) continue;
    if (j->kind == Journal::Kind::Undo) {
      if (j->ended)
        endedUndos.push_back(it->path);
      else
        killedUndos.push_back({*it, std::move(*j)});
    } else if (!j->undone) {
      target = Found{*it, std::move(*j)};
    }
  }

  base::Services acting = services;
  PlanFileSystem view(system, nullptr);
  std::unique_ptr<JournalWriter> own;
  std::optional<JournaledFileSystem> journaled;
  if (plan) {
    acting.fs = &view;
  } else if (target) {
    const Journal& j = target->journal;
    own = JournalWriter::create(services, places.home, false, {Journal::Kind::Undo, j.startDir, {}, target->file.name, {}});
    if (own) {
      journaled.emplace(system, *own, guardedOf(j), j.startDir, err);
      acting.fs = &*journaled;
    }
  }

  Undoer undoer(acting, target ? target->journal.startDir : places.startDir, plan);
  for (const Found& u : killedUndos) {
    undoer.finishKilledUndo(u.journal, target && target->file.name == u.journal.undoes ? &target->journal : nullptr);
  }
  int status = 0;
  if (!target) {
    std::fprintf(out, "Nothing to undo\n");
  } else {
    std::fprintf(out, "undo %s in %s\n", quotedPath(wordsText(target->journal.words)).c_str(),
                 quotedPath(target->journal.startDir).c_str());
    undoer.takeBack(target->journal);
  }
  if (undoer.unfinished()) {
    std::fprintf(out, "Not every step could be taken: run undo again to finish\n");
    status = 1;
  } else if (target && !plan && !markUndone(system, target->file.path)) {
    std::fprintf(err, "Cannot write %s: the run is not marked undone\n", target->file.path.c_str());
    status = 1;
  }
  if (plan) return status;
  if (own) {
    own->finish();
    system.removeFile(own->path());
  }
  // Journals of undos that are over need keeping no more.
  if (status == 0) {
    for (const Found& u : killedUndos) system.removeFile(u.file.path);
  }
  for (const std::string& path : endedUndos) system.removeFile(path);
  return status;
}

}  // namespace nolt::organise
