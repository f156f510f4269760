#include "scan/dispatcher.h"

#include <array>

#include "app/run_context.h"
#include "scan/archive_handling.h"
#include "scan/identify.h"
#include "scan/names.h"

namespace {

constexpr std::uint32_t kLargestGzipImage = 65536;

std::uint32_t littleEndian32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

struct GzipTrailer {
  bool isGzip = false;
  bool readable = false;
  std::uint32_t crc = 0;
  std::uint32_t length = 0;
};

// Reads the magic number and, for a gzip file, the CRC and length stored in
// its last 8 bytes. readable is false when the file cannot be opened, or
// when a gzip file is too short to hold a trailer.
GzipTrailer readGzipTrailer(const std::string& name) {
  GzipTrailer t;
  std::FILE* f = std::fopen(name.c_str(), "rb");
  if (!f) return t;
  std::array<std::uint8_t, 8> bytes{};
  t.readable = true;
  t.isGzip = std::fread(bytes.data(), 1, 2, f) == 2 && bytes[0] == 0x1F && bytes[1] == 0x8B;
  if (t.isGzip) {
    if (std::fseek(f, -8, SEEK_END) == 0 && std::fread(bytes.data(), 1, 8, f) == 8) {
      t.crc = littleEndian32(bytes.data());
      t.length = littleEndian32(bytes.data() + 4);
    } else {
      t.readable = false;
    }
  }
  std::fclose(f);
  return t;
}

}  // namespace

void readPlainImage(RunContext& ctx, const std::string& name, std::uint32_t length) {
  ensureWorkBuffer(ctx.work, length, ctx.console);
  if (!ctx.work.data) return;  // no storage: the file is skipped
  std::FILE* f = std::fopen(name.c_str(), "rb");
  if (!f) {
    std::fprintf(ctx.console.err, "Cannot open %s\n", name.c_str());
    return;
  }
  const std::size_t got = std::fread(ctx.work.data.get(), 1, length, f);
  (void)got;  // a file that shrank since the listing keeps the listing length
  std::fclose(f);
  ctx.source.containerExt = toLower(extensionOf(name));
  identifyImage(ctx, name, length);
}

void handleGzipFile(RunContext& ctx, const std::string& name, std::uint32_t length) {
  ImageSource& src = ctx.source;
  src.containerExt = extensionOf(name);
  if (!ctx.zlib.loaded()) return;
  const GzipTrailer trailer = readGzipTrailer(name);
  if (!trailer.readable) return;
  if (!trailer.isGzip) {
    if (hasImageExtension(name, ctx.info.extensionList)) readPlainImage(ctx, name, length);
    return;
  }
  src.fromGzip = true;
  if (trailer.length > kLargestGzipImage) return;

  if (ctx.options.list) {
    // The trailer's CRC is the image's CRC, also when it is 0.
    src.presetCrc = trailer.crc;
    identifyImage(ctx, name, trailer.length);
    return;
  }

  src.presetCrc.reset();
  ensureWorkBuffer(ctx.work, trailer.length, ctx.console);
  if (!ctx.work.data) return;
  gzFile gz = ctx.zlib.gzopen(name.c_str(), "rb");
  if (!gz) {
    std::fprintf(ctx.console.out, "Error reading %s ... skipping\n", name.c_str());
    return;
  }
  const int got = ctx.zlib.gzread(gz, ctx.work.data.get(), trailer.length);
  if (got <= 0) {
    src.fromGzip = false;
    std::fprintf(ctx.console.out, "Error reading %s ... skipping\n", name.c_str());
    ctx.zlib.gzclose(gz);
    return;
  }
  if (ctx.options.scan) {
    identifyImage(ctx, name, trailer.length);
    src.fromGzip = false;
    ctx.zlib.gzclose(gz);
  } else {
    // Closed first: the rename engine may move the file.
    ctx.zlib.gzclose(gz);
    identifyImage(ctx, name, trailer.length);
  }
}

void dispatchFile(RunContext& ctx, const std::string& name, std::uint32_t length) {
  ImageSource& src = ctx.source;
  src.presetCrc.reset();
  src.fromZip = src.fromRar = src.fromGzip = false;
  if (hasImageExtension(name, ".zip")) {
    if (ctx.zlib.loaded()) handleZipArchive(ctx, name, length);
  } else if (hasImageExtension(name, ".rar")) {
    handleRarArchive(ctx, name, length);
  } else if (hasImageExtension(name, ".gz")) {
    handleGzipFile(ctx, name, length);
  } else if (hasImageExtension(name, ctx.info.extensionList)) {
    readPlainImage(ctx, name, length);
  }
}
