// Facts of the RAR 1.5-4 format that both RAR readers rely on: our own
// reader of RAR 1.5 to 2.0 members and the header reading for the members
// libarchive decodes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace nolt::archive {

// The marker block that starts every RAR 1.5-4 archive.
inline constexpr std::array<std::uint8_t, 7> kRarMarker = {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x00};

// Member names are cut to this many bytes.
inline constexpr std::size_t kRarMaxName = 259;

}  // namespace nolt::archive
