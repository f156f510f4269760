// SPDX-License-Identifier: MIT
// UTF-8 encoding of one code point, shared by the Windows names and the
// archive readers' Unicode names. It lives here, the lowest layer, so that
// both can reach it; it touches nothing of the system.
#pragma once

#include <cstdint>
#include <string>

namespace nolt::platform {

// Appends c in UTF-8; a lone surrogate is encoded as any other code point.
inline void appendUtf8(std::string& out, std::uint32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace nolt::platform
