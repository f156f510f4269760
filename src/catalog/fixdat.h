// SPDX-License-Identifier: MIT
// SVMiss.dat: what a list run with a DAT found missing, as a Logiqx DAT
// (declaration and DOCTYPE as published ones have them) that names its
// source DAT, for tools that fetch or build what is missing. One game per
// entry, named by the entry's display name, with the rom the source DAT
// gives: its name, size, CRC and strongest hash.
#pragma once

#include <string>
#include <vector>

#include "base/output_files.h"
#include "base/services.h"
#include "catalog/dat_table.h"
#include "catalog/rom_database.h"

namespace nolt::catalog {

inline constexpr const char* kFixDatFile = "SVMiss.dat";

// The DAT's text for these entries of source's table.
std::string fixDatText(const DatTable& source, const std::vector<int>& entries);

// Replaces SVMiss.dat in the start directory (or its fallback place) once
// the new one is written whole.
void writeFixDat(const base::Services& services, const base::OutputPlaces& places, const DatTable& source,
                 const std::vector<int>& entries);

}  // namespace nolt::catalog
