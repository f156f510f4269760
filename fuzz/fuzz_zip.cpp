// Feeds arbitrary bytes to the ZIP reader as an archive file: open it, walk
// every entry and read each one into a buffer of exactly its size.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <memory>

#include "app/output_files.h"
#include "app/run_context.h"
#include "archive/zip/zip_reader.h"
#include "fuzz_scratch.h"
#include "scan/archive_handling.h"

namespace {

// As large as the work buffer starts out; larger entries only cost time.
constexpr std::uint32_t kLargestEntry = 4 * 1024 * 1024 + 16;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const FuzzScratch scratch("zip");
  const std::string path = scratch.write("input.zip", data, size);
  {
    RunContext ctx;
    scratch.setUp(ctx);
    ctx.zlib = loadZlib();

    ZipFailure failure;
    if (std::unique_ptr<ZipArchive> archive = openZip(*ctx.fs, path, failure)) {
      while (const ZipEntry* entry = nextZipEntry(*archive, failure)) {
        if (entry->uncompressedSize > kLargestEntry) continue;
        // Exactly the promised room, left unfilled: a write beyond it is
        // caught, and no time goes into clearing it.
        std::unique_ptr<std::uint8_t[]> buffer(new std::uint8_t[entry->uncompressedSize]);
        ZipFailure readFailure;
        readZipEntry(ctx.zlib, *archive, *entry, buffer.get(), readFailure);
        reportZipFailure(ctx, path, readFailure);
      }
    }
    reportZipFailure(ctx, path, failure);
  }
  // The error log would otherwise grow with every input.
  std::remove((scratch.dir() + "Nolt_ZIP.txt").c_str());
  return 0;
}
