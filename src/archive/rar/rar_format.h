// SPDX-License-Identifier: MIT
// Facts of the RAR 1.5-4 format that both RAR readers rely on: our own
// reader of RAR 1.5 to 2.0 members and the header reading for the members
// libarchive decodes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace nolt::archive {

// The marker block that starts every RAR 1.5-4 archive.
inline constexpr std::array<std::uint8_t, 7> kRarMarker = {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x00};

// The packing method of a member stored as it is.
inline constexpr std::uint8_t kRarMethodStored = 0x30;

// Unpack versions: RAR 2.0 packs with version 20, the last one our own
// decoder reads (later ones go to libarchive); versions below it are
// RAR 1.5's, of another algorithm.
inline constexpr std::uint8_t kRar20Version = 20;

// Member names are cut to this many bytes.
inline constexpr std::size_t kRarMaxName = 259;

// File header flags.
inline constexpr std::uint16_t kRarFileFromPrevious = 0x0001;  // continued from the volume before
inline constexpr std::uint16_t kRarFileToNext = 0x0002;        // continued in the next volume
inline constexpr std::uint16_t kRarFileEncrypted = 0x0004;
inline constexpr std::uint16_t kRarFileUnicodeName = 0x0200;   // the name field holds a Unicode name too

// A name field marked with kRarFileUnicodeName: the name in the archiver's
// code page, a NUL, then the Unicode name in RAR's packed form. The Unicode
// name in UTF-8; empty when the field holds none that can be read.
std::string rarUnicodeName(const std::uint8_t* field, std::size_t size);

}  // namespace nolt::archive
