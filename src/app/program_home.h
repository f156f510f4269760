// SPDX-License-Identifier: MIT
// Where NoltInfo.cfg and NoltSV.db live: by default beside the program, so
// that a portable copy and a build tree keep working; NOLTSV_HOME names
// another directory; a build for installation keeps them in the user's
// configuration directory. A home other than the program's directory is
// made only when the database or a journal is first written.
#pragma once

#include <string>

namespace nolt::app {

struct ProgramHome {
  std::string directory;  // ends with the platform separator
  // Made (private to the user, parents as needed) before NoltSV.db or a
  // journal is written; the directory of a portable build's program is never made.
  bool createWhenWriting = false;
};

// userBuild: the build is one for installation.
ProgramHome findProgramHome(bool userBuild);

// The home chosen by the build's configuration.
ProgramHome findProgramHome();

}  // namespace nolt::app
