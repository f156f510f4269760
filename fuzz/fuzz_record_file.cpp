// SPDX-License-Identifier: MIT
// Feeds arbitrary bytes to the reader of the record of images had: it is a
// whole record or none, and what it reads is written back as a record that
// reads the same.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "catalog/record_file.h"

using namespace nolt::catalog;

namespace {

void check(bool ok) {
  if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<HadImage> images;
  const bool whole = parseRecord({reinterpret_cast<const char*>(data), size}, images);
  check(whole || images.empty());
  if (!whole) return 0;
  std::vector<HadImage> again;
  check(parseRecord(recordText(images), again) && again == images);
  return 0;
}
