// One whole run: command words, configuration, database state, the mode's
// work and the reports.
#pragma once

#include "app/run_context.h"

namespace nolt::app {

// Always returns 0.
int runNoltSV(RunContext& ctx, int argc, const char* const* argv);

}  // namespace nolt::app
