// SPDX-License-Identifier: MIT
// The ClrMamePro text reader: a tokenizer over the bytes and a reader of
// "key value" pairs inside "name ( ... )" blocks.
#include <algorithm>
#include <string>
#include <vector>

#include "catalog/dat_file.h"
#include "catalog/dat_reading.h"

namespace nolt::catalog {

namespace {

using detail::lineMessage;
using detail::quoted;

enum class Tok { End, Open, Close, Word, Quoted };

struct Token {
  Tok kind = Tok::End;
  std::string_view text;  // a word's or quoted value's bytes, within the input
  std::size_t line = 1;
};

bool isControl(std::uint8_t c) { return c < 0x20 || c == 0x7F; }

bool sameWord(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

std::string describe(const Token& t) {
  switch (t.kind) {
    case Tok::End:
      return "the end of the file";
    case Tok::Open:
      return "'('";
    case Tok::Close:
      return "')'";
    case Tok::Word:
      return quoted(t.text);
    case Tok::Quoted:
      return "the quoted value " + quoted(t.text);
  }
  return {};
}

class Tokenizer {
 public:
  // bytes are a piece of the file that begins on the given line; only the
  // file's first piece may open with a UTF-8 byte order mark.
  Tokenizer(std::span<const std::uint8_t> bytes, std::size_t line, bool fileStart) : bytes_(bytes), line_(line) {
    if (fileStart && bytes_.size() >= 3 && bytes_[0] == 0xEF && bytes_[1] == 0xBB && bytes_[2] == 0xBF) pos_ = 3;
  }

  std::size_t line() const { return line_; }

  // The next token, or false with error set where the bytes form none.
  bool next(Token& t, std::string& error) {
    skipBlanks();
    t.line = line_;
    t.text = {};
    if (pos_ >= bytes_.size()) {
      t.kind = Tok::End;
      return true;
    }
    const std::uint8_t c = bytes_[pos_];
    if (c == '(' || c == ')') {
      t.kind = c == '(' ? Tok::Open : Tok::Close;
      ++pos_;
      return true;
    }
    if (c == '"') return quotedValue(t, error);
    if (isControl(c)) return controlCharacter(c, error);
    const std::size_t start = pos_;
    while (pos_ < bytes_.size()) {
      const std::uint8_t b = bytes_[pos_];
      if (b == ' ' || b == '(' || b == ')' || b == '"' || isControl(b)) break;
      ++pos_;
    }
    t.kind = Tok::Word;
    t.text = view(start, pos_);
    return true;
  }

 private:
  void skipBlanks() {
    while (pos_ < bytes_.size()) {
      const std::uint8_t b = bytes_[pos_];
      if (b == '\n') {
        ++line_;
      } else if (b == '\r') {
        // CR LF, or a lone CR, ends one line.
        if (pos_ + 1 < bytes_.size() && bytes_[pos_ + 1] == '\n') ++pos_;
        ++line_;
      } else if (b != ' ' && b != '\t' && b != '\v' && b != '\f') {
        return;
      }
      ++pos_;
    }
  }

  // pos_ is at the opening quote; the value ends at the next quote on the
  // same line, so a lost quote is reported where it was opened.
  bool quotedValue(Token& t, std::string& error) {
    const std::size_t start = ++pos_;
    while (pos_ < bytes_.size()) {
      const std::uint8_t b = bytes_[pos_];
      if (b == '"') {
        t.kind = Tok::Quoted;
        t.text = view(start, pos_);
        ++pos_;
        return true;
      }
      if (b == '\n' || b == '\r') break;
      if (isControl(b) && b != '\t') return controlCharacter(b, error);
      ++pos_;
    }
    error = lineMessage(line_, "a quoted value is not closed on its line");
    return false;
  }

  bool controlCharacter(std::uint8_t c, std::string& error) const {
    static const char kHex[] = "0123456789abcdef";
    error = lineMessage(line_, std::string("control character 0x") + kHex[c >> 4] + kHex[c & 15]);
    return false;
  }

  std::string_view view(std::size_t from, std::size_t to) const {
    return {reinterpret_cast<const char*>(bytes_.data()) + from, to - from};
  }

  std::span<const std::uint8_t> bytes_;
  std::size_t pos_ = 0;
  std::size_t line_ = 1;
};

// A top-level block held whole is refused beyond this.
constexpr std::size_t kMaxBlockBytes = 16u << 20;

// Cuts the input into pieces of one top-level block each, so that the file
// is never held whole: a piece ends after the ')' that closes its block (or
// after a ')' that closes none, or at the end of the input). Parentheses in
// quoted values do not count; a quoted value ends at its quote or at the
// end of its line, as the tokenizer reads it.
class BlockPieces {
 public:
  explicit BlockPieces(const DatInput& input) : input_(input) {}

  // The next piece; empty at the end. False when a block is longer than
  // kMaxBlockBytes.
  bool next(std::span<const std::uint8_t>& piece) {
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(begin_));
    scan_ -= begin_;
    begin_ = 0;
    std::size_t depth = 0;
    bool quoted = false;
    for (;;) {
      for (; scan_ < buffer_.size(); ++scan_) {
        const std::uint8_t b = buffer_[scan_];
        if (quoted) {
          quoted = !(b == '"' || b == '\n' || b == '\r');
        } else if (b == '"') {
          quoted = true;
        } else if (b == '(') {
          ++depth;
        } else if (b == ')' && (depth == 0 || --depth == 0)) {
          return cut(++scan_, piece);
        }
      }
      if (buffer_.size() > kMaxBlockBytes) return false;
      const std::size_t had = buffer_.size();
      // Grow by doubling: a source that hands over a few bytes per read
      // would otherwise cost a reallocation per read.
      if (buffer_.capacity() < had + kReadBytes) buffer_.reserve(std::max(2 * buffer_.capacity(), had + kReadBytes));
      buffer_.resize(had + kReadBytes);
      const std::size_t n = input_(buffer_.data() + had, kReadBytes);
      buffer_.resize(had + n);
      if (n == 0) return cut(buffer_.size(), piece);
    }
  }

 private:
  static constexpr std::size_t kReadBytes = 64 * 1024;

  bool cut(std::size_t end, std::span<const std::uint8_t>& piece) {
    piece = std::span<const std::uint8_t>(buffer_).subspan(0, end);
    begin_ = end;
    return true;
  }

  const DatInput& input_;
  std::vector<std::uint8_t> buffer_;
  std::size_t begin_ = 0;  // where the next piece starts
  std::size_t scan_ = 0;   // how far the buffer has been scanned
};

class ClrMameProReader {
 public:
  ClrMameProReader(const DatInput& input, const DatGameSink& onGame) : pieces_(input), onGame_(onGame) {
    dat_.form = DatForm::ClrMamePro;
  }

