// SPDX-License-Identifier: MIT
// Small rules on text and file names that several layers share: letter
// case of ASCII, hexadecimal digits, CRC texts, and the extension of a name.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace nolt::base {

// ASCII only: the program never changes the case of other bytes, whatever
// the locale.
constexpr char upperAscii(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }
constexpr char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }
std::string toLower(std::string_view text);
bool endsWithNoCase(std::string_view text, std::string_view ending);

// The value of a hexadecimal digit of either case; -1 for any other byte.
constexpr int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Exactly 8 hexadecimal digits of either case, as DAT files write a CRC.
std::optional<std::uint32_t> parseCrcDigits(std::string_view text);

// A CRC as every text of the program shows it: 8 lowercase hexadecimal
// digits with leading zeros.
std::string crcText(std::uint32_t crc);

// True when name ends with one of the extensions of list (each entry starts
// with '.'; a lone "." matches every name); letters compared without case.
bool hasImageExtension(std::string_view name, std::string_view list);

// The text from the last '.' to the end, where a '.' as the first character
// does not count; "." when there is no such dot.
std::string extensionOf(std::string_view name);

// The name cut before its last '.' by the same rule; whole when none.
std::string withoutExtension(std::string_view name);

}  // namespace nolt::base
