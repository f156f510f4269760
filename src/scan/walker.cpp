// SPDX-License-Identifier: MIT
#include <cstdio>

#include "base/system.h"
#include "platform/platform.h"
#include "scan/scanner.h"

namespace nolt::scan {

namespace {

// Feeds the files of a directory tree to dispatchFile by bare name, so the process's current
// directory has to be the one being walked. For a subdirectory, walkDirectory enters it, looks
// there for a marker file, recurses on "." if there is none, and restores the remembered directory
// before the next entry. The directory a walk starts from is not itself tested for a marker.
bool holdsMarker(platform::FileSystem& fs) {
  const std::string second = std::string("_noscan.") + base::kProgramName;
  for (const std::string& marker : {std::string("_noscan.Nolt"), second}) {
    if (fs.open(marker, platform::OpenMode::Read)) return true;
  }
  return false;
}

}  // namespace

void Scanner::walkDirectory(const std::string& dir, bool secondPass) {
  const base::RunOptions& o = options_;
  // A snapshot: files the run creates here are not met again.
  const std::vector<platform::DirEntry> entries = services_.fs->listDirectory(dir);
  for (const platform::DirEntry& e : entries) {
    if (e.isDot) continue;
    if (!e.isDirectory) {
      if (secondPass && e.name.find(base::kTempMarker) == std::string::npos) continue;
      dispatchFile(e.name, e.length);
      continue;
    }
    if (!o.listDirs && !o.scanDirs && !o.collect) continue;
    if (e.isHidden) continue;

    const std::string remembered = platform::currentDirectory();
    const std::string sub = dir + platform::kSeparator + e.name;
    std::fprintf(services_.console.out, "Scanning %s%c*%s\n", sub.c_str(), platform::kSeparator,
                 info_.extensionList.c_str());
    if (!platform::setCurrentDirectory(sub)) {
      platform::setCurrentDirectory(remembered);
      continue;
    }
    // The marker names are relative, so this test has to come after the change into sub.
    if (holdsMarker(*services_.fs)) {
      if (!o.quiet) std::fprintf(services_.console.out, "Skipping %s (noscan file found)\n", sub.c_str());
    } else {
      walkDirectory(".", secondPass);
    }
    platform::setCurrentDirectory(remembered);
  }
}

}  // namespace nolt::scan
