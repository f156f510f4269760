#pragma once
struct RunContext;
// Creates the rename directory and every pattern directory below it.
bool createPatternDirs(RunContext& ctx);
