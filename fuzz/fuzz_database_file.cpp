// SPDX-License-Identifier: MIT
// Feeds arbitrary bytes to the database-file reader as NoltSV.db.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "catalog/database_state.h"
#include "catalog/rom_database.h"
#include "fuzz_scratch.h"

using namespace nolt;
using namespace nolt::base;
using namespace nolt::catalog;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const FuzzScratch scratch("db");
  scratch.write("NoltSV.db", data, size);
  Services services;
  OutputPlaces places;
  scratch.setUp(services, places);
  RomDatabase db(RomTable::builtIn());
  resetEntryState(db);
  const bool accepted = readDatabaseFile(services, places, RecordReading{}, db);

  // Accepted exactly when the magic and the format word's last byte fit.
  const bool wellFormed = size >= 8 && std::memcmp(data, "NOLT", 4) == 0 && data[7] == 32;
  if (accepted != wellFormed) std::abort();
  for (int i = 0; i < kEntryCount; ++i) {
    const auto at = static_cast<std::size_t>(i);
    if (db.knownCopies[at] < 0 || db.knownCopies[at] > 1 || db.runCopies[at] != 0) std::abort();
    if (!accepted && db.knownCopies[at] != 0) std::abort();
  }
  return 0;
}
