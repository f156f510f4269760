// SPDX-License-Identifier: MIT
#include "catalog/rom_table.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <stdexcept>
#include <tuple>

namespace nolt::catalog {

namespace {

// The names are views of string literals, so the whole table can be constexpr; builtInEntries
// copies them into owning strings.
struct BuiltInEntry {
  std::uint32_t crc;
  std::string_view displayName;
};

// Position here is the entry's index, so a new line must go in byte order of the names: "Block
// Buster &" stands before "Block Buster (" because & is 0x26 and ( is 0x28. kEntryCount has to
// change with it: with too few lines the rest would be entries of CRC 0 without a name.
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

// These entries have neither size nor hash, so an image of any length matches by its CRC alone.
std::vector<RomEntry> builtInEntries() {
  std::vector<RomEntry> entries;
  for (const BuiltInEntry& e : kBuiltIn) entries.push_back({e.crc, std::nullopt, std::string(e.displayName), {}, false, {}});
  return entries;
}

// Capped at UINT16_MAX because the result is kept in the 16-bit romNameShared; what lies beyond
// goes to romNameRest. "Alien (1992)" and "Alien (1992).sv" share 12 bytes, leaving ".sv" to
// store.
std::size_t sharedPrefix(std::string_view a, std::string_view b) {
  const std::size_t n = std::min({a.size(), b.size(), std::size_t{UINT16_MAX}});
  std::size_t i = 0;
  while (i < n && a[i] == b[i]) ++i;
  return i;
}

}  // namespace

// A text lies wholly inside one block, since view() returns it as one contiguous range; hence the
// length limit. An empty text takes no space, and view() answers its zero length without looking
// at a block.
TextArena::Ref TextArena::add(std::string_view text) {
  if (text.empty()) return {};
  if (text.size() > kBlockBytes) throw std::length_error("text longer than an arena block");
  // used_ starts at kBlockBytes, so the first text opens the first block. The unused tail of a
  // block that is too full is given up.
  if (kBlockBytes - used_ < text.size()) {
    blocks_.push_back(std::make_unique<char[]>(kBlockBytes));
    used_ = 0;
  }
  // The offset counts as if the blocks adjoined: 10 bytes into the second block is 262144 + 10 =
  // 262154, which view() divides back into block 1, offset 10.
  const Ref ref{static_cast<std::uint32_t>((blocks_.size() - 1) * kBlockBytes + used_),
                static_cast<std::uint32_t>(text.size())};
  std::memcpy(blocks_.back().get() + used_, text.data(), text.size());
  used_ += static_cast<std::uint32_t>(text.size());
  return ref;
}

const RomTable& RomTable::builtIn() {
  // Built on the first call and kept until the program ends, so references to it stay valid.
  static const RomTable table(builtInEntries(), "built-in");
  return table;
}

RomTable::RomTable(const std::vector<RomEntry>& entries, std::string identity) : identity_(std::move(identity)) {
  records_.reserve(entries.size());
  for (const RomEntry& e : entries) {
    RomRecord r;
    // UINT64_MAX stands for "no size", which saves an optional's flag in each record.
    r.size = e.size.value_or(RomRecord::kNoSize);
    r.crc = e.crc;
    r.badDump = e.badDump;
    r.displayName = arena_.add(e.displayName);
    const std::size_t shared = sharedPrefix(e.displayName, e.romName);
    r.romNameShared = static_cast<std::uint16_t>(shared);
    r.romNameRest = arena_.add(std::string_view(e.romName).substr(shared));
    r.hashKind = e.hash.kind;
    const auto hash = e.hash.value();
    r.hash = arena_.add(std::string_view(reinterpret_cast<const char*>(hash.data()), hash.size()));
    records_.push_back(r);
  }
  index();
}

// The records' references must come from this arena. They are offsets, not pointers, so moving the
// arena leaves them valid.
RomTable::RomTable(TextArena arena, std::vector<RomRecord> records, std::string identity)
    : arena_(std::move(arena)), records_(std::move(records)), identity_(std::move(identity)) {
  index();
}

// Derives the lookup order, the sizes and the flags from records_, so it has to run after the
// records are complete.
void RomTable::index() {
  byCrc_.resize(records_.size());
  for (std::size_t i = 0; i < byCrc_.size(); ++i) byCrc_[i] = static_cast<std::uint32_t>(i);
  std::sort(byCrc_.begin(), byCrc_.end(), [&](std::uint32_t a, std::uint32_t b) {
    // kNoSize is the greatest value, so entries without a size come last within a CRC. The
    // position breaks ties, which keeps duplicates in table order though std::sort is not stable.
    return std::tie(records_[a].crc, records_[a].size, a) < std::tie(records_[b].crc, records_[b].size, b);
  });
  sizes_.clear();
  for (const RomRecord& r : records_) {
    if (r.size == RomRecord::kNoSize) {
      anyWithoutSize_ = true;
    } else {
      sizes_.push_back(r.size);
    }
    anyHash_ = anyHash_ || r.hashKind != base::HashKind::None;
  }
  std::sort(sizes_.begin(), sizes_.end());
  // unique drops only neighbouring equals, so it relies on the sort before it.
  sizes_.erase(std::unique(sizes_.begin(), sizes_.end()), sizes_.end());
  sizes_.shrink_to_fit();
}

// The values follow the order of RomEntry's members. An index out of range, -1 included, throws
// from the at() in record().
RomEntry RomTable::entry(int index) const {
  return {crc(index), imageSize(index), std::string(displayName(index)), hash(index), badDump(index), romName(index)};
}

std::optional<std::uint64_t> RomTable::imageSize(int index) const {
  const std::uint64_t size = record(index).size;
  return size == RomRecord::kNoSize ? std::nullopt : std::optional<std::uint64_t>(size);
}

base::Digest RomTable::hash(int index) const {
  const RomRecord& r = record(index);
  base::Digest d;
  d.kind = r.hashKind;
  const std::string_view bytes = arena_.view(r.hash);
  // An empty view may hold a null pointer, which memcpy must not be given even for zero bytes.
  if (!bytes.empty()) std::memcpy(d.bytes.data(), bytes.data(), std::min(bytes.size(), d.bytes.size()));
  return d;
}

std::string RomTable::romName(int index) const {
  const RomRecord& r = record(index);
  return std::string(displayName(index).substr(0, r.romNameShared)) + std::string(arena_.view(r.romNameRest));
}

std::vector<int> RomTable::findAll(std::uint32_t crc, std::uint64_t length) const {
  // Those of this size, then those of none; each run in table order.
  std::vector<int> found;
  for (const std::uint64_t size : {length, RomRecord::kNoSize}) {
    auto at = std::lower_bound(byCrc_.begin(), byCrc_.end(), std::pair{crc, size}, [&](std::uint32_t i, const auto& key) {
      return std::pair{records_[i].crc, records_[i].size} < key;
    });
    for (; at != byCrc_.end() && records_[*at].crc == crc && records_[*at].size == size; ++at)
      found.push_back(static_cast<int>(*at));
    // Here both passes would look for the same key and list each entry twice.
    if (length == RomRecord::kNoSize) break;
  }
  // The passes can interleave: if entry 0 has no size and entry 1 has this length, they are found
  // as 1, 0.
  std::sort(found.begin(), found.end());
  return found;
}

// The lowest index wins, so an earlier entry without a size comes before a later one of exactly
// this length.
int RomTable::find(std::uint32_t crc, std::uint64_t length) const {
  const std::vector<int> all = findAll(crc, length);
  return all.empty() ? -1 : all.front();
}

// CRC leads the order of byCrc_, so it can be searched by CRC alone.
bool RomTable::holdsCrc(std::uint32_t crc) const {
  const auto at = std::lower_bound(byCrc_.begin(), byCrc_.end(), crc,
                                   [&](std::uint32_t i, std::uint32_t value) { return records_[i].crc < value; });
  return at != byCrc_.end() && records_[*at].crc == crc;
}

std::size_t RomTable::memoryBytes() const {
  return arena_.bytesHeld() + records_.capacity() * sizeof(RomRecord) + byCrc_.capacity() * sizeof(std::uint32_t) +
         sizes_.capacity() * sizeof(std::uint64_t);
}

int findEntry(const RomTable& table, std::uint32_t crc, std::uint32_t crcKey, std::uint64_t length) {
  const int direct = table.find(crc, length);
  // A zero key would only repeat the same lookup.
  if (direct >= 0 || crcKey == 0) return direct;
  return table.find(crc ^ crcKey, length);
}

std::vector<int> candidateEntries(const RomTable& table, std::uint32_t crc, std::uint32_t crcKey,
                                  std::uint64_t length) {
  std::vector<int> direct = table.findAll(crc, length);
  // Direct and keyed matches are never mixed: one direct match keeps the key from being tried.
  if (!direct.empty() || crcKey == 0) return direct;
  return table.findAll(crc ^ crcKey, length);
}

// Looks at the same candidates as matchImage, so when this is false matchImage does not call
// digestOf for the same arguments.
bool needsBytes(const RomTable& table, std::uint32_t crc, std::uint32_t crcKey, std::uint64_t length) {
  for (const int i : candidateEntries(table, crc, crcKey, length)) {
    if (table.hash(i).given()) return true;
  }
  return false;
}

// The first candidate whose hash matches wins at once; failing that, the first without a hash;
// failing that, entry stays -1 and resembles names the first whose hash differs.
Match matchImage(const RomTable& table, std::uint32_t crc, std::uint32_t crcKey, std::uint64_t length,
                 const std::function<base::Digest(base::HashKind)>& digestOf) {
  Match m;
  int withoutHash = -1;
  // Each kind is computed at most once.
  std::array<std::optional<base::Digest>, 4> computed;
  for (const int i : candidateEntries(table, crc, crcKey, length)) {
    const base::Digest want = table.hash(i);
    if (!want.given()) {
      if (withoutHash < 0) withoutHash = i;
      continue;
    }
    // Indexed by the kind's numeric value, so the array must have a slot for every kind a table
    // can hold.
    std::optional<base::Digest>& have = computed[static_cast<std::size_t>(want.kind)];
    if (!have) have = digestOf(want.kind);
    if (*have == want) {
      // A hash that matches is the surer match.
      m.entry = i;
      // An earlier candidate may have left its mismatch here.
      m.resembles = -1;
      m.differs = base::HashKind::None;
      m.digest = *have;
      return m;
    }
    if (m.resembles < 0) {
      m.resembles = i;
      m.differs = want.kind;
    }
  }
  // An entry without a hash cannot contradict the image, so it outranks a mismatch: if candidate 3
  // differs and 5 has no hash, the result is entry 5 and resembles -1.
  if (withoutHash >= 0) {
    m.entry = withoutHash;
    m.resembles = -1;
    m.differs = base::HashKind::None;
  }
  return m;
}

}  // namespace nolt::catalog
