// SPDX-License-Identifier: MIT
// The rename directory and the pattern directories of NoltInfo.cfg below
// it, made before the first image is placed in a dirs run.
#pragma once

#include <vector>

#include "base/console.h"
#include "catalog/info_config.h"

namespace nolt::organise {

// Creates the rename directory and every pattern directory below it; the
// "Creating" notices are printed unless quiet. False at the first
// directory that cannot be made (after its message).
bool createPatternDirs(const base::Services& services, bool quiet, const std::vector<catalog::DirPattern>& patterns);

}  // namespace nolt::organise
