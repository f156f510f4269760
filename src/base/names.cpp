// SPDX-License-Identifier: MIT
#include "base/names.h"

#include <cctype>

namespace nolt::base {

namespace {

// Matches file names against extension lists and splits them at the extension; extensionOf and
// withoutExtension both cut at extensionDot, so they agree on where it begins.
bool endsWithNoCase(std::string_view name, std::string_view ending) {
  // Keeps the subtraction below from wrapping.
  if (name.size() < ending.size()) return false;
  const std::string_view tail = name.substr(name.size() - ending.size());
  for (std::size_t i = 0; i < ending.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(tail[i])) != std::toupper(static_cast<unsigned char>(ending[i]))) return false;
  return true;
}

std::size_t extensionDot(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  // ".png" has no extension, "a.tar.gz" has ".gz".
  return dot == std::string_view::npos || dot == 0 ? std::string_view::npos : dot;
}

}  // namespace

bool hasImageExtension(std::string_view name, std::string_view list) {
  std::size_t start = list.find('.');
  while (start != std::string_view::npos) {
    // Entries have no separator but the next dot: ".jpg.png" holds ".jpg" and ".png".
    const std::size_t next = list.find('.', start + 1);
    const std::string_view entry = list.substr(start, next == std::string_view::npos ? std::string_view::npos : next - start);
    // A trailing or doubled dot in list also yields a lone ".", so ".jpg." matches every name.
    if (entry.size() == 1 || endsWithNoCase(name, entry)) return true;
    start = next;
  }
  return false;
}

std::string extensionOf(std::string_view name) {
  const std::size_t dot = extensionDot(name);
  return dot == std::string_view::npos ? "." : std::string(name.substr(dot));
}

std::string withoutExtension(std::string_view name) {
  const std::size_t dot = extensionDot(name);
  return std::string(dot == std::string_view::npos ? name : name.substr(0, dot));
}

std::string toLower(std::string_view text) {
  std::string out(text);
  // tolower is undefined for negative values other than EOF, which a plain char may hold.
  for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace nolt::base
