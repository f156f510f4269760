// SPDX-License-Identifier: MIT
// The whole-buffer path against zlib alone, on the same bytes. The first
// input byte chooses the kind:
//   even: a ZIP member holding the rest of the input after two bytes of
//         uncompressed size (up to 65535) as raw deflate data, read by
//         readZipEntry;
//   odd:  a gzip file made of the rest of the input: its trailer read by
//         readGzipTrailer, then inflateGzipFile for the length the trailer
//         records (up to 65536, as in a scan).
// Each is read once with libdeflate allowed and once with zlib alone, into
// buffers that start out alike; the results, every failure text and every
// buffer byte must agree. Aborts otherwise; in particular when libdeflate's
// result stands where zlib fails or gives other bytes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "archive/fast_inflate.h"
#include "archive/gzip/gzip_reader.h"
#include "archive/zip/zip_reader.h"
#include "base/crc32.h"
#include "fuzz_scratch.h"

using namespace nolt;
using namespace nolt::base;
using namespace nolt::archive;

namespace {

using Bytes = std::vector<std::uint8_t>;

void put16(Bytes& b, std::uint32_t v) {
  b.push_back(std::uint8_t(v));
  b.push_back(std::uint8_t(v >> 8));
}
void put32(Bytes& b, std::uint32_t v) {
  put16(b, v & 0xFFFF);
  put16(b, v >> 16);
}

// One deflated member named game.bin, then its directory and end record.
Bytes zipAround(const std::uint8_t* data, std::size_t size, std::uint32_t uncompressed) {
  Bytes z;
  put32(z, 0x04034b50);
  put16(z, 20);
  put16(z, 0);
  put16(z, 8);
  put32(z, 0);
  put32(z, 0);
  put32(z, std::uint32_t(size));
  put32(z, uncompressed);
  put16(z, 8);
  put16(z, 0);
  z.insert(z.end(), {'g', 'a', 'm', 'e', '.', 'b', 'i', 'n'});
  z.insert(z.end(), data, data + size);
  const auto directory = std::uint32_t(z.size());
  put32(z, 0x02014b50);
  put16(z, 20);
  put16(z, 20);
  put16(z, 0);
  put16(z, 8);
  put32(z, 0);
  put32(z, 0);
  put32(z, std::uint32_t(size));
  put32(z, uncompressed);
  put16(z, 8);
  put16(z, 0);
  put16(z, 0);
  put16(z, 0);
  put16(z, 0);
  put32(z, 0);
  put32(z, 0);
  z.insert(z.end(), {'g', 'a', 'm', 'e', '.', 'b', 'i', 'n'});
  const auto directorySize = std::uint32_t(z.size()) - directory;
  put32(z, 0x06054b50);
  put16(z, 0);
  put16(z, 0);
  put16(z, 1);
  put16(z, 1);
  put32(z, directorySize);
  put32(z, directory);
  put16(z, 0);
  return z;
}

void check(bool same, const char* what) {
  if (same) return;
  std::fprintf(stderr, "whole-buffer path and zlib differ: %s\n", what);
  std::abort();
}

// Buffers start out holding the same bytes, so that a byte written by one
// path and not the other shows.
Bytes startingBuffer(std::size_t size) {
  Bytes b(size + 64);
  for (std::size_t i = 0; i < b.size(); ++i) b[i] = std::uint8_t(i * 131 + 7);
  return b;
}

struct ZipRead {
  int result = 0;
  std::string step, detail;
  Bytes buffer;
};

ZipRead readMember(ZlibApi zlib, const std::string& path, std::uint32_t size, bool wholeBuffer) {
  zlib.wholeBuffer = wholeBuffer;
  ZipRead r;
  r.buffer = startingBuffer(size);
  ZipFailure failure;
  std::unique_ptr<ZipArchive> archive = openZip(platform::systemFileSystem(), path, failure);
  if (!archive) std::abort();  // the archive around the data is always sound
  const ZipEntry* entry = nextZipEntry(*archive, failure);
  if (!entry) std::abort();
  r.result = readZipEntry(zlib, *archive, *entry, r.buffer.data(), failure);
  r.step = failure.step ? failure.step : "";
  r.detail = failure.detail;
  return r;
}

void zipCase(const FuzzScratch& scratch, const ZlibApi& zlib, const std::uint8_t* data, std::size_t size) {
  if (size < 2) return;
  const std::uint32_t uncompressed = std::uint32_t(data[0]) | std::uint32_t(data[1]) << 8;
  const Bytes zip = zipAround(data + 2, size - 2, uncompressed);
  const std::string path = scratch.write("member.zip", zip.data(), zip.size());
  const ZipRead whole = readMember(zlib, path, uncompressed, true);
  const ZipRead alone = readMember(zlib, path, uncompressed, false);
  check(whole.result == alone.result, "ZIP result");
  check(whole.step == alone.step, "ZIP failure step");
  check(whole.detail == alone.detail, "ZIP failure detail");
  check(whole.buffer == alone.buffer || whole.result != 0, "ZIP member bytes");
}

// As far as scanning counts a stream's data.
constexpr std::uint64_t kCountLimit = 66561;

void gzipCase(const FuzzScratch& scratch, const ZlibApi& zlib, const std::uint8_t* data, std::size_t size) {
  const std::string path = scratch.write("image.gz", data, size);
  platform::FileSystem& fs = platform::systemFileSystem();
  GzipTrailer trailers[2];
  for (int alone = 0; alone < 2; ++alone) trailers[alone] = readGzipTrailer(fs, path, alone == 0);
  check(trailers[0].readable == trailers[1].readable && trailers[0].isGzip == trailers[1].isGzip &&
            trailers[0].crc == trailers[1].crc && trailers[0].length == trailers[1].length,
        "gzip trailer");
  const std::uint32_t length = trailers[1].length;
  if (!trailers[1].readable || !trailers[1].isGzip || length > 65536) return;
  Bytes buffers[2] = {startingBuffer(length), startingBuffer(length)};
  int results[2] = {};
  bool crcChecked[2] = {};
  std::uint64_t streamLengths[2] = {};
  for (int alone = 0; alone < 2; ++alone) {
    ZlibApi api = zlib;
    api.wholeBuffer = alone == 0;
    const GzipInflated got =
        inflateGzipFile(api, fs, path, buffers[alone].data(), length, trailers[alone].file, kCountLimit);
    results[alone] = got.delivered;
    crcChecked[alone] = got.crcChecked;
    streamLengths[alone] = got.streamLength;
  }
  // Data past the trailer's length are seen alike on both paths.
  check(results[1] <= 0 || streamLengths[0] == streamLengths[1], "gzip stream length");
  check(!crcChecked[1], "zlib alone claims a checked CRC");
  // A checked CRC stands in for the image's CRC.
  check(!crcChecked[0] || computeCrc32(0, buffers[0].data(), length) == trailers[0].crc, "gzip checked CRC");
  // The same without the bytes the trailer read kept.
  Bytes reopened = startingBuffer(length);
  const int reopenedResult = inflateGzipFile(zlib, fs, path, reopened.data(), length).delivered;
  // A count of 0 or less is a failure whatever its value; the caller tells
  // no failures apart.
  check((results[0] > 0) == (results[1] > 0) && (reopenedResult > 0) == (results[1] > 0), "gzip success");
  if (results[1] > 0) {
    check(results[0] == results[1] && reopenedResult == results[1], "gzip count");
    check(buffers[0] == buffers[1] && reopened == buffers[1], "gzip bytes");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const FuzzScratch scratch("deflate");
  static const ZlibApi zlib;
  if (size < 1) return 0;
  if (data[0] % 2 == 0)
    zipCase(scratch, zlib, data + 1, size - 1);
  else
    gzipCase(scratch, zlib, data + 1, size - 1);
  return 0;
}
