// SPDX-License-Identifier: MIT
#include "base/names.h"
#include "scan/scanner.h"

namespace nolt::scan {

// The first matching extension decides, so a container suffix wins even if extensionList holds it
// too; a name matching none is ignored.
void Scanner::dispatchFile(const std::string& name, std::uint32_t length) {
  using base::hasImageExtension;
  if (hasImageExtension(name, ".zip")) {
    // Without zlib the file is passed over; it does not fall through to readPlainImage.
    if (session_.zlib.loaded()) handleArchive(ArchiveKind::Zip, name, length);
  } else if (hasImageExtension(name, ".rar")) {
    handleArchive(ArchiveKind::Rar, name, length);
#if NOLTSV_LIBARCHIVE
  } else if (hasImageExtension(name, ".7z")) {
    handleArchive(ArchiveKind::SevenZip, name, length);
#endif
  } else if (hasImageExtension(name, ".gz")) {
    handleGzipFile(name, length);
  } else if (hasImageExtension(name, info_.extensionList)) {
    readPlainImage(name, length);
  }
}

}  // namespace nolt::scan
