// SPDX-License-Identifier: MIT
// SVLog: one line for each known image a run renames or moves, with the
// new and the old name, when the changes words ask for it.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "base/output_files.h"
#include "base/run_options.h"

namespace nolt::organise {

// Writes the change-log line for a known image to log, and to out unless
// quiet. The new name is the display name under the separator rule.
void logChange(base::Log& log, std::FILE* out, bool quiet, const base::ChangeLogOptions& options,
               const base::NameRules& names, const std::string& currentName, std::string_view displayName);

}  // namespace nolt::organise
