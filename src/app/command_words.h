// SPDX-License-Identifier: MIT
// The command line: the words that set the run's options, and the verdict
// on them (a run, the usage text, or the usage text with the conflict
// lines).
#pragma once

#include <cstdio>

#include "base/run_options.h"

namespace nolt::app {

// Turns the command words into options. False at the first word that is
// not recognised (after printing the warning on out); switches already
// set stay.
bool parseCommandWords(std::FILE* out, int argc, const char* const* argv, base::RunOptions& options);

// The run modes chosen: version, list, audit, scan, rename, MESS export.
int modeCount(const base::RunOptions& options);

struct CommandLine {
  enum class Verdict {
    Run,       // exactly one mode
    Usage,     // a word not recognised, or no mode: the usage text
    Conflict,  // two modes or a pair that may not be mixed
    Help,      // --help or -h: the usage text on standard output, nothing else
    Version,   // --version: the program's name and version, nothing else
  };
  Verdict verdict = Verdict::Run;
  // Complete for the run: a list run also renames (its engine only records
  // what it finds, and it ends with the reports), and the usage text is
  // shown with the banner on standard output.
  base::RunOptions options;
};

// --help, -h and --version are taken only as whole words, exactly as
// typed; the first of them anywhere on the line decides, and the other
// words are not looked at.
CommandLine parseCommandLine(std::FILE* out, int argc, const char* const* argv);

}  // namespace nolt::app
