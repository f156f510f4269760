// The two fallback paths of the POSIX no-replace move, reachable on their
// own so that they can be exercised on file systems that would never
// choose them.
#pragma once

#include <string>

#include "platform/platform.h"

namespace platform::detail {

// link + unlink, for file systems without a no-replace rename. Falls back
// to moveByCopying when the names lie on different file systems.
MoveResult moveByLinking(const std::string& from, const std::string& to);

// Copy into a target created exclusively, flush it, give it the source's
// permissions and times, then remove the source. On any failure the
// partial target is removed and the source stays.
MoveResult moveByCopying(const std::string& from, const std::string& to);

}  // namespace platform::detail
