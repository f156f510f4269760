// SPDX-License-Identifier: MIT
// NoltSV.db: the entries owned, as found by earlier runs. Four bytes of
// magic, a big-endian format word, then one big-endian CRC-32 record per
// entry owned, in table order.
#pragma once

#include <cstddef>
#include <cstdint>

namespace nolt::catalog {

inline constexpr const char* kDatabaseFile = "NoltSV.db";
inline constexpr char kDatabaseMagic[] = "NOLT";
inline constexpr std::size_t kDatabaseRecordSize = 4;
// Only the last byte of the format word is checked when reading.
inline constexpr std::uint32_t kDatabaseFormat = 32;

}  // namespace nolt::catalog
