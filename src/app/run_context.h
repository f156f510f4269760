// SPDX-License-Identifier: MIT
// Everything one run holds, in named parts: the services it uses, the
// options the command words chose, where its files go, and the catalog.
// The walk's own state (the scan session and the rename engine) lives only
// while the walk does. main owns one context; every test that runs a whole
// run starts from a fresh one.
#pragma once

#include "base/console.h"
#include "base/output_files.h"
#include "base/run_options.h"
#include <optional>

#include "catalog/dat_table.h"
#include "catalog/info_config.h"
#include "catalog/rom_database.h"

namespace nolt::app {

struct RunContext {
  base::Services services;
  // Set once from the command line; read-only for the rest of the run.
  base::RunOptions options;
  base::OutputPlaces places;
  catalog::InfoConfig info;
  // The table a DAT file gives, when NoltInfo.cfg names one; db reads it
  // in place of the built-in one.
  std::optional<catalog::DatTable> dat;
  catalog::RomDatabase db{catalog::RomTable::builtIn()};
};

}  // namespace nolt::app
