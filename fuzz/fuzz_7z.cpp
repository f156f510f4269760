// SPDX-License-Identifier: MIT
// The input as a 7z archive for the libarchive glue: our reading of the
// header (a packed one unpacked through libarchive), then libarchive
// decoding each member.
#include "libarchive_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  libarchive_fuzz::run(data, size, nolt::base::Container::SevenZip);
  return 0;
}
