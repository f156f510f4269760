// SPDX-License-Identifier: MIT
// Feeds arbitrary bytes to the NoltInfo.cfg reader and runs the matcher over
// every entry with whatever it read.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "catalog/info_config.h"
#include "catalog/rom_database.h"
#include "fuzz_scratch.h"
#include "platform/platform.h"

using namespace nolt;
using namespace nolt::base;
using namespace nolt::catalog;

namespace {

void check(bool ok) {
  if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Static, so one directory serves every input of the process; each write truncates the previous
  // NoltInfo.cfg.
  static const FuzzScratch scratch("cfg");
  scratch.write("NoltInfo.cfg", data, size);
  Services services;
  OutputPlaces places;
  scratch.setUp(services, places);
  InfoConfig info;
  // Needs setUp first: it points places.home at the scratch directory, where the input was just
  // written.
  readInfoConfig(services, places.home, info);

  // Must hold for any bytes, even an empty file.
  check(info.loaded);
  check(!info.extensionList.empty());
  check(info.patterns.size() <= std::size_t(InfoConfig::kMaxPatterns));
  for (const DirPattern& p : info.patterns) {
    check(!p.directory.empty() && p.directory.back() == platform::kSeparator);
    // At most five characters.
    check(p.extension.size() < 6);
  }
  for (int i = 0; i < kEntryCount; ++i) {
    const int r = matchPattern(info, RomTable::builtIn(), i);
    // Either -1 or an index into info.patterns; with no patterns read, only -1 passes.
    check(r >= -1 && r < int(info.patterns.size()));
  }
  return 0;
}
