// SPDX-License-Identifier: MIT
// The ZIP format's record signatures and the fixed sizes of its records,
// which the reader, the TorrentZip writer and its form check share.
#pragma once

#include <cstddef>
#include <cstdint>

namespace nolt::archive::zip_format {

inline constexpr std::uint32_t kLocalSignature = 0x04034b50;
inline constexpr std::uint32_t kCentralSignature = 0x02014b50;
inline constexpr std::uint32_t kEndSignature = 0x06054b50;
inline constexpr std::size_t kLocalFixed = 30;
inline constexpr std::size_t kCentralFixed = 46;
inline constexpr std::size_t kEndFixed = 22;

}  // namespace nolt::archive::zip_format
