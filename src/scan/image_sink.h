// SPDX-License-Identifier: MIT
// Where identification hands every image it has found, with its CRC and
// the entry of the table it is. The scan declares it; the run connects it
// to the rename engine and the scan listing, so that the scan needs
// nothing of either.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "base/candidate.h"
#include "base/digest.h"

namespace nolt::scan {

struct Identified {
  base::Candidate image;
  std::uint32_t crc = 0;  // the image's own CRC, without the key
  int entry = -1;         // the entry of the table it is, or -1
  base::Digest digest;    // its hash, where one was taken to tell it
  // The image's bytes, where they were read to tell it (not where a
  // recorded CRC stood for them); valid while the sink is called.
  std::span<const std::uint8_t> bytes;
  // Said of an image whose CRC and size are an entry's but whose hash is
  // not: the line printed for it (no line end); empty otherwise.
  std::string notice;
};

// Why a run that renames leaves an archive as it is.
enum class LeftAlone {
  SeveralImages,  // more than one image inside
  HoldsProgram,   // a program (".exe") beside its images
  Unreadable,     // its image could not be unpacked
};

class ImageSink {
 public:
  virtual ~ImageSink() = default;
  virtual void identified(const Identified& image) = 0;
  // An archive (in directory) that the rename engine is not handed, with
  // the number of images it holds.
  virtual void leftAlone(const std::string& directory, const std::string& name, LeftAlone why, int images) {
    (void)directory, (void)name, (void)why, (void)images;
  }
};

}  // namespace nolt::scan
