// SPDX-License-Identifier: MIT
#include "organise/journal.h"

#include <algorithm>
#include <cerrno>
#include <ctime>

#include "base/crc32.h"
#include "base/output_files.h"
#include "base/system.h"
#include "catalog/database_file.h"
#include "catalog/record_file.h"
#include "platform/platform.h"

namespace nolt::organise {

namespace {

using platform::File;
using platform::FileKind;
using platform::OpenMode;

// Records the file changes of a run in a numbered journal in the home directory, and reads such
// journals back so that the changes can be undone. JournalWriter::create writes the run, the state
// of the guarded files and "ready"; each later change is announced before it is made and completed
// afterwards, and finish adds the guarded files' last state and "end". parseJournal goes the other
// way: RecordReader splits the bytes into records and apply fits each into a Journal. Reading
// stops at the first record that is cut short or out of place, so a killed run still yields what
// came before.
constexpr std::string_view kHeader = "NoltSV journal 1\n";
// 64 KiB: files are hashed and copied through buffers of this size, so their length does not
// matter to memory.
constexpr std::size_t kChunk = 1u << 16;

std::string journalPrefix() { return std::string(base::kProgramName) + ".journal."; }

// ---- records -----------------------------------------------------------
//
// A record is a kind word, then its fields, each after one blank, then a
// line end. A field is a bare word of letters, digits, '_' and '-' (a
// number, a CRC-32 in eight hexadecimal digits, a keyword), or a text:
// its length in bytes, a colon, and the bytes, whatever they are.

// One record, field by field.
class RecordText {
 public:
  explicit RecordText(const char* kind) : text_(kind) {}
  RecordText& word(std::string_view w) {
    text_ += ' ';
    text_ += w;
    return *this;
  }
  RecordText& number(std::uint64_t n) { return word(std::to_string(n)); }
  RecordText& crc(std::uint32_t c) { return word(platform::formatText("%08x", static_cast<unsigned>(c))); }
  RecordText& text(std::string_view bytes) {
    // number() supplies the blank and the length, so text("a b") adds " 3:a b". Since the reader
    // goes by the length, blanks and line ends in a path need no escaping.
    number(bytes.size());
    text_ += ':';
    text_ += bytes;
    return *this;
  }
  // Adds three fields, which stateAt reads back in the same order; a change here needs one there.
  RecordText& state(const EntryState& s) { return word(s.link ? "link" : "file").number(s.size).crc(s.crc); }
  // Moves the text out, so this must be the last call on a builder.
  std::string line() {
    text_ += '\n';
    return std::move(text_);
  }

 private:
  std::string text_;
};

// The number of words goes before them so that apply can tell a complete list. Two words give, for
// example, "run 41 900 4:/tmp 2 3:foo 1:x".
std::string runRecord(const Journal& j) {
  if (j.kind == Journal::Kind::Undo) {
    return RecordText("undo").number(j.pid).number(std::uint64_t(j.time)).text(j.startDir).text(j.undoes).line();
  }
  RecordText r("run");
  r.number(j.pid).number(std::uint64_t(j.time)).text(j.startDir).number(j.words.size());
  for (const std::string& w : j.words) r.text(w);
  return r.line();
}

// Writes one of three shapes that apply tells apart by field count and type. "absent" is a bare
// word, so a whole file whose content is those six letters, written "6:absent", cannot be taken
// for it.
std::string keepRecord(const KeptFile& k) {
  RecordText r("keep");
  r.text(k.path).word(k.keeping == Keeping::Whole ? "whole" : "prefix");
  if (!k.existed) return r.word("absent").line();
  if (k.keeping == Keeping::Whole) return r.text(k.bytes).line();
  return r.number(k.length).crc(k.crc).line();
}

// A move carries the entry's state from the start, since it is known before the move. What a write
// produces is known only afterwards and follows in its "wrote" record.
std::string stepRecord(const JournalStep& s) {
  switch (s.kind) {
    case JournalStep::Kind::MakeDirectory: return RecordText("mkdir").number(s.number).text(s.path).line();
    case JournalStep::Kind::Write: return RecordText("write").number(s.number).text(s.path).line();
    case JournalStep::Kind::Move: break;
  }
  return RecordText("move").number(s.number).text(s.path).text(s.to).state(s.state).line();
}

std::string doneRecord(std::uint64_t step) { return RecordText("done").number(step).line(); }

std::string wroteRecord(std::uint64_t step, const EntryState& state) {
  return RecordText("wrote").number(step).state(state).line();
}

std::string replaceRecord(const std::string& path, const EntryState& state) {
  return RecordText("replace").text(path).state(state).line();
}

// No state means that nothing holds the name at the end of the run.
std::string afterRecord(const std::string& path, const std::optional<EntryState>& state) {
  RecordText r("after");
  r.text(path);
  if (!state) return r.word("absent").line();
  return r.state(*state).line();
}

std::string undoneRecord(std::int64_t time) { return RecordText("undone").number(std::uint64_t(time)).line(); }

// A failed clock gives -1, which would turn into a huge number in the unsigned field and make
// apply refuse the run record; 0 is written instead.
std::int64_t now() {
  const std::time_t t = std::time(nullptr);
  return t > 0 ? static_cast<std::int64_t>(t) : 0;
}

// ---- reading -----------------------------------------------------------

struct Field {
  // Tells the text "2:42" from the bare word "42"; number, crcOf and isWord refuse a text,
  // whatever its bytes.
  bool isText = false;
  std::string_view value;
};

// Kind and fields are views into the bytes given to RecordReader, so those must outlive the
// record. apply copies what it keeps.
struct Record {
  std::string_view kind;
  std::vector<Field> fields;
};

bool isWordByte(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '-';
}

// The records of a journal one by one; stops for good at the first that is
// not whole.
class RecordReader {
 public:
  explicit RecordReader(std::string_view bytes) : bytes_(bytes) {}

