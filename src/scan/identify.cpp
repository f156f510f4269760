// SPDX-License-Identifier: MIT
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <optional>

#include "base/crc32.h"
#include "base/names.h"
#include "platform/file.h"
#include "scan/scanner.h"

namespace nolt::scan {

namespace {

// Endings run together, each starting at its dot: identifyImage cuts this into ".1" and ".078".
// They are compared with a lowercased name, so they must be lowercase here.
constexpr const char* kMultipartExtensions = ".1.078";

bool containsText(const std::string& name, const char* text) { return name.find(text) != std::string::npos; }

}  // namespace

// The first length bytes of the work buffer must already hold the first part. Returns length
// unchanged when the name fits neither pattern or no further part opens.
std::uint32_t Scanner::joinMultipart(const std::string& name, std::uint32_t length) {
  WorkBuffer& work = session_.work;
  std::size_t partPos;
  bool secondKind = false;
  if (containsText(name, "A.078") || containsText(name, "a.078")) {
    if (name.size() < 2 || std::toupper(static_cast<unsigned char>(name[0])) != 'S' ||
        std::toupper(static_cast<unsigned char>(name[1])) != 'F')
      return length;
    secondKind = true;
    // The part letter stands just before the four characters of ".078": in "SF1234A.078" that is
    // index 6 of 11, and the next parts are "SF1234B.078", "SF1234C.078" and so on.
    partPos = name.size() - 5;
  } else if (containsText(name, ".1")) {
    partPos = name.size() - 1;
  } else {
    return length;
  }

  std::string part = name;
  bool anyOpened = false;
  // Parts are tried in character order until one does not open, so a gap ends the image. The bound
  // keeps the increment from wrapping past 0xFF.
  while (static_cast<unsigned char>(part[partPos]) < 0xFF) {
    part[partPos] = char(part[partPos] + 1);
    const auto f = services_.fs->open(part, platform::OpenMode::Read);
    if (!f) break;
    if (!anyOpened && !options_.quiet) std::fprintf(services_.console.out, "Scanning Multipart file %s\n", part.c_str());
    anyOpened = true;
    // The length comes from the open part, not from a second lookup by name.
    const std::optional<std::uint64_t> size = f->size();
    const std::uint32_t total = size ? std::uint32_t(std::min<std::uint64_t>(*size, 0xFFFFFFFFu)) : 0;
    // Whole 1024-byte blocks are taken. A part of 33280 bytes leaves a rest of 512, which is
    // skipped as a header, and gives 32768; any other rest is dropped from the end.
    const std::uint32_t rest = total % 1024;
    if (total > kPartHeader) {
      const std::uint32_t take = total - rest;
      // Summed in 64 bits so that a total beyond 32 bits is seen before it is narrowed.
      const std::uint64_t grown = std::uint64_t(length) + take;
      // Grow the buffer, keeping what is there, rather than write past it.
      if (grown > UINT32_MAX || !growWorkBuffer(work, std::uint32_t(grown), length)) break;
      if (rest == kPartHeader) f->seek(kPartHeader);
      std::uint8_t* at = work.data.get() + length;
      const std::size_t got = platform::readFully(*f, at, take);
      // The part counts in full even when the read falls short; zeros replace stale buffer bytes
      // that would otherwise enter the CRC.
      if (got < take) std::memset(at + got, 0, take - got);
      length = std::uint32_t(grown);
    }
  }
  if (!anyOpened) return length;

  std::string joined = base::withoutExtension(name);
  if (secondKind && !joined.empty()) joined.pop_back();
  joined += ".smd";
  // Exclusive create: an existing file of that name is never replaced.
  if (const auto out = services_.fs->open(joined, platform::OpenMode::CreateNew)) {
    // A joined image that cannot be written whole is not left behind.
    const bool whole = out->write(work.data.get(), length);
    // close() comes first in the condition so that it runs even after a failed write, and before
    // the file is removed.
    if (!out->close() || !whole) services_.fs->removeFile(joined);
  }
  return length;
}

void Scanner::identifyImage(base::Candidate image) {
  const base::RunOptions& o = options_;
  const std::string& name = image.name;
  std::uint32_t length = image.length;
  // The limits apply to the length handed in, before any parts are joined to it.
  if (length < kSmallestImage || length > kLargestImage) {
    std::fprintf(services_.console.out, "Unrecognized image size in %s\n", name.c_str());
    return;
  }
  if (!image.fromContainer() && (o.list || o.scan)) {
    std::string_view list = kMultipartExtensions;
    for (std::size_t start = 0; start != std::string_view::npos;) {
      const std::size_t next = list.find('.', start + 1);
      const std::string_view ending = list.substr(start, next == std::string_view::npos ? next : next - start);
      if (name.size() >= ending.size() && base::toLower(name.substr(name.size() - ending.size())) == ending) {
        length = joinMultipart(name, length);
        break;
      }
      start = next;
    }
  }

  image.length = length;
  // The optional is tested for presence, so a preset CRC of 0 is used too, and then the work
  // buffer is not read.
  const std::uint32_t crc = image.presetCrc ? *image.presetCrc : base::computeCrc32(0, session_.work.data.get(), length);
  char crcText[9];
  std::snprintf(crcText, sizeof crcText, "%08lx", static_cast<unsigned long>(crc));
  sink_.identified(image, crc, crcText);
}

void writeScanLine(base::Log& listing, const base::RunOptions& options, const catalog::InfoConfig& info,
                   const catalog::RomTable& table, const base::Candidate& image, std::uint32_t crc,
                   const std::string& crcText) {
  if (!options.scan) return;
  const std::string& name = image.name;
  const int entry = catalog::findEntryByCrc(table, crcText, info.crcKey, image.length);
  if (options.scanNew && !options.deep && entry >= 0) return;
  // The CRC is listed XORed with the configured key, not as computed.
  listing.line("\"%08lx %s\",\n", static_cast<unsigned long>(crc ^ info.crcKey), base::withoutExtension(name).c_str());
}

}  // namespace nolt::scan
