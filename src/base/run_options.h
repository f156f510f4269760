// SPDX-License-Identifier: MIT
// What the command words chose for a run: one run mode, decided by the
// command-line parser, and the switches that change how that mode works.
// Plain data: the parser fills it, and the rest of the run only reads it;
// each layer is handed the parts it reads.
#pragma once

namespace nolt::base {

enum class RunMode {
  Rename,      // rename, move or inplace: known images get their names and places
  List,        // what the user has and misses; the rename engine only records
  Scan,        // the scan listing
  Collect,     // the collect word: every image moved into the collection directory
  Audit,       // NoltInfo.cfg against the table
  MessExport,  // the table as a MESS CRC file
  Version,     // the banner on standard output; images examined, nothing changed
  Undo,        // the most recent run that changed the tree, taken back
};

// Identified images go to the rename engine, which in a list run only
// records them.
constexpr bool handsToEngine(RunMode m) { return m == RunMode::Rename || m == RunMode::List || m == RunMode::Collect; }
// The run ends with the have, miss and duplicates reports.
constexpr bool writesReports(RunMode m) { return m == RunMode::Rename || m == RunMode::List; }
// The run moves files and makes directories in the tree, and keeps a
// journal of it that undo takes back.
constexpr bool changesTree(RunMode m) { return m == RunMode::Rename || m == RunMode::Collect; }
// Every image found is written to the scan listing (the collect word
// chooses a scan of every subdirectory).
constexpr bool writesScanListing(RunMode m) { return m == RunMode::Scan || m == RunMode::Collect; }
// Every image of an archive is examined, not only the single one that a
// rename would take.
constexpr bool examinesEveryMember(RunMode m) { return m == RunMode::List || writesScanListing(m); }

// How a target name is made from a display name.
struct NameRules {
  bool sep = false;      // blanks are replaced by sepChar, or removed with noSep
  char sepChar = ' ';
  bool noSep = false;
  bool force63 = false;  // long names shortened for Joliet CDs
};

struct ChangeLogOptions {
  bool changes = false;     // SVLog is written
  bool changesNew = false;  // only for names that change
  bool reverse = false;     // the old name first
};

struct AuditOptions {
  bool longNames = false;   // audit2
  bool parentheses = false; // audit3
  bool brackets = false;    // audit4
};

struct RunOptions {
  RunMode mode = RunMode::Version;
  // Every decision taken and shown, nothing carried out (with a run that
  // changes the tree, or with undo).
  bool plan = false;
  bool quiet = false;
  // The walk descends into subdirectories (listd, scand, scannewd, the
  // collect word).
  bool subdirectories = false;
  // Rename: keep each name (move), rename where the image lies (inplace),
  // sort into the pattern directories (dirs).
  bool move = false;
  bool inplace = false;
  bool dirs = false;
  // Each image placed is written as a TorrentZip archive instead, and its
  // source kept in SVZipped/.
  bool zip = false;
  NameRules names;
  ChangeLogOptions changeLog;
  // Scan: only unknown images (scannew), unless deep.
  bool scanNew = false;
  bool deep = false;
  AuditOptions audit;
  bool noDb = false;
  bool messFullNames = false;
};

}  // namespace nolt::base
