// SPDX-License-Identifier: MIT
// Feeds arbitrary bytes to the ZIP reader as an archive file: open it, walk
// every entry and read each one into a buffer of exactly its size.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <memory>

#include "archive/zip/zip_reader.h"
#include "base/output_files.h"
#include "fuzz_scratch.h"
#include "scan/zip_members.h"

using namespace nolt;
using namespace nolt::base;
using namespace nolt::archive;
using namespace nolt::scan;

namespace {

// As large as the work buffer starts out; larger entries only cost time.
constexpr std::uint32_t kLargestEntry = 4 * 1024 * 1024 + 16;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const FuzzScratch scratch("zip");
  const std::string path = scratch.write("input.zip", data, size);
  {
    Services services;
    OutputPlaces places;
    scratch.setUp(services, places);
    const ZlibApi zlib;
    Log zipErrors("Nolt_ZIP", services, places);

    ZipFailure failure;
    if (std::unique_ptr<ZipArchive> archive = openZip(*services.fs, path, failure)) {
      while (const ZipEntry* entry = nextZipEntry(*archive, failure)) {
        if (entry->uncompressedSize > kLargestEntry) continue;
        // Exactly the promised room, left unfilled: a write beyond it is
        // caught, and no time goes into clearing it.
        std::unique_ptr<std::uint8_t[]> buffer(new std::uint8_t[entry->uncompressedSize]);
        ZipFailure readFailure;
        readZipEntry(zlib, *archive, *entry, buffer.get(), readFailure);
        reportZipFailure(services, zipErrors, path, readFailure);
      }
    }
    reportZipFailure(services, zipErrors, path, failure);
  }
  // The error log would otherwise grow with every input.
  std::remove((scratch.dir() + "Nolt_ZIP.txt").c_str());
  return 0;
}
