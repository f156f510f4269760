// SPDX-License-Identifier: MIT
// The XML reader after the opening of a DOCTYPE, as every published Logiqx
// DAT has one: whatever the rest of the declaration (public or system
// identifier, an internal subset, entity references after it), nothing is
// fetched or expanded, and what is read reads the same through the
// ClrMamePro reader once written in that form.
#include <cstddef>
#include <cstdint>
#include <string>

#include "dat_fuzz.h"

using namespace nolt::catalog;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::checkXmlReading("<?xml version=\"1.0\"?>\n<!DOCTYPE datafile ", data, size);
  return 0;
}