  // Works on a local position and stores it only after the closing line end. A record that is cut
  // short leaves pos_ where it was, so each later call fails at the same place.
  bool next(Record& r) {
    r.fields.clear();
    std::size_t at = pos_;
    r.kind = word(at);
    if (r.kind.empty()) return false;
    for (;;) {
      if (at >= bytes_.size()) return false;
      const char c = bytes_[at++];
      if (c == '\n') break;
      if (c != ' ') return false;
      Field f;
      const std::string_view w = word(at);
      if (w.empty()) return false;
      // Digits followed by a colon open a text. Any other word before a colon is taken as a bare
      // word, and the colon then fails the test for a blank on the next round.
      if (at < bytes_.size() && bytes_[at] == ':' && std::all_of(w.begin(), w.end(), [](char d) { return d >= '0' && d <= '9'; })) {
        // A length of more digits than the journal has bytes cannot fit.
        if (w.size() > 19) return false;
        // Cannot overflow: the largest number of 19 digits is below the 64-bit limit of
        // 18446744073709551615.
        const std::uint64_t length = std::stoull(std::string(w));
        ++at;
        // Compared with the bytes that are left, because at + length could wrap around for a huge
        // length.
        if (length > bytes_.size() - at) return false;
        f.isText = true;
        // Taken by count without a look at the content, so a line end inside the text does not end
        // the record.
        f.value = bytes_.substr(at, std::size_t(length));
        at += std::size_t(length);
      } else {
        f.value = w;
      }
      r.fields.push_back(f);
    }
    pos_ = at;
    return true;
  }

 private:
  // The bare word at `at`, which moves past it; empty when there is none.
  std::string_view word(std::size_t& at) const {
    // Kept so that the caller's position can move on while the word is cut from where it began.
    const std::size_t start = at;
    while (at < bytes_.size() && isWordByte(bytes_[at])) ++at;
    return bytes_.substr(start, at - start);
  }

