// gzip files: the CRC and length their trailer records, and their data
// inflated: by libdeflate where its result is zlib's, through zlib's gzread
// otherwise. The reader prints nothing.
#pragma once

#include <cstdint>
#include <string>

#include "archive/zlib_api.h"
#include "platform/platform.h"

struct GzipTrailer {
  bool readable = false;  // false when the file cannot be opened, or a gzip file is too short for a trailer
  bool isGzip = false;    // the file starts with the gzip magic number
  std::uint32_t crc = 0;
  std::uint32_t length = 0;
};

GzipTrailer readGzipTrailer(platform::FileSystem& fs, const std::string& path);

// Inflates the file's data into buffer, at most length bytes; the count
// zlib delivered, 0 or less when nothing could be read (-1 also when the
// file would not open).
int inflateGzipFile(const ZlibApi& zlib, platform::FileSystem& fs, const std::string& path, std::uint8_t* buffer,
                    std::uint32_t length);
