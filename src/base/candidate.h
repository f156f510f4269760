// SPDX-License-Identifier: MIT
// One image on its way from the dispatcher or the archive handling through
// identification to the rename engine.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace nolt::base {

enum class Origin { Plain, Zip, Rar, Gzip, SevenZip };

struct Candidate {
  Origin origin = Origin::Plain;
  // CRC taken from an archive directory or a gzip trailer; empty when
  // identification computes it from the bytes.
  std::optional<std::uint32_t> presetCrc;
  // What a renamed archive or gzip file keeps as its ending.
  std::string containerExt;
  // The name the image is reported under; for a plain file, an archive or
  // a gzip file renamed as a whole, the file that the rename engine moves.
  std::string name;
  std::uint32_t length = 0;

  bool fromContainer() const { return origin != Origin::Plain; }
};

}  // namespace nolt::base
