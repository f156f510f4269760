// SPDX-License-Identifier: MIT
// The entries owned before this run: marked from NoltSV.db in the
// program's home or, failing that, from the have list of an earlier run.
#pragma once

#include "base/console.h"
#include "base/output_files.h"
#include "base/run_options.h"
#include "catalog/rom_database.h"

namespace nolt::catalog {

// Clears the counters and marks the entries of earlier runs.
bool loadDatabaseState(const base::Services& services, const base::OutputPlaces& places,
                       const base::RunOptions& options, RomDatabase& db);
// False when the file is not read (NODB, missing, or not a database file).
bool readDatabaseFile(const base::Services& services, const base::OutputPlaces& places,
                      const base::RunOptions& options, RomDatabase& db);
void readHaveList(const base::Services& services, const base::OutputPlaces& places, RomDatabase& db);

}  // namespace nolt::catalog
