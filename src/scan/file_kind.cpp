// SPDX-License-Identifier: MIT
#include "scan/file_kind.h"

#include "base/text.h"

namespace nolt::scan {

// Tests the archive and gzip suffixes before the caller's image extensions, so a name ending in
// ".zip" is an archive even when extensionList holds ".zip" too; a name that matches nothing gives
// nullopt.
std::optional<base::Container> fileKindOf(std::string_view name, std::string_view extensionList) {
  using base::Container;
  using base::hasImageExtension;
  if (hasImageExtension(name, ".zip")) return Container::Zip;
  if (hasImageExtension(name, ".rar")) return Container::Rar;
#if NOLTSV_LIBARCHIVE
  if (hasImageExtension(name, ".7z")) return Container::SevenZip;
#endif
  if (hasImageExtension(name, ".gz")) return Container::Gzip;
  if (hasImageExtension(name, extensionList)) return Container::Plain;
  return std::nullopt;
}

}  // namespace nolt::scan
