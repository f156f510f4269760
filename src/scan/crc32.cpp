/*
 * Computes a reflected CRC-32 eight bytes per step through tables built at compile time, then
 * bytewise for the last zero to seven.
 */
#include "scan/crc32.h"

#include <array>
#include <bit>
#include <cstring>

namespace {

// Slicing by 8: eight tables let the main loop take 8 bytes per step with
// independent lookups; the result is the plain table-driven CRC.
using Tables = std::array<std::array<std::uint32_t, 256>, 8>;

constexpr Tables makeTables() {
  Tables t{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    t[0][i] = c;
  }
  // t[s][i] carries byte i past s further zero bytes; row 0 must be complete first.
  for (std::uint32_t i = 0; i < 256; ++i)
    for (int s = 1; s < 8; ++s) t[s][i] = (t[s - 1][i] >> 8) ^ t[0][t[s - 1][i] & 0xFF];
  return t;
}

constexpr Tables kTables = makeTables();

}  // namespace

std::uint32_t computeCrc32(std::uint32_t crc, const std::uint8_t* data, std::size_t length) {
  if (data == nullptr) return 0;
  // Undoes the final inversion of an earlier call, so its result can be passed back as crc to
  // continue.
  std::uint32_t c = ~crc;
  while (length >= 8) {
    std::uint32_t lo, hi;
    std::memcpy(&lo, data, 4);
    std::memcpy(&hi, data + 4, 4);
    if constexpr (std::endian::native == std::endian::big) {
      lo = __builtin_bswap32(lo);
      hi = __builtin_bswap32(hi);
    }
    // The old state overlaps only the first four bytes; byte 0 has seven after it, hence table 7.
    lo ^= c;
    c = kTables[7][lo & 0xFF] ^ kTables[6][(lo >> 8) & 0xFF] ^ kTables[5][(lo >> 16) & 0xFF] ^ kTables[4][lo >> 24] ^
        kTables[3][hi & 0xFF] ^ kTables[2][(hi >> 8) & 0xFF] ^ kTables[1][(hi >> 16) & 0xFF] ^ kTables[0][hi >> 24];
    data += 8;
    length -= 8;
  }
  while (length--) c = kTables[0][(c ^ *data++) & 0xFF] ^ (c >> 8);
  return ~c;
}
