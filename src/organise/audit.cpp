// SPDX-License-Identifier: MIT
#include "organise/audit.h"

namespace nolt::organise {

namespace {

// Names above this length are the ones force63 shortens.
constexpr std::size_t kLongName = 60;

void printName(std::FILE* out, const char* prefix, std::string_view name) {
  std::fprintf(out, "%s%.*s\n", prefix, int(name.size()), name.data());
}

}  // namespace

void auditNameGroups(std::FILE* out, const base::RunOptions& options, std::string_view name) {
  // Depths may go below zero on a stray closer; everything after it then
  // counts as inside a group, which makes the fault visible in the output.
  int parens = 0;
  int brackets = 0;
  for (const char c : name) {
    if (c == '(') ++parens;
    if (parens != 0 && options.audit3) std::fputc(c, out);
    if (c == ')') {
      --parens;
      if (options.audit3) std::fputc('\n', out);
    } else if (c == '[') {
      ++brackets;
    }
    if (brackets != 0 && options.audit4) std::fputc(c, out);
    if (c == ']') {
      --brackets;
      if (options.audit4) std::fputc('\n', out);
    }
  }
  if (parens != 0) printName(out, "unmatched () ", name);
  if (brackets != 0) printName(out, "unmatched [] ", name);
}

void auditLongName(std::FILE* out, std::string_view name) {
  if (name.size() > kLongName) std::fprintf(out, "Long: [%02d] %.*s\n", int(name.size()), int(name.size()), name.data());
}

void auditInfoConfig(const base::Services& services, const base::RunOptions& options, const std::string& programDir,
                     catalog::InfoConfig& info, const catalog::RomTable& table,
                     const std::vector<std::string>& datWarnings) {
  std::FILE* out = services.console.out;
  for (int i = 0; i < table.size(); ++i) {
    const std::string_view name = table.displayName(i);
    if (!name.empty()) auditNameGroups(out, options, name);
  }
  if (options.audit2)
    for (int i = 0; i < table.size(); ++i) auditLongName(out, table.displayName(i));

  std::fputs("Unmatched listings in NoltInfo.cfg\n", out);
  catalog::readInfoConfig(services, programDir, info);
  // The report ends with what the DAT's table left out, if anything.
  const auto finish = [&] {
    if (!datWarnings.empty()) {
      std::fputs("Left out of the DAT's table\n", out);
      for (const std::string& warning : datWarnings) std::fprintf(out, "%s\n", warning.c_str());
    }
    std::fputs(" \n", out);
  };
  const auto& patterns = info.patterns;
  if (patterns.empty() || patterns.front().pattern.empty()) {
    std::fprintf(out, "NoltInfo.cfg not found or no entries for %s\n", "[SVISION]");
    finish();
    return;
  }
  bool anyUnmatched = false;
  for (int i = 0; i < table.size(); ++i) {
    if (catalog::matchPattern(info, table, i) != -1) continue;
    printName(out, "", table.displayName(i));
    anyUnmatched = true;
  }
  if (!anyUnmatched) std::fputs("[None found]\n", out);
  finish();
}

}  // namespace nolt::organise
