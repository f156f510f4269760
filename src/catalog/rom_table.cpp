// SPDX-License-Identifier: MIT
#include "catalog/rom_table.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <optional>

namespace nolt::catalog {

namespace {

// Also places the display name, which starts one past this length, after the blank.
constexpr std::size_t kCrcTextLength = 8;

// Each text is 8 lowercase hex digits, one blank and the name, in ascending byte order of the
// names: "Block Buster &" precedes "Block Buster (" because '&' is 0x26 and '(' is 0x28. The count
// must match kEntryCount: a surplus text does not compile, and a shortfall leaves empty views on
// which substr throws in builtInEntries.
constexpr std::array<std::string_view, kEntryCount> kBuiltIn = {
    "8dbb2c53 Alien (199x) (Supervision)",
    "7e05d84f Block Buster & Cross High (199x) (Supervision)",
    "0a3db285 Block Buster (199x) (-)",
    "5e6706b9 Brain Power (199x) (Supervision)",
    "8847c439 Carrier (199x) (Travellmate)",
    "e0266ce7 Cave Wonder (1992) (Bon Treasure)",
    "c92382ce Challenger Tank (199x) (-)",
    "4a458aa8 Chimera (199x) (Supervision)",
    "10dcc110 Crystball (199x) (Travellmate)",
    "32ccdf89 Delta Hero (1992) (Bon Treasure)",
    "01cb8364 Eagle Plan (1992) (GTC Inc)",
    "a6cbb074 Earth Defender (1992) (Bon Treasure)",
    "917cab48 Fatal Craft (1992) (Bon Treasure)",
    "581703be Galaxy Fighter (1992) (Thin Chen Enterprise)",
    "cef3f295 Grand Prix (1992) (Bon Treasure)",
    "112f5eed Happy Pairs (1992) (Sachen)",
    "6bd7c885 Hash Block (1991) (GTC Inc)",
    "25ddd6e1 Hero Kid (1992) (-)",
    "7d8a607f Jacky Lucky (199x) (-)",
    "aa4372d4 Jaguar Bomber (1992) (Bon Treasure)",
    "32e68d6f Juggler (1992) (Bon Treasure)",
    "6f8abaf9 Linear Racing (199x) (-)",
    "e406a91c Magincross (1992) (Thin Chen Enterprise)",
    "85dc8111 Olympic Trials (199x) (-)",
    "748f9dae P-52 Sea Battle (199x) (-)",
    "17a4ca40 Penguin Hideout (1992) (Thin Chen Enterprise)",
    "531f0b51 Police Bust (199x) (Bon Treasure)",
    "45204dc4 Soccer Champion (199x) (-)",
    "d46ab5e0 Super Block (1992) (Bon Treasure)",
    "59c7ff64 Super Kong (1992) (Thin Chen Enterprise)",
    "3d5f3964 Tasac 2010 (1992) (Thin Chen Enterprise)",
    "bd004cb7 Tennis Pro '92 (1992) (B.I.T.S)",
};

// The value of a CRC text as an entry's text holds it: 8 lowercase
// hexadecimal digits; any other text names no entry.
std::optional<std::uint32_t> crcOfText(std::string_view text) {
  if (text.size() < kCrcTextLength) return std::nullopt;
  std::uint32_t value = 0;
  for (const char c : text.substr(0, kCrcTextLength)) {
    std::uint32_t digit;
    if (c >= '0' && c <= '9') digit = std::uint32_t(c - '0');
    else if (c >= 'a' && c <= 'f') digit = std::uint32_t(c - 'a' + 10);
    else return std::nullopt;
    // Each digit shifts the earlier ones up four bits, so "0000001f" ends as 1 * 16 + 15 = 31.
    // Eight digits fill the 32 bits exactly.
    value = value << 4 | digit;
  }
  return value;
}

std::vector<RomTable::Entry> builtInEntries() {
  std::vector<RomTable::Entry> entries;
  for (const std::string_view text : kBuiltIn) {
    // These entries carry no size, so find accepts them for an image of any length.
    entries.push_back({crcTextValue(text), std::string(text.substr(kCrcTextLength + 1)), std::nullopt});
  }
  return entries;
}

}  // namespace

// The table is built on the first call and then shared, so the reference stays valid until the
// program's statics are destroyed.
const RomTable& RomTable::builtIn() {
  static const RomTable table(builtInEntries());
  return table;
}

RomTable::RomTable(std::vector<Entry> entries) {
  texts_.reserve(entries.size());
  sizes_.reserve(entries.size());
  nextSameCrc_.assign(entries.size(), -1);
  firstWithCrc_.reserve(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    Entry& e = entries[i];
    char crc[16];
    // The zero padding keeps the CRC at 8 digits (0xa3db285 becomes "0a3db285"); crcText and
    // displayName cut at fixed positions and rely on it.
    std::snprintf(crc, sizeof crc, "%08lx ", static_cast<unsigned long>(e.crc));
    std::string text = std::move(e.displayName);
    text.insert(0, crc);
    texts_.push_back(std::move(text));
    sizes_.push_back(e.size);
    // Entries sharing a CRC are chained in table order; chains are short.
    const int at = static_cast<int>(i);
    // try_emplace leaves an existing CRC's index alone, so the map keeps pointing at the earliest
    // entry.
    const auto [first, added] = firstWithCrc_.try_emplace(e.crc, at);
    if (added) continue;
    // Walks to the chain's end, marked by -1, and appends there. If entries 4, 7 and 9 share a
    // CRC, the map holds 4 and the links run 4 to 7 to 9.
    int last = first->second;
    while (nextSameCrc_[static_cast<std::size_t>(last)] >= 0) last = nextSameCrc_[static_cast<std::size_t>(last)];
    nextSameCrc_[static_cast<std::size_t>(last)] = at;
  }
}

std::string_view RomTable::crcText(int index) const { return entryText(index).substr(0, kCrcTextLength); }

std::string_view RomTable::displayName(int index) const { return entryText(index).substr(kCrcTextLength + 1); }

// Walks the CRC's chain and skips entries whose size differs: with sizes 32768 and then 65536
// under one CRC, length 65536 gives the second. An entry without a size matches at once and hides
// those chained after it.
int RomTable::find(std::uint32_t crc, std::uint64_t length) const {
  const auto found = firstWithCrc_.find(crc);
  if (found == firstWithCrc_.end()) return -1;
  for (int i = found->second; i >= 0; i = nextSameCrc_[static_cast<std::size_t>(i)]) {
    const std::optional<std::uint64_t>& size = sizes_[static_cast<std::size_t>(i)];
    if (!size || *size == length) return i;
  }
  return -1;
}

std::uint32_t crcTextValue(std::string_view text) {
  // strtoul needs a closing NUL, and the view may run straight on into the name, hence the copy.
  const std::string digits(text.substr(0, kCrcTextLength));
  return static_cast<std::uint32_t>(std::strtoul(digits.c_str(), nullptr, 16));
}

int findEntryByCrc(const RomTable& table, std::string_view crcText, std::uint32_t crcKey, std::uint64_t length) {
  // Without this check an empty text would count as 0 below, and the key itself would be looked up
  // as a CRC.
  if (crcText.empty()) return -1;
  const std::optional<std::uint32_t> crc = crcOfText(crcText);
  const int direct = crc ? table.find(*crc, length) : -1;
  // A direct match wins over a keyed one. With key 0x0000ffff, "12345678" is looked up first as
  // 0x12345678, then as 0x1234a987.
  if (direct >= 0 || crcKey == 0) return direct;
  // The keyed form is written out and read back, as the text search of a
  // CRC text always was: a text that is no number counts as 0.
  return table.find(crcTextValue(crcText) ^ crcKey, length);
}

}  // namespace nolt::catalog
