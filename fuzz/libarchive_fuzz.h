// SPDX-License-Identifier: MIT
// Shared body of the libarchive glue's fuzz targets: lists the input as an
// archive of the given format, from memory, and decodes every member into
// a buffer of exactly its listed size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "archive/libarchive/libarchive_reader.h"
#include "support/memory_file.h"

namespace libarchive_fuzz {

// Decoding time follows the recorded sizes, not the input's length (a few
// bytes of LZMA unpack to gigabytes); members whose decoding, with what a
// solid stream decodes before them, would pass this are left out so each
// run stays short.
constexpr std::uint64_t kMaxDecodedBytes = 4u << 20;

inline void run(const std::uint8_t* data, std::size_t size, nolt::base::Container format) {
  using namespace nolt::archive;
  testing_support::MemoryFile file(data, size);
  const Listing listing = listArchive(file, format);
  MemberDecoder decoder(file, listing);
  std::uint64_t before = 0;
  for (std::size_t i = 0; i < listing.members.size(); ++i) {
    const Member& m = listing.members[i];
    before += m.size;
    if (before > kMaxDecodedBytes) break;
    // Exactly the listed room, left unfilled: a write beyond it is caught.
    std::unique_ptr<std::uint8_t[]> buffer(new std::uint8_t[m.size ? m.size : 1]);
    decoder.extract(i, buffer.get(), std::uint32_t(m.size));
  }
}

}  // namespace libarchive_fuzz
