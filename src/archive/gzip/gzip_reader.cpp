#include "archive/gzip/gzip_reader.h"

#include <array>

namespace {

constexpr std::size_t kTrailerSize = 8;

std::uint32_t littleEndian32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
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
