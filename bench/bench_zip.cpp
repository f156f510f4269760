// SPDX-License-Identifier: MIT
// Reading ZIP members: stored and deflated archives of 64 KiB images,
// opened, listed and read in full each iteration.
#include <benchmark/benchmark.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "archive/zip/zip_reader.h"
#include "platform/file_system.h"

using namespace nolt;
using namespace nolt::archive;

namespace {

// Unpacked size of every member. The read buffer has exactly this length and the throughput figure
// is computed from it, so all three change together.
constexpr std::size_t kImageSize = 64 * 1024;
constexpr int kMembers = 16;

using Bytes = std::vector<std::uint8_t>;

// Appends the low 16 bits, least significant byte first as ZIP stores numbers; higher bits are
// dropped. 0x1234 becomes 34 12.
void put16(Bytes& b, std::uint32_t v) {
  b.push_back(std::uint8_t(v));
  b.push_back(std::uint8_t(v >> 8));
}
// Low half first, so 0x04034b50 lands as 50 4B 03 04, the "PK" mark of a local header.
void put32(Bytes& b, std::uint32_t v) {
  put16(b, v & 0xFFFF);
  put16(b, v >> 16);
}

// Cartridge-like contents: runs of filler between varied code bytes.
Bytes image(std::uint32_t seed) {
  Bytes b(kImageSize);
  std::uint32_t x = seed * 2654435761u + 1;
  for (std::size_t i = 0; i < b.size(); ++i) {
    x = x * 1103515245u + 12345u;
    // Of every 768 bytes the first 256 are filler: 0 to 255 are 0xFF, 256 to 767 vary, 768 starts
    // filler again. The top byte is taken because the low bits of such a generator repeat quickly.
    b[i] = (i / 256) % 3 == 0 ? std::uint8_t(0xFF) : std::uint8_t(x >> 24);
  }
  return b;
}

Bytes rawDeflate(const Bytes& data) {
  z_stream s{};
  // Negative window bits give a bare deflate stream with no zlib header or trailer, which is what
  // ZIP method 8 holds.
  deflateInit2(&s, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  // Room for the worst case lets the single Z_FINISH call below write the whole stream; the buffer
  // is cut to the real length afterwards.
  Bytes out(deflateBound(&s, uLong(data.size())));
  s.next_in = const_cast<Bytef*>(data.data());
  s.avail_in = uInt(data.size());
  s.next_out = out.data();
  s.avail_out = uInt(out.size());
  deflate(&s, Z_FINISH);
  out.resize(s.total_out);
  deflateEnd(&s);
  return out;
}

std::string writeArchive(const std::string& dir, bool deflate) {
  Bytes zip, directory;
  for (int i = 0; i < kMembers; ++i) {
    Bytes data = image(std::uint32_t(i + 1));
    Bytes payload = deflate ? rawDeflate(data) : data;
    // ZIP keeps the CRC of the unpacked bytes, so it is taken from data for both methods.
    std::uint32_t crc = std::uint32_t(crc32(0, data.data(), uInt(data.size())));
    std::string name = "image" + std::to_string(i) + ".bin";
    // Taken before the local header is appended, since the directory entry must point at that
    // header's first byte.
    std::uint32_t offset = std::uint32_t(zip.size());
    put32(zip, 0x04034b50);
    put16(zip, 20), put16(zip, 0), put16(zip, deflate ? 8 : 0), put32(zip, 0), put32(zip, crc);
    put32(zip, std::uint32_t(payload.size())), put32(zip, std::uint32_t(data.size()));
    put16(zip, std::uint32_t(name.size())), put16(zip, 0);
    zip.insert(zip.end(), name.begin(), name.end());
    zip.insert(zip.end(), payload.begin(), payload.end());
    put32(directory, 0x02014b50);
    put16(directory, 20), put16(directory, 20), put16(directory, 0), put16(directory, deflate ? 8 : 0);
    put32(directory, 0), put32(directory, crc), put32(directory, std::uint32_t(payload.size()));
    put32(directory, std::uint32_t(data.size())), put16(directory, std::uint32_t(name.size()));
    put16(directory, 0), put16(directory, 0), put16(directory, 0), put16(directory, 0), put32(directory, 0);
    put32(directory, offset);
    directory.insert(directory.end(), name.begin(), name.end());
  }
  // Must be read before the directory is appended, as the end record gives the position where it
  // starts.
  std::uint32_t directoryOffset = std::uint32_t(zip.size());
  zip.insert(zip.end(), directory.begin(), directory.end());
  put32(zip, 0x06054b50), put16(zip, 0), put16(zip, 0), put16(zip, kMembers), put16(zip, kMembers);
  put32(zip, std::uint32_t(directory.size())), put32(zip, directoryOffset), put16(zip, 0);

  std::string path = dir + (deflate ? "/deflated.zip" : "/stored.zip");
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  std::fwrite(zip.data(), 1, zip.size(), f);
  std::fclose(f);
  return path;
}

void readAll(benchmark::State& state, bool deflate) {
  // A writable array, because mkdtemp replaces the X's in place.
  char tmpl[] = "/tmp/bench_zip_XXXXXX";
  if (!mkdtemp(tmpl)) std::abort();
  const std::string dir = tmpl;
  const std::string path = writeArchive(dir, deflate);

  // The reader needs only the file system and zlib.
  platform::FileSystem& fs = platform::systemFileSystem();
  const ZlibApi zlib;
  Bytes buffer(kImageSize);

  // The archive is built before this loop, so only opening, listing and reading are timed.
  for (auto _ : state) {
    ZipFailure failure;
    auto archive = openZip(fs, path, failure);
    if (!archive) {
      state.SkipWithError("archive cannot be opened");
      break;
    }
    while (const ZipEntry* e = nextZipEntry(*archive, failure)) {
      if (readZipEntry(zlib, *archive, *e, buffer.data(), failure) != 0) state.SkipWithError("entry cannot be read");
      benchmark::DoNotOptimize(buffer.data());
    }
  }
  // Counts unpacked bytes for both kinds, 16 x 64 KiB = 1 MiB an iteration, so the two rates
  // compare directly.
  state.SetBytesProcessed(std::int64_t(state.iterations()) * kMembers * std::int64_t(kImageSize));

  // The file goes first, since rmdir removes only an empty directory.
  std::remove(path.c_str());
  rmdir(dir.c_str());
}

void BM_ZipReadStored(benchmark::State& state) { readAll(state, false); }
void BM_ZipReadDeflated(benchmark::State& state) { readAll(state, true); }

}  // namespace

BENCHMARK(BM_ZipReadStored);
BENCHMARK(BM_ZipReadDeflated);
