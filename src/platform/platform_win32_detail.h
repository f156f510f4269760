// SPDX-License-Identifier: MIT
// Pieces of the Windows platform layer reachable on their own, so that the
// tests can exercise them directly: the name conversions and the copying
// move that a real move takes only across volumes.
#pragma once

#include <string>

#include "platform/platform.h"

namespace nolt::platform::detail {

// UTF-8 to UTF-16. A lone surrogate that narrow() kept comes back as it
// was; bytes that are no UTF-8 at all are read in the ANSI code page, as a
// configuration file saved by an older editor may hold them.
std::wstring widen(const std::string& text);

// UTF-16 to UTF-8; a lone surrogate (possible in NTFS names) is kept in
// the three-byte form so that every name found can be opened again.
std::string narrow(const std::wstring& text);

// The form of a path to hand to the W calls: as given while the full path
// is short, the "\\?\" form of the full path beyond that.
std::wstring systemPath(const std::string& path);

// Copy into a target created with CREATE_NEW, flush it, give it the
// source's times and attributes, then remove the source. On any failure
// the partial target is removed and the source stays.
MoveResult moveByCopying(const std::string& from, const std::string& to);

}  // namespace nolt::platform::detail
