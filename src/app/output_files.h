// Placement of every output file, and the four logs that stay open for the
// whole walk.
#pragma once

#include <cstdio>
#include <string>

struct RunContext;

struct LogFiles {
  std::FILE* changeLog = nullptr;    // "SVLog"
  std::FILE* scanListing = nullptr;  // "SVScan"
  std::FILE* zipErrorLog = nullptr;  // "Nolt_ZIP"
  std::FILE* rarErrorLog = nullptr;  // "Nolt_RAR"
};

// Opens name with a stdio mode: ".db" files beside the program, text files
// in the start directory (".txt" added), falling back to the fixed
// fallback directory with a notice on standard error.
std::FILE* openOutputFile(RunContext& ctx, const std::string& name, const char* mode);

// Returns the log handle, opening it for appending on first use; nullptr
// when it cannot be opened (the next call tries again).
std::FILE* openLog(RunContext& ctx, std::FILE*& handle, const char* name);

void closeLogFiles(LogFiles& logs);
