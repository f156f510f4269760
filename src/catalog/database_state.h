// SPDX-License-Identifier: MIT
// The entries owned before this run: marked from NoltSV.db in the
// program's home or, failing that, from the have list of an earlier run.
#pragma once

#include "base/output_files.h"
#include "base/services.h"
#include "catalog/rom_database.h"

namespace nolt::catalog {

struct RecordReading {
  bool noDb = false;        // NODB: NoltSV.db is neither read nor written
  bool quiet = false;
  bool exportRun = false;   // a MESS export, whose standard output is the CRC file
};

// Clears the counters and marks the entries of earlier runs.
void loadDatabaseState(const base::Services& services, const base::OutputPlaces& places, const RecordReading& how,
                       RomDatabase& db);
// False when the file is not read (NODB, missing, or not a database file).
bool readDatabaseFile(const base::Services& services, const base::OutputPlaces& places, const RecordReading& how,
                      RomDatabase& db);
void readHaveList(const base::Services& services, const base::OutputPlaces& places, RomDatabase& db);

}  // namespace nolt::catalog
