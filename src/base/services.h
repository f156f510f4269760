// SPDX-License-Identifier: MIT
// The services every layer above the platform may be handed: the console
// and the file system. main uses the real ones; tests put temporary files
// and file systems of their own in their place.
#pragma once

#include "base/console.h"
#include "platform/file_system.h"

namespace nolt::base {

struct Services {
  Console console;
  // Every file and directory the run touches goes through here.
  platform::FileSystem* fs = &platform::systemFileSystem();
};

}  // namespace nolt::base
