// SPDX-License-Identifier: MIT
// What the examination of a tree reads of the run's options and of
// NoltInfo.cfg; the run fills it once before the walk.
#pragma once

#include <cstdint>
#include <string>

#include "base/run_options.h"

namespace nolt::scan {

struct ScanRules {
  base::RunMode mode = base::RunMode::Scan;
  bool quiet = false;
  bool subdirectories = false;  // the walk descends
  std::string extensionList = ".bin.sv";  // candidate image files
  std::uint32_t crcKey = 0;               // tried against the table as well
  // The rename engine writes every image it places anew, so each one's
  // bytes are read, also where a recorded CRC would tell it.
  bool readsImages = false;
};

}  // namespace nolt::scan
