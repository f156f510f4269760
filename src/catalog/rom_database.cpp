// SPDX-License-Identifier: MIT
#include "catalog/rom_database.h"

#include <algorithm>
#include <cstdint>

namespace nolt::catalog {

namespace {

void countOne(std::int8_t& counter) {
  // Saturates: a wrapped counter would turn a pile of copies into none.
  if (counter < INT8_MAX) ++counter;
}

}  // namespace

void resetEntryState(RomDatabase& db) {
  std::fill(db.knownCopies.begin(), db.knownCopies.end(), 0);
  std::fill(db.runCopies.begin(), db.runCopies.end(), 0);
  std::fill(db.hadHereOnly.begin(), db.hadHereOnly.end(), false);
}

bool isKnownCrc(const RomDatabase& db, std::uint32_t crc, std::uint64_t size) { return db.table->find(crc, size) >= 0; }

void countCopy(RomDatabase& db, int index, std::uint64_t size, const base::Digest& hash) {
  const auto at = static_cast<std::size_t>(index);
  countOne(db.knownCopies.at(at));
  countOne(db.runCopies.at(at));
  ++db.seen[ImageKey{db.table->crc(index), size, hash}];
}

}  // namespace nolt::catalog
