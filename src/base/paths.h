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

// The path without its "." levels and doubled separators, as the engine's
// in-place targets ("DIR/./NAME") name the same file as "DIR/NAME". ".."
// is kept: the run never forms it.
std::string withoutDotLevels(std::string_view path);

// The directory a path lies in ("." for a bare name; a root keeps its
// separator).
std::string parentOf(std::string_view path);

// The path as it is shown below dir: relative to it when it lies there,
// else whole.
std::string shownBelow(std::string_view dir, std::string_view path);

}  // namespace nolt::base
