// SPDX-License-Identifier: MIT
#include "scan/identifier.h"

#include <algorithm>
#include <cstdio>

#include "base/crc32.h"
#include "base/digest.h"
#include "scan/multipart.h"

namespace nolt::scan {

// Takes an image from its size to a table entry. The sizes gathered here from the table act as a
// gate: a length they do not take in ends identify() with a printed line and no call to the sink.
// An image that passes is joined with its parts where the run calls for it, then given a CRC,
// looked up once and handed to the sink.
ImageSizes::ImageSizes(const catalog::RomTable& table)
    : given_(table.sizesGiven()), window_(table.anyWithoutSize()) {
  if (window_) largest_ = kLargestImage;
  // The builder of a DAT's table leaves out larger entries; the work
  // buffer's count is 32 bits wide.
  if (!given_.empty()) largestGiven_ = std::uint32_t(std::min<std::uint64_t>(given_.back(), UINT32_MAX));
  largest_ = std::max(largest_, largestGiven_);
}

bool ImageSizes::examines(std::uint64_t length) const {
  if (window_ && length >= kSmallestImage && length <= kLargestImage) return true;
  // The search needs given_ in ascending order, as does the constructor, which takes back() for
  // the largest size.
  return std::binary_search(given_.begin(), given_.end(), length);
}

void Identifier::identify(base::Candidate image) {
  if (!sizes_.examines(image.length)) {
    std::fprintf(services_.console.out, "Unrecognized image size in %s\n", image.name.c_str());
    return;
  }
  const bool joins = rules_.mode == base::RunMode::List || base::writesScanListing(rules_.mode);
  if (!image.fromContainer() && joins && startsMultipart(image.name)) {
    image.length = joinMultipart(services_, rules_.quiet, work_, image.directory, image.name, image.length);
  }
  const std::uint32_t crc = image.presetCrc ? *image.presetCrc : base::computeCrc32(0, work_.data.get(), image.length);
  // Taken after the join, so that the digest and the byte span cover the joined image, and kept
  // apart because image is moved from below.
  const std::uint32_t length = image.length;
  const catalog::Match match = catalog::matchImage(table_, crc, rules_.crcKey, length, [&](base::HashKind kind) {
    return base::computeDigest(kind, {work_.data.get(), length});
  });
  const bool read = !image.presetCrc;
  Identified found{std::move(image), crc, match.entry, match.digest, {}, {}};
  // A view into the work buffer, not a copy: the next image unpacked there overwrites it.
  if (read) found.bytes = {work_.data.get(), length};
  if (match.resembles >= 0) {
    // Said under quiet too, as a refused size is.
    found.notice = "CRC of " + found.image.name + " matches " + std::string(table_.displayName(match.resembles)) +
                   ", but its " + std::string(base::hashName(match.differs)) + " does not: taken as unknown";
    std::fprintf(services_.console.out, "%s\n", found.notice.c_str());
  }
  sink_.identified(found);
}

}  // namespace nolt::scan
