// SPDX-License-Identifier: MIT
#include "base/paths.h"

#include "platform/platform.h"

namespace nolt::base {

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

}  // namespace nolt::base
