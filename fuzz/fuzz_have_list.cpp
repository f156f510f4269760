// Feeds arbitrary bytes to the have-list reader as SVHave.txt.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/run_context.h"
#include "db/database_state.h"
#include "db/rom_database.h"
#include "fuzz_scratch.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const FuzzScratch scratch("have");
  scratch.write("SVHave.txt", data, size);
  RunContext ctx;
  scratch.setUp(ctx);
  resetEntryState(ctx.db);
  readHaveList(ctx);
  for (int i = 0; i < kEntryCount; ++i) {
    if (ctx.db.knownCopies[static_cast<std::size_t>(i)] > 1 || ctx.db.knownCopies[static_cast<std::size_t>(i)] < 0 ||
        ctx.db.runCopies[static_cast<std::size_t>(i)] != 0) {
      std::abort();
    }
  }
  return 0;
}
