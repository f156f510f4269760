#include "scan/plain_image.h"

#include "app/run_context.h"
#include "scan/identify.h"

void readPlainImage(RunContext& ctx, const std::string& name, std::uint32_t length) {
  Candidate image;
  image.name = name;
  image.length = length;
  // Longer than any image it could give, even with the header a split
  // image's part drops: refused on its size alone, without reading it.
  if (length > kLargestImage + kPartHeader) {
    identifyImage(ctx, image);
    return;
  }
  ensureWorkBuffer(ctx.work, length, ctx.console);
  if (!ctx.work.data) return;  // no storage: the file is skipped
  const auto file = ctx.fs->open(name, platform::OpenMode::Read);
  if (!file) {
    std::fprintf(ctx.console.err, "Cannot open %s\n", name.c_str());
    return;
  }
  // A file that shrank since the listing keeps the listing length.
  platform::readFully(*file, ctx.work.data.get(), length);
  file->close();
  identifyImage(ctx, image);
}
