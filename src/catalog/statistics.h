// SPDX-License-Identifier: MIT
// The statistics line: how many entries the table holds and how many of
// their names carry each kind of mark.
#pragma once

#include <cstdio>
#include <span>
#include <string_view>

#include "catalog/rom_table.h"

namespace nolt::catalog {

// Entries whose display names carry each kind of mark; one name may count
// under several kinds, but at most once under each.
struct MarkCounts {
  int redumps = 0;    // "[!]"
  int hacks = 0;      // "[h", "[t" or "Hack)"
  int bad = 0;        // "[b" or "[o"
  int unclassed = 0;  // "ZZZ_"
};

MarkCounts countMarks(std::span<const std::string_view> displayNames);

// Writes the statistics line, leading and trailing line end included.
void writeStatisticsLine(std::FILE* out, int entries, const MarkCounts& marks);

// Prints the line for the table (the caller leaves it out of export runs).
void printStatistics(std::FILE* out, const RomTable& table);

}  // namespace nolt::catalog
