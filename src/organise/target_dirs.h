// SPDX-License-Identifier: MIT
// The directories the rename engine makes: the rename directory, the
// duplicates directory, and the pattern directories of NoltInfo.cfg below
// the rename directory, made before the first image is placed in a dirs
// run.
#pragma once

#include <string>
#include <vector>

#include "base/services.h"
#include "catalog/info_config.h"

namespace nolt::organise {

// The rename directory "SVRen" and the duplicates directory "SVDupes", as
// names below the directory of the images placed.
std::string renameDirName();
std::string dupesDirName();

// Makes the directory relative (as it is shown) below base; an existing
// one is as good as a new one. False, after "Error creating dir" on
// standard error, when it cannot be made.
bool makeTargetDirectory(const base::Services& services, const std::string& base, const std::string& relative);

// Creates the rename directory and every pattern directory below it, in
// base; the "Creating" notices are printed unless quiet. False at the
// first directory that cannot be made (after its message).
bool createPatternDirs(const base::Services& services, bool quiet, const std::vector<catalog::DirPattern>& patterns,
                       const std::string& base);

}  // namespace nolt::organise
