// SPDX-License-Identifier: MIT
// The parts of a run that the catalog's functions take, with start and
// program directories that are fresh temporary directories, and the
// console captured.
#pragma once

#include <filesystem>
#include <initializer_list>
#include <string>

#include "base/console.h"
#include "base/output_files.h"
#include "base/run_options.h"
#include "catalog/info_config.h"
#include "catalog/rom_database.h"
#include "support/test_support.h"

namespace db_testing {

using nolt::catalog::RomTable;

struct DbRun {
  testing_support::TempDir root;
  std::filesystem::path start = root.path() / "start";
  std::filesystem::path program = root.path() / "prog";
  nolt::base::Services services;
  nolt::base::OutputPlaces places;
  nolt::base::RunOptions options;
  nolt::catalog::InfoConfig info;
  nolt::catalog::RomDatabase db{RomTable::builtIn()};
  testing_support::CapturedConsole console{services.console};

  DbRun() {
    std::filesystem::create_directories(start);
    std::filesystem::create_directories(program);
    testing_support::setDirs(places, start, program);
    nolt::catalog::resetEntryState(db);
  }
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
