// Placement of every output file, and the four logs that stay open for the
// whole walk.
#pragma once

#include <memory>
#include <string>

#include "platform/file.h"

struct RunContext;

struct LogFiles {
  std::unique_ptr<platform::File> changeLog;    // "SVLog"
  std::unique_ptr<platform::File> scanListing;  // "SVScan"
  std::unique_ptr<platform::File> zipErrorLog;  // "Nolt_ZIP"
  std::unique_ptr<platform::File> rarErrorLog;  // "Nolt_RAR"
};

// Opens name: ".db" files in the program directory, text files in the start
// directory (".txt" added), falling back to the fixed fallback directory
// with a notice on standard error.
std::unique_ptr<platform::File> openOutputFile(RunContext& ctx, const std::string& name, platform::OpenMode mode,
                                               platform::FileKind kind);

// Returns the log, opening it for appending on first use; nullptr when it
// cannot be opened (the next call tries again).
platform::File* openLog(RunContext& ctx, std::unique_ptr<platform::File>& log, const char* name);

void closeLogFiles(LogFiles& logs);
