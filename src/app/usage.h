// SPDX-License-Identifier: MIT
// The banner and the usage text with its pause for ENTER.
#pragma once

#include <cstdio>

#include "base/console.h"

namespace nolt::app {

// Two banner lines: on standard output with the version word, else on
// standard error.
void printBanner(const base::Console& console, bool versionWord);

// Usage and help text on standard error (the banner as printBanner puts
// it), with a pause for ENTER.
void printUsage(const base::Console& console, bool versionWord);

// The same text for --help: all of it on out, banner first, without the
// pause.
void printHelp(std::FILE* out);

// --version: one line, the program's name and version.
void printVersion(std::FILE* out);

}  // namespace nolt::app
