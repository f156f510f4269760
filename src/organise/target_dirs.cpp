// SPDX-License-Identifier: MIT
#include "organise/target_dirs.h"

#include <cstdio>

#include "base/paths.h"
#include "base/system.h"
#include "platform/platform.h"

namespace nolt::organise {

namespace {

using catalog::DirPattern;

// Looks only at entries before index, so the first of several equal directories counts as new and
// the later ones as seen. For A, B, A, index 0 gives false and index 2 gives true.
bool seenBefore(const std::vector<DirPattern>& patterns, std::size_t index) {
  for (std::size_t i = 0; i < index; ++i)
    if (patterns[i].directory == patterns[index].directory) return true;
  return false;
}

}  // namespace

std::string renameDirName() { return std::string(base::kSystemCode) + "Ren"; }
std::string dupesDirName() { return std::string(base::kSystemCode) + "Dupes"; }

// Exists counts as success, which lets patterns that share outer levels ask for the same directory
// again. The message shows relative alone, without base.
bool makeTargetDirectory(const base::Services& services, const std::string& base, const std::string& relative) {
  const platform::MakeDirResult r = services.fs->makeDirectory(base::joinPath(base, relative));
  if (r == platform::MakeDirResult::Created || r == platform::MakeDirResult::Exists) return true;
  std::fprintf(services.console.err, "Error creating dir: '%s'\n", relative.c_str());
  return false;
}

bool createPatternDirs(const base::Services& services, bool quiet, const std::vector<DirPattern>& patterns,
                       const std::string& base) {
  const std::string root = renameDirName();
  std::FILE* out = services.console.out;
  // The root comes first because the levels below are made one at a time and need their parent.
  if (!makeTargetDirectory(services, base, root)) return false;

  // The "Creating" texts are printed two to a line.
  bool lineOpen = false;
  for (std::size_t i = 0; i < patterns.size(); ++i) {
    const std::string& dir = patterns[i].directory;
    // A repeated directory is skipped here so that its notice is not printed twice.
    if (dir.empty() || seenBefore(patterns, i)) continue;
    if (!quiet) {
      // The first notice of a pair leaves the line open and the second ends it, so three notices
      // take two lines.
      std::fprintf(out, "Creating %-25s  %s", dir.c_str(), lineOpen ? "\n" : "");
      lineOpen = !lineOpen;
    }
    // Every level, outermost first, since each directory is made alone.
    for (std::size_t sep = dir.find(platform::kSeparator); sep != std::string::npos;
         sep = dir.find(platform::kSeparator, sep + 1)) {
      // A level is made where a separator ends it: with '/' as separator, "A/B/" makes A, then
      // A/B, below root.
      if (!makeTargetDirectory(services, base, root + platform::kSeparator + dir.substr(0, sep))) return false;
    }
  }
  // Ends the line that an odd number of notices leaves open.
  if (lineOpen) std::fputc('\n', out);
  return true;
}

}  // namespace nolt::organise
