// SPDX-License-Identifier: MIT
// The banner and the usage text with its pause for ENTER.
#pragma once

#include <cstdio>

#include "base/console.h"
#include "base/run_options.h"

namespace nolt::app {

// Two banner lines: standard output with the version word, else standard error.
void printBanner(const base::Console& console, const base::RunOptions& options);

// Usage and help text on standard error, with a pause for ENTER.
void printUsage(const base::Console& console, const base::RunOptions& options);

// The same text for --help: all of it on out, banner first, without the
// pause.
void printHelp(std::FILE* out);

// --version: one line, the program's name and version.
void printVersion(std::FILE* out);

}  // namespace nolt::app
