// SPDX-License-Identifier: MIT
// Identification: an image whose bytes stand at the start of the work
// buffer is refused when its size cannot be an image's, joined with its
// continuation parts when it is split, given its CRC-32 and looked up in
// the table once (its hash checked where an entry of its CRC and size
// gives one); what it is goes to the sink.
#pragma once

#include <cstdint>
#include <vector>

#include "base/candidate.h"
#include "base/services.h"
#include "catalog/rom_table.h"
#include "scan/image_sink.h"
#include "scan/scan_rules.h"
#include "scan/work_buffer.h"

namespace nolt::scan {

// The sizes an image may have while entries give none (the built-in table
// gives none).
inline constexpr std::uint32_t kSmallestImage = 32768;
inline constexpr std::uint32_t kLargestImage = 66560;

// The sizes of image the table's entries can be: every size an entry
// gives, and the window above while an entry gives none.
class ImageSizes {
 public:
  explicit ImageSizes(const catalog::RomTable& table);
  bool examines(std::uint64_t length) const;
  // The largest size examined; the largest an entry gives (0 when none
  // does).
  std::uint32_t largest() const { return largest_; }
  std::uint32_t largestGiven() const { return largestGiven_; }

 private:
  std::vector<std::uint64_t> given_;
  bool window_ = false;
  std::uint32_t largest_ = 0;
  std::uint32_t largestGiven_ = 0;
};

class Identifier {
 public:
  Identifier(const base::Services& services, const ScanRules& rules, const catalog::RomTable& table, WorkBuffer& work,
             ImageSink& sink)
      : services_(services), rules_(rules), table_(table), sizes_(table), work_(work), sink_(sink) {}

  // The image's bytes are at the start of the work buffer, unless its CRC
  // is preset and needsBytes() said they were not needed.
  void identify(base::Candidate image);

  const ImageSizes& sizes() const { return sizes_; }
  // Whether an image of this CRC and length must be read to be told: an
  // entry it may be gives a hash. Otherwise a CRC an archive records
  // stands for the bytes.
  bool needsBytes(std::uint32_t crc, std::uint64_t length) const {
    return catalog::needsBytes(table_, crc, rules_.crcKey, length);
  }

 private:
  const base::Services& services_;
  const ScanRules& rules_;
  const catalog::RomTable& table_;
  const ImageSizes sizes_;
  WorkBuffer& work_;
  ImageSink& sink_;
};

}  // namespace nolt::scan
