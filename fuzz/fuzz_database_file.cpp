// Feeds arbitrary bytes to the database-file reader as NoltSV.db.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/run_context.h"
#include "db/database_state.h"
#include "db/rom_database.h"
#include "fuzz_scratch.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const FuzzScratch scratch("db");
  scratch.write("NoltSV.db", data, size);
  RunContext ctx;
  scratch.setUp(ctx);
  resetEntryState(ctx.db);
  const bool accepted = readDatabaseFile(ctx);

  // Accepted exactly when the magic and the format word's last byte fit.
  const bool wellFormed = size >= 8 && std::memcmp(data, "NOLT", 4) == 0 && data[7] == 32;
  if (accepted != wellFormed) std::abort();
  for (int i = 0; i < kEntryCount; ++i) {
    const auto at = static_cast<std::size_t>(i);
    if (ctx.db.knownCopies[at] < 0 || ctx.db.knownCopies[at] > 1 || ctx.db.runCopies[at] != 0) std::abort();
    if (!accepted && ctx.db.knownCopies[at] != 0) std::abort();
  }
  return 0;
}
