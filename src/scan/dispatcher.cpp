#include "scan/dispatcher.h"

#include "app/run_context.h"
#include "scan/archive_handling.h"
#include "scan/gzip_image.h"
#include "scan/names.h"
#include "scan/plain_image.h"

void dispatchFile(RunContext& ctx, const std::string& name, std::uint32_t length) {
  if (hasImageExtension(name, ".zip")) {
    if (ctx.zlib.loaded()) handleZipArchive(ctx, name, length);
  } else if (hasImageExtension(name, ".rar")) {
    handleRarArchive(ctx, name, length);
#if NOLTSV_LIBARCHIVE
  } else if (hasImageExtension(name, ".7z")) {
    handleSevenZipArchive(ctx, name, length);
#endif
  } else if (hasImageExtension(name, ".gz")) {
    handleGzipFile(ctx, name, length);
  } else if (hasImageExtension(name, ctx.info.extensionList)) {
    readPlainImage(ctx, name, length);
  }
}