  std::string_view bytes_;
  // Reading starts behind the header line, which parseJournal has compared by then.
  std::size_t pos_ = kHeader.size();
};

// Refuses more than 19 digits, so the sum below cannot overflow; signs and letters are refused
// too.
std::optional<std::uint64_t> number(const Field& f) {
  if (f.isText || f.value.empty() || f.value.size() > 19) return std::nullopt;
  std::uint64_t v = 0;
  for (const char c : f.value) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + std::uint64_t(c - '0');
  }
  return v;
}

// Takes exactly the form "%08x" writes: eight digits, letters in lower case. "0000002a" gives 42,
// while "2a" and "0000002A" are refused.
std::optional<std::uint32_t> crcOf(const Field& f) {
  if (f.isText || f.value.size() != 8) return std::nullopt;
  std::uint32_t v = 0;
  for (const char c : f.value) {
    int d;
    if (c >= '0' && c <= '9')
      d = c - '0';
    else if (c >= 'a' && c <= 'f')
      d = c - 'a' + 10;
    else
      return std::nullopt;
    v = (v << 4) | std::uint32_t(d);
  }
  return v;
}

bool isWord(const Field& f, std::string_view w) { return !f.isText && f.value == w; }

// KIND SIZE CRC from fields[at].
std::optional<EntryState> stateAt(const std::vector<Field>& fields, std::size_t at) {
  // The state has to be the end of its record. For a move, at is 3: step number, two paths and the
  // three state fields make six.
  if (fields.size() != at + 3) return std::nullopt;
  const bool link = isWord(fields[at], "link");
  if (!link && !isWord(fields[at], "file")) return std::nullopt;
  const auto size = number(fields[at + 1]);
  const auto crc = crcOf(fields[at + 2]);
  if (!size || !crc) return std::nullopt;
  return EntryState{link, *size, *crc};
}

// The pointer leads into j.kept and holds until that vector grows.
KeptFile* keptAt(Journal& j, std::string_view path) {
  for (KeptFile& k : j.kept)
    if (k.path == path) return &k;
  return nullptr;
}

JournalStep* stepNumbered(Journal& j, std::uint64_t n) {
  // Steps are numbered from 1 in order.
  if (n == 0 || n > j.steps.size()) return nullptr;
  // Step n lies at index n - 1, which holds because apply accepts a new step only when its number
  // is one more than the steps read so far.
  return &j.steps[std::size_t(n - 1)];
}

// Applies one record; false when it cannot stand where it is (the journal is
// read no further).
bool apply(Journal& j, bool& started, const Record& r) {
  // Enforces the order of a journal: one "run" or "undo" first, "keep" records before "ready",
  // steps and what follows from them after it. A false return ends the reading, and what earlier
  // records set in j remains.
  const std::vector<Field>& f = r.fields;
  const auto textAt = [&](std::size_t i) -> const std::string_view* { return i < f.size() && f[i].isText ? &f[i].value : nullptr; };
  if (r.kind == "run" || r.kind == "undo") {
    if (started || f.size() < 4) return false;
    const auto pid = number(f[0]), time = number(f[1]);
    // The limits come before the casts below: unsigned long has just 32 bits on some platforms,
    // and the time is held signed.
    if (!pid || !time || !textAt(2) || *pid > 0xFFFFFFFFu || *time > std::uint64_t(INT64_MAX)) return false;
    j.pid = static_cast<unsigned long>(*pid);
    j.time = static_cast<std::int64_t>(*time);
    j.startDir = std::string(*textAt(2));
    if (r.kind == "undo") {
      if (f.size() != 4 || !textAt(3)) return false;
      j.kind = Journal::Kind::Undo;
      j.undoes = std::string(*textAt(3));
    } else {
      const auto count = number(f[3]);
      // The four fields before the words are process, time, directory and count; with two words
      // there are six fields in all.
      if (!count || *count != f.size() - 4) return false;
      for (std::size_t i = 4; i < f.size(); ++i) {
        if (!textAt(i)) return false;
        j.words.emplace_back(*textAt(i));
      }
    }
    started = true;
    return true;
  }
  if (!started) return false;
  if (r.kind == "keep") {
    // A path may be kept once, because "replace" and "after" records find their file by path
    // alone.
    if (j.ready || f.size() < 3 || !textAt(0) || keptAt(j, *textAt(0))) return false;
    KeptFile k;
    k.path = std::string(*textAt(0));
    if (isWord(f[1], "whole"))
      k.keeping = Keeping::Whole;
    else if (isWord(f[1], "prefix"))
      k.keeping = Keeping::Prefix;
    else
      return false;
    if (f.size() == 3 && isWord(f[2], "absent")) {
      // Nothing held the name.
    } else if (k.keeping == Keeping::Whole && f.size() == 3 && f[2].isText) {
      k.existed = true;
      k.bytes = std::string(f[2].value);
      k.length = k.bytes.size();
      // A "whole" record holds the bytes but no CRC, so it is worked out here; both ways of
      // keeping then give a length and a CRC.
      k.crc = base::computeCrc32(0, reinterpret_cast<const std::uint8_t*>(k.bytes.data()), k.bytes.size());
    } else if (k.keeping == Keeping::Prefix && f.size() == 4) {
      const auto length = number(f[2]);
      const auto crc = crcOf(f[3]);
      if (!length || !crc) return false;
      k.existed = true;
      k.length = *length;
      k.crc = *crc;
    } else {
      return false;
    }
    j.kept.push_back(std::move(k));
    return true;
  }
  if (r.kind == "ready") {
    if (j.ready || !f.empty()) return false;
    j.ready = true;
    return true;
  }
  if (r.kind == "mkdir" || r.kind == "write" || r.kind == "move") {
    if (!j.ready || f.empty()) return false;
    const auto n = number(f[0]);
    // The first step must be 1, the next 2 and so on; a gap or a repeat ends the reading.
    if (!n || *n != j.steps.size() + 1) return false;
    JournalStep s;
    s.number = *n;
    if (r.kind == "move") {
      // The state begins at field 3, after the number and the two paths.
      const auto state = stateAt(f, 3);
      if (!textAt(1) || !textAt(2) || !state) return false;
      s.kind = JournalStep::Kind::Move;
      s.path = std::string(*textAt(1));
      s.to = std::string(*textAt(2));
      s.state = *state;
    } else {
      if (f.size() != 2 || !textAt(1)) return false;
      s.kind = r.kind == "mkdir" ? JournalStep::Kind::MakeDirectory : JournalStep::Kind::Write;
      s.path = std::string(*textAt(1));
    }
    j.steps.push_back(std::move(s));
    return true;
  }
  if (r.kind == "done" || r.kind == "wrote") {
    if (f.empty()) return false;
    const auto n = number(f[0]);
    JournalStep* s = n ? stepNumbered(j, *n) : nullptr;
    // A completion must name a step already announced, and a step completes once.
    if (!s || s->done) return false;
    if (r.kind == "wrote") {
      const auto state = stateAt(f, 1);
      // A write completes with "wrote" and its resulting state, a move or a new directory with
      // "done"; the wrong pairing is refused.
      if (s->kind != JournalStep::Kind::Write || !state) return false;
      s->state = *state;
    } else if (f.size() != 1 || s->kind == JournalStep::Kind::Write) {
      return false;
    }
    s->done = true;
    return true;
  }
  if (r.kind == "replace" || r.kind == "after") {
    KeptFile* k = textAt(0) ? keptAt(j, *textAt(0)) : nullptr;
    if (!j.ready || !k) return false;
    if (r.kind == "after") {
      // One "after" per file, whereas "replace" may come repeatedly and the last one stands.
      if (k->ended) return false;
      if (f.size() == 2 && isWord(f[1], "absent")) {
        k->after.reset();
      } else if (const auto state = stateAt(f, 1)) {
        k->after = *state;
      } else {
        return false;
      }
      // Needed beside k->after, which is empty both for a file that was absent at the end and for
      // one with no "after" record.
      k->ended = true;
      return true;
    }
    const auto state = stateAt(f, 1);
    if (!state) return false;
    k->replacement = *state;
    return true;
  }
  if (r.kind == "end") {
    if (!j.ready || j.ended || !f.empty()) return false;
    j.ended = true;
    return true;
  }
  if (r.kind == "undone") {
    // Needs no "ready" or "end" before it, so a journal that was cut short can be marked too. The
    // time is checked but not stored.
    if (f.size() != 1 || !number(f[0])) return false;
    j.undone = true;
    return true;
  }
  // A kind of record this reader does not know: passed over.
  return true;
}

// create writes the same sequence on its own, since it streams the whole files; a change in the
// order of records has to be made in both.
std::string buildHeader(const Journal& j) {
  std::string bytes(kHeader);
  bytes += runRecord(j);
  for (const KeptFile& k : j.kept) bytes += keepRecord(k);
  if (j.ready) bytes += "ready\n";
  return bytes;
}

}  // namespace

