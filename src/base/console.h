// SPDX-License-Identifier: MIT
// The three standard streams a run writes to and reads from. main uses the
// process's own; tests put temporary files in their place.
#pragma once

#include <cstdio>

namespace nolt::base {

struct Console {
  std::FILE* out = stdout;
  std::FILE* err = stderr;
  std::FILE* in = stdin;
};

}  // namespace nolt::base
