// SPDX-License-Identifier: MIT
// The places of a run that main starts: the start directory is the
// process's current one, the home is found as program_home.h says, output
// files fall back to NOLTSV_FALLBACK or else the platform's fallback
// directory (either made when a file is first written there), and the collect word moves into the platform's collection
// directory.
#pragma once

#include "base/output_files.h"

namespace nolt::app {

base::OutputPlaces placesOfThisProcess();

}  // namespace nolt::app
