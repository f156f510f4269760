// SPDX-License-Identifier: MIT
// Every switch the command words can set. Plain data: the command-line
// parser fills it, and the rest of the run only reads it.
#pragma once

namespace nolt::base {

struct RunOptions {
  bool version = false;
  bool list = false;
  bool listDirs = false;
  // Also on in a list run: the rename engine records what a list finds,
  // and the run ends with the reports as the renaming runs do.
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
  bool modeConflict = false;
};

}  // namespace nolt::base