// An empty file gives an empty string; nullopt means that it could not be opened or read to its
// end.
std::optional<std::string> readWholeFile(platform::FileSystem& fs, const std::string& path) {
  const auto file = fs.open(path, OpenMode::Read);
  if (!file) return std::nullopt;
  std::string bytes;
  char chunk[kChunk];
  for (;;) {
    const std::size_t got = file->read(chunk, sizeof chunk);
    bytes.append(chunk, got);
    if (got < sizeof chunk) break;
  }
  // A short read ends the loop both at the end of the file and on a failure; error() tells the two
  // apart.
  if (file->error() != 0) return std::nullopt;
  return bytes;
}

std::optional<EntryState> entryState(platform::FileSystem& fs, const std::string& path) {
  // Links are tried first, so a link is described by the length and CRC of its target text, not by
  // the content it leads to.
  if (const std::optional<std::string> link = fs.readLink(path)) {
    return EntryState{true, link->size(), base::computeCrc32(0, reinterpret_cast<const std::uint8_t*>(link->data()), link->size())};
  }
  const auto file = fs.open(path, OpenMode::Read);
  if (!file) return std::nullopt;
  EntryState state;
  std::uint8_t chunk[kChunk];
  for (;;) {
    const std::size_t got = file->read(chunk, sizeof chunk);
    state.crc = base::computeCrc32(state.crc, chunk, got);
    state.size += got;
    if (got < sizeof chunk) break;
  }
  if (file->error() != 0) return std::nullopt;
  return state;
}

