#pragma once
#include <cstdint>
#include <string>
struct RunContext;
// Decides a file's kind from the end of its name and hands its image(s) to
// identification.
void dispatchFile(RunContext& ctx, const std::string& name, std::uint32_t length);
