// SPDX-License-Identifier: MIT
#include "archive/gzip/gzip_reader.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "archive/fast_inflate.h"
#include "base/byte_order.h"

namespace nolt::archive {

namespace {

constexpr std::size_t kTrailerSize = 8;
// A gzip file up to this size is read whole for libdeflate; larger ones (no
// image needs that much) only stream through zlib, so memory stays small.
constexpr std::uint64_t kLargestWholeFile = 1u << 20;

// The file's bytes inflated by libdeflate into buffer; false when zlib has
// to do it. libdeflate's output goes to a buffer of its own first: when zlib
// then delivers fewer bytes than asked, the rest of the caller's buffer
// keeps what it held.
bool inflateWhole(const std::uint8_t* in, std::size_t size, std::uint8_t* buffer, std::uint32_t length) {
  if (length == 0 || length > INT_MAX) return false;
  const std::unique_ptr<std::uint8_t[]> out(new (std::nothrow) std::uint8_t[length]);
  if (!out || !fast_inflate::inflateGzip(in, size, out.get(), length)) return false;
  std::memcpy(buffer, out.get(), length);
  return true;
}

// The whole file, when it is small enough; empty otherwise.
std::vector<std::uint8_t> readSmallFile(platform::File& file) {
  std::vector<std::uint8_t> bytes;
  const std::optional<std::uint64_t> size = file.size();
  if (!size || *size == 0 || *size > kLargestWholeFile) return bytes;
  try {
    bytes.resize(std::size_t(*size));
  } catch (const std::bad_alloc&) {
    return bytes;
  }
  if (platform::readFully(file, bytes.data(), bytes.size()) != bytes.size()) bytes.clear();
  return bytes;
}

}  // namespace

GzipTrailer readGzipTrailer(platform::FileSystem& fs, const std::string& path, bool keepFile) {
  GzipTrailer t;
  const auto file = fs.open(path, platform::OpenMode::Read);
  if (!file) return t;
  t.readable = true;
  if (keepFile) {
    // One read for the magic number, the trailer and the data.
    std::vector<std::uint8_t> whole = readSmallFile(*file);
    if (!whole.empty()) {
      t.isGzip = whole.size() >= 2 && whole[0] == 0x1F && whole[1] == 0x8B;
      if (!t.isGzip) return t;
      if (whole.size() >= kTrailerSize) {
        t.crc = base::loadLe32(&whole[whole.size() - kTrailerSize]);
        t.length = base::loadLe32(&whole[whole.size() - kTrailerSize + 4]);
        t.file = std::move(whole);
      } else {
        t.readable = false;
      }
      return t;
    }
    file->seek(0);
  }
  std::array<std::uint8_t, kTrailerSize> bytes{};
  t.isGzip = platform::readFully(*file, bytes.data(), 2) == 2 && bytes[0] == 0x1F && bytes[1] == 0x8B;
  if (!t.isGzip) return t;
  const std::optional<std::uint64_t> size = file->size();
  if (size && *size >= kTrailerSize && file->seek(*size - kTrailerSize) &&
      platform::readFully(*file, bytes.data(), kTrailerSize) == kTrailerSize) {
    t.crc = base::loadLe32(bytes.data());
    t.length = base::loadLe32(bytes.data() + 4);
  } else {
    t.readable = false;
  }
  return t;
}

GzipInflated inflateGzipFile(const ZlibApi& zlib, platform::FileSystem& fs, const std::string& path,
                             std::uint8_t* buffer, std::uint32_t length, const std::vector<std::uint8_t>& file,
                             std::uint64_t countLimit) {
  GzipInflated result;
  if (zlib.wholeBuffer) {
    // A clean result is one member that fills length exactly: no data beyond.
    if (!file.empty()) {
      if (inflateWhole(file.data(), file.size(), buffer, length)) {
        // Checked against the trailer of these very bytes.
        return {int(length), true, length};
      }
    } else if (const auto opened = fs.open(path, platform::OpenMode::Read)) {
      const std::vector<std::uint8_t> read = readSmallFile(*opened);
      opened->close();
      if (!read.empty() && inflateWhole(read.data(), read.size(), buffer, length)) return {int(length), false, length};
    }
  }
  const int fd = fs.openDescriptor(path);
  result.delivered = -1;
  if (fd < 0) return result;
  gzFile gz = zlib.gzdopen(fd, "rb");
  if (!gz) {
    platform::closeDescriptor(fd);
    return result;
  }
  result.delivered = zlib.gzread(gz, buffer, length);
  result.streamLength = result.delivered > 0 ? std::uint64_t(result.delivered) : 0;
  // zlib reads on through every member of the stream.
  if (result.delivered == int(length)) {
    std::array<std::uint8_t, 16384> scratch;
    while (result.streamLength < countLimit) {
      const auto want = unsigned(std::min<std::uint64_t>(scratch.size(), countLimit - result.streamLength));
      const int more = zlib.gzread(gz, scratch.data(), want);
      if (more <= 0) break;
      result.streamLength += std::uint64_t(more);
    }
  }
  zlib.gzclose(gz);
  return result;
}

}  // namespace nolt::archive
