// SPDX-License-Identifier: MIT
#include "catalog/rom_table.h"

#include <array>

namespace nolt::catalog {

namespace {

struct BuiltInEntry {
  std::uint32_t crc;
  std::string_view displayName;
};

constexpr std::array<BuiltInEntry, kEntryCount> kBuiltIn = {{
    {0x8dbb2c53, "Alien (199x) (Supervision)"},
    {0x7e05d84f, "Block Buster & Cross High (199x) (Supervision)"},
    {0x0a3db285, "Block Buster (199x) (-)"},
    {0x5e6706b9, "Brain Power (199x) (Supervision)"},
    {0x8847c439, "Carrier (199x) (Travellmate)"},
    {0xe0266ce7, "Cave Wonder (1992) (Bon Treasure)"},
    {0xc92382ce, "Challenger Tank (199x) (-)"},
    {0x4a458aa8, "Chimera (199x) (Supervision)"},
    {0x10dcc110, "Crystball (199x) (Travellmate)"},
    {0x32ccdf89, "Delta Hero (1992) (Bon Treasure)"},
    {0x01cb8364, "Eagle Plan (1992) (GTC Inc)"},
    {0xa6cbb074, "Earth Defender (1992) (Bon Treasure)"},
    {0x917cab48, "Fatal Craft (1992) (Bon Treasure)"},
    {0x581703be, "Galaxy Fighter (1992) (Thin Chen Enterprise)"},
    {0xcef3f295, "Grand Prix (1992) (Bon Treasure)"},
    {0x112f5eed, "Happy Pairs (1992) (Sachen)"},
    {0x6bd7c885, "Hash Block (1991) (GTC Inc)"},
    {0x25ddd6e1, "Hero Kid (1992) (-)"},
    {0x7d8a607f, "Jacky Lucky (199x) (-)"},
    {0xaa4372d4, "Jaguar Bomber (1992) (Bon Treasure)"},
    {0x32e68d6f, "Juggler (1992) (Bon Treasure)"},
    {0x6f8abaf9, "Linear Racing (199x) (-)"},
    {0xe406a91c, "Magincross (1992) (Thin Chen Enterprise)"},
    {0x85dc8111, "Olympic Trials (199x) (-)"},
    {0x748f9dae, "P-52 Sea Battle (199x) (-)"},
    {0x17a4ca40, "Penguin Hideout (1992) (Thin Chen Enterprise)"},
    {0x531f0b51, "Police Bust (199x) (Bon Treasure)"},
    {0x45204dc4, "Soccer Champion (199x) (-)"},
    {0xd46ab5e0, "Super Block (1992) (Bon Treasure)"},
    {0x59c7ff64, "Super Kong (1992) (Thin Chen Enterprise)"},
    {0x3d5f3964, "Tasac 2010 (1992) (Thin Chen Enterprise)"},
    {0xbd004cb7, "Tennis Pro '92 (1992) (B.I.T.S)"},
}};

std::vector<RomEntry> builtInEntries() {
  std::vector<RomEntry> entries;
  for (const BuiltInEntry& e : kBuiltIn) entries.push_back({e.crc, std::nullopt, std::string(e.displayName)});
  return entries;
}

}  // namespace

const RomTable& RomTable::builtIn() {
  static const RomTable table(builtInEntries());
  return table;
}

RomTable::RomTable(std::vector<RomEntry> entries) : entries_(std::move(entries)) {
  nextSameCrc_.assign(entries_.size(), -1);
  firstWithCrc_.reserve(entries_.size());
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    // Entries sharing a CRC are chained in table order; chains are short.
    const int at = static_cast<int>(i);
    const auto [first, added] = firstWithCrc_.try_emplace(entries_[i].crc, at);
    if (added) continue;
    int last = first->second;
    while (nextSameCrc_[static_cast<std::size_t>(last)] >= 0) last = nextSameCrc_[static_cast<std::size_t>(last)];
    nextSameCrc_[static_cast<std::size_t>(last)] = at;
  }
}

int RomTable::find(std::uint32_t crc, std::uint64_t length) const {
  const auto found = firstWithCrc_.find(crc);
  if (found == firstWithCrc_.end()) return -1;
  for (int i = found->second; i >= 0; i = nextSameCrc_[static_cast<std::size_t>(i)]) {
    const std::optional<std::uint64_t>& size = entries_[static_cast<std::size_t>(i)].size;
    if (!size || *size == length) return i;
  }
  return -1;
}

int findEntry(const RomTable& table, std::uint32_t crc, std::uint32_t crcKey, std::uint64_t length) {
  const int direct = table.find(crc, length);
  if (direct >= 0 || crcKey == 0) return direct;
  return table.find(crc ^ crcKey, length);
}

}  // namespace nolt::catalog
