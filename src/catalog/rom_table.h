// The table of known images: each entry's CRC text and display name, kept
// in ascending byte order of the display names. An entry's position is the
// index that every per-entry count and lookup result refers to.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace nolt::catalog {

// Entries of the table built into the program.
inline constexpr int kEntryCount = 32;

class RomTable {
 public:
  // The table built into the program.
  static const RomTable& builtIn();

  int size() const { return static_cast<int>(entries_.size()); }
  // Entry text: 8 lowercase hex digits, a blank, the display name.
  std::string_view entryText(int index) const { return entries_.at(static_cast<std::size_t>(index)); }
  std::string_view crcText(int index) const;
  std::string_view displayName(int index) const;

 private:
  explicit RomTable(std::vector<std::string> entries) : entries_(std::move(entries)) {}

  std::vector<std::string> entries_;
};

// The first 8 characters of a CRC text read as hexadecimal, in the C
// library's way (a text that is no number gives 0).
std::uint32_t crcTextValue(std::string_view text);

// Index of the entry named by the first 8 characters of crcText, or -1;
// with a non-zero key the text's value xor the key is tried as well.
int findEntryByCrc(const RomTable& table, std::string_view crcText, std::uint32_t crcKey);

}  // namespace nolt::catalog
