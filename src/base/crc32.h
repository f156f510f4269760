// SPDX-License-Identifier: MIT
// CRC-32 as images are identified by it: the standard reflected CRC-32
// (polynomial 0xEDB88320), the value zlib's crc32 gives.
#pragma once

#include <cstddef>
#include <cstdint>

namespace nolt::base {

// Continued from crc; started from 0 it gives zlib's crc32 of the bytes.
// No bytes give 0. libdeflate computes it where the build has it
// (carry-less multiply on processors that offer it), zlib otherwise.
std::uint32_t computeCrc32(std::uint32_t crc, const std::uint8_t* data, std::size_t length);

}  // namespace nolt::base
