// SPDX-License-Identifier: MIT
// Paths as the run forms them: a directory and a name below it, joined
// with the platform's separator.
#pragma once

#include <string>
#include <string_view>

namespace nolt::base {

// dir and name with one separator between them; name alone when dir is
// empty (a path of the current directory).
std::string joinPath(std::string_view dir, std::string_view name);

// dir with the separator at its end (nothing added to an empty one).
std::string withSeparator(std::string dir);

}  // namespace nolt::base
