// SPDX-License-Identifier: MIT
// The input as a RAR archive for the libarchive glue: our reading of RAR 5
// headers, then libarchive decoding each member from the pieces we hand
// it. An input with the RAR 1.5-4 marker is only listed (our reading of
// its file headers): libarchive's RAR 3.x decoder allocates sizes its
// compressed data asks for (see fuzz/known/README.md), which would stop
// every run at the first such input.
#include "archive/libarchive/rar_headers.h"
#include "libarchive_fuzz.h"

using namespace nolt;
using namespace nolt::archive;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  testing_support::MemoryFile file(data, size);
  if (nolt::archive::rarFormatOf(file) == nolt::base::Container::Rar) {
    nolt::archive::listRar4(file);
    return 0;
  }
  libarchive_fuzz::run(data, size, nolt::base::Container::Rar5);
  return 0;
}
