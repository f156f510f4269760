#include "catalog/rom_table.h"

#include <array>
#include <cstdio>
#include <cstdlib>

namespace nolt::catalog {

namespace {

constexpr std::size_t kCrcTextLength = 8;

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

int searchTable(const RomTable& table, std::string_view crcText) {
  if (crcText.size() < kCrcTextLength) return -1;
  const std::string_view key = crcText.substr(0, kCrcTextLength);
  for (int i = 0; i < table.size(); ++i) {
    if (table.crcText(i) == key) return i;
  }
  return -1;
}

}  // namespace

const RomTable& RomTable::builtIn() {
  static const RomTable table(std::vector<std::string>(kBuiltIn.begin(), kBuiltIn.end()));
  return table;
}

std::string_view RomTable::crcText(int index) const { return entryText(index).substr(0, kCrcTextLength); }

std::string_view RomTable::displayName(int index) const { return entryText(index).substr(kCrcTextLength + 1); }

std::uint32_t crcTextValue(std::string_view text) {
  const std::string digits(text.substr(0, kCrcTextLength));
  return static_cast<std::uint32_t>(std::strtoul(digits.c_str(), nullptr, 16));
}

int findEntryByCrc(const RomTable& table, std::string_view crcText, std::uint32_t crcKey) {
  if (crcText.empty()) return -1;
  const int direct = searchTable(table, crcText);
  if (direct >= 0 || crcKey == 0) return direct;

  char keyed[16];
  std::snprintf(keyed, sizeof keyed, "%08lx", static_cast<unsigned long>(crcTextValue(crcText) ^ crcKey));
  return searchTable(table, keyed);
}

}  // namespace nolt::catalog
