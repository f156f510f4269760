#include "scan/walker.h"

#include <cstdio>

#include "app/run_context.h"
#include "platform/platform.h"
#include "scan/dispatcher.h"

namespace {

bool holdsMarker(platform::FileSystem& fs) {
  const std::string second = std::string("_noscan.") + kProgramName;
  for (const std::string& marker : {std::string("_noscan.Nolt"), second}) {
    if (fs.open(marker, platform::OpenMode::Read)) return true;
  }
  return false;
}

}  // namespace

void walkDirectory(RunContext& ctx, const std::string& dir) {
  const RunOptions& o = ctx.options;
  // A snapshot: files the run creates here are not met again.
  const std::vector<platform::DirEntry> entries = ctx.fs->listDirectory(dir);
  for (const platform::DirEntry& e : entries) {
    if (e.isDot) continue;
    if (!e.isDirectory) {
      if (ctx.renameState.secondPass && e.name.find("{Nolt}") == std::string::npos) continue;
      dispatchFile(ctx, e.name, e.length);
      continue;
    }
    if (!o.listDirs && !o.scanDirs && !o.collect) continue;
    if (e.isHidden) continue;

    const std::string remembered = platform::currentDirectory();
    const std::string sub = dir + platform::kSeparator + e.name;
    std::fprintf(ctx.console.out, "Scanning %s%c*%s\n", sub.c_str(), platform::kSeparator, ctx.info.extensionList.c_str());
    if (!platform::setCurrentDirectory(sub)) {
      platform::setCurrentDirectory(remembered);
      continue;
    }
    if (holdsMarker(*ctx.fs)) {
      if (!o.quiet) std::fprintf(ctx.console.out, "Skipping %s (noscan file found)\n", sub.c_str());
    } else {
      walkDirectory(ctx, ".");
    }
    platform::setCurrentDirectory(remembered);
  }
}
