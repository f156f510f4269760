// Run state of the rename engine shared with the main run and the walker.
#pragma once

struct RenameState {
  bool targetSetupDone = false;
  bool tempNamesUsed = false;
  bool secondPass = false;
};
