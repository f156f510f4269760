// SPDX-License-Identifier: MIT
#include "archive/rar/rar_format.h"

#include <algorithm>
#include <vector>

#include "platform/utf8.h"

namespace nolt::archive {

namespace {

std::string utf8FromUtf16(const std::vector<std::uint16_t>& units) {
  std::string out;
  for (std::size_t i = 0; i < units.size(); ++i) {
    std::uint32_t c = units[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
    } else if (c >= 0xD800 && c < 0xE000) {
      c = 0xFFFD;  // half a pair stands for nothing
    }
    platform::appendUtf8(out, c);
  }
  return out;
}

}  // namespace

std::string rarUnicodeName(const std::uint8_t* field, std::size_t size) {
  const std::uint8_t* nul = std::find(field, field + size, 0);
  if (nul == field + size) return {};
  const std::uint8_t* legacy = field;
  const std::size_t legacySize = static_cast<std::size_t>(nul - field);
  const std::uint8_t* in = nul + 1;
  const std::size_t inSize = size - legacySize - 1;
  if (inSize == 0) return {};

  // The packed form: a high byte shared by the characters that use it, then
  // groups of four two-bit codes, each group led by its flag byte:
  //   0: one byte, the low byte of a character whose high byte is 0
  //   1: one byte, the low byte of a character with the shared high byte
  //   2: two bytes, a whole character, low byte first
  //   3: a run of characters taken from the legacy name at the same
  //      positions: a length byte (2 added to its low 7 bits), and when its
  //      top bit is set a correction added to each byte, whose character
  //      then takes the shared high byte
  // Every read is checked against the field, and a run against the legacy
  // name; the name is no longer than the field allows.
  const std::size_t most = std::max(legacySize, inSize);
  std::vector<std::uint16_t> name;
  std::size_t at = 0;
  const std::uint16_t high = static_cast<std::uint16_t>(in[at++] << 8);
  unsigned flags = 0;
  int codesLeft = 0;
  while (at < inSize && name.size() < most) {
    if (codesLeft == 0) {
      flags = in[at++];
      codesLeft = 4;
      if (at >= inSize) break;
    }
    switch ((flags >> 6) & 3) {
      case 0:
        name.push_back(in[at++]);
        break;
      case 1:
        name.push_back(static_cast<std::uint16_t>(high | in[at++]));
        break;
      case 2:
        if (inSize - at < 2) return {};
        name.push_back(static_cast<std::uint16_t>(in[at] | (in[at + 1] << 8)));
        at += 2;
        break;
      case 3: {
        const unsigned length = in[at++];
        unsigned count = (length & 0x7F) + 2;
        if (length & 0x80) {
          if (at >= inSize) return {};
          const std::uint8_t correction = in[at++];
          for (; count > 0 && name.size() < legacySize; --count)
            name.push_back(static_cast<std::uint16_t>(high | static_cast<std::uint8_t>(legacy[name.size()] + correction)));
        } else {
          for (; count > 0 && name.size() < legacySize; --count) name.push_back(legacy[name.size()]);
        }
        break;
      }
    }
    flags <<= 2;
    --codesLeft;
  }
  return utf8FromUtf16(name);
}

}  // namespace nolt::archive
