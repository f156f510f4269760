#include "scan/gzip_image.h"

#include "app/run_context.h"
#include "archive/gzip/gzip_reader.h"
#include "scan/identify.h"
#include "scan/names.h"
#include "scan/plain_image.h"

namespace {

constexpr std::uint32_t kLargestGzipImage = 65536;

}  // namespace

void handleGzipFile(RunContext& ctx, const std::string& name, std::uint32_t length) {
  if (!ctx.zlib.loaded()) return;
  // Only a run that unpacks the image keeps the file's bytes.
  // The file's bytes are kept for libdeflate, which list runs do not use.
  const GzipTrailer trailer = readGzipTrailer(*ctx.fs, name, !ctx.options.list && ctx.zlib.wholeBuffer);
  if (!trailer.readable) return;
  if (!trailer.isGzip) {
    if (hasImageExtension(name, ctx.info.extensionList)) readPlainImage(ctx, name, length);
    return;
  }
  if (trailer.length > kLargestGzipImage) return;

  Candidate image;
  image.origin = Origin::Gzip;
  image.containerExt = extensionOf(name);
  image.name = name;
  image.length = trailer.length;
  if (ctx.options.list) {
    // The trailer's CRC is the image's CRC, also when it is 0.
    image.presetCrc = trailer.crc;
    identifyImage(ctx, image);
    return;
  }

  // Identification refuses such a length without looking at the bytes.
  if (trailer.length < kSmallestImage) {
    identifyImage(ctx, image);
    return;
  }
  ensureWorkBuffer(ctx.work, trailer.length, ctx.console);
  if (!ctx.work.data) return;
  // The file is closed again before identification: the rename engine may
  // move it. Data past the trailer's length are counted as far as any image
  // could reach.
  const GzipInflated got = inflateGzipFile(ctx.zlib, *ctx.fs, name, ctx.work.data.get(), trailer.length,
                                           trailer.file, kLargestImage + 1);
  if (got.delivered <= 0) {
    std::fprintf(ctx.console.out, "Error reading %s ... skipping\n", name.c_str());
    return;
  }
  if (got.streamLength > trailer.length) {
    // Several members: the last one's trailer does not describe the data,
    // which are taken whole.
    image.length = std::uint32_t(got.streamLength);
    if (image.length <= kLargestImage) {
      ensureWorkBuffer(ctx.work, image.length, ctx.console);
      if (!ctx.work.data) return;
      if (inflateGzipFile(ctx.zlib, *ctx.fs, name, ctx.work.data.get(), image.length).delivered != int(image.length)) {
        std::fprintf(ctx.console.out, "Error reading %s ... skipping\n", name.c_str());
        return;
      }
    }
    identifyImage(ctx, image);
    return;
  }
  // The image's CRC is then the trailer's: it need not be taken again.
  if (got.crcChecked) image.presetCrc = trailer.crc;
  identifyImage(ctx, image);
}
