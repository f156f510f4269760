// The three standard streams of a run. main uses the real ones; tests put
// temporary files here to read back what a run printed.
#pragma once

#include <cstdio>

struct Console {
  std::FILE* out = stdout;
  std::FILE* err = stderr;
  std::FILE* in = stdin;
};
