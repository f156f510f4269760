// SPDX-License-Identifier: MIT
// gzip files: the CRC and length their trailer records, and their data
// inflated: by libdeflate where its result is zlib's, through zlib's gzread
// otherwise. The reader prints nothing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "archive/zlib_api.h"
#include "platform/platform.h"

namespace nolt::archive {

struct GzipTrailer {
  bool readable = false;  // false when the file cannot be opened, or a gzip file is too short for a trailer
  bool isGzip = false;    // the file starts with the gzip magic number
  std::uint32_t crc = 0;
  std::uint32_t length = 0;
  std::vector<std::uint8_t> file;  // the whole gzip file, when kept (see readGzipTrailer)
};

// With keepFile, a small gzip file is read whole in the same go and kept
// for inflateGzipFile (when libdeflate is there to use it).
GzipTrailer readGzipTrailer(platform::FileSystem& fs, const std::string& path, bool keepFile = false);

struct GzipInflated {
  // The count delivered into the buffer, 0 or less when nothing could be
  // read (-1 also when the file would not open).
  int delivered = 0;
  // The bytes delivered were found to carry the CRC the trailer of the kept
  // bytes records (libdeflate checks it; zlib's path leaves it false).
  bool crcChecked = false;
  // The data the whole stream holds, counted up to countLimit: more than
  // length when a file of several members holds more than its last trailer
  // says.
  std::uint64_t streamLength = 0;
};

// Inflates the file's data into buffer, at most length bytes. file, when
// not empty, holds the file's bytes as readGzipTrailer kept them. With a
// countLimit above length, data past length are inflated too, only to be
// counted, up to that limit.
GzipInflated inflateGzipFile(const ZlibApi& zlib, platform::FileSystem& fs, const std::string& path,
                             std::uint8_t* buffer, std::uint32_t length, const std::vector<std::uint8_t>& file = {},
                             std::uint64_t countLimit = 0);

}  // namespace nolt::archive
