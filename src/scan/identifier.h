// SPDX-License-Identifier: MIT
// Identification: an image whose bytes stand at the start of the work
// buffer is refused when its size cannot be an image's, joined with its
// continuation parts when it is split, given its CRC-32 and looked up in
// the table once; what it is goes to the sink.
#pragma once

#include <cstdint>

#include "base/candidate.h"
#include "base/services.h"
#include "catalog/rom_table.h"
#include "scan/image_sink.h"
#include "scan/scan_rules.h"
#include "scan/work_buffer.h"

namespace nolt::scan {

inline constexpr std::uint32_t kSmallestImage = 32768;
inline constexpr std::uint32_t kLargestImage = 66560;

class Identifier {
 public:
  Identifier(const base::Services& services, const ScanRules& rules, const catalog::RomTable& table, WorkBuffer& work,
             ImageSink& sink)
      : services_(services), rules_(rules), table_(table), work_(work), sink_(sink) {}

  // The image's bytes are at the start of the work buffer, unless its CRC
  // is preset.
  void identify(base::Candidate image);

 private:
  const base::Services& services_;
  const ScanRules& rules_;
  const catalog::RomTable& table_;
  WorkBuffer& work_;
  ImageSink& sink_;
};

}  // namespace nolt::scan
