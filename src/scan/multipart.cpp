// SPDX-License-Identifier: MIT
#include "scan/multipart.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string_view>

#include "base/paths.h"
#include "base/text.h"
#include "platform/file.h"

namespace nolt::scan {

namespace {

constexpr std::string_view kMultipartExtensions = ".1.078";

bool containsText(const std::string& name, const char* text) { return name.find(text) != std::string::npos; }

}  // namespace

bool startsMultipart(const std::string& name) {
  for (std::size_t start = 0; start != std::string_view::npos;) {
    const std::size_t next = kMultipartExtensions.find('.', start + 1);
    const std::string_view ending =
        kMultipartExtensions.substr(start, next == std::string_view::npos ? next : next - start);
    // Compared in lower case, as the endings are written.
    if (name.size() >= ending.size() && base::toLower(std::string_view(name).substr(name.size() - ending.size())) == ending)
      return true;
    start = next;
  }
  return false;
}

std::uint32_t joinMultipart(const base::Services& services, bool quiet, WorkBuffer& work, const std::string& directory,
                            const std::string& name, std::uint32_t length) {
  std::size_t partPos;
  bool secondKind = false;
  if (containsText(name, "A.078") || containsText(name, "a.078")) {
    if (name.size() < 2 || base::upperAscii(name[0]) != 'S' || base::upperAscii(name[1]) != 'F') return length;
    secondKind = true;
    partPos = name.size() - 5;
  } else if (containsText(name, ".1")) {  // kept on purpose: anywhere in the name
    partPos = name.size() - 1;
  } else {
    return length;
  }

  std::string part = name;
  bool anyOpened = false;
  while (static_cast<unsigned char>(part[partPos]) < 0xFF) {
    part[partPos] = char(part[partPos] + 1);
    const auto f = services.fs->open(base::joinPath(directory, part), platform::OpenMode::Read);
    if (!f) break;
    if (!anyOpened && !quiet) std::fprintf(services.console.out, "Scanning Multipart file %s\n", part.c_str());
    anyOpened = true;
    // The length comes from the open part, not from a second lookup by name.
    const std::optional<std::uint64_t> size = f->size();
    const std::uint32_t total = size ? std::uint32_t(std::min<std::uint64_t>(*size, 0xFFFFFFFFu)) : 0;
    const std::uint32_t rest = total % 1024;
    if (total > kPartHeader) {
      const std::uint32_t take = total - rest;
      const std::uint64_t grown = std::uint64_t(length) + take;
      // Grow the buffer, keeping what is there, rather than write past it.
      if (grown > UINT32_MAX || !growWorkBuffer(work, std::uint32_t(grown), length)) break;
      if (rest == kPartHeader) f->seek(kPartHeader);
      std::uint8_t* at = work.data.get() + length;
      const std::size_t got = platform::readFully(*f, at, take);
      if (got < take) std::memset(at + got, 0, take - got);
      length = std::uint32_t(grown);
    }
  }
  if (!anyOpened) return length;

  std::string joined = base::withoutExtension(name);
  if (secondKind && !joined.empty()) joined.pop_back();
  joined += ".smd";
  // Exclusive create: an existing file of that name is never replaced.
  const std::string path = base::joinPath(directory, joined);
  if (const auto out = services.fs->open(path, platform::OpenMode::CreateNew)) {
    // A joined image that cannot be written whole is not left behind.
    const bool whole = out->write(work.data.get(), length);
    if (!out->close() || !whole) services.fs->removeFile(path);
  }
  return length;
}

}  // namespace nolt::scan
