// SPDX-License-Identifier: MIT
// The table of known images: a record per image (CRC, size and strongest
// hash where the catalog gives them, display name), kept in ascending byte
// order of the display names. An entry's position is the index that every
// per-entry count and lookup result refers to. The table built into the
// program holds 32 entries; a DAT file gives another, of up to a few
// hundred thousand, so the records are kept compact: fixed-size records,
// and every text in one arena.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/digest.h"

namespace nolt::catalog {

// Entries of the table built into the program.
inline constexpr int kEntryCount = 32;

// One entry as a catalog gives it.
struct RomEntry {
  std::uint32_t crc = 0;
  std::optional<std::uint64_t> size;  // the image's size, where the catalog gives it
  std::string displayName;
  base::Digest hash;     // the strongest the catalog gives; kind None when it gives none
  bool badDump = false;  // the catalog calls the dump a bad one
  std::string romName;   // the rom's name in its catalog; empty for the built-in table
};

// Texts, appended and never moved: blocks of a fixed size, so that a large
// table never needs one large allocation or a copy to grow.
class TextArena {
 public:
  struct Ref {
    std::uint32_t at = 0;
    std::uint32_t length = 0;
  };
  // At most kBlockBytes bytes.
  Ref add(std::string_view text);
  std::string_view view(Ref ref) const {
    if (ref.length == 0) return {};
    return {blocks_[ref.at / kBlockBytes].get() + ref.at % kBlockBytes, ref.length};
  }
  std::size_t bytesHeld() const { return blocks_.size() * kBlockBytes; }

  static constexpr std::uint32_t kBlockBytes = 256 * 1024;

 private:
  std::vector<std::unique_ptr<char[]>> blocks_;
  std::uint32_t used_ = kBlockBytes;  // in the last block
};

// An entry as the table keeps it; its texts are in the table's arena.
struct RomRecord {
  static constexpr std::uint64_t kNoSize = UINT64_MAX;
  std::uint64_t size = kNoSize;
  std::uint32_t crc = 0;
  base::HashKind hashKind = base::HashKind::None;
  bool badDump = false;
  // The rom's name is its first romNameShared bytes of the display name,
  // then romNameRest: most DATs name a rom as its game, with an extension.
  std::uint16_t romNameShared = 0;
  TextArena::Ref displayName, romNameRest, hash;
};

class RomTable {
 public:
  // The table built into the program.
  static const RomTable& builtIn();

  // A table of these entries, in the order given (the caller sorts them),
  // named by identity (see identity()).
  RomTable(const std::vector<RomEntry>& entries, std::string identity);
  // A table of records whose texts are in arena, in the order given.
  RomTable(TextArena arena, std::vector<RomRecord> records, std::string identity);
  RomTable(RomTable&&) = default;
  RomTable& operator=(RomTable&&) = default;

  int size() const { return static_cast<int>(records_.size()); }
  RomEntry entry(int index) const;
  std::uint32_t crc(int index) const { return record(index).crc; }
  std::optional<std::uint64_t> imageSize(int index) const;
  std::string_view displayName(int index) const { return arena_.view(record(index).displayName); }
  base::Digest hash(int index) const;
  bool badDump(int index) const { return record(index).badDump; }
  std::string romName(int index) const;

  // The first entry in table order with this CRC whose size, where it has
  // one, is length; -1 when there is none.
  int find(std::uint32_t crc, std::uint64_t length) const;
  // Every such entry, in table order.
  std::vector<int> findAll(std::uint32_t crc, std::uint64_t length) const;
  // True when an entry, of any size, has this CRC.
  bool holdsCrc(std::uint32_t crc) const;

  // The sizes entries give, ascending, each once; whether an entry gives
  // none; whether an entry gives a hash.
  const std::vector<std::uint64_t>& sizesGiven() const { return sizes_; }
  bool anyWithoutSize() const { return anyWithoutSize_; }
  bool anyHash() const { return anyHash_; }

  // What the table is, for the record of images had: "built-in", or the
  // DAT's name and version.
  const std::string& identity() const { return identity_; }

  // About what the table holds in memory.
  std::size_t memoryBytes() const;

  // A text of the arena (for those that keep references into it).
  std::string_view text(TextArena::Ref ref) const { return arena_.view(ref); }

 private:
  const RomRecord& record(int index) const { return records_.at(static_cast<std::size_t>(index)); }
  void index();

  TextArena arena_;
  std::vector<RomRecord> records_;
  std::string identity_;
  // Every entry, ordered by CRC, then size (none last), then table order.
  std::vector<std::uint32_t> byCrc_;
  std::vector<std::uint64_t> sizes_;
  bool anyWithoutSize_ = false;
  bool anyHash_ = false;
};

// The entry an image of length bytes with this CRC is: the one whose CRC
// it is, else, with a non-zero key, the one whose CRC is the image's xor
// the key; -1 when there is none. Hashes are not looked at.
int findEntry(const RomTable& table, std::uint32_t crc, std::uint32_t crcKey, std::uint64_t length);

// The entries an image of length bytes with this CRC may be, in table
// order: those whose CRC it is, else, with a non-zero key, those whose CRC
// is the image's xor the key.
std::vector<int> candidateEntries(const RomTable& table, std::uint32_t crc, std::uint32_t crcKey,
                                  std::uint64_t length);

// True when telling which of the candidates an image is takes its bytes:
// one of them gives a hash.
bool needsBytes(const RomTable& table, std::uint32_t crc, std::uint32_t crcKey, std::uint64_t length);

// What an image is, given its CRC and length and, where a candidate gives
// a hash, its hash of that kind (digestOf computes it over the image).
struct Match {
  int entry = -1;  // the entry the image is, or -1
  // When the CRC and size are an entry's but the hash is not: that entry,
  // and the hash that differs.
  int resembles = -1;
  base::HashKind differs = base::HashKind::None;
  base::Digest digest;  // the image's hash, when one was computed
};
Match matchImage(const RomTable& table, std::uint32_t crc, std::uint32_t crcKey, std::uint64_t length,
                 const std::function<base::Digest(base::HashKind)>& digestOf);

}  // namespace nolt::catalog
