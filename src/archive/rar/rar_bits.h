// Bit input and canonical Huffman tables of RAR 2.0 packed data.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>

inline constexpr std::uint32_t kRarInBufSize = 8192;
// Refill copies the last 32 bytes to the front and loads behind them.
inline constexpr std::uint32_t kRarRefillKeep = 32;
inline constexpr std::uint32_t kRarRefillLoad = kRarInBufSize - kRarRefillKeep;  // 8160

// Callers refill before reading once inAddr passes these marks; the margins
// keep every 16-bit window inside inBuf.
inline constexpr std::uint32_t kRarStepRefillMark = 8162;
inline constexpr std::uint32_t kRarTablesRefillMark = 8167;
inline constexpr std::uint32_t kRarLengthRefillMark = 8187;

inline constexpr std::uint32_t kRarMainSymbols = 298;
inline constexpr std::uint32_t kRarDistSymbols = 48;
inline constexpr std::uint32_t kRarLenSymbols = 28;
inline constexpr std::uint32_t kRarBitLenSymbols = 19;
inline constexpr std::uint32_t kRarAudioSymbols = 257;
inline constexpr std::uint32_t kRarLzTableSize = kRarMainSymbols + kRarDistSymbols + kRarLenSymbols;  // 374
inline constexpr std::uint32_t kRarMaxTableSize = 4 * kRarAudioSymbols;                             // 1028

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
};

// True once reading has gone past the member's packed data: the bits seen
// from then on are not the member's, and a stream of symbols that produce
// no bytes (256 with length 0, table blocks) would never reach its count.
inline bool rarInputOverrun(const RarBitInput& in) {
  const std::uint64_t pos = in.shifted + in.inAddr;
  return pos > in.loaded || (pos == in.loaded && in.inBit > 0);
}

struct RarDecodeTable {
  std::uint32_t maxNum = 0;
  std::array<std::uint32_t, 16> decodeLen{};
  std::array<std::uint32_t, 16> decodePos{};
  // Sized for the largest alphabet; entries a build does not fill keep
  // their earlier values.
  std::array<std::uint32_t, kRarMainSymbols> decodeNum{};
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
};

void rarFillInput(RarBitInput& in, std::FILE* file);
void rarRefillInput(RarBitInput& in, std::FILE* file);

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
std::uint32_t rarDecodeSymbol(RarBitInput& in, const RarDecodeTable& table);
void rarReadTables(RarBitInput& in, RarTables& tables, std::FILE* file);