// The CRC of the first length bytes, for comparing a file that has since been appended to. A
// shorter file gives nullopt; a length of 0 gives 0 if the file opens. 100000 bytes are read as
// 65536 and then 34464.
std::optional<std::uint32_t> prefixCrc(platform::FileSystem& fs, const std::string& path, std::uint64_t length) {
  const auto file = fs.open(path, OpenMode::Read);
  if (!file) return std::nullopt;
  std::uint32_t crc = 0;
  std::uint8_t chunk[kChunk];
  while (length > 0) {
    const std::size_t want = std::size_t(std::min<std::uint64_t>(length, sizeof chunk));
    const std::size_t got = platform::readFully(*file, chunk, want);
    crc = base::computeCrc32(crc, chunk, got);
    if (got < want) return std::nullopt;
    length -= got;
  }
  return crc;
}

std::vector<GuardedFile> guardedFiles(const std::string& startDir, const std::string& home) {
  struct Named {
    const char* name;
    Keeping keeping;
  };
  // The reports are written whole, the logs appended to.
  static constexpr Named kStartFiles[] = {
      {"SVHave", Keeping::Whole},   {"SVMiss", Keeping::Whole}, {"SVDupesG", Keeping::Whole},
      {"SVDupesL", Keeping::Prefix}, {"SVLog", Keeping::Prefix}, {"SVScan", Keeping::Prefix},
      {"Nolt_ZIP", Keeping::Prefix}, {"Nolt_RAR", Keeping::Prefix}, {"Nolt_7Z", Keeping::Prefix},
  };
  // The home's files that runs rewrite, each replaced whole.
  static constexpr const char* kHomeFiles[] = {catalog::kDatabaseFile, catalog::kRecordFile};

  // Both directories are set before any path is asked for, as the usual places are derived from
  // them.
  base::OutputPlaces places;
  places.startDir = startDir;
  places.home = home;
  std::vector<GuardedFile> files;
  for (const Named& n : kStartFiles) files.push_back({base::textFilePlaces(places, n.name).usual, n.keeping});
  for (const char* name : kHomeFiles) files.push_back({base::homeFilePlaces(places, name).usual, Keeping::Whole});
  return files;
}

std::optional<Journal> parseJournal(std::string_view bytes) {
  // A journal killed as it was made may hold less than its first line:
  // nothing recorded yet.
  if (bytes.size() < kHeader.size() && kHeader.starts_with(bytes)) return Journal{};
  // A cut header such as "NoltSV jour" has returned an empty journal above; "NoltSV journal 2"
  // with its line end is long enough to compare and is refused here.
  if (bytes.substr(0, kHeader.size()) != kHeader) return std::nullopt;
  Journal j;
  bool started = false;
  RecordReader reader(bytes);
  Record r;
  // The body is empty because apply does the work; a bad record ends the loop but not the result,
  // which keeps all that was read before it.
  while (reader.next(r) && apply(j, started, r)) {
  }
  return j;
}

