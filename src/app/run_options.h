// Every switch the command words can set. Plain data, filled once by
// parseCommandWords and read by the rest of the run.
#pragma once

struct RunOptions {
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
  bool modeConflict = false;
};

inline int modeCount(const RunOptions& o) {
  return int(o.version) + int(o.list) + int(o.audit) + int(o.scan) + int(o.rename) + int(o.messExport);
}
