// SPDX-License-Identifier: MIT
// NoltInfo.cfg: candidate extensions, CRC key and the name patterns that
// sort renamed images into directories.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/services.h"
#include "catalog/rom_table.h"

namespace nolt::catalog {

struct DirPattern {
  std::string pattern;
  std::string directory;  // ends with the platform separator once read
  std::string extension;  // without the dot; empty when none
  bool listMissing = true;
};

struct InfoConfig {
  static constexpr int kMaxPatterns = 64;
  static constexpr const char* kDefaultExtensions = ".bin.sv";

  bool loaded = false;
  std::string extensionList = kDefaultExtensions;
  std::uint32_t crcKey = 0;
  std::vector<DirPattern> patterns;  // at most kMaxPatterns, in file order
  // The DAT file that gives the table of known images instead of the one
  // built in: a path, absolute or relative to the program's home; empty
  // when there is no DAT= line.
  std::string datPath;
};

// Reads NoltInfo.cfg from the program's home, unless an earlier call read
// it already.
void readInfoConfig(const base::Services& services, const std::string& home, InfoConfig& info);

// Index of the first pattern matching the display name of the entry, or -1.
int matchPattern(const InfoConfig& config, const RomTable& table, int entryIndex);

}  // namespace nolt::catalog
