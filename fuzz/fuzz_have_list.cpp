// SPDX-License-Identifier: MIT
// Feeds arbitrary bytes to the have-list reader as SVHave.txt.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "catalog/database_state.h"
#include "catalog/rom_database.h"
#include "fuzz_scratch.h"

using namespace nolt;
using namespace nolt::base;
using namespace nolt::catalog;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Kept across inputs; only the file's contents are written anew for each one.
  static const FuzzScratch scratch("have");
  scratch.write("SVHave.txt", data, size);
  Services services;
  OutputPlaces places;
  scratch.setUp(services, places);
  RomDatabase db(RomTable::builtIn());
  // Done before the reading, so the counts checked below don't depend on an earlier input.
  resetEntryState(db);
  readHaveList(services, places, db);
  // Whatever the bytes were, an entry is known at most once, and reading the list must leave the
  // run's own counts at 0.
  for (int i = 0; i < kEntryCount; ++i) {
    if (db.knownCopies[static_cast<std::size_t>(i)] > 1 || db.knownCopies[static_cast<std::size_t>(i)] < 0 ||
        db.runCopies[static_cast<std::size_t>(i)] != 0) {
      std::abort();
    }
  }
  return 0;
}
