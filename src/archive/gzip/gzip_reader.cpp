#include "archive/gzip/gzip_reader.h"

#include <array>
#include <climits>
#include <cstring>
#include <memory>
#include <new>

#include "archive/fast_inflate.h"

namespace {

constexpr std::size_t kTrailerSize = 8;
// A gzip file up to this size is read whole for libdeflate; larger ones (no
// image needs that much) only stream through zlib, so memory stays small.
constexpr std::uint64_t kLargestWholeFile = 1u << 20;

std::uint32_t littleEndian32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

// The whole file inflated by libdeflate into buffer; false when zlib has to
// do it. libdeflate's output goes to a buffer of its own first: when zlib
// then delivers fewer bytes than asked, the rest of the caller's buffer
// keeps what it held.
bool inflateWhole(platform::FileSystem& fs, const std::string& path, std::uint8_t* buffer, std::uint32_t length) {
  if (length == 0 || length > INT_MAX) return false;
  const auto file = fs.open(path, platform::OpenMode::Read);
  if (!file) return false;
  const std::optional<std::uint64_t> size = file->size();
  if (!size || *size == 0 || *size > kLargestWholeFile) return false;
  const std::unique_ptr<std::uint8_t[]> storage(new (std::nothrow) std::uint8_t[*size + length]);
  if (!storage) return false;
  std::uint8_t* in = storage.get();
  std::uint8_t* out = in + *size;
  if (platform::readFully(*file, in, *size) != *size) return false;
  file->close();
  if (!fast_inflate::inflateGzip(in, *size, out, length)) return false;
  std::memcpy(buffer, out, length);
  return true;
}

}  // namespace

GzipTrailer readGzipTrailer(platform::FileSystem& fs, const std::string& path) {
  GzipTrailer t;
  const auto file = fs.open(path, platform::OpenMode::Read);
  if (!file) return t;
  std::array<std::uint8_t, kTrailerSize> bytes{};
  t.readable = true;
  t.isGzip = platform::readFully(*file, bytes.data(), 2) == 2 && bytes[0] == 0x1F && bytes[1] == 0x8B;
  if (!t.isGzip) return t;
  const std::optional<std::uint64_t> size = file->size();
  if (size && *size >= kTrailerSize && file->seek(*size - kTrailerSize) &&
      platform::readFully(*file, bytes.data(), kTrailerSize) == kTrailerSize) {
    t.crc = littleEndian32(bytes.data());
    t.length = littleEndian32(bytes.data() + 4);
  } else {
    t.readable = false;
  }
  return t;
}

int inflateGzipFile(const ZlibApi& zlib, platform::FileSystem& fs, const std::string& path, std::uint8_t* buffer,
                    std::uint32_t length) {
  if (fast_inflate::enabled() && inflateWhole(fs, path, buffer, length)) return int(length);
  const int fd = fs.openDescriptor(path);
  if (fd < 0) return -1;
  gzFile gz = zlib.gzdopen(fd, "rb");
  if (!gz) {
    platform::closeDescriptor(fd);
    return -1;
  }
  const int got = zlib.gzread(gz, buffer, length);
  zlib.gzclose(gz);
  return got;
}
