// Feeds arbitrary bytes to the ZIP reader as an archive file: open it, walk
// every entry and read each one into a buffer of exactly its size.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <memory>

#include "app/output_files.h"
#include "app/run_context.h"
#include "archive/zip/zip_reader.h"

namespace {

// As large as the work buffer starts out; larger entries only cost time.
constexpr std::uint32_t kLargestEntry = 4 * 1024 * 1024 + 16;

struct Scratch {
  std::string dir;
  std::string archive;
  std::FILE* devNull = nullptr;
  Scratch() {
    char tmpl[] = "/tmp/fuzz_zip_XXXXXX";
    if (!mkdtemp(tmpl)) std::abort();
    dir = tmpl;
    archive = dir + "/input.zip";
    devNull = std::fopen("/dev/null", "w");
    if (!devNull) std::abort();
  }
};

Scratch& scratch() {
  static Scratch s;
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Scratch& s = scratch();
  {
    std::FILE* f = std::fopen(s.archive.c_str(), "wb");
    if (!f) std::abort();
    if (size > 0 && std::fwrite(data, 1, size, f) != size) std::abort();
    std::fclose(f);
  }

  {
    RunContext ctx;
    ctx.console.out = s.devNull;
    ctx.console.err = s.devNull;
    ctx.startDir = s.dir;
    ctx.programDir = s.dir + "/";
    ctx.zlib = loadZlib();

    if (std::unique_ptr<ZipArchive> archive = openZip(ctx, s.archive)) {
      while (const ZipEntry* entry = nextZipEntry(ctx, *archive)) {
        if (entry->uncompressedSize > kLargestEntry) continue;
        // Exactly the promised room, left unfilled: a write beyond it is
        // caught, and no time goes into clearing it.
        std::unique_ptr<std::uint8_t[]> buffer(new std::uint8_t[entry->uncompressedSize]);
        readZipEntry(ctx, *archive, *entry, buffer.get());
      }
      closeZip(std::move(archive));
    }
  }
  // The error log would otherwise grow with every input.
  std::remove((s.dir + "/Nolt_ZIP.txt").c_str());
  return 0;
}
