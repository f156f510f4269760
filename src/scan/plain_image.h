#pragma once
#include <cstdint>
#include <string>
struct RunContext;
// Reads a plain file whole into the work buffer and identifies it.
void readPlainImage(RunContext& ctx, const std::string& name, std::uint32_t length);
