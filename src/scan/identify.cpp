#include "scan/identify.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <optional>

#include "app/run_context.h"
#include "organise/rename_engine.h"
#include "scan/crc32.h"
#include "scan/names.h"

namespace {

constexpr const char* kMultipartExtensions = ".1.078";

bool containsText(const std::string& name, const char* text) { return name.find(text) != std::string::npos; }

}  // namespace

std::uint32_t joinMultipart(RunContext& ctx, const std::string& name, std::uint32_t length) {
  std::size_t partPos;
  bool secondKind = false;
  if (containsText(name, "A.078") || containsText(name, "a.078")) {
    if (name.size() < 2 || std::toupper(static_cast<unsigned char>(name[0])) != 'S' ||
        std::toupper(static_cast<unsigned char>(name[1])) != 'F')
      return length;
    secondKind = true;
    partPos = name.size() - 5;
  } else if (containsText(name, ".1")) {
    partPos = name.size() - 1;
  } else {
    return length;
  }

  std::string part = name;
  bool anyOpened = false;
  while (static_cast<unsigned char>(part[partPos]) < 0xFF) {
    part[partPos] = char(part[partPos] + 1);
    const auto f = ctx.fs->open(part, platform::OpenMode::Read);
    if (!f) break;
    if (!anyOpened && !ctx.options.quiet) std::fprintf(ctx.console.out, "Scanning Multipart file %s\n", part.c_str());
    anyOpened = true;
    // The length comes from the open part, not from a second lookup by name.
    const std::optional<std::uint64_t> size = f->size();
    const std::uint32_t total = size ? std::uint32_t(std::min<std::uint64_t>(*size, 0xFFFFFFFFu)) : 0;
    const std::uint32_t rest = total % 1024;
    if (total > kPartHeader) {
      const std::uint32_t take = total - rest;
      const std::uint64_t grown = std::uint64_t(length) + take;
      // Grow the buffer, keeping what is there, rather than write past it.
      if (grown > UINT32_MAX || !growWorkBuffer(ctx.work, std::uint32_t(grown), length)) break;
      if (rest == kPartHeader) f->seek(kPartHeader);
      std::uint8_t* at = ctx.work.data.get() + length;
      const std::size_t got = platform::readFully(*f, at, take);
      if (got < take) std::memset(at + got, 0, take - got);
      length = std::uint32_t(grown);
    }
  }
  if (!anyOpened) return length;

  std::string joined = withoutExtension(name);
  if (secondKind && !joined.empty()) joined.pop_back();
  joined += ".smd";
  // Exclusive create: an existing file of that name is never replaced.
  if (const auto out = ctx.fs->open(joined, platform::OpenMode::CreateNew)) {
    // A joined image that cannot be written whole is not left behind.
    const bool whole = out->write(ctx.work.data.get(), length);
    if (!out->close() || !whole) ctx.fs->removeFile(joined);
  }
  return length;
}

void identifyImage(RunContext& ctx, Candidate image) {
  const RunOptions& o = ctx.options;
  const std::string& name = image.name;
  std::uint32_t length = image.length;
  if (length < kSmallestImage || length > kLargestImage) {
    std::fprintf(ctx.console.out, "Unrecognized image size in %s\n", name.c_str());
    return;
  }
  if (!image.fromContainer() && (o.list || o.scan)) {
    std::string_view list = kMultipartExtensions;
    for (std::size_t start = 0; start != std::string_view::npos;) {
      const std::size_t next = list.find('.', start + 1);
      const std::string_view ending = list.substr(start, next == std::string_view::npos ? next : next - start);
      if (name.size() >= ending.size() && toLower(name.substr(name.size() - ending.size())) == ending) {
        length = joinMultipart(ctx, name, length);
        break;
      }
      start = next;
    }
  }

  image.length = length;
  const std::uint32_t crc = image.presetCrc ? *image.presetCrc : computeCrc32(0, ctx.work.data.get(), length);
  char crcText[9];
  std::snprintf(crcText, sizeof crcText, "%08lx", static_cast<unsigned long>(crc));

  if (o.rename || o.collect) renameImage(ctx, crcText, image);
  if (!o.scan) return;
  const int entry = findEntryByCrc(crcText, ctx.info.crcKey);
  if (o.scanNew && !o.deep && entry >= 0) return;
  logLine(ctx, ctx.logs.scanListing, "\"%08lx %s\",\n", static_cast<unsigned long>(crc ^ ctx.info.crcKey),
          withoutExtension(name).c_str());
}
