// SPDX-License-Identifier: MIT
// undo: takes back the most recent run whose journal is not marked undone,
// wherever it ran. Every move it made goes back, newest first, while the
// file at its target is still the one moved and its old name is free; the
// files it wrote and the directories it made go while they are as it left
// them (the directories when empty); the program's reports, logs and
// NoltSV.db are put back as they were, while each is still as the run left
// it. A step that cannot be taken is named with its reason, and the rest go
// on. The undo keeps a journal of its own while it works, so that a killed
// undo is finished by the next.
#pragma once

#include "base/output_files.h"
#include "base/services.h"

namespace nolt::organise {

// Prints each step on standard output (with plan, only prints them). The
// exit status: 0, or 1 when a journal cannot be read or a step failed for
// a reason that may pass (the run then stays not undone, for another try).
int undoLastRun(const base::Services& services, const base::OutputPlaces& places, bool plan);

}  // namespace nolt::organise
