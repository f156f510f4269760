// SPDX-License-Identifier: MIT
#include "scan/plain_image.h"

#include <cstdio>

#include "platform/file.h"
#include "scan/multipart.h"

namespace nolt::scan {

void PlainImageReader::read(const std::string& directory, const std::string& name, std::uint32_t length) {
  base::Candidate image;
  image.directory = directory;
  image.name = name;
  image.length = length;
  // Longer than any image it could give, even with the header a split
  // image's part drops: refused on its size alone, without reading it.
  if (length > identifier_.sizes().largest() + kPartHeader) {
    identifier_.identify(image);
    return;
  }
  ensureWorkBuffer(work_, length, services_.console);
  if (!work_.data) return;  // no storage: the file is skipped
  const auto file = services_.fs->open(image.path(), platform::OpenMode::Read);
  if (!file) {
    std::fprintf(services_.console.err, "Cannot open %s\n", name.c_str());
    return;
  }
  // A file that shrank since the listing keeps the listing length.
  platform::readFully(*file, work_.data.get(), length);
  file->close();
  identifier_.identify(image);
}

}  // namespace nolt::scan
