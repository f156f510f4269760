// Feeds arbitrary bytes to the database-file reader as NoltSV.db.
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/run_context.h"
#include "db/database_state.h"
#include "db/rom_database.h"

namespace {

struct FuzzDirs {
  std::string dir;
  std::FILE* sink = nullptr;
  FuzzDirs() {
    std::string tmpl = "/tmp/noltsv-fuzz-db-XXXXXX";
    if (!mkdtemp(tmpl.data())) std::abort();
    dir = tmpl;
    sink = std::fopen("/dev/null", "w");
    if (!sink) std::abort();
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static FuzzDirs dirs;
  std::FILE* f = std::fopen((dirs.dir + "/NoltSV.db").c_str(), "wb");
  if (!f) std::abort();
  if (size != 0 && std::fwrite(data, 1, size, f) != size) std::abort();
  std::fclose(f);

  RunContext ctx;
  ctx.console.out = dirs.sink;
  ctx.console.err = dirs.sink;
  ctx.startDir = dirs.dir;
  ctx.programDir = dirs.dir + "/";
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
