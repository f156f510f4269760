// SPDX-License-Identifier: MIT
#include "catalog/mess_export.h"

#include <cstdio>

#include "base/system.h"
#include "base/text.h"

namespace nolt::catalog {

namespace {

constexpr std::size_t npos = std::string::npos;

char charAt(const std::string& text, std::size_t at) { return at < text.size() ? text[at] : '\0'; }

std::size_t findYearGroup(const std::string& name) {
  for (const char* group : {"(19", "(2000)", "(2001)", "(2002)"}) {
    const std::size_t at = name.find(group);
    if (at != npos) return at;
  }
  return npos;
}

// Moves a "(yyyy)" or seven-character year group out of the name, with
// the blank that separates it from the title.
std::string takeYear(std::string& name) {
  const std::size_t open = findYearGroup(name);
  if (open == npos) return {};
  std::size_t length = 0;
  if (charAt(name, open + 5) == ')') {
    length = 4;
  } else if (charAt(name, open + 8) == ')') {
    length = 7;
  } else {
    return {};
  }
  std::string year = name.substr(open + 1, length);
  // A group at the very start has no separating blank before it.
  const std::size_t cutFrom = open == 0 ? 0 : open - 1;
  name.erase(cutFrom, open + length + 2 - cutFrom);
  return year;
}

// Drops a "[b...]" group with the blank before it; an unclosed group runs
// to the end of the name.
void dropBadDumpGroup(std::string& name, std::size_t open) {
  const std::size_t close = name.find(']', open);
  const std::size_t end = close == npos ? name.size() : close + 1;
  const std::size_t start = open > 0 && name[open - 1] == ' ' ? open - 1 : open;
  name.erase(start, end - start);
}

}  // namespace

MessFields messFields(const RomEntry& entry, bool fullNames) {
  MessFields fields;
  fields.crc = base::crcText(entry.crc);
  fields.name = entry.displayName;

  const std::size_t angle = fields.name.find('<');
  if (angle != npos) fields.name.resize(angle);

  if (!fullNames) fields.year = takeYear(fields.name);

  const std::size_t bad = fields.name.find("[b");
  const std::size_t brace = fields.name.find('{');
  if (bad != npos) {
    fields.status = "Known Bad Dump";
    if (!fullNames) dropBadDumpGroup(fields.name, bad);
  } else if (entry.badDump) {
    // The DAT calls it a bad dump where its name carries no mark.
    fields.status = "Known Bad Dump";
  } else if (brace != npos) {
    // An unclosed brace takes the rest of the name as the status.
    const std::size_t close = fields.name.find('}', brace + 1);
    fields.status = fields.name.substr(brace + 1, close == npos ? npos : close - brace - 1);
    fields.name.resize(brace);
  }
  return fields;
}

void exportMessCrcFile(std::FILE* out, const RomTable& table, bool fullNames) {
  // kept on purpose: the header the emulator's CRC files carry.
  std::fprintf(out, "# This MESS CRC file was generated from Halvek's Nolt databases (%s)\n", base::kProgramVersion);
  std::fputs("# Please keep this notice intact if editing this file\n", out);
  std::fputs("# crc= Game Name | Year | Manufacturer | Emulation Status\n", out);
  std::fputs("\n", out);
  std::fputs("[svision]\n", out);
  for (int i = 0; i < table.size(); ++i) {
    const MessFields f = messFields(table.entry(i), fullNames);
    std::fprintf(out, "%s= %s | %s | | %s\n", f.crc.c_str(), f.name.c_str(), f.year.c_str(), f.status.c_str());
  }
}

}  // namespace nolt::catalog
