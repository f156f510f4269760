// SPDX-License-Identifier: MIT
#include "organise/change_log.h"

#include "base/names.h"
#include "platform/file.h"

namespace nolt::organise {

namespace {

// The display name as the separator words would write it; nothing else of
// the target name (directory, extension, force63) belongs in the log.
std::string withSeparators(std::string_view displayName, const base::RunOptions& options) {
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

void logChange(base::Log& log, std::FILE* out, const base::RunOptions& options, const std::string& currentName,
               std::string_view displayName) {
  if (!options.changes) return;
  // Names are kept whole, however long: a cut name would log a name that
  // no file has.
  const std::string newName = withSeparators(displayName, options);
  const std::string oldName = base::withoutExtension(currentName);
  if (options.changesNew && oldName == newName) return;

  log.open();
  const bool reverse = options.changesReverse;
  const std::string line = platform::formatText("%c: \"%s\"  %c: \"%s\"\n", reverse ? 'O' : 'N',
                                                (reverse ? oldName : newName).c_str(), reverse ? 'N' : 'O',
                                                (reverse ? newName : oldName).c_str());
  if (!options.quiet) std::fputs(line.c_str(), out);
  log.append(line);
}

}  // namespace nolt::organise
