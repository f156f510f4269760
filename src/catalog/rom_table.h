// SPDX-License-Identifier: MIT
// The table of known images: a record per image (CRC, size where the
// catalog gives one, display name), kept in ascending byte order of the
// display names. An entry's position is the index that every per-entry
// count and lookup result refers to. The table built into the program
// holds 32 entries; a DAT file gives another.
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

struct RomEntry {
  std::uint32_t crc = 0;
  std::optional<std::uint64_t> size;  // the image's size, where the catalog gives it
  std::string displayName;
};

class RomTable {
 public:
  // The table built into the program.
  static const RomTable& builtIn();

  // A table of these entries, in the order given (the caller sorts them).
  explicit RomTable(std::vector<RomEntry> entries);

  int size() const { return static_cast<int>(entries_.size()); }
  const RomEntry& entry(int index) const { return entries_.at(static_cast<std::size_t>(index)); }
  std::uint32_t crc(int index) const { return entry(index).crc; }
  std::string_view displayName(int index) const { return entry(index).displayName; }

  // The first entry in table order with this CRC whose size, where it has
  // one, is length; -1 when there is none.
  int find(std::uint32_t crc, std::uint64_t length) const;
  // True when an entry, of any size, has this CRC.
  bool holdsCrc(std::uint32_t crc) const { return firstWithCrc_.contains(crc); }

 private:
  std::vector<RomEntry> entries_;
  // Every CRC's first entry; entries sharing a CRC (of other sizes) follow
  // it in nextSameCrc_.
  std::unordered_map<std::uint32_t, int> firstWithCrc_;
  std::vector<int> nextSameCrc_;
};

// The entry an image of length bytes with this CRC is: the one whose CRC
// it is, else, with a non-zero key, the one whose CRC is the image's xor
// the key; -1 when there is none.
int findEntry(const RomTable& table, std::uint32_t crc, std::uint32_t crcKey, std::uint64_t length);

}  // namespace nolt::catalog
