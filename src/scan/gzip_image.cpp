// SPDX-License-Identifier: MIT
#include "scan/gzip_image.h"

#include <algorithm>
#include <cstdio>

#include "archive/gzip/gzip_reader.h"
#include "base/text.h"

namespace nolt::scan {

namespace {

// kept on purpose: smaller than the largest image identification takes.
constexpr std::uint32_t kLargestGzipImage = 65536;

}  // namespace

void GzipImageReader::read(const std::string& directory, const std::string& name, std::uint32_t length) {
  const archive::ZlibApi& zlib = session_.zlib;
  WorkBuffer& work = session_.work;
  const bool list = rules_.mode == base::RunMode::List;
  base::Candidate image;
  image.origin = base::Container::Gzip;
  image.containerExt = base::extensionOf(name);
  image.directory = directory;
  image.name = name;
  image.innerName = base::withoutExtension(name);
  const std::string path = image.path();
  // The file's bytes are kept for libdeflate, which only runs that unpack
  // the image use.
  const archive::GzipTrailer trailer = archive::readGzipTrailer(*services_.fs, path, !list && zlib.wholeBuffer);
  if (!trailer.readable) return;
  if (!trailer.isGzip) {
    if (base::hasImageExtension(name, rules_.extensionList)) plain_.read(directory, name, length);
    return;
  }
  // A DAT's table may give larger images.
  const ImageSizes& sizes = identifier_.sizes();
  if (trailer.length > std::max(kLargestGzipImage, sizes.largestGiven())) return;

  image.length = trailer.length;
  if (list && !identifier_.needsBytes(trailer.crc, trailer.length)) {
    // The trailer's CRC is the image's CRC, also when it is 0.
    image.presetCrc = trailer.crc;
    identifier_.identify(image);
    return;
  }

  // Identification refuses such a length without looking at the bytes.
  if (!sizes.examines(trailer.length)) {
    identifier_.identify(image);
    return;
  }
  ensureWorkBuffer(work, trailer.length, services_.console);
  if (!work.data) return;
  // The file is closed again before identification: the rename engine may
  // move it. Data past the trailer's length are counted as far as any image
  // could reach.
  const archive::GzipInflated got = archive::inflateGzipFile(zlib, *services_.fs, path, work.data.get(),
                                                             trailer.length, trailer.file, sizes.largest() + 1);
  if (got.delivered <= 0) {
    std::fprintf(services_.console.out, "Error reading %s ... skipping\n", name.c_str());
    return;
  }
  if (got.streamLength > trailer.length) {
    // Several members: the last one's trailer does not describe the data,
    // which are taken whole.
    image.length = std::uint32_t(got.streamLength);
    if (image.length <= sizes.largest()) {
      ensureWorkBuffer(work, image.length, services_.console);
      if (!work.data) return;
      if (archive::inflateGzipFile(zlib, *services_.fs, path, work.data.get(), image.length).delivered !=
          int(image.length)) {
        std::fprintf(services_.console.out, "Error reading %s ... skipping\n", name.c_str());
        return;
      }
    }
    identifier_.identify(image);
    return;
  }
  // The image's CRC is then the trailer's: it need not be taken again.
  // (A run that writes the image anew takes it from the bytes, which it
  // needs at hand.)
  if (got.crcChecked && !rules_.readsImages) image.presetCrc = trailer.crc;
  identifier_.identify(image);
}

}  // namespace nolt::scan
