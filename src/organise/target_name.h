// SPDX-License-Identifier: MIT
// How a display name becomes the name of a file: the force63 shortening
// for Joliet CDs and the separator rule of the sepX and nosep words.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "base/run_options.h"

namespace nolt::organise {

// Names longer than this are the ones force63 shortens (and audit2 lists).
inline constexpr std::size_t kForce63Limit = 60;

// The separator rule: every blank replaced by sepChar, or removed with
// nosep; nothing else of the name changes.
std::string withSeparators(std::string_view name, const base::NameRules& rules);

// File name (no directory, no extension) that an image with this display
// name gets: the force63 shortening, then the separator rule.
std::string targetBaseName(const base::NameRules& rules, std::string_view displayName);

}  // namespace nolt::organise
