// SPDX-License-Identifier: MIT
#include "catalog/dat_file.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "base/text.h"
#include "catalog/dat_reading.h"

namespace nolt::catalog {

namespace detail {

// Rejects empty text, signs, blanks and values that do not fit in 64 bits; leading zeros are
// accepted.
std::optional<std::uint64_t> parseSize(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Tests before multiplying, because unsigned overflow would wrap silently. The maximum is
    // 18446744073709551615: after 1844674407370955161 a digit 5 still passes, while a 6 lowers the
    // limit to 1844674407370955160 and is refused.
    if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

std::string lineMessage(std::size_t line, std::string_view text) {
  std::string out = "line " + std::to_string(line) + ": ";
  out += text;
  return out;
}

std::string quoted(std::string_view value) {
  constexpr std::size_t kShown = 40;
  std::string out = "\"";
  for (std::size_t i = 0; i < value.size() && i < kShown; ++i) {
    // Taken as unsigned so that bytes from 0x80 up, as in UTF-8 names, do not compare as negative
    // and turn into '?'.
    const auto c = static_cast<unsigned char>(value[i]);
    out += (c < 0x20 || c == 0x7F) ? '?' : static_cast<char>(c);
  }
  if (value.size() > kShown) out += "...";
  out += '"';
  return out;
}

namespace {

// The rom with only its name and line, and why it cannot be taken.
void addUnusable(DatFile& dat, const RomDraft& rom, std::string why) {
  // Starts from a fresh DatRom, so a size or crc that addRom had already parsed is not carried
  // along with the problem.
  DatRom out;
  out.name = rom.name;
  out.problem = std::move(why);
  out.line = rom.line;
  dat.roms.push_back(std::move(out));
}

}  // namespace

void addRom(DatFile& dat, const RomDraft& rom) {
  DatRom out;
  // An absent field is no problem and stays unset; only one that is present but malformed makes
  // the rom unusable.
  if (rom.size) {
    out.size = parseSize(*rom.size);
    if (!out.size) return addUnusable(dat, rom, "its size " + quoted(*rom.size) + " is not a decimal number");
  }
  if (rom.crc) {
    out.crc = base::parseCrcDigits(*rom.crc);
    if (!out.crc) return addUnusable(dat, rom, "its crc " + quoted(*rom.crc) + " is not 8 hexadecimal digits");
  }
  // Each pair binds a draft field to the digest in out that it fills, so writing second writes
  // out. The order must match kinds below, as both are indexed by i.
  const std::pair<const std::optional<std::string_view>&, base::Digest&> hashes[] = {
      {rom.md5, out.md5}, {rom.sha1, out.sha1}, {rom.sha256, out.sha256}};
  const base::HashKind kinds[] = {base::HashKind::Md5, base::HashKind::Sha1, base::HashKind::Sha256};
  for (std::size_t i = 0; i < 3; ++i) {
    const std::optional<std::string_view>& text = hashes[i].first;
    if (!text) continue;
    const std::optional<base::Digest> digest = base::parseDigest(kinds[i], *text);
    if (!digest) {
      return addUnusable(dat, rom, "its " + std::string(base::hashField(kinds[i])) + " " + quoted(*text) + " is not " +
                                       std::to_string(2 * base::digestBytes(kinds[i])) + " hexadecimal digits");
    }
    hashes[i].second = *digest;
  }
  out.name = rom.name;
  out.status = rom.status;
  out.line = rom.line;
  dat.roms.push_back(std::move(out));
}

void finishGame(DatFile& dat, std::size_t firstRom, const std::string& name, const std::string& description,
                const DatGameSink& onGame) {
  // Raised before the loop so that numbers start at 1. A game without roms is counted too, and its
  // sink call gets an empty span.
  ++dat.games;
  for (std::size_t i = firstRom; i < dat.roms.size(); ++i) {
    dat.roms[i].game = name;
    dat.roms[i].gameDescription = description;
    dat.roms[i].gameNumber = dat.games;
  }
  if (!onGame) return;
  // The span points into dat.roms and its elements are destroyed by the resize below, so the sink
  // must move or copy what it keeps before it returns.
  onGame(std::span<DatRom>(dat.roms).subspan(firstRom));
  dat.roms.resize(firstRom);
}

}  // namespace detail

const base::Digest& strongestHash(const DatRom& rom) {
  if (rom.sha256.given()) return rom.sha256;
  if (rom.sha1.given()) return rom.sha1;
  return rom.md5;
}

DatInput datInputOf(std::span<const std::uint8_t> bytes) {
  // The closure holds the read position but only a view of the bytes, which must outlive it.
  return [bytes, at = std::size_t{0}](std::uint8_t* into, std::size_t room) mutable {
    const std::size_t n = std::min(room, bytes.size() - at);
    std::copy_n(bytes.data() + at, n, into);
    at += n;
    return n;
  };
}

DatReadResult readDat(std::span<const std::uint8_t> bytes) { return readDat(datInputOf(bytes)); }

DatReadResult readDat(const DatInput& input, const DatGameSink& onGame) {
  // The form is told from the first bytes, which are then given to the
  // reader before the rest.
  constexpr std::size_t kPeek = 4096;
  std::vector<std::uint8_t> head(kPeek);
  std::size_t got = 0;
  // One call may return fewer bytes than asked for, so it is repeated until the buffer is full or
  // the input ends.
  while (got < head.size()) {
    const std::size_t n = input(head.data() + got, head.size() - got);
    if (n == 0) break;
    got += n;
  }
  head.resize(got);
  // Replays head, then goes on with input. Both are held by reference, which works because the
  // reader finishes before this function returns. An input that ended during the peek is called
  // again, so it must keep returning 0.
  const DatInput rest = [&head, &input, at = std::size_t{0}](std::uint8_t* into, std::size_t room) mutable {
    if (at < head.size()) {
      const std::size_t n = std::min(room, head.size() - at);
      std::copy_n(head.data() + at, n, into);
      at += n;
      return n;
    }
    return input(into, room);
  };
  // UTF-16 XML opens with its byte order mark; everything else is told by
  // its first character after an optional UTF-8 one and blanks.
  if (head.size() >= 2 && ((head[0] == 0xFE && head[1] == 0xFF) || (head[0] == 0xFF && head[1] == 0xFE))) {
    return readLogiqxDat(rest, onGame);
  }
  std::size_t i = 0;
  // Moves only the detection index; the reader still receives the mark and the blanks.
  if (head.size() >= 3 && head[0] == 0xEF && head[1] == 0xBB && head[2] == 0xBF) i = 3;
  while (i < head.size() && (head[i] == ' ' || head[i] == '\t' || head[i] == '\r' || head[i] == '\n')) ++i;
  if (i < head.size() && head[i] == '<') return readLogiqxDat(rest, onGame);
  // Empty input, or 4096 bytes of nothing but blanks, also ends up here.
  return readClrMameProDat(rest, onGame);
}

}  // namespace nolt::catalog
