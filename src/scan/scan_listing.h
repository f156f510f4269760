// SPDX-License-Identifier: MIT
// SVScan: a line with the CRC and the name of every image a scan run
// identifies (with scannew, of every unknown one unless deep is on); before
// the line of an image whose hash is not that of the entry its CRC and
// size are, a comment that says so.
#pragma once

#include <cstdint>

#include "base/output_files.h"
#include "scan/image_sink.h"

namespace nolt::scan {

struct ListingRules {
  bool scanNew = false;  // known images are left out
  bool deep = false;     // with scanNew, they are listed after all
  std::uint32_t crcKey = 0;  // the CRC is written xor the key
};

void writeScanLine(base::Log& listing, const ListingRules& rules, const Identified& image);

}  // namespace nolt::scan
