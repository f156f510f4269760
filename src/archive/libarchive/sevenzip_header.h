// SPDX-License-Identifier: MIT
// Our own reading of a 7z archive's header: every entry with its size,
// stored CRC, encryption and the decoder memory its coders declare. A
// header that is itself packed (the usual case) is unpacked through the
// decoder the caller gives, after its own coder was checked the same way.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "archive/libarchive/member_listing.h"
#include "platform/file.h"

namespace nolt::archive {

// Unpacks LZMA data: the coder's 5 property bytes, the packed bytes and the
// size they unpack to; nothing when they do not unpack to exactly that.
using LzmaDecoder = std::function<std::optional<std::vector<std::uint8_t>>(
    const std::uint8_t* properties, const std::vector<std::uint8_t>& packed, std::uint64_t unpackedSize)>;

// More entries than any collection archive holds; a header listing more is
// refused rather than spent memory on.
inline constexpr std::uint64_t kMaxSevenZipEntries = 100000;

// Header bytes, packed or unpacked, read at most; far more than a header
// of kMaxSevenZipEntries entries takes.
inline constexpr std::uint64_t kMaxSevenZipHeader = 16ull * 1024 * 1024;

bool isSevenZip(platform::File& file);

Listing listSevenZip(platform::File& file, const LzmaDecoder& decodeLzma);

}  // namespace nolt::archive
