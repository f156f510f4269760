// SPDX-License-Identifier: MIT
#include "base/paths.h"

#include "platform/platform.h"

namespace nolt::base {

// Forms and compares paths as plain text, without asking the file system whether anything exists.
// Joining goes through withSeparator, and shownBelow first brings both of its paths to one
// spelling with withoutDotLevels, so that a comparison of bytes is enough.
std::string joinPath(std::string_view dir, std::string_view name) {
  if (dir.empty()) return std::string(name);
  std::string path = withSeparator(std::string(dir));
  path += name;
  return path;
}

std::string withSeparator(std::string dir) {
  if (!dir.empty() && dir.back() != platform::kSeparator) dir += platform::kSeparator;
  return dir;
}

namespace {

bool isSeparator(char c) {
#ifdef _WIN32
  return c == '\\' || c == '/';
#else
  return c == '/';
#endif
}

}  // namespace

// Rebuilds the path level by level: "a//./b/" gives "a/b". An empty path stays empty.
std::string withoutDotLevels(std::string_view path) {
  std::string out;
  std::size_t i = 0;
  // A leading separator stays (two for a Windows share).
#ifdef _WIN32
  constexpr std::size_t kLeading = 2;
#else
  constexpr std::size_t kLeading = 1;
#endif
  while (i < path.size() && isSeparator(path[i]) && out.size() < kLeading) out += platform::kSeparator, ++i;
  while (i < path.size() && isSeparator(path[i])) ++i;
  bool first = true;
  while (i <= path.size()) {
    std::size_t end = i;
    while (end < path.size() && !isSeparator(path[end])) ++end;
    const std::string_view level = path.substr(i, end - i);
    if (!level.empty() && level != ".") {
      if (!first) out += platform::kSeparator;
      out += level;
      first = false;
    }
    if (end == path.size()) break;
    i = end + 1;
  }
  // A path of nothing but "." levels, such as "./", must not turn into an empty one.
  if (out.empty() && !path.empty()) out.push_back('.');
#ifdef _WIN32
  // A drive's root keeps its separator: "C:" alone names another place.
  if (out.size() == 2 && out[1] == ':' && path.size() > 2) out += platform::kSeparator;
#endif
  return out;
}

std::string parentOf(std::string_view path) {
  const std::size_t cut = path.find_last_of(platform::kSeparator);
  if (cut == std::string_view::npos) return ".";
  // A cut at 0 is tested first, as path[cut - 1] would lie outside: "/a" gives "/", "a/b" gives
  // "a".
  return std::string(path.substr(0, cut == 0 || path[cut - 1] == ':' ? cut + 1 : cut));
}

std::string shownBelow(std::string_view dir, std::string_view path) {
  const std::string base = withSeparator(withoutDotLevels(dir));
  std::string whole = withoutDotLevels(path);
  // base ends with a separator, so "/ab/c" does not count as below "/a"; dir itself is shown
  // whole.
  if (!dir.empty() && whole.size() > base.size() && whole.compare(0, base.size(), base) == 0) return whole.substr(base.size());
  return whole;
}

}  // namespace nolt::base
