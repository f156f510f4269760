// SPDX-License-Identifier: MIT
#include <cstdio>

#include "platform/file.h"
#include "scan/scanner.h"

namespace nolt::scan {

void Scanner::readPlainImage(const std::string& name, std::uint32_t length) {
  base::Candidate image;
  image.name = name;
  image.length = length;
  // Longer than any image it could give, even with the header a split
  // image's part drops: refused on its size alone, without reading it.
  if (length > kLargestImage + kPartHeader) {
    identifyImage(image);
    return;
  }
  WorkBuffer& work = session_.work;
  ensureWorkBuffer(work, length, services_.console);
  if (!work.data) return;  // no storage: the file is skipped
  const auto file = services_.fs->open(name, platform::OpenMode::Read);
  if (!file) {
    std::fprintf(services_.console.err, "Cannot open %s\n", name.c_str());
    return;
  }
  // A file that shrank since the listing keeps the listing length.
  platform::readFully(*file, work.data.get(), length);
  file->close();
  identifyImage(image);
}

}  // namespace nolt::scan
