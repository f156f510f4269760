#include "organise/change_log.h"

#include <cstdio>

#include "app/output_files.h"
#include "app/run_context.h"
#include "scan/names.h"

namespace {

// The display name as the separator words would write it; nothing else of
// the target name (directory, extension, force63) belongs in the log.
std::string withSeparators(std::string_view displayName, const RunOptions& options) {
  std::string name;
  name.reserve(displayName.size());
  for (const char c : displayName) {
    if (options.sep && c == ' ') {
      if (!options.noSep) name += options.sepChar;
    } else {
      name += c;
    }
  }
  return name;
}

}  // namespace

void logChange(RunContext& ctx, const std::string& currentName, std::string_view displayName) {
  const RunOptions& options = ctx.options;
  if (!options.changes) return;
  // Names are kept whole, however long: a cut name would log a name that
  // no file has.
  const std::string newName = withSeparators(displayName, options);
  const std::string oldName = withoutExtension(currentName);
  if (options.changesNew && oldName == newName) return;

  openLog(ctx, ctx.logs.changeLog);
  const bool reverse = options.changesReverse;
  const std::string line = platform::formatText("%c: \"%s\"  %c: \"%s\"\n", reverse ? 'O' : 'N',
                                                (reverse ? oldName : newName).c_str(), reverse ? 'N' : 'O',
                                                (reverse ? newName : oldName).c_str());
  if (!options.quiet) std::fputs(line.c_str(), ctx.console.out);
  appendToLog(ctx, ctx.logs.changeLog, line);
}
