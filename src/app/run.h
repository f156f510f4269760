// SPDX-License-Identifier: MIT
// One whole run: command words, configuration, database state, the mode's
// work and the reports.
#pragma once

#include "app/run_context.h"

namespace nolt::app {

// The exit status: 0; 1 when a DAT file named in NoltInfo.cfg cannot be
// used (the run stops before it reads any image); 2 when the words chose no
// run (a word not recognised, no mode, two modes, a conflict), which prints
// the usage text and does nothing else.
int runNoltSV(RunContext& ctx, int argc, const char* const* argv);

}  // namespace nolt::app
