// SPDX-License-Identifier: MIT
// The table as a CRC file for the MESS emulator, printed to standard output.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "catalog/rom_table.h"

namespace nolt::catalog {

// The columns of one entry in the MESS CRC file.
struct MessFields {
  std::string crc;     // the plain CRC text of the entry
  std::string name;    // display name less the groups moved to other columns
  std::string year;    // empty with full names
  std::string status;  // "Known Bad Dump", a braced status, or empty
};

// Splits an entry into the MESS columns. With fullNames the name keeps
// its year group and bad-dump group.
MessFields messFields(const RomEntry& entry, bool fullNames);

// Prints the header and the line of every entry.
void exportMessCrcFile(std::FILE* out, const RomTable& table, bool fullNames);

}  // namespace nolt::catalog
