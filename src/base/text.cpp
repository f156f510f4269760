// SPDX-License-Identifier: MIT
#include "base/text.h"

#include <cstdio>

namespace nolt::base {

namespace {

// Works on names, extensions and CRC texts byte by byte. extensionDot alone decides where an
// extension begins, so extensionOf and withoutExtension cut at the same dot: "a.b.sv" parts into
// "a.b" and ".sv", while ".cfg" has no extension.
std::size_t extensionDot(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  return dot == std::string_view::npos || dot == 0 ? std::string_view::npos : dot;
}

}  // namespace

std::string toLower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = lowerAscii(c);
  return out;
}

bool endsWithNoCase(std::string_view text, std::string_view ending) {
  // Without this check the subtraction below would wrap around for a short text.
  if (text.size() < ending.size()) return false;
  const std::string_view tail = text.substr(text.size() - ending.size());
  for (std::size_t i = 0; i < ending.size(); ++i)
    if (upperAscii(tail[i]) != upperAscii(ending[i])) return false;
  return true;
}

std::optional<std::uint32_t> parseCrcDigits(std::string_view text) {
  if (text.size() != 8) return std::nullopt;
  std::uint32_t value = 0;
  // Digits are 0 to 15, so only a -1 can make this negative, and once set the sign stays through
  // every later OR.
  int bad = 0;
  for (const char c : text) {
    const int digit = hexDigit(c);
    bad |= digit;
    value = value << 4 | std::uint32_t(digit & 15);
  }
  if (bad < 0) return std::nullopt;
  return value;
}

std::string crcText(std::uint32_t crc) {
  // Eight digits and the terminating null.
  char text[9];
  std::snprintf(text, sizeof text, "%08lx", static_cast<unsigned long>(crc));
  return text;
}

// Each entry runs from one dot to the next: ".sv.bin" is tried as ".sv", then ".bin". An empty
// list matches nothing.
bool hasImageExtension(std::string_view name, std::string_view list) {
  std::size_t start = list.find('.');
  while (start != std::string_view::npos) {
    const std::size_t next = list.find('.', start + 1);
    const std::string_view entry = list.substr(start, next == std::string_view::npos ? std::string_view::npos : next - start);
    if (entry.size() == 1 || endsWithNoCase(name, entry)) return true;
    start = next;
  }
  return false;
}

std::string extensionOf(std::string_view name) {
  const std::size_t dot = extensionDot(name);
  return dot == std::string_view::npos ? "." : std::string(name.substr(dot));
}

std::string withoutExtension(std::string_view name) {
  const std::size_t dot = extensionDot(name);
  return std::string(dot == std::string_view::npos ? name : name.substr(0, dot));
}

}  // namespace nolt::base
