#include "app/output_files.h"

#include "app/run_context.h"
#include "platform/platform.h"

namespace {

std::string withTxt(const std::string& name) {
  return name.find(".txt") == std::string::npos ? name + ".txt" : name;
}

}  // namespace

std::FILE* openOutputFile(RunContext& ctx, const std::string& name, const char* mode) {
  if (name.find(".db") != std::string::npos) return platform::openFile(ctx.programDir + name, mode);

  std::string path = ctx.startDir;
  if (path.empty() || path.back() != platform::kSeparator) path += platform::kSeparator;
  path += withTxt(name);
  if (std::FILE* f = platform::openFile(path, mode)) return f;

  // The fallback directory is shared with other users: never follow a link
  // planted there onto some other file.
  path = platform::fallbackDirectory() + withTxt(name);
  std::FILE* f = platform::openFile(path, mode, /*noFollow=*/true);
  if (f) std::fprintf(ctx.console.err, "Using default log: %s\n", path.c_str());
  return f;
}

std::FILE* openLog(RunContext& ctx, std::FILE*& handle, const char* name) {
  if (!handle) handle = openOutputFile(ctx, name, "a");
  return handle;
}

void closeLogFiles(LogFiles& logs) {
  for (std::FILE** handle : {&logs.changeLog, &logs.scanListing, &logs.zipErrorLog, &logs.rarErrorLog}) {
    if (*handle) std::fclose(*handle);
    *handle = nullptr;
  }
}
