// Feeds arbitrary bytes to the NoltInfo.cfg reader and runs the matcher over
// every entry with whatever it read.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/run_context.h"
#include "db/rom_database.h"
#include "organise/info_config.h"
#include "fuzz_scratch.h"
#include "platform/platform.h"

namespace {

void check(bool ok) {
  if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const FuzzScratch scratch("cfg");
  scratch.write("NoltInfo.cfg", data, size);
  RunContext ctx;
  scratch.setUp(ctx);
  readInfoConfig(ctx);

  check(ctx.info.loaded);
  check(!ctx.info.extensionList.empty());
  check(ctx.info.patterns.size() <= std::size_t(InfoConfig::kMaxPatterns));
  for (const DirPattern& p : ctx.info.patterns) {
    check(!p.directory.empty() && p.directory.back() == platform::kSeparator);
    check(p.extension.size() < 6);
  }
  for (int i = 0; i < kEntryCount; ++i) {
    const int r = matchPattern(ctx.info, i);
    check(r >= -1 && r < int(ctx.info.patterns.size()));
  }
  return 0;
}
