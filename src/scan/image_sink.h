// SPDX-License-Identifier: MIT
// Where identification hands every image it has found the CRC of. The scan
// declares it; the run connects it to the rename engine and the scan
// listing, so that the scan needs nothing of either.
#pragma once

#include <cstdint>
#include <string>

#include "base/candidate.h"

namespace nolt::scan {

class ImageSink {
 public:
  virtual ~ImageSink() = default;
  // crcText is crc as 8 lowercase hexadecimal digits.
  virtual void identified(const base::Candidate& image, std::uint32_t crc, const std::string& crcText) = 0;
};

}  // namespace nolt::scan
