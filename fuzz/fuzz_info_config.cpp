// Feeds arbitrary bytes to the NoltInfo.cfg reader and runs the matcher over
// every entry with whatever it read.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/run_context.h"
#include "db/rom_database.h"
#include "organise/info_config.h"
#include "platform/platform.h"

namespace {

struct Harness {
  std::string programDir;
  std::FILE* sink = nullptr;

  Harness() {
    char tmpl[] = "/tmp/noltsv-fuzz-cfg-XXXXXX";
    if (!mkdtemp(tmpl)) std::abort();
    programDir = std::string(tmpl) + platform::kSeparator;
    sink = std::fopen("/dev/null", "w");
    if (!sink) std::abort();
  }
  ~Harness() {
    std::remove((programDir + "NoltInfo.cfg").c_str());
    rmdir(programDir.c_str());
    std::fclose(sink);
  }
  Harness(const Harness&) = delete;
  Harness& operator=(const Harness&) = delete;
};

Harness& harness() {
  static Harness h;
  return h;
}

void check(bool ok) {
  if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Harness& h = harness();
  const std::string path = h.programDir + "NoltInfo.cfg";
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  if (size > 0 && std::fwrite(data, 1, size, f) != size) std::abort();
  std::fclose(f);

  RunContext ctx;
  ctx.console.out = h.sink;
  ctx.console.err = h.sink;
  ctx.programDir = h.programDir;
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
