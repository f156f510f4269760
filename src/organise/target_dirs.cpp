#include "organise/target_dirs.h"

#include <cstdio>
#include <string>

#include "app/run_context.h"
#include "db/rom_database.h"
#include "platform/platform.h"

namespace {

bool makeDir(platform::FileSystem& fs, const std::string& path, std::FILE* err) {
  const platform::MakeDirResult r = fs.makeDirectory(path);
  if (r == platform::MakeDirResult::Created || r == platform::MakeDirResult::Exists) return true;
  std::fprintf(err, "Error creating dir: '%s'\n", path.c_str());
  return false;
}

bool seenBefore(const std::vector<DirPattern>& patterns, std::size_t index) {
  for (std::size_t i = 0; i < index; ++i)
    if (patterns[i].directory == patterns[index].directory) return true;
  return false;
}

}  // namespace

bool createPatternDirs(RunContext& ctx) {
  const std::string root = std::string(kSystemCode) + "Ren";
  std::FILE* out = ctx.console.out;
  std::FILE* err = ctx.console.err;
  if (!makeDir(*ctx.fs, root, err)) return false;

  // The "Creating" texts are printed two to a line.
  bool lineOpen = false;
  const std::vector<DirPattern>& patterns = ctx.info.patterns;
  for (std::size_t i = 0; i < patterns.size(); ++i) {
    const std::string& dir = patterns[i].directory;
    if (dir.empty() || seenBefore(patterns, i)) continue;
    if (!ctx.options.quiet) {
      std::fprintf(out, "Creating %-25s  %s", dir.c_str(), lineOpen ? "\n" : "");
      lineOpen = !lineOpen;
    }
    // Every level, outermost first, since each directory is made alone.
    for (std::size_t sep = dir.find(platform::kSeparator); sep != std::string::npos;
         sep = dir.find(platform::kSeparator, sep + 1)) {
      if (!makeDir(*ctx.fs, root + platform::kSeparator + dir.substr(0, sep), err)) return false;
    }
  }
  if (lineOpen) std::fputc('\n', out);
  return true;
}
