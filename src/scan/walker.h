// SPDX-License-Identifier: MIT
// The walk of a directory tree: every file of a directory handed on, its
// subdirectories entered when the run asks for it, except hidden ones and
// those holding a marker file.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "base/services.h"

namespace nolt::scan {

struct WalkRules {
  bool subdirectories = false;
  bool quiet = false;
  // Only files whose names hold the temporary marker are handed on: the
  // second walk of an in-place rename.
  bool parkedOnly = false;
  std::string extensionList;  // shown in the "Scanning" lines
};

// A file found by the walk: its directory (as the file system takes it),
// its name there, and its length as the listing gave it.
using FileVisitor = std::function<void(const std::string& directory, const std::string& name, std::uint32_t length)>;

// Walks dir, handing every file to visit in the listing's order. The lines
// that name a subdirectory show it as "." and its name, relative to the
// directory it lies in, whatever dir is.
void walkDirectory(const base::Services& services, const WalkRules& rules, const std::string& dir,
                   const FileVisitor& visit);

}  // namespace nolt::scan
