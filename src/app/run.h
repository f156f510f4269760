#pragma once
struct RunContext;
// One whole run: command words, configuration, database state, the mode's
// work and the reports. Always returns 0.
int runNoltSV(RunContext& ctx, int argc, const char* const* argv);
