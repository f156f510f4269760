// SPDX-License-Identifier: MIT
#include "app/run_places.h"

#include "app/program_home.h"
#include "base/paths.h"
#include "platform/platform.h"

namespace nolt::app {

base::OutputPlaces placesOfThisProcess() {
  base::OutputPlaces places;
  places.startDir = platform::currentDirectory();
  const ProgramHome home = findProgramHome();
  places.home = home.directory;
  places.createHome = home.createWhenWriting;
  // A fallback of the user's choosing, for tests that must not share one.
  const std::string chosen = platform::environmentVariable("NOLTSV_FALLBACK");
  places.fallbackDir = chosen.empty() ? platform::fallbackDirectory() : base::withSeparator(chosen);
  places.createFallback = true;
  places.collectionDir = platform::collectionDirectory();
  return places;
}

}  // namespace nolt::app
