// SPDX-License-Identifier: MIT
#include "organise/target_dirs.h"

#include <cstdio>
#include <string>

#include "base/system.h"
#include "platform/platform.h"

namespace nolt::organise {

namespace {

using catalog::DirPattern;

// Accepting an existing directory lets patterns share a parent, which is asked for again with each
// of them.
bool makeDir(platform::FileSystem& fs, const std::string& path, std::FILE* err) {
  const platform::MakeDirResult r = fs.makeDirectory(path);
  if (r == platform::MakeDirResult::Created || r == platform::MakeDirResult::Exists) return true;
  std::fprintf(err, "Error creating dir: '%s'\n", path.c_str());
  return false;
}

// Looks only at earlier patterns, so the first use of a directory is the one that creates and
// announces it.
bool seenBefore(const std::vector<DirPattern>& patterns, std::size_t index) {
  for (std::size_t i = 0; i < index; ++i)
    if (patterns[i].directory == patterns[index].directory) return true;
  return false;
}

}  // namespace

bool createPatternDirs(const base::Services& services, bool quiet, const std::vector<DirPattern>& patterns) {
  const std::string root = std::string(base::kSystemCode) + "Ren";
  std::FILE* out = services.console.out;
  std::FILE* err = services.console.err;
  if (!makeDir(*services.fs, root, err)) return false;

  // The "Creating" texts are printed two to a line.
  bool lineOpen = false;
  for (std::size_t i = 0; i < patterns.size(); ++i) {
    const std::string& dir = patterns[i].directory;
    if (dir.empty() || seenBefore(patterns, i)) continue;
    if (!quiet) {
      // The second text of a pair brings the line end with it; an odd count leaves lineOpen set
      // for the newline after the loop.
      std::fprintf(out, "Creating %-25s  %s", dir.c_str(), lineOpen ? "\n" : "");
      lineOpen = !lineOpen;
    }
    // Every level, outermost first, since each directory is made alone.
    for (std::size_t sep = dir.find(platform::kSeparator); sep != std::string::npos;
         sep = dir.find(platform::kSeparator, sep + 1)) {
      // For A/B/ this makes A, then A/B below the root. Text after the last separator is never
      // made, so a directory must end with one.
      if (!makeDir(*services.fs, root + platform::kSeparator + dir.substr(0, sep), err)) return false;
    }
  }
  if (lineOpen) std::fputc('\n', out);
  return true;
}

}  // namespace nolt::organise