  DatReadResult read() {
    bool anyBlock = false;
    std::size_t line = 1;
    for (bool fileStart = true;; fileStart = false) {
      std::span<const std::uint8_t> piece;
      if (!pieces_.next(piece)) {
        return failure(line, "a block is longer than " + std::to_string(kMaxBlockBytes) + " bytes");
      }
      if (piece.empty()) break;
      Tokenizer tokens(piece, line, fileStart);
      tokens_ = &tokens;
      if (!readBlocks(anyBlock)) return failure();
      line = tokens.line();
    }
    if (!anyBlock) return failure(1, "no blocks such as game ( ... ) in the file");
    return {std::move(dat_), {}};
  }

 private:
  // Reads the blocks of one piece of the file.
  bool readBlocks(bool& anyBlock) {
    for (;;) {
      Token name;
      if (!next(name)) return false;
      if (name.kind == Tok::End) return true;
      if (name.kind == Tok::Close) return fail(name.line, "')' closes no block");
      if (name.kind != Tok::Word) return fail(name.line, "expected a block name such as game, not " + describe(name));
      Token open;
      if (!next(open)) return false;
      if (open.kind != Tok::Open) {
        return fail(open.line, "expected '(' after " + quoted(name.text) + ", not " + describe(open));
      }
      anyBlock = true;
      bool ok;
      if (sameWord(name.text, "clrmamepro")) {
        ok = readHeader(name);
      } else if (sameWord(name.text, "game") || sameWord(name.text, "machine")) {
        ok = readGame(name);
      } else {
        ok = skipBlock(name, 1);  // resource and anything else
      }
      if (!ok) return false;
    }
  }

  bool next(Token& t) { return tokens_->next(t, error_); }

  bool fail(std::size_t line, std::string_view text) {
    error_ = lineMessage(line, text);
    return false;
  }

  DatReadResult failure() { return {std::nullopt, std::move(error_)}; }
  DatReadResult failure(std::size_t line, std::string_view text) {
    fail(line, text);
    return failure();
  }

  bool unclosed(const Token& opener, const Token& end) {
    return fail(end.line, "the " + quoted(opener.text) + " block opened on line " + std::to_string(opener.line) +
                              " is not closed");
  }

  bool keep(std::string& to, const Token& key, const Token& value) {
    if (value.text.size() > kDatMaxValueBytes) {
      return fail(value.line, "the value of " + quoted(key.text) + " is longer than " +
                                  std::to_string(kDatMaxValueBytes) + " bytes");
    }
    to.assign(value.text);
    return true;
  }

