// SPDX-License-Identifier: MIT
// Everything one run holds, in named parts: the services it uses, where
// its files go, the options the command words chose, and the catalog.
// The walk's own state (the scan session and the rename engine) lives only
// while the walk does. main owns one context and fills its places from the
// process; every test that runs a whole run starts from a fresh one with
// places of its own.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/output_files.h"
#include "base/run_options.h"
#include "base/services.h"
#include "catalog/dat_table.h"
#include "catalog/info_config.h"
#include "catalog/rom_database.h"

namespace nolt::app {

struct RunContext {
  base::Services services;
  base::OutputPlaces places;
  // Set once from the command line; read-only for the rest of the run.
  base::RunOptions options;
  std::vector<std::string> words;  // as typed, for the journal
  catalog::InfoConfig info;
  // The table a DAT file gives, when NoltInfo.cfg names one; db reads it
  // in place of the built-in one.
  std::optional<catalog::DatTable> dat;
  catalog::RomDatabase db{catalog::RomTable::builtIn()};
};

}  // namespace nolt::app
