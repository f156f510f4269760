// Where the image being identified came from.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

struct ImageSource {
  // CRC taken from an archive directory or a gzip trailer; empty when
  // identification computes it from the bytes.
  std::optional<std::uint32_t> presetCrc;
  bool fromZip = false;
  bool fromRar = false;
  bool fromGzip = false;
  std::string containerExt;
};
