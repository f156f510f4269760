#pragma once
#include <cstdint>
#include <string>
struct RunContext;
// Walks dir (always "." here): every file goes to the dispatcher; with the
// subdirectory words it descends, skipping hidden and marked directories.
int walkDirectory(RunContext& ctx, const std::string& dir);
// Length of a file in the current directory; 0 when missing or a directory.
std::uint32_t fileLength(const std::string& name);
