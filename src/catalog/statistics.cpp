// SPDX-License-Identifier: MIT
#include "catalog/statistics.h"

#include <cstdio>
#include <initializer_list>
#include <vector>

namespace nolt::catalog {

namespace {

// Counts the table's entries by the marks in their display names and prints the totals as one
// line. printStatistics gathers the names, has countMarks test each one against four sets of
// marks, adds the bad dumps known just from the table, and passes the totals to
// writeStatisticsLine. Marks are matched case-sensitively anywhere in a name.
bool containsAny(std::string_view name, std::initializer_list<std::string_view> marks) {
  for (std::string_view mark : marks) {
    if (name.find(mark) != std::string_view::npos) return true;
  }
  return false;
}

}  // namespace

MarkCounts countMarks(std::span<const std::string_view> displayNames) {
  MarkCounts counts;
  for (std::string_view name : displayNames) {
    // kept on purpose: only "[!]" counts as a redump.
    counts.redumps += containsAny(name, {"[!]"}) ? 1 : 0;
    counts.hacks += containsAny(name, {"[h", "[t", "Hack)"}) ? 1 : 0;
    counts.bad += containsAny(name, {"[b", "[o"}) ? 1 : 0;
    counts.unclassed += containsAny(name, {"ZZZ_"}) ? 1 : 0;
  }
  return counts;
}

void writeStatisticsLine(std::FILE* out, int entries, const MarkCounts& marks) {
  // Stays empty when nothing is unclassed, so the "%s" below adds nothing to the line.
  char unclassed[32] = "";
  if (marks.unclassed != 0) std::snprintf(unclassed, sizeof unclassed, " (%d unclassed)", marks.unclassed);
  std::fprintf(out, "\nStats: %d entries%s, %d redumps, %d hacks/trainers, %d bad/overdumps\n", entries, unclassed,
               marks.redumps, marks.hacks, marks.bad);
}

void printStatistics(std::FILE* out, const RomTable& table) {
  std::vector<std::string_view> names;
  names.reserve(static_cast<std::size_t>(table.size()));
  for (int i = 0; i < table.size(); ++i) names.push_back(table.displayName(i));
  MarkCounts counts = countMarks(names);
  // An entry its DAT calls a bad dump is one, whatever its name says.
  for (int i = 0; i < table.size(); ++i) {
    // countMarks has already counted names with "[b" or "[o"; the name test keeps a flagged entry
    // from counting twice.
    if (table.badDump(i) && !containsAny(table.displayName(i), {"[b", "[o"})) ++counts.bad;
  }
  writeStatisticsLine(out, table.size(), counts);
}

}  // namespace nolt::catalog