  // Reads "key value" pairs up to the ')' of the block that opener named,
  // at nesting level depth. onValue takes each key with a word or quoted
  // value; onBlock each key whose value is a block, after its '(', and
  // reads that block to its ')'.
  template <class OnValue, class OnBlock>
  bool readPairs(const Token& opener, std::size_t depth, OnValue onValue, OnBlock onBlock) {
    if (depth > kDatMaxDepth)
      return fail(opener.line, "blocks nest deeper than " + std::to_string(kDatMaxDepth) + " levels");
    for (;;) {
      Token key, value;
      if (!next(key)) return false;
      if (key.kind == Tok::Close) return true;
      if (key.kind == Tok::End) return unclosed(opener, key);
      if (key.kind != Tok::Word) return fail(key.line, "expected a field name, not " + describe(key));
      if (!next(value)) return false;
      switch (value.kind) {
        case Tok::End:
          return unclosed(opener, value);
        case Tok::Close:
          return fail(key.line, "the field " + quoted(key.text) + " has no value");
        case Tok::Open:
          if (!onBlock(key, depth + 1)) return false;
          break;
        case Tok::Word:
        case Tok::Quoted:
          if (!onValue(key, value)) return false;
          break;
      }
    }
  }

  // Passes over a block whose '(' has been read, however it nests.
  bool skipBlock(const Token& opener, std::size_t depth) {
    std::size_t level = depth;
    if (level > kDatMaxDepth)
      return fail(opener.line, "blocks nest deeper than " + std::to_string(kDatMaxDepth) + " levels");
    for (;;) {
      Token t;
      if (!next(t)) return false;
      if (t.kind == Tok::End) return unclosed(opener, t);
      if (t.kind == Tok::Open && ++level > kDatMaxDepth) {
        return fail(t.line, "blocks nest deeper than " + std::to_string(kDatMaxDepth) + " levels");
      }
      if (t.kind == Tok::Close && level-- == depth) return true;
    }
  }

  bool needsValue(const Token& key) {
    return fail(key.line, "the field " + quoted(key.text) + " needs a value, not a block");
  }

  bool readHeader(const Token& opener) {
    return readPairs(
        opener, 1,
        [&](const Token& key, const Token& value) {
          if (sameWord(key.text, "name")) return keep(dat_.name, key, value);
          if (sameWord(key.text, "description")) return keep(dat_.description, key, value);
          if (sameWord(key.text, "version")) return keep(dat_.version, key, value);
          return true;
        },
        [&](const Token& key, std::size_t depth) {
          if (sameWord(key.text, "name") || sameWord(key.text, "description") || sameWord(key.text, "version")) {
            return needsValue(key);
          }
          return skipBlock(key, depth);
        });
  }

  bool readGame(const Token& opener) {
    const std::size_t firstRom = dat_.roms.size();
    std::string name, description;
    const bool ok = readPairs(
        opener, 1,
        [&](const Token& key, const Token& value) {
          if (sameWord(key.text, "name")) return keep(name, key, value);
          if (sameWord(key.text, "description")) return keep(description, key, value);
          if (sameWord(key.text, "rom")) return fail(key.line, "the field \"rom\" needs a block ( ... )");
          return true;
        },
        [&](const Token& key, std::size_t depth) {
          if (sameWord(key.text, "rom")) return readRom(key, depth);
          if (sameWord(key.text, "name") || sameWord(key.text, "description")) return needsValue(key);
          return skipBlock(key, depth);
        });
    // The name may follow the roms.
    if (ok) detail::finishGame(dat_, firstRom, name, description, onGame_);
    return ok;
  }

  bool readRom(const Token& opener, std::size_t depth) {
    detail::RomDraft rom;
    rom.line = opener.line;
    std::string name, status;
    const auto isField = [](std::string_view key) {
      return sameWord(key, "name") || sameWord(key, "size") || sameWord(key, "crc") || sameWord(key, "md5") ||
             sameWord(key, "sha1") || sameWord(key, "sha256") || sameWord(key, "status") || sameWord(key, "flags");
    };
    const bool ok = readPairs(
        opener, depth,
        [&](const Token& key, const Token& value) {
          if (sameWord(key.text, "name")) return keep(name, key, value);
          if (sameWord(key.text, "size")) rom.size = value.text;
          if (sameWord(key.text, "crc")) rom.crc = value.text;
          if (sameWord(key.text, "md5")) rom.md5 = value.text;
          if (sameWord(key.text, "sha1")) rom.sha1 = value.text;
          if (sameWord(key.text, "sha256")) rom.sha256 = value.text;
          // Both spellings are in use for a rom's dump status.
          if (sameWord(key.text, "status") || sameWord(key.text, "flags")) return keep(status, key, value);
          return true;
        },
        [&](const Token& key, std::size_t inner) {
          return isField(key.text) ? needsValue(key) : skipBlock(key, inner);
        });
    if (!ok) return false;
    rom.name = name;
    rom.status = status;
    detail::addRom(dat_, rom);
    return true;
  }

  BlockPieces pieces_;
  const DatGameSink& onGame_;
  Tokenizer* tokens_ = nullptr;  // over the piece being read
  DatFile dat_;
  std::string error_;
};

}  // namespace

DatReadResult readClrMameProDat(const DatInput& input, const DatGameSink& onGame) {
  ClrMameProReader reader(input, onGame);
  return reader.read();
}

DatReadResult readClrMameProDat(std::span<const std::uint8_t> bytes) { return readClrMameProDat(datInputOf(bytes)); }

}  // namespace nolt::catalog
