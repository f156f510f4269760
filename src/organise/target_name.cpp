// SPDX-License-Identifier: MIT
#include "organise/target_name.h"

#include <algorithm>

namespace nolt::organise {

// noSep counts only while sep is set. With sep and '_' as sepChar, "A B" becomes "A_B"; adding
// noSep gives "AB"; without sep it stays "A B".
std::string withSeparators(std::string_view name, const base::NameRules& rules) {
  std::string out;
  out.reserve(name.size());
  for (const char c : name) {
    if (rules.sep && c == ' ') {
      if (!rules.noSep) out += rules.sepChar;
    } else {
      out += c;
    }
  }
  return out;
}

std::string targetBaseName(const base::NameRules& rules, std::string_view display) {
  std::string name(display);
  if (rules.force63 && name.size() > kForce63Limit) {
    // Removing blanks may be enough: 65 characters with 8 blanks become 57 and are not cut, while
    // exactly 60 left are.
    std::erase(name, ' ');
    // 21 characters, "..", and the last 36: 59 in all.
    if (name.size() > kForce63Limit - 1) name = name.substr(0, 21) + ".." + name.substr(name.size() - 36);
  }
  return withSeparators(name, rules);
}

}  // namespace nolt::organise
