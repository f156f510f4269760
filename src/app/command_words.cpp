// SPDX-License-Identifier: MIT
#include "app/command_words.h"

#include <cstring>
#include <string_view>

#include "base/text.h"

namespace nolt::app {

namespace {

// kept on purpose: words are recognised by first letter, length and
// letters at fixed positions, never by a table of whole words.
class Word {
 public:
  explicit Word(std::string_view text) : text_(text) {}
  int length() const { return int(text_.size()); }
  // Character at 1-based position, as typed; 0 beyond the end.
  char raw(int pos) const { return pos >= 1 && pos <= length() ? text_[pos - 1] : '\0'; }
  // Upper-cased character at 1-based position; 0 beyond the end.
  char up(int pos) const { return base::upperAscii(raw(pos)); }

 private:
  std::string_view text_;
};

int applyRules(std::FILE* out, const Word& w, CommandWords& o) {
  const int n = w.length();
  int count = 0;
  switch (w.up(1)) {
    case 'V':
      if (n >= 7 && w.up(7) == 'N') o.version = true, ++count;
      break;
    case 'L':
      if (n >= 4) {
        o.list = true, ++count;
        if (n > 4) {
          if (w.up(5) == 'D')
            o.listDirs = true;
          else
            count = 0;
        }
      }
      break;
    case 'R':
      if (n >= 3 && w.up(3) == 'N') {
        o.rename = true, ++count;
        if (n > 6) count = 0;
      }
      break;
    case 'D':
      if (n == 4 && w.up(4) == 'S') o.dirs = true, ++count;
      if (n == 4 && w.up(4) == 'P') o.deep = true, ++count;
      break;
    case 'S':
      if (n >= 4 && w.up(4) == 'N') {
        o.scan = true, ++count;
        if (n > 4 && w.up(5) == 'N') {
          o.scanNew = true;
          if (n >= 8 && w.up(8) == 'D') o.scanDirs = true;
        } else if (w.up(5) == 'D') {
          o.scanDirs = true;
        }
      }
      if (n == 4 && w.up(3) == 'P') o.sep = true, o.sepChar = w.raw(4), ++count;
      break;
    case 'Q':
      o.quiet = true, ++count;
      break;
    case 'A':
      if (n >= 5 && w.up(5) == 'T') {
        o.audit = true, ++count;
        if (n == 6 && w.raw(6) == '2') o.audit2 = true;
        if (n == 6 && w.raw(6) == '3') o.audit3 = true;
        if (n == 6 && w.raw(6) == '4') o.audit4 = true;
      }
      break;
    case 'N':
      if (n == 4 && w.up(4) == 'B') o.noDb = true, ++count;
      if (n == 5 && w.up(5) == 'P') o.sep = true, o.noSep = true, ++count;
      break;
    case 'F':
      if (n == 7 && w.raw(7) == '3') o.force63 = true, ++count;
      break;
    case 'C':
      if (n >= 7 && w.up(7) == 'S') {
        o.changes = true, ++count;
        if (n >= 8) {
          if (w.up(8) == 'N') {
            o.changesNew = true;
            if (n == 11 && w.raw(11) == '-') o.changesReverse = true;
          } else if (n == 8 && w.raw(8) == '-') {
            o.changesReverse = true;
          }
        }
      }
      // kept on purpose: the conversion word is known, and refused.
      if (n == 7 && w.up(7) == 'T') std::fprintf(out, "Cannot convert this system to other formats\n");
      break;
    case 'M':
      if (n >= 4 && w.up(2) == 'O') {
        o.move = true, o.rename = true, ++count;
        if (n == 6 && w.up(5) == 'I') {
          o.rename = false;
          o.collect = o.move = o.scan = o.scanDirs = true;
        }
      }
      if (n == 9 && w.up(9) == 'S') o.messExport = true, ++count;
      if (n == 11 && w.up(5) == 'C') o.messExport = true, o.messFullNames = true, ++count;
      break;
    case 'I':
      if (n == 7 && w.up(7) == 'E') o.rename = true, o.inplace = true, ++count;
      break;
    case 'P':
      if (n == 4 && w.up(4) == 'N') o.plan = true, ++count;
      break;
    case 'U':
      if (n == 4 && w.up(4) == 'O') o.undo = true, ++count;
      break;
    case 'Z':
      if (n == 3 && w.up(3) == 'P') o.zip = true, ++count;
      break;
    default:
      break;
  }
  return count;
}

}  // namespace

bool parseCommandWords(std::FILE* out, int argc, const char* const* argv, CommandWords& o) {
  for (int i = 1; i < argc; ++i) {
    if (applyRules(out, Word(argv[i]), o) == 0) {
      std::fprintf(out, "\nWARNING:\n\n'%s' is not a valid command\n\n", argv[i]);
      return false;
    }
  }
  if ((o.sepChar != ' ' && o.noSep) || (o.dirs && o.inplace) || (o.move && o.inplace)) o.modeConflict = true;
  // A plan is of a run that changes the tree, or of an undo.
  if (o.plan && (o.version || o.list || o.audit || (o.scan && !o.collect) || o.messExport)) o.modeConflict = true;
  // Archives are written only where a run places images.
  if (o.zip && (o.version || o.list || o.audit || (o.scan && !o.collect) || o.messExport || o.undo))
    o.modeConflict = true;
  return true;
}

int modeCount(const CommandWords& o) {
  return int(o.version) + int(o.list) + int(o.audit) + int(o.scan) + int(o.rename) + int(o.messExport) + int(o.undo);
}

base::RunOptions runOptionsOf(const CommandWords& w) {
  using base::RunMode;
  base::RunOptions o;
  // The collect word chooses a scan of every subdirectory that moves
  // every image; the other words name their mode.
  o.mode = w.undo        ? RunMode::Undo
           : w.collect   ? RunMode::Collect
           : w.version   ? RunMode::Version
           : w.list      ? RunMode::List
           : w.audit     ? RunMode::Audit
           : w.scan      ? RunMode::Scan
           : w.rename    ? RunMode::Rename
                         : RunMode::MessExport;
  o.plan = w.plan;
  o.quiet = w.quiet;
  o.subdirectories = w.listDirs || w.scanDirs || w.collect;
  o.move = w.move;
  o.inplace = w.inplace;
  o.dirs = w.dirs;
  o.zip = w.zip;
  o.names = {w.sep, w.sepChar, w.noSep, w.force63};
  o.changeLog = {w.changes, w.changesNew, w.changesReverse};
  o.scanNew = w.scanNew;
  o.deep = w.deep;
  o.audit = {w.audit2, w.audit3, w.audit4};
  o.noDb = w.noDb;
  o.messFullNames = w.messFullNames;
  return o;
}

CommandLine parseCommandLine(std::FILE* out, int argc, const char* const* argv) {
  CommandLine line;
  // The options users of any command-line tool try first. Every command
  // word begins with a letter, so none of them is taken away by these.
  for (int i = 1; i < argc; ++i) {
    const std::string_view word(argv[i]);
    if (word == "--help" || word == "-h") {
      line.verdict = CommandLine::Verdict::Help;
      return line;
    }
    if (word == "--version") {
      line.verdict = CommandLine::Verdict::Version;
      return line;
    }
  }
  CommandWords& w = line.words;
  if (!parseCommandWords(out, argc, argv, w)) {
    w.version = true;
    line.verdict = CommandLine::Verdict::Usage;
    return line;
  }
  const int modes = modeCount(w);
  if (w.modeConflict || modes >= 2) {
    line.verdict = CommandLine::Verdict::Conflict;
  } else if (modes == 0) {
    w.version = true;
    line.verdict = CommandLine::Verdict::Usage;
  } else {
    line.options = runOptionsOf(w);
  }
  return line;
}

}  // namespace nolt::app
