#pragma once
struct RunContext;
// Turns the command words into ctx.options. False at the first word that is
// not recognised (after printing the warning); switches already set stay.
bool parseCommandWords(RunContext& ctx, int argc, const char* const* argv);
