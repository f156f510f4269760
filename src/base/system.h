// SPDX-License-Identifier: MIT
// The names this program gives itself and the console it serves, and the
// marks it leaves in file names.
#pragma once

#include "version.h"

namespace nolt::base {

inline constexpr const char* kSystemName = "Watara Supervision";
inline constexpr const char* kSystemCode = "SV";
inline constexpr const char* kImageWord = "ROMS";
inline constexpr const char* kProgramName = "NoltSV";  // "Nolt" + system code
// Held by the names of files an in-place rename parks until its second walk.
inline constexpr const char* kTempMarker = "{Nolt}";

}  // namespace nolt::base
