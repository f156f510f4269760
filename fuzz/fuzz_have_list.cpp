// Feeds arbitrary bytes to the have-list reader as SVHave.txt.
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/run_context.h"
#include "db/database_state.h"
#include "db/rom_database.h"

namespace {

struct FuzzDirs {
  std::string dir;
  std::FILE* sink = nullptr;
  FuzzDirs() {
    std::string tmpl = "/tmp/noltsv-fuzz-have-XXXXXX";
    if (!mkdtemp(tmpl.data())) std::abort();
    dir = tmpl;
    sink = std::fopen("/dev/null", "w");
    if (!sink) std::abort();
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static FuzzDirs dirs;
  std::FILE* f = std::fopen((dirs.dir + "/SVHave.txt").c_str(), "wb");
  if (!f) std::abort();
  if (size != 0 && std::fwrite(data, 1, size, f) != size) std::abort();
  std::fclose(f);

  RunContext ctx;
  ctx.console.out = dirs.sink;
  ctx.console.err = dirs.sink;
  ctx.startDir = dirs.dir;
  ctx.programDir = dirs.dir + "/";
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
