// SPDX-License-Identifier: MIT
// What the run knows of each entry of the table: how many copies were
// found, in earlier runs and in this one, and which images this run found.
#pragma once

#include <cstdint>
#include <map>
#include <tuple>
#include <vector>

#include "base/digest.h"
#include "catalog/record_file.h"
#include "catalog/rom_table.h"

namespace nolt::catalog {

// An image the run counted, as the record of images had keeps it: its
// entry's CRC, its size and the hash taken to tell it (kind None when none
// was needed).
struct ImageKey {
  std::uint32_t crc = 0;
  std::uint64_t size = 0;
  base::Digest hash;

  friend bool operator<(const ImageKey& a, const ImageKey& b) {
    return std::tie(a.crc, a.size, a.hash.kind, a.hash.bytes) < std::tie(b.crc, b.size, b.hash.kind, b.hash.bytes);
  }
  friend bool operator==(const ImageKey& a, const ImageKey& b) {
    return a.crc == b.crc && a.size == b.size && a.hash == b.hash;
  }
};

struct RomDatabase {
  explicit RomDatabase(const RomTable& entries)
      : table(&entries),
        knownCopies(static_cast<std::size_t>(entries.size())),
        runCopies(static_cast<std::size_t>(entries.size())),
        hadHereOnly(static_cast<std::size_t>(entries.size())) {}

  const RomTable* table;
  std::vector<std::int8_t> knownCopies;  // marked by earlier runs, counted on in this one
  std::vector<std::int8_t> runCopies;    // found in this run
  // Had, by the record, only where this run starts: the images this run
  // finds there are those same copies, seen again, not more of them.
  std::vector<bool> hadHereOnly;
  // NoltSV.db is there but could not be read whole: a new version would
  // drop the entries it records, so it is left as it is.
  bool keepDatabase = false;
  // Values of NoltSV.db that marked no entry of this table (another
  // table's, a DAT's, or an image the record knows to be another): a new
  // version carries them over as they stand.
  std::vector<std::uint32_t> carriedRecords;
  // The images this run counted, each with its copies.
  std::map<ImageKey, int> seen;
  // The record of images had, as earlier runs left it (read with
  // NoltSV.db); a new one keeps its lines.
  std::vector<HadImage> earlierImages;
  // The record is there but could not be read: it is left as it is.
  bool keepRecord = false;
};

// Clears the counters.
void resetEntryState(RomDatabase& db);

// True when an entry of the table has this CRC, and this size where the
// entry gives one.
bool isKnownCrc(const RomDatabase& db, std::uint32_t crc, std::uint64_t size);

// Counts one more copy of the entry, known and in this run: an image of
// size bytes, told by hash where one was taken.
void countCopy(RomDatabase& db, int index, std::uint64_t size = 0, const base::Digest& hash = {});

}  // namespace nolt::catalog
