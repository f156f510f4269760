// SPDX-License-Identifier: MIT
// The entries owned before this run: marked from NoltSV.db in the
// program's home or, failing that, from the have list of an earlier run.
// Beside NoltSV.db, the record of images had decides for the CRCs it
// knows: an entry is had when an image it holds has the entry's CRC, its
// size (where the entry gives one) and its hash (where both give one of a
// kind).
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
// Reads the record beside NoltSV.db and lets it decide the marks of the
// CRCs it knows. A record that is missing, damaged or cannot be read
// leaves the marks to NoltSV.db, with one line on standard error where the
// table gives sizes or hashes (where the record could tell more).
void readImageRecord(const base::Services& services, const base::OutputPlaces& places, RomDatabase& db);
// Whether the record's image may be the entry.
bool recordShowsEntry(const RomTable& table, int index, const HadImage& image);

}  // namespace nolt::catalog
