#pragma once
#include <string>
struct RunContext;
// Walks dir (always "." here): every file goes to the dispatcher; with the
// subdirectory words it descends, skipping hidden and marked directories.
void walkDirectory(RunContext& ctx, const std::string& dir);
