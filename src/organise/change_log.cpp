// SPDX-License-Identifier: MIT
#include "organise/change_log.h"

#include "base/text.h"
#include "organise/target_name.h"
#include "platform/file.h"

namespace nolt::organise {

void logChange(base::Log& log, std::FILE* out, bool quiet, const base::ChangeLogOptions& options,
               const base::NameRules& names, const std::string& currentName, std::string_view displayName) {
  if (!options.changes) return;
  // Names are kept whole, however long: a cut name would log a name that
  // no file has. Nothing of the target name but the separator rule
  // (directory, extension, force63) belongs in the log.
  const std::string newName = withSeparators(displayName, names);
  const std::string oldName = base::withoutExtension(currentName);
  if (options.changesNew && oldName == newName) return;

  log.open();
  const bool reverse = options.reverse;
  const std::string line = platform::formatText("%c: \"%s\"  %c: \"%s\"\n", reverse ? 'O' : 'N',
                                                (reverse ? oldName : newName).c_str(), reverse ? 'N' : 'O',
                                                (reverse ? newName : oldName).c_str());
  if (!quiet) std::fputs(line.c_str(), out);
  log.append(line);
}

}  // namespace nolt::organise
