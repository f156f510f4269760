// SPDX-License-Identifier: MIT
#include "scan/identifier.h"

#include <cstdio>

#include "base/crc32.h"
#include "scan/multipart.h"

namespace nolt::scan {

void Identifier::identify(base::Candidate image) {
  if (image.length < kSmallestImage || image.length > kLargestImage) {
    std::fprintf(services_.console.out, "Unrecognized image size in %s\n", image.name.c_str());
    return;
  }
  const bool joins = rules_.mode == base::RunMode::List || base::writesScanListing(rules_.mode);
  if (!image.fromContainer() && joins && startsMultipart(image.name)) {
    image.length = joinMultipart(services_, rules_.quiet, work_, image.directory, image.name, image.length);
  }
  const std::uint32_t crc = image.presetCrc ? *image.presetCrc : base::computeCrc32(0, work_.data.get(), image.length);
  const int entry = catalog::findEntry(table_, crc, rules_.crcKey, image.length);
  sink_.identified({std::move(image), crc, entry});
}

}  // namespace nolt::scan
