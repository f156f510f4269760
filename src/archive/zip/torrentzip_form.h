// SPDX-License-Identifier: MIT
// Whether an archive already is in the TorrentZip form, checked from its
// bytes field by field: the members back to back from the start, every
// header with the form's fixed values and no extra field, names sorted in
// lower case, the central directory right after them, and the end record's
// comment carrying the directory's CRC-32. An archive in the form is kept
// as it is, never rewritten.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace nolt::archive {

struct TorrentZipCheck {
  bool inForm = false;
  std::vector<std::string> names;  // the members', in their order, when in form
  std::string why;                 // when not: the first rule broken
};

TorrentZipCheck checkTorrentZip(std::span<const std::uint8_t> archive);

}  // namespace nolt::archive
