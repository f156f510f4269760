// SPDX-License-Identifier: MIT
// Members of RAR 3.x/4.x, RAR 5 and 7z archives decoded through libarchive,
// one at a time into a caller's buffer. libarchive reads only through the
// given platform::File, and only after our own reading of the headers has
// ruled out what must not be decoded: encrypted members, members split
// across volumes, coders we do not know, and declared decoder memory above
// kMemoryLimit. Nothing is printed: every outcome comes back as a value.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "archive/libarchive/member_listing.h"
#include "platform/file.h"

struct archive;  // libarchive's reader

namespace nolt::archive {

// Lists the archive from our own reading of its headers; a packed 7z
// header is unpacked through libarchive, within decoderBudget.
Listing listArchive(platform::File& file, base::Container format, std::size_t decoderBudget = kDecoderBudget);

enum class Outcome {
  Done,
  NoData,     // a directory, link or copy: no bytes of its own
  Encrypted,  // or it follows an encrypted member in a solid stream
  Volume,     // continued from or into another volume
  Method,     // a coder we do not let decode
  Memory,     // declares more decoder memory than kMemoryLimit
  Failed,     // libarchive could not decode it; detail says why
};

struct Extracted {
  Outcome outcome = Outcome::Failed;
  std::string detail;
  std::uint32_t length = 0;  // bytes delivered (Done: the member's size)
};

// Decodes members of one listing. Members taken in ascending order share
// one pass of libarchive over the archive, so a solid stream is decoded
// once.
class MemberDecoder {
 public:
  // decoderBudget: what the library may take for each pass (less than
  // kDecoderBudget where the run holds more than usual itself).
  MemberDecoder(platform::File& file, const Listing& listing, std::size_t decoderBudget = kDecoderBudget);
  ~MemberDecoder();
  MemberDecoder(const MemberDecoder&) = delete;
  MemberDecoder& operator=(const MemberDecoder&) = delete;

  // Writes the member into buffer, which holds size bytes (the member's
  // size as listed). The library decodes within the budget for each
  // pass over the archive: what it asks for beyond that fails, and the
  // member with it.
  Extracted extract(std::size_t member, std::uint8_t* buffer, std::uint32_t size);

  // A new budget for the passes from now on, for a caller whose own
  // memory has changed.
  void setBudget(std::size_t decoderBudget) { budget_ = decoderBudget; }

 private:
  struct Pass;
  struct Read {
    std::uint64_t got = 0;
    std::optional<std::string> error;
  };
  Extracted refusal(std::size_t member) const;
  Extracted decode(std::size_t member, std::uint8_t* buffer, std::uint32_t size);
  // Whether libarchive must decode passed on its way to member.
  bool sharesStream(std::size_t passed, std::size_t member) const;
  // The current entry's data into buffer (size bytes), or read and dropped
  // when buffer is null.
  Read readData(::archive* a, std::uint8_t* buffer, std::uint64_t size) const;

  platform::File& file_;
  const Listing& listing_;
  std::size_t budget_;
  std::unique_ptr<Pass> pass_;
};

}  // namespace nolt::archive
