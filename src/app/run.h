// SPDX-License-Identifier: MIT
// One whole run: command words, configuration, database state, the mode's
// work and the reports.
#pragma once

#include "app/run_context.h"

namespace nolt::app {

// The exit status: 0, or 1 when a DAT file named in NoltInfo.cfg cannot be
// used (the run stops before it reads any image).
int runNoltSV(RunContext& ctx, int argc, const char* const* argv);

}  // namespace nolt::app