// Groups the records by kind, so "replace" records do not keep their place among the steps, and
// just the last one per file is written. Parsing gives the same result, since apply asks merely
// that they follow "ready".
std::string serialiseJournal(const Journal& j) {
  std::string bytes = buildHeader(j);
  for (const JournalStep& s : j.steps) {
    bytes += stepRecord(s);
    if (s.done) bytes += s.kind == JournalStep::Kind::Write ? wroteRecord(s.number, s.state) : doneRecord(s.number);
  }
  for (const KeptFile& k : j.kept)
    if (k.replacement) bytes += replaceRecord(k.path, *k.replacement);
  for (const KeptFile& k : j.kept)
    if (k.ended) bytes += afterRecord(k.path, k.after);
  if (j.ended) bytes += "end\n";
  // The journal holds no time of undoing, so 0 is written; apply accepts any number there.
  if (j.undone) bytes += undoneRecord(0);
  return bytes;
}

std::vector<JournalFile> listJournals(platform::FileSystem& fs, const std::string& home) {
  const std::string prefix = journalPrefix();
  std::vector<JournalFile> found;
  for (const platform::DirEntry& e : fs.listDirectory(home)) {
    if (e.isDirectory || !e.name.starts_with(prefix)) continue;
    const std::string digits = e.name.substr(prefix.size());
    // At most 18 digits keeps both stoull and the later number + 1 within 64 bits.
    if (digits.empty() || digits.size() > 18 || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
      continue;
    // The path is a plain concatenation, so home must end with a separator.
    found.push_back({std::stoull(digits), e.name, home + e.name});
  }
  // Sorted by value and not by name, so 10 comes after 9. create relies on this: the front is the
  // oldest, the back holds the highest number.
  std::sort(found.begin(), found.end(), [](const JournalFile& a, const JournalFile& b) { return a.number < b.number; });
  return found;
}

std::unique_ptr<JournalWriter> JournalWriter::create(const base::Services& services, const std::string& home,
                                                     bool createHome, const Start& start) {
  std::FILE* err = services.console.err;
  platform::FileSystem& fs = *services.fs;
  // Ends each message below, because a null result does not stop the caller's work; it just goes
  // unrecorded.
  const char* const goesOn = start.kind == Journal::Kind::Run ? "the run goes on, but cannot be undone"
                                                                : "the undo goes on without a journal of its own";
  // The journal is read by a later run that may start in another directory, where relative paths
  // would lead elsewhere.
  if (!platform::isAbsolutePath(start.startDir) || !platform::isAbsolutePath(home)) {
    std::fprintf(err, "Cannot keep a journal of this run: its directories are not known; %s\n", goesOn);
    return nullptr;
  }
  if (createHome) {
    if (const int error = platform::makePrivateDirectories(home)) {
      std::fprintf(err, "Cannot write %s: %s; %s\n", home.c_str(), platform::errorText(error).c_str(), goesOn);
      return nullptr;
    }
  }

  // What the journal keeps, looked at before it is made: nothing is written
  // when a guarded file cannot be read. A file kept whole is copied into
  // the journal a chunk at a time, never held whole: a DAT's SVMiss.txt may
  // be large.
  Journal j;
  j.kind = start.kind;
  j.pid = platform::processId();
  j.time = now();
  j.startDir = start.startDir;
  j.words = start.words;
  j.undoes = start.undoes;
  std::vector<GuardedFile> kept;
  for (const GuardedFile& g : start.guarded) {
    // A directory that holds the name sends the file elsewhere: there is
    // nothing here for the run to change.
    if (fs.isDirectory(g.path)) continue;
    // Only files that get a "keep" record are listed for finish; an "after" for any other path
    // would make apply stop.
    kept.push_back(g);
    KeptFile k;
    k.path = g.path;
    k.keeping = g.keeping;
    if (fs.exists(g.path)) {
      k.existed = true;
      const std::optional<EntryState> state = entryState(fs, g.path);
      if (!state) {
        std::fprintf(err, "Cannot read %s; %s\n", g.path.c_str(), goesOn);
        return nullptr;
      }
      // These two values are also what the copying below is checked against.
      k.length = state->size;
      k.crc = state->crc;
    }
    j.kept.push_back(std::move(k));
  }

  const std::vector<JournalFile> old = listJournals(fs, home);
  // One past the highest number, so the new journal sorts behind the ones already there.
  std::uint64_t number = old.empty() ? 1 : old.back().number + 1;
  std::unique_ptr<File> file;
  std::string name, path;
  // Another run may take a number at the same moment: the next one is tried.
  for (int attempt = 0; attempt < 10 && !file; ++attempt, ++number) {
    // Padded to six digits: 7 gives "NoltSV.journal.000007".
    name = journalPrefix() + platform::formatText("%06llu", static_cast<unsigned long long>(number));
    path = home + name;
    file = fs.open(path, OpenMode::CreateNew, FileKind::Binary);
    // Creation failed though nothing holds the name, so the cause is not a clash and another
    // number would not help.
    if (!file && !fs.exists(path)) break;
  }
  if (!file) {
    std::fprintf(err, "Cannot write %s: it cannot be created; %s\n", path.c_str(), goesOn);
    return nullptr;
  }
  const auto abandon = [&](const std::string& why) {
    std::fprintf(err, "%s; %s\n", why.c_str(), goesOn);
    // Closed before it is removed, as some platforms refuse to delete an open file. Removal keeps
    // a half-made journal out of later listings.
    file.reset();
    fs.removeFile(path);
    return nullptr;
  };
  const auto writeFailed = [&] {
    // The message is put together before abandon runs, which matters because abandon releases the
    // file that error() is asked of.
    return abandon("Cannot write " + path + ": " + platform::errorText(file->error() != 0 ? file->error() : EIO));
  };
  std::string header = std::string(kHeader) + runRecord(j);
  for (const KeptFile& k : j.kept) {
    if (!k.existed || k.keeping != Keeping::Whole) {
      header += keepRecord(k);
      continue;
    }
    header += RecordText("keep").text(k.path).word("whole").number(k.length).line();
    // line() ended the record with a line end; a colon in its place turns the length into the
    // start of a text, as in "keep 9:/a/SVHave whole 12:". The file's bytes follow directly.
    header.back() = ':';
    if (!file->write(header.data(), header.size())) return writeFailed();
    header.clear();
    // The bytes must be the ones measured: a file changed since is not kept.
    const auto from = fs.open(k.path, OpenMode::Read);
    std::uint64_t copied = 0;
    std::uint32_t crc = 0;
    char chunk[kChunk];
    while (from) {
      const std::size_t got = from->read(chunk, sizeof chunk);
      crc = base::computeCrc32(crc, reinterpret_cast<const std::uint8_t*>(chunk), got);
      copied += got;
      // A file that has grown is given up as soon as it passes the measured length, which also
      // bounds the copy of one that keeps growing.
      if (copied > k.length || (got != 0 && !file->write(chunk, got))) break;
      if (got < sizeof chunk) break;
    }
    // Asked before the comparison below, since a failed journal write also leaves the count short
    // and would otherwise be reported as a failure to read the kept file.
    if (file->error() != 0) return writeFailed();
    if (!from || from->error() != 0 || copied != k.length || crc != k.crc) return abandon("Cannot read " + k.path);
    // Closes the record behind the copied bytes; it is written together with the next record or
    // with "ready".
    header = "\n";
  }
  header += "ready\n";
  // Synced before the writer is handed out, so the state before the run is on disk ahead of the
  // first change.
  if (!file->write(header.data(), header.size()) || !file->sync()) return writeFailed();
  // The newest are kept; one that cannot be removed stays for the next run.
  // An undo removes none: the journal it takes back may be the oldest.
  if (start.kind == Journal::Kind::Run) {
    // The added 1 stands for the new journal. Were kJournalsKept 5, with 7 old ones, indexes 0 to
    // 2 would go and 4 old ones stay beside the new. Written as a sum because an unsigned
    // difference would wrap when there are few.
    for (std::size_t i = 0; i + kJournalsKept < old.size() + 1; ++i) fs.removeFile(old[i].path);
  }
  return std::unique_ptr<JournalWriter>(new JournalWriter(fs, err, std::move(file), path, name, std::move(kept)));
}

JournalWriter::JournalWriter(platform::FileSystem& fs, std::FILE* err, std::unique_ptr<File> file, std::string path,
                             std::string name, std::vector<GuardedFile> guarded)
    : fs_(fs),
      err_(err),
      file_(std::move(file)),
      path_(std::move(path)),
      name_(std::move(name)),
      guarded_(std::move(guarded)) {}

// Does not call finish: a writer dropped without it leaves a journal with no "after" or "end"
// records, like that of a killed run.
JournalWriter::~JournalWriter() = default;

bool JournalWriter::append(const std::string& record, bool durable) {
  // After one failure nothing more is written. The failed record may be there in part, and a
  // reader stops at it, so later records would be lost anyway.
  if (failed_ || !file_) return false;
  if (file_->write(record.data(), record.size()) && (!durable || file_->sync())) return true;
  failed_ = true;
  // EIO stands in when the file reports no error of its own, so the message has a cause to name.
  error_ = file_->error() != 0 ? file_->error() : EIO;
  std::fprintf(err_, "Cannot write %s: %s; no further file is moved\n", path_.c_str(),
               platform::errorText(error_).c_str());
  return false;
}

std::optional<std::uint64_t> JournalWriter::begin(JournalStep step) {
  // The count goes up only once the record is written, which keeps the numbers free of gaps, as
  // apply demands.
  step.number = steps_ + 1;
  // Synced before returning, so the caller must make its change after this call and not at all on
  // nullopt. A change on disk then has its announcement in the journal.
  if (!append(stepRecord(step), /*durable=*/true)) return std::nullopt;
  return ++steps_;
}

std::optional<std::uint64_t> JournalWriter::beginMove(const std::string& from, const std::string& to, const EntryState& state) {
  // The 0 is a placeholder; begin puts in the real number, which the caller hands back to done.
  return begin({JournalStep::Kind::Move, 0, from, to, state, false});
}

std::optional<std::uint64_t> JournalWriter::beginMakeDirectory(const std::string& path) {
  return begin({JournalStep::Kind::MakeDirectory, 0, path, {}, {}, false});
}

std::optional<std::uint64_t> JournalWriter::beginWrite(const std::string& path) {
  // The number returned belongs to wrote, not done: apply refuses a plain "done" for a write.
  return begin({JournalStep::Kind::Write, 0, path, {}, {}, false});
}

// Completions need not be durable: a change without one is checked on
// disk when it is undone.
void JournalWriter::done(std::uint64_t step) { append(doneRecord(step), false); }

void JournalWriter::wrote(std::uint64_t step, const EntryState& state) { append(wroteRecord(step, state), false); }

bool JournalWriter::replace(const std::string& path, const EntryState& state) {
  // Synced like the start of a step. The path must be one that create kept, or reading the journal
  // stops at this record.
  return append(replaceRecord(path, state), true);
}

void JournalWriter::finish() {
  // A second call finds no file and does nothing.
  if (!file_) return;
  std::string records;
  for (const GuardedFile& g : guarded_) {
    if (!fs_.exists(g.path)) {
      records += afterRecord(g.path, std::nullopt);
    } else if (const std::optional<EntryState> state = entryState(fs_, g.path)) {
      records += afterRecord(g.path, state);
    }
    // A file that cannot be read now gets no record: undo takes it as one
    // a killed run left.
  }
  records += "end\n";
  // close is tried only when the records were written, as append has already reported its own
  // failure; a late write error may show up just on closing.
  if (append(records, true) && !file_->close()) {
    failed_ = true;
    std::fprintf(err_, "Cannot write %s: %s\n", path_.c_str(), platform::errorText(file_->error()).c_str());
  }
  // Released in either case, so append refuses whatever comes after finish.
  file_.reset();
}

bool markUndone(platform::FileSystem& fs, const std::string& path) {
  // Appends, leaving the earlier records as they are; the new one takes effect the next time the
  // journal is parsed.
  const auto file = fs.open(path, OpenMode::Append, FileKind::Binary);
  if (!file) return false;
  const std::string record = undoneRecord(now());
  const bool written = file->write(record.data(), record.size()) && file->sync();
  // close stands first so that it runs even when the write failed; true needs both to succeed.
  return file->close() && written;
}

}  // namespace nolt::organise
