// NoltInfo.cfg: candidate extensions, CRC key and the name patterns that
// sort renamed images into directories.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct RunContext;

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
};

// Reads NoltInfo.cfg from the program directory once per run.
void readInfoConfig(RunContext& ctx);

// Index of the first pattern matching the display name of the entry, or -1.
int matchPattern(const InfoConfig& config, int entryIndex);
