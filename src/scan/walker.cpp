// SPDX-License-Identifier: MIT
#include "scan/walker.h"

#include <cstdio>

#include "base/paths.h"
#include "base/system.h"
#include "platform/platform.h"

namespace nolt::scan {

namespace {

// Opening is the whole test: nothing is read from the marker, and one that cannot be opened counts
// as absent.
bool holdsMarker(platform::FileSystem& fs, const std::string& dir) {
  const std::string second = std::string("_noscan.") + base::kProgramName;
  for (const std::string& marker : {std::string("_noscan.Nolt"), second}) {
    if (fs.open(base::joinPath(dir, marker), platform::OpenMode::Read)) return true;
  }
  return false;
}

}  // namespace

// Goes depth first, calling itself for each subdirectory at its place in the listing. The marker
// is looked for only before entering a subdirectory, so one lying in the starting directory does
// not stop the walk.
void walkDirectory(const base::Services& services, const WalkRules& rules, const std::string& dir,
                   const FileVisitor& visit) {
  // A snapshot: files the run creates here are not met again.
  const std::vector<platform::DirEntry> entries = services.fs->listDirectory(dir);
  for (const platform::DirEntry& e : entries) {
    if (e.isDot) continue;
    if (!e.isDirectory) {
      // Drops files only; directories are still entered, since marked files may lie below them.
      if (rules.parkedOnly && e.name.find(base::kTempMarker) == std::string::npos) continue;
      visit(dir, e.name, e.length);
      continue;
    }
    // The hidden flag counts for directories alone; a hidden file has already been handed on
    // above.
    if (!rules.subdirectories || e.isHidden) continue;

    const std::string shown = std::string(".") + platform::kSeparator + e.name;
    // Printed under quiet too, and before the marker check, so a skipped directory can show both
    // lines.
    std::fprintf(services.console.out, "Scanning %s%c*%s\n", shown.c_str(), platform::kSeparator,
                 rules.extensionList.c_str());
    const std::string sub = base::joinPath(dir, e.name);
    if (holdsMarker(*services.fs, sub)) {
      if (!rules.quiet) std::fprintf(services.console.out, "Skipping %s (noscan file found)\n", shown.c_str());
      continue;
    }
    walkDirectory(services, rules, sub, visit);
  }
}

}  // namespace nolt::scan
