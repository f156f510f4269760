#include "app/output_files.h"

#include "app/run_context.h"
#include "platform/platform.h"

namespace {

std::string withTxt(const std::string& name) {
  return name.find(".txt") == std::string::npos ? name + ".txt" : name;
}

}  // namespace

std::unique_ptr<platform::File> openOutputFile(RunContext& ctx, const std::string& name, platform::OpenMode mode,
                                               platform::FileKind kind) {
  if (name.find(".db") != std::string::npos) return ctx.fs->open(ctx.programDir + name, mode, kind);

  std::string path = ctx.startDir;
  if (path.empty() || path.back() != platform::kSeparator) path += platform::kSeparator;
  path += withTxt(name);
  if (auto file = ctx.fs->open(path, mode, kind)) return file;

  // The fallback directory is shared with other users: never follow a link
  // planted there onto some other file.
  path = platform::fallbackDirectory() + withTxt(name);
  auto file = ctx.fs->open(path, mode, kind, /*noFollow=*/true);
  if (file) std::fprintf(ctx.console.err, "Using default log: %s\n", path.c_str());
  return file;
}

platform::File* openLog(RunContext& ctx, std::unique_ptr<platform::File>& log, const char* name) {
  if (!log) log = openOutputFile(ctx, name, platform::OpenMode::Append, platform::FileKind::Text);
  return log.get();
}

void closeLogFiles(LogFiles& logs) {
  for (std::unique_ptr<platform::File>* log : {&logs.changeLog, &logs.scanListing, &logs.zipErrorLog, &logs.rarErrorLog}) {
    if (*log) (*log)->close();
    log->reset();
  }
}
