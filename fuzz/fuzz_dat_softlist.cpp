// SPDX-License-Identifier: MIT
// The XML reader inside a software list (softwarelist, software, part,
// dataarea, rom): what it reads stays within the bounds, makes a table,
// and reads the same through the ClrMamePro reader once written in that
// form.
#include <cstddef>
#include <cstdint>
#include <string>

#include "dat_fuzz.h"

using namespace nolt::catalog;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::checkXmlReading(
      "<?xml version=\"1.0\"?>\n<!DOCTYPE softwarelist SYSTEM \"softwarelist.dtd\">\n"
      "<softwarelist name=\"svision\" description=\"Watara Supervision cartridges\">\n",
      data, size);
  return 0;
}
