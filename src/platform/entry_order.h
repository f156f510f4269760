// SPDX-License-Identifier: MIT
// The order in which a directory snapshot is delivered, the same on every
// platform: as Windows orders names.
#pragma once

#include <vector>

#include "platform/file_system.h"

namespace nolt::platform {

// Sorts by name, bytes compared with ASCII letters folded to upper case,
// ties broken by the unfolded bytes.
void sortEntries(std::vector<DirEntry>& entries);

}  // namespace nolt::platform
