// SPDX-License-Identifier: MIT
// The reports of the runs that rename, move or list: the miss list, the
// have list with NoltSV.db, and the two duplicates reports.
#pragma once

#include <vector>

#include "base/output_files.h"
#include "base/services.h"
#include "catalog/info_config.h"
#include "catalog/rom_database.h"

namespace nolt::catalog {

// Removes the temporary files that killed runs left beside the reports and
// the database (see base::removeStaleTemporaries); called before they are
// written.
void removeStaleReportTemporaries(const base::Services& services, const base::OutputPlaces& places);

void writeMissList(const base::Services& services, const base::OutputPlaces& places, const InfoConfig& info,
                   const RomDatabase& db);

// The entries the miss list names: missing, and not kept off it by a
// pattern; in table order.
std::vector<int> listedMissing(const InfoConfig& info, const RomDatabase& db);

// Have list, database file (unless noDb) and both duplicates reports.
void writeHaveReports(const base::Services& services, const base::OutputPlaces& places, bool noDb,
                      const RomDatabase& db);

}  // namespace nolt::catalog
