// SPDX-License-Identifier: MIT
// Split images: the continuation parts of an image stored as numbered
// files (game.1, game.2, ... or SFgamea.078, SFgameb.078, ...) appended to
// its first part, and the whole written beside them as one .smd file.
#pragma once

#include <cstdint>
#include <string>

#include "base/services.h"
#include "scan/work_buffer.h"

namespace nolt::scan {

// The header that a continuation part of a split image may carry.
inline constexpr std::uint32_t kPartHeader = 512;

// True when the name starts a join: it ends with ".1" or ".078".
bool startsMultipart(const std::string& name);

// Appends the parts that follow name (in directory) to the first length
// bytes of the work buffer, writes the joined image beside them, and
// returns the new length (length itself when no part follows).
std::uint32_t joinMultipart(const base::Services& services, bool quiet, WorkBuffer& work, const std::string& directory,
                            const std::string& name, std::uint32_t length);

}  // namespace nolt::scan
