// SPDX-License-Identifier: MIT
#include "organise/audit.h"

#include "organise/target_name.h"

namespace nolt::organise {

namespace {

void printName(std::FILE* out, const char* prefix, std::string_view name) {
  std::fprintf(out, "%s%.*s\n", prefix, int(name.size()), name.data());
}

}  // namespace

void auditNameGroups(std::FILE* out, const base::AuditOptions& options, std::string_view name) {
  // Depths may go below zero on a stray closer; everything after it then
  // counts as inside a group, which makes the fault visible in the output.
  int parens = 0;
  int brackets = 0;
  for (const char c : name) {
    if (c == '(') ++parens;
    if (parens != 0 && options.parentheses) std::fputc(c, out);
    if (c == ')') {
      --parens;
      if (options.parentheses) std::fputc('\n', out);
    } else if (c == '[') {
      ++brackets;
    }
    if (brackets != 0 && options.brackets) std::fputc(c, out);
    if (c == ']') {
      --brackets;
      if (options.brackets) std::fputc('\n', out);
    }
  }
  if (parens != 0) printName(out, "unmatched () ", name);
  if (brackets != 0) printName(out, "unmatched [] ", name);
}

void auditLongName(std::FILE* out, std::string_view name) {
  if (name.size() > kForce63Limit) std::fprintf(out, "Long: [%02d] %.*s\n", int(name.size()), int(name.size()), name.data());
}

void auditInfoConfig(const base::Services& services, const base::AuditOptions& options, const std::string& home,
                     catalog::InfoConfig& info, const catalog::RomTable& table, const catalog::DatTable* dat) {
  std::FILE* out = services.console.out;
  for (int i = 0; i < table.size(); ++i) {
    const std::string_view name = table.displayName(i);
    if (!name.empty()) auditNameGroups(out, options, name);
  }
  if (options.longNames)
    for (int i = 0; i < table.size(); ++i) auditLongName(out, table.displayName(i));

  std::fputs("Unmatched listings in NoltInfo.cfg\n", out);
  // kept on purpose: a configuration that could not be read is tried, and
  // reported, once more.
  catalog::readInfoConfig(services, home, info);
  // The report ends with what the DAT's table left out, if anything.
  const auto finish = [&] {
    if (dat && !dat->leftOut.empty()) {
      std::fputs("Left out of the DAT's table\n", out);
      for (const catalog::LeftOut& l : dat->leftOut) std::fprintf(out, "%s\n", dat->leftOutLine(l).c_str());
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
