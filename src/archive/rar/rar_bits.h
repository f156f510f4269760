// SPDX-License-Identifier: MIT
// Bit input and canonical Huffman tables of RAR 2.0 packed data.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace nolt::archive {

inline constexpr std::uint32_t kRarInBufSize = 8192;
// Refill copies the last 32 bytes to the front and loads behind them.
inline constexpr std::uint32_t kRarRefillKeep = 32;
inline constexpr std::uint32_t kRarRefillLoad = kRarInBufSize - kRarRefillKeep;  // 8160

// Callers refill before reading once inAddr passes these marks; the margins
// keep every 16-bit window inside inBuf.
inline constexpr std::uint32_t kRarStepRefillMark = 8162;
inline constexpr std::uint32_t kRarTablesRefillMark = 8167;
inline constexpr std::uint32_t kRarLengthRefillMark = 8187;
// A decoding step that starts with inAddr at or below this mark loads
// nothing. Without a table block it refills only above 8162. A table block
// checks for a refill before each code length; before its last check it has
// read at most a symbol (15 bits), its header (80 bits) and 1027 lengths of
// at most 15 bits each (runs take fewer bits per length), 1939 bytes with
// the bit offset, which keeps inAddr at or below 7939, under 8187.
inline constexpr std::uint32_t kRarNoLoadMark = 6000;

inline constexpr std::uint32_t kRarMainSymbols = 298;
inline constexpr std::uint32_t kRarDistSymbols = 48;
inline constexpr std::uint32_t kRarLenSymbols = 28;
inline constexpr std::uint32_t kRarBitLenSymbols = 19;
inline constexpr std::uint32_t kRarAudioSymbols = 257;
inline constexpr std::uint32_t kRarLzTableSize = kRarMainSymbols + kRarDistSymbols + kRarLenSymbols;  // 374
inline constexpr std::uint32_t kRarMaxTableSize = 4 * kRarAudioSymbols;                             // 1028

// The packed bytes a caller offers, as zlib's next_in and avail_in. The
// decoder takes bytes only when it loads inBuf, and then exactly as many as
// a read of the member's data from the archive would have returned; bytes
// it cannot use yet when it has to wait for more are moved into held.
struct RarFeed {
  const std::uint8_t* nextIn = nullptr;
  std::size_t availIn = 0;
  // No byte follows those offered: the member's data end there, or the
  // archive does.
  bool inputEnd = false;

  // Taken from nextIn while waiting; a load uses them first. Fewer than one
  // load wants, so they always fit.
  std::array<std::uint8_t, kRarInBufSize> held{};
  std::size_t heldCount = 0;
  // Set when a load got fewer bytes than it wanted although more could
  // still come: the decoder would then have read other bytes than a read
  // from the archive. Its suspension rule keeps this from happening.
  bool starved = false;
};

// True when every load that wants up to want bytes gets them as a read from
// the archive would: all there, or nothing more to come.
inline bool rarFeedCovers(const RarFeed& feed, std::size_t want) {
  return feed.inputEnd || feed.heldCount + feed.availIn >= want;
}

// Moves what is offered into held, so the caller may offer the next bytes.
void rarHoldInput(RarFeed& feed);

struct RarBitInput {
  // Two spare zero bytes past the buffer: the refill marks already keep
  // reads below 8192, these only make that a hard bound.
  std::array<std::uint8_t, kRarInBufSize + 2> inBuf{};
  std::uint32_t inAddr = 0;
  std::uint32_t inBit = 0;
  std::uint32_t readTop = 0;
  std::uint32_t packedLeft = 0;
  // Bytes of the member loaded so far, and how far the refills have moved
  // inBuf along them: shifted + inAddr is the read position in the member.
  std::uint64_t loaded = 0;
  std::uint64_t shifted = 0;

  friend bool operator==(const RarBitInput&, const RarBitInput&) = default;
};

// True once reading has gone past the member's packed data: the bits seen
// from then on are not the member's, and a stream of symbols that produce
// no bytes (256 with length 0, table blocks) would never reach its count.
inline bool rarInputOverrun(const RarBitInput& in) {
  const std::uint64_t pos = in.shifted + in.inAddr;
  return pos > in.loaded || (pos == in.loaded && in.inBit > 0);
}

// Codes up to this long are looked up by their first bits in one step.
inline constexpr std::uint32_t kRarQuickBits = 10;

struct RarDecodeTable {
  std::uint32_t maxNum = 0;
  std::array<std::uint32_t, 16> decodeLen{};
  std::array<std::uint32_t, 16> decodePos{};
  // Sized for the largest alphabet; entries a build does not fill keep
  // their earlier values.
  std::array<std::uint32_t, kRarMainSymbols> decodeNum{};
  // By the first kRarQuickBits bits: the code's length and symbol, where
  // the search over decodeLen gives a length of at most kRarQuickBits for
  // every code that starts so (0: longer, searched).
  std::array<std::uint8_t, 1u << kRarQuickBits> quickLen{};
  std::array<std::uint16_t, 1u << kRarQuickBits> quickNum{};

  friend bool operator==(const RarDecodeTable&, const RarDecodeTable&) = default;
};

