#pragma once
#include <cstdint>
#include <string>
struct RunContext;
// The members of a ZIP or RAR archive: every image identified in list and
// scan runs; a single-image archive renamed as a whole otherwise.
void handleZipArchive(RunContext& ctx, const std::string& name, std::uint32_t length);
void handleRarArchive(RunContext& ctx, const std::string& name, std::uint32_t length);
