// SPDX-License-Identifier: MIT
#include "scan/scan_listing.h"

#include "base/text.h"

namespace nolt::scan {

void writeScanLine(base::Log& listing, const ListingRules& rules, const Identified& image) {
  if (rules.scanNew && !rules.deep && image.entry >= 0) return;
  // The listing is a list of C strings: a comment keeps it one.
  if (!image.notice.empty()) listing.line("// %s\n", image.notice.c_str());
  listing.line("\"%08lx %s\",\n", static_cast<unsigned long>(image.crc ^ rules.crcKey),
               base::withoutExtension(image.image.name).c_str());
}

}  // namespace nolt::scan
