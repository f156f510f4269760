// SPDX-License-Identifier: MIT
// The command line: the words and the switches they turn on, the verdict
// on them (a run, the usage text, or the usage text with the conflict
// lines), and for a run its one mode and options.
#pragma once

#include <cstdio>

#include "base/run_options.h"

namespace nolt::app {

// Every switch a command word can turn on, as the words set them: a word
// that is refused leaves on what it and the words before it turned on.
struct CommandWords {
  bool version = false;
  bool list = false;
  bool listDirs = false;
  bool rename = false;
  bool move = false;
  bool inplace = false;
  bool dirs = false;
  bool scan = false;
  bool scanNew = false;
  bool scanDirs = false;
  bool deep = false;
  bool quiet = false;
  bool audit = false;
  bool audit2 = false;
  bool audit3 = false;
  bool audit4 = false;
  bool changes = false;
  bool changesNew = false;
  bool changesReverse = false;
  bool sep = false;
  char sepChar = ' ';
  bool noSep = false;
  bool force63 = false;
  bool noDb = false;
  bool messExport = false;
  bool messFullNames = false;
  bool collect = false;
  bool plan = false;
  bool undo = false;
  bool zip = false;
  bool modeConflict = false;
};

// Turns the command words into switches. False at the first word that is
// not recognised (after printing the warning on out); switches already
// set stay.
bool parseCommandWords(std::FILE* out, int argc, const char* const* argv, CommandWords& words);

// The run modes chosen: version, list, audit, scan, rename, MESS export,
// undo.
int modeCount(const CommandWords& words);

// The options of a run of exactly one mode.
base::RunOptions runOptionsOf(const CommandWords& words);

struct CommandLine {
  enum class Verdict {
    Run,       // exactly one mode
    Usage,     // a word not recognised, or no mode: the usage text
    Conflict,  // two modes or a pair that may not be mixed
    Help,      // --help or -h: the usage text on standard output, nothing else
    Version,   // --version: the program's name and version, nothing else
  };
  Verdict verdict = Verdict::Run;
  // As the words left them; with Usage the version switch is on, so that
  // the usage text shows its banner on standard output.
  CommandWords words;
  // For a run: its mode and options.
  base::RunOptions options;
};

// --help, -h and --version are taken only as whole words, exactly as
// typed; the first of them anywhere on the line decides, and the other
// words are not looked at.
CommandLine parseCommandLine(std::FILE* out, int argc, const char* const* argv);

}  // namespace nolt::app
