#pragma once
#include <cstdint>
#include <string>

#include "archive/zip/zip_reader.h"

struct RunContext;

// The members of a ZIP, RAR or 7z archive: every image identified in list and
// scan runs; a single-image archive renamed as a whole otherwise.
void handleZipArchive(RunContext& ctx, const std::string& name, std::uint32_t length);
void handleRarArchive(RunContext& ctx, const std::string& name, std::uint32_t length);
// 7z archives, read through libarchive; a build without it never calls this.
void handleSevenZipArchive(RunContext& ctx, const std::string& name, std::uint32_t length);

// Prints a failure of the ZIP reader (also under quiet) and appends its
// step to the ZIP error log; a detail line goes before it, but only into a
// log that an earlier error already opened.
void reportZipFailure(RunContext& ctx, const std::string& path, const ZipFailure& failure);
