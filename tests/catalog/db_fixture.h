// SPDX-License-Identifier: MIT
// The parts of a run that the catalog's functions take, with start and
// program directories that are fresh temporary directories, and the
// console captured.
#pragma once

#include <filesystem>
#include <initializer_list>
#include <string>

#include "base/output_files.h"
#include "base/services.h"
#include "catalog/database_state.h"
#include "catalog/info_config.h"
#include "catalog/rom_database.h"
#include "support/test_support.h"

namespace db_testing {

using nolt::catalog::RomTable;

// The switches of the command words that the catalog's functions read.
struct Switches {
  bool quiet = false;
  bool noDb = false;
  bool messExport = false;
  bool messFullNames = false;
};

struct DbRun {
  testing_support::TempDir root;
  std::filesystem::path start = root.path() / "start";
  std::filesystem::path program = root.path() / "prog";
  // The run's own fallback directory for output files, empty.
  std::filesystem::path fallback = root.path() / "fallback";
  nolt::base::Services services;
  nolt::base::OutputPlaces places;
  Switches options;
  nolt::catalog::InfoConfig info;
  nolt::catalog::RomDatabase db{RomTable::builtIn()};
  testing_support::CapturedConsole console{services.console};

  DbRun() {
    std::filesystem::create_directories(start);
    std::filesystem::create_directories(program);
    std::filesystem::create_directories(fallback);
    testing_support::setDirs(places, start, program, fallback);
    nolt::catalog::resetEntryState(db);
  }
  // How the database state is read with these switches.
  nolt::catalog::RecordReading reading() const { return {options.noDb, options.quiet, options.messExport}; }
  std::filesystem::path dbFile() const { return program / "NoltSV.db"; }
  std::filesystem::path text(const std::string& name) const { return start / (name + ".txt"); }
};

// The display names of the given entries, one per line.
inline std::string nameLines(std::initializer_list<int> entries) {
  std::string text;
  for (int i : entries) text += std::string(RomTable::builtIn().displayName(i)) + "\n";
  return text;
}

}  // namespace db_testing
