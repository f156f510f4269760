// SPDX-License-Identifier: MIT
#include "app/program_home.h"

#include "base/paths.h"
#include "platform/platform.h"

namespace nolt::app {

using base::withSeparator;

ProgramHome findProgramHome(bool userBuild) {
  ProgramHome home;
  home.createWhenWriting = userBuild;
  if (std::string chosen = platform::environmentVariable("NOLTSV_HOME"); !chosen.empty()) {
    // A home the user names is made as the installed build's own is.
    home.directory = withSeparator(std::move(chosen));
    home.createWhenWriting = true;
  } else if (!userBuild) {
    home.directory = platform::programDirectory();
  } else if (std::string config = platform::environmentVariable("XDG_CONFIG_HOME"); !config.empty()) {
    home.directory = withSeparator(config) + "noltsv" + platform::kSeparator;
  } else if (std::string user = platform::userHomeDirectory(); !user.empty()) {
    home.directory = withSeparator(user) + ".config" + platform::kSeparator + "noltsv" + platform::kSeparator;
  } else {
    // No home directory to be found: the program's own stays the home.
    home.directory = platform::programDirectory();
    home.createWhenWriting = false;
  }
  return home;
}

ProgramHome findProgramHome() {
#ifdef NOLTSV_HOME_USER
  return findProgramHome(true);
#else
  return findProgramHome(false);
#endif
}

}  // namespace nolt::app
