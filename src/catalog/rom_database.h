// SPDX-License-Identifier: MIT
// What the run knows of each entry of the table: how many copies were
// found, in earlier runs and in this one.
#pragma once

#include <cstdint>
#include <vector>

#include "catalog/rom_table.h"

namespace nolt::catalog {

struct RomDatabase {
  explicit RomDatabase(const RomTable& entries)
      : table(&entries),
        knownCopies(static_cast<std::size_t>(entries.size())),
        runCopies(static_cast<std::size_t>(entries.size())) {}

  const RomTable* table;
  std::vector<std::int8_t> knownCopies;  // marked by earlier runs, counted on in this one
  std::vector<std::int8_t> runCopies;    // found in this run
  // NoltSV.db is there but could not be read whole: a new version would
  // drop the entries it records, so it is left as it is.
  bool keepDatabase = false;
  // Records of NoltSV.db whose CRC no entry of this table has (another
  // table's, a DAT's): a new version carries them over as they stand.
  std::vector<std::uint32_t> carriedRecords;
};

// Clears the counters.
void resetEntryState(RomDatabase& db);

// True when an entry of the table has this CRC, and this size where the
// entry gives one.
bool isKnownCrc(const RomDatabase& db, std::uint32_t crc, std::uint64_t size);

// Counts one more copy of the entry, known and in this run.
void countCopy(RomDatabase& db, int index);

}  // namespace nolt::catalog