// Every table and the length history kept between table blocks.
struct RarTables {
  RarDecodeTable main;
  RarDecodeTable dist;
  RarDecodeTable len;
  RarDecodeTable bitLen;
  std::array<RarDecodeTable, 4> audio;
  std::array<std::uint8_t, kRarMaxTableSize> oldLengths{};
  bool audioBlock = false;
  std::uint32_t channels = 1;
  std::uint32_t currentChannel = 0;

  friend bool operator==(const RarTables&, const RarTables&) = default;
};

// Loads inBuf from the feed: up to 8192 bytes at the start of a member, up
// to 8160 behind the 32 kept ones on a refill, never more than packedLeft.
void rarFillInput(RarBitInput& in, RarFeed& feed);
void rarRefillInput(RarBitInput& in, RarFeed& feed);

inline std::uint32_t rarGetBits(const RarBitInput& in) {
  const std::uint32_t a = in.inAddr;
  const std::uint32_t bits = (std::uint32_t{in.inBuf[a]} << 16) | (std::uint32_t{in.inBuf[a + 1]} << 8) | in.inBuf[a + 2];
  return (bits >> (8 - in.inBit)) & 0xFFFF;
}

inline void rarAddBits(RarBitInput& in, std::uint32_t n) {
  in.inBit += n;
  in.inAddr += in.inBit >> 3;
  in.inBit &= 7;
}

// Reads n (0 to 16) bits and consumes them.
inline std::uint32_t rarReadBits(RarBitInput& in, std::uint32_t n) {
  if (n == 0) return 0;
  const std::uint32_t v = rarGetBits(in) >> (16 - n);
  rarAddBits(in, n);
  return v;
}

void rarMakeDecodeTable(const std::uint8_t* lengths, RarDecodeTable& table, std::uint32_t size);
// A code longer than kRarQuickBits, whose first 16 bits are b.
std::uint32_t rarDecodeLongSymbol(RarBitInput& in, const RarDecodeTable& table, std::uint32_t b);

// Inline: most symbols are one table lookup, and a call would cost as much.
inline std::uint32_t rarDecodeSymbol(RarBitInput& in, const RarDecodeTable& table) {
  const std::uint32_t b = rarGetBits(in) & 0xFFFE;
  const std::uint32_t q = b >> (16 - kRarQuickBits);
  if (const std::uint32_t len = table.quickLen[q]) {
    rarAddBits(in, len);
    return table.quickNum[q];
  }
  return rarDecodeLongSymbol(in, table, b);
}
void rarReadTables(RarBitInput& in, RarTables& tables, RarFeed& feed);

// Reads in's bits as rarDecodeSymbol and rarReadBits do, through a 64-bit
// buffer taken whole from inBuf, so that a symbol waits on one table read,
// not on three byte reads as well. For runs of steps that keep inAddr at
// or below kRarStepRefillMark, where the 8 bytes it takes lie in inBuf;
// sync() gives in the position read to.
class RarFastBits {
 public:
  explicit RarFastBits(RarBitInput& in) : in_(in) { loadAt(in.inAddr * 8 + in.inBit); }

  std::uint32_t symbol(const RarDecodeTable& table) {
    if (held_ < 16) loadAt(position());
    const auto b = static_cast<std::uint32_t>(bits_ >> 48) & 0xFFFE;
    const std::uint32_t q = b >> (16 - kRarQuickBits);
    if (const std::uint32_t len = table.quickLen[q]) {
      skip(len);
      return table.quickNum[q];
    }
    sync();
    const std::uint32_t symbol = rarDecodeLongSymbol(in_, table, b);
    loadAt(in_.inAddr * 8 + in_.inBit);
    return symbol;
  }

  // n is 0 to 16.
  std::uint32_t read(std::uint32_t n) {
    if (n == 0) return 0;
    if (held_ < 16) loadAt(position());
    const auto v = static_cast<std::uint32_t>(bits_ >> (64 - n));
    skip(n);
    return v;
  }

  void sync() const {
    const std::uint32_t pos = position();
    in_.inAddr = pos >> 3;
    in_.inBit = pos & 7;
  }

 private:
  // The read position follows from the bits still held, so a step updates
  // only those.
  std::uint32_t position() const { return end_ * 8 - held_; }
  void loadAt(std::uint32_t pos) {
    // One load of eight bytes, the first the most significant.
    std::uint64_t w;
    std::memcpy(&w, &in_.inBuf[pos >> 3], sizeof w);
    if constexpr (std::endian::native == std::endian::little) w = __builtin_bswap64(w);
    bits_ = w << (pos & 7);
    held_ = 64 - (pos & 7);
    end_ = (pos >> 3) + 8;
  }
  void skip(std::uint32_t n) {
    bits_ <<= n;
    held_ -= n;
  }

  RarBitInput& in_;
  std::uint64_t bits_ = 0;
  std::uint32_t held_ = 0;
  std::uint32_t end_ = 0;  // the byte after those loaded into bits_
};

// The same calls straight on a RarBitInput, for single steps.
struct RarInputBits {
  RarBitInput& in;
  std::uint32_t symbol(const RarDecodeTable& table) { return rarDecodeSymbol(in, table); }
  std::uint32_t read(std::uint32_t n) { return rarReadBits(in, n); }
  void sync() const {}
};

}  // namespace nolt::archive
