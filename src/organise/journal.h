// SPDX-License-Identifier: MIT
// The journal of a run that changes the tree: one file in the program's
// home, to which every change is appended and made durable before it is
// made, and its completion after, so that undo can take the run back, after
// a kill too. The format is written up in doc/journal.md; this file holds
// its records, their reader and their writer.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/services.h"
#include "platform/file_system.h"

namespace nolt::organise {

inline constexpr int kJournalFormat = 1;
// Older journals are removed when a run makes a new one.
inline constexpr std::size_t kJournalsKept = 20;

// A file as a journal knows it: its length and CRC-32; for a symbolic link,
// which a move takes along as it is, the length and CRC-32 of its text.
struct EntryState {
  bool link = false;
  std::uint64_t size = 0;
  std::uint32_t crc = 0;
  bool operator==(const EntryState&) const = default;
};

// What stands at path: nothing when no file can be read there.
std::optional<EntryState> entryState(platform::FileSystem& fs, const std::string& path);

// The bytes of the file at path; nothing when it cannot be read whole.
std::optional<std::string> readWholeFile(platform::FileSystem& fs, const std::string& path);

// The CRC-32 of the first `length` bytes of the file at path (following a
// link); nothing when fewer can be read.
std::optional<std::uint32_t> prefixCrc(platform::FileSystem& fs, const std::string& path, std::uint64_t length);

// How a journal keeps one of the program's own files that a run rewrites.
enum class Keeping {
  Whole,   // replaced whole (the reports, NoltSV.db): its bytes
  Prefix,  // only appended to (the logs): its length, and their CRC-32
};

struct GuardedFile {
  std::string path;
  Keeping keeping = Keeping::Whole;
};

// The program's files that a run in startDir may rewrite: its reports and
// logs there, and the files of the home.
std::vector<GuardedFile> guardedFiles(const std::string& startDir, const std::string& home);

// One of them as the journal has it.
struct KeptFile {
  std::string path;
  Keeping keeping = Keeping::Whole;
  bool existed = false;
  std::string bytes;         // Whole: what it held
  std::uint64_t length = 0;  // what it held: its length and CRC-32
  std::uint32_t crc = 0;
  // The last new version the run put in its place.
  std::optional<EntryState> replacement;
  // Once the run ended: what it left (nothing: no file).
  bool ended = false;
  std::optional<EntryState> after;
  bool operator==(const KeptFile&) const = default;
};

// A change the run made, or began: recorded before it, marked done after.
struct JournalStep {
  enum class Kind { MakeDirectory, Move, Write };
  Kind kind = Kind::Move;
  std::uint64_t number = 0;
  std::string path;   // the directory made, the file moved, or the file written
  std::string to;     // a move's target
  EntryState state;   // a move: the file moved; a write, once done: the file written
  bool done = false;
  bool operator==(const JournalStep&) const = default;
};

struct Journal {
  enum class Kind { Run, Undo };
  Kind kind = Kind::Run;
  unsigned long pid = 0;
  std::int64_t time = 0;  // seconds since 1970
  std::string startDir;
  std::vector<std::string> words;  // a run's command words
  std::string undoes;              // an undo's: the name of the journal it takes back
  std::vector<KeptFile> kept;
  bool ready = false;  // everything kept: from here on, changes
  std::vector<JournalStep> steps;
  bool ended = false;
  bool undone = false;
  bool operator==(const Journal&) const = default;
};

// The journal that bytes hold; nothing when they do not begin as a journal
// of this format does. Reading stops at the first record that is not whole
// (the torn end a kill may leave, even before the first line is whole);
// records of kinds it does not know are passed over.
std::optional<Journal> parseJournal(std::string_view bytes);

// The bytes of a journal, as a writer that made its records in this order
// leaves them: kept files, steps, replacements, what was left, the end.
std::string serialiseJournal(const Journal& journal);

// The journal files of a home, oldest first.
struct JournalFile {
  std::uint64_t number = 0;
  std::string name;  // in the home
  std::string path;
};
std::vector<JournalFile> listJournals(platform::FileSystem& fs, const std::string& home);

// Writes a journal as the run goes. Once a record cannot be written, one
// line on standard error says so and nothing more is recorded; a change
// whose record is not durable must then not be made.
class JournalWriter {
 public:
  struct Start {
    Journal::Kind kind = Journal::Kind::Run;
    std::string startDir;
    std::vector<std::string> words;
    std::string undoes;
    std::vector<GuardedFile> guarded;
  };
  // The next journal of the home, holding the guarded files as they are
  // now, durable. Nothing, after one line on standard error, when it cannot
  // be made; the run goes on without it. With createHome the home is made
  // first, as for NoltSV.db. A run's journal removes those beyond the
  // newest kJournalsKept.
  static std::unique_ptr<JournalWriter> create(const base::Services& services, const std::string& home, bool createHome,
                                               const Start& start);
  ~JournalWriter();
  JournalWriter(const JournalWriter&) = delete;
  JournalWriter& operator=(const JournalWriter&) = delete;

  const std::string& path() const { return path_; }
  const std::string& name() const { return name_; }
  bool failed() const { return failed_; }
  // The system's error number of the write that failed.
  int error() const { return error_; }

  // A change about to be made: the number of its step once the record is
  // durable, nothing when it is not (the change must not be made).
  std::optional<std::uint64_t> beginMove(const std::string& from, const std::string& to, const EntryState& state);
  std::optional<std::uint64_t> beginMakeDirectory(const std::string& path);
  std::optional<std::uint64_t> beginWrite(const std::string& path);
  // A change made.
  void done(std::uint64_t step);
  void wrote(std::uint64_t step, const EntryState& state);
  // A guarded file about to get a new version; false when the record is not
  // durable (it must then keep its old one).
  bool replace(const std::string& path, const EntryState& state);
  // The end: what every guarded file holds now. The journal is closed.
  void finish();

 private:
  JournalWriter(platform::FileSystem& fs, std::FILE* err, std::unique_ptr<platform::File> file, std::string path,
                std::string name, std::vector<GuardedFile> guarded);
  bool append(const std::string& record, bool durable);
  std::optional<std::uint64_t> begin(JournalStep step);

  // The file system the journal was made on, whatever the run works on
  // after it.
  platform::FileSystem& fs_;
  std::FILE* err_;
  std::unique_ptr<platform::File> file_;
  std::string path_;
  std::string name_;
  std::vector<GuardedFile> guarded_;
  std::uint64_t steps_ = 0;
  bool failed_ = false;
  int error_ = 0;
};

// Marks the journal at path as undone, durably; false when it cannot.
bool markUndone(platform::FileSystem& fs, const std::string& path);

}  // namespace nolt::organise
