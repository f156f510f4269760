// SPDX-License-Identifier: MIT
// The table of known images: each entry's CRC text and display name, and
// where the catalog gives one, the image's size; kept in ascending byte
// order of the display names. An entry's position is the index that every
// per-entry count and lookup result refers to. The table built into the
// program holds 32 entries; a DAT file gives another.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace nolt::catalog {

// Entries of the table built into the program.
inline constexpr int kEntryCount = 32;

class RomTable {
 public:
  struct Entry {
    std::uint32_t crc = 0;
    std::string displayName;
    std::optional<std::uint64_t> size;  // the image's size, where the catalog gives it
  };

  // The table built into the program.
  static const RomTable& builtIn();

  // A table of these entries, in the order given (the caller sorts them).
  explicit RomTable(std::vector<Entry> entries);

  int size() const { return static_cast<int>(texts_.size()); }
  // Entry text: 8 lowercase hex digits, a blank, the display name.
  std::string_view entryText(int index) const { return texts_.at(static_cast<std::size_t>(index)); }
  std::string_view crcText(int index) const;
  std::string_view displayName(int index) const;
  std::optional<std::uint64_t> imageSize(int index) const { return sizes_.at(static_cast<std::size_t>(index)); }

  // The first entry in table order with this CRC whose size, where it has
  // one, is length; -1 when there is none.
  int find(std::uint32_t crc, std::uint64_t length) const;
  // True when an entry, of any size, has this CRC.
  bool holdsCrc(std::uint32_t crc) const { return firstWithCrc_.contains(crc); }

 private:
  std::vector<std::string> texts_;
  std::vector<std::optional<std::uint64_t>> sizes_;
  // Every CRC's first entry; entries sharing a CRC (of other sizes) follow
  // it in nextSameCrc_.
  std::unordered_map<std::uint32_t, int> firstWithCrc_;
  std::vector<int> nextSameCrc_;
};

// The first 8 characters of a CRC text read as hexadecimal, in the C
// library's way (a text that is no number gives 0).
std::uint32_t crcTextValue(std::string_view text);

// Index of the entry named by the first 8 characters of crcText (8 lowercase
// hexadecimal digits, as every CRC is written) for an image of length
// bytes, or -1; with a non-zero key the text's value xor the key is tried
// as well.
int findEntryByCrc(const RomTable& table, std::string_view crcText, std::uint32_t crcKey, std::uint64_t length);

}  // namespace nolt::catalog
