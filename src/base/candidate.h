// SPDX-License-Identifier: MIT
// One image on its way from the dispatcher or the archive handling through
// identification to the rename engine.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/container.h"
#include "base/paths.h"

namespace nolt::base {

struct Candidate {
  Container origin = Container::Plain;
  // CRC taken from an archive directory or a gzip trailer; empty when
  // identification computes it from the bytes.
  std::optional<std::uint32_t> presetCrc;
  // What a renamed archive or gzip file keeps as its ending.
  std::string containerExt;
  // The directory the file lies in, as the file system takes it.
  std::string directory;
  // The name the image is reported under; for a plain file, an archive or
  // a gzip file renamed as a whole, the file (in directory) that the
  // rename engine moves.
  std::string name;
  // For an image reported by its own name inside an archive: that
  // archive's name (in directory). The image is then no file to move.
  std::string archive;
  // For an archive or gzip file renamed as a whole: the name of the image
  // inside it (the member's, or the gzip file's without its ending).
  std::string innerName;
  std::uint32_t length = 0;

  bool fromContainer() const { return origin != Container::Plain; }
  // The file the name stands for.
  std::string path() const { return joinPath(directory, name); }
};

}  // namespace nolt::base
