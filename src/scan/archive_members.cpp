// SPDX-License-Identifier: MIT
#include <cstdio>

#include "base/names.h"
#include "base/system.h"
#include "scan/listed_members.h"
#include "scan/member_source.h"
#include "scan/rar_members.h"
#include "scan/scanner.h"
#include "scan/zip_members.h"

namespace nolt::scan {

namespace {

using base::Candidate;
using base::hasImageExtension;

// Identification refuses other sizes before looking at the bytes, so a
// larger member is not unpacked (a damaged header could ask for
// gigabytes). Our own readers read smaller members, and report a damaged
// one; an outside library is fed nothing it need not decode.
bool worthUnpacking(const MemberSource& source, std::size_t index, std::uint32_t size) {
  if (size > kLargestImage) return false;
  return size >= kSmallestImage || !source.decodedByLibrary(index);
}

// A member's image, reported under the given name.
Candidate memberImage(const MemberStyle& style, std::string reportName, std::uint32_t length) {
  Candidate image;
  image.origin = style.origin;
  image.containerExt = style.containerExt;
  image.name = std::move(reportName);
  image.length = length;
  return image;
}

OpenedArchive openMembers(ArchiveKind kind, const base::Services& services, ScanSession& session,
                          const std::string& path) {
  switch (kind) {
    case ArchiveKind::Zip: return openZipMembers(services, session, path);
    case ArchiveKind::Rar: return openRarMembers(services, session, path);
    case ArchiveKind::SevenZip:
#if NOLTSV_LIBARCHIVE
      return openSevenZipMembers(services, session, path);
#else
      break;  // the dispatcher leaves 7z archives alone without libarchive
#endif
  }
  return {};
}

}  // namespace

bool Scanner::roomFor(std::uint32_t size) {
  ensureWorkBuffer(session_.work, size, services_.console);
  return session_.work.data != nullptr;
}

// Unpacks a member (when its size may be an image's) and identifies it
// under reportName; false when it could not be unpacked.
bool Scanner::unpackMember(MemberSource& source, std::size_t index, const std::string& reportName) {
  const std::uint32_t size = source.member(index).size;
  if (worthUnpacking(source, index, size)) {
    if (!roomFor(size)) return true;
    if (!source.unpack(index, session_.work.data.get())) return false;
  }
  identifyImage(memberImage(source.style(), reportName, size));
  return true;
}

// After the first pass: true when the single image goes on to the rename
// pass; otherwise the archive is done (with its messages).
bool Scanner::wantsRenamePass(const MemberSource& source, const std::string& archive, bool programSeen,
                              int imageCount) {
  const base::RunOptions& o = options_;
  std::FILE* out = services_.console.out;
  if (o.collect || o.list || o.scan) return false;
  if (programSeen && imageCount == 0) return false;
  if (programSeen) {
    if (source.style().rarNotices)
      std::fprintf(out, "Please don't rename emulator distros ... skipping %s\n", archive.c_str());
    else
      std::fprintf(out, "I don't rename files inside EMU distros ... skipping %s\n", archive.c_str());
  }
  if (programSeen || imageCount >= 2) {
    std::fprintf(out, "Multiple ROMS found in %s ... skipping\n", archive.c_str());
    return false;
  }
  return true;
}

void Scanner::handleArchive(ArchiveKind kind, const std::string& name, std::uint32_t length) {
  const base::RunOptions& o = options_;
  const std::string& extensions = info_.extensionList;
  OpenedArchive opened = openMembers(kind, services_, session_, name);
  if (!opened.source) {
    if (opened.readAsPlain && hasImageExtension(name, extensions)) readPlainImage(name, length);
    return;
  }
  MemberSource& source = *opened.source;
  const MemberStyle& style = source.style();
  const auto reportReadError = [&] {
    std::fprintf(services_.console.out, "Error reading %s ... skipping\n", name.c_str());
  };

  // First pass: every image counted; in list and scan runs identified.
  int imageCount = 0;
  bool programSeen = false;
  for (std::size_t i = 0; i < source.count(); ++i) {
    if (!source.listed(i)) continue;
    const MemberFacts& m = source.member(i);
    if (hasImageExtension(m.name, ".exe") && !o.collect) programSeen = true;
    if (!hasImageExtension(m.name, extensions)) continue;
    if (o.list && m.crc && catalog::isKnownCrc(db_, *m.crc, m.size)) {
      Candidate image = memberImage(style, name, m.size);
      image.presetCrc = *m.crc;
      identifyImage(image);
    } else if (o.list || o.scan) {
      const std::string reportName = o.list ? name : style.wrapsScanNames ? "rar-" + name + " -" + m.name + "-" : m.name;
      if (!unpackMember(source, i, reportName) && style.reportsReadErrors) reportReadError();
    }
    ++imageCount;
  }
  source.reportListingEnd();

  // Rename pass: an archive of one image goes on under the archive's name.
  if (!wantsRenamePass(source, name, programSeen, imageCount)) return;
  for (std::size_t i = 0; i < source.count(); ++i) {
    const MemberFacts& m = source.member(i);
    if (!source.hasData(i) || !hasImageExtension(m.name, extensions)) continue;
    Candidate image = memberImage(style, name, m.size);
    if (m.crc && catalog::isKnownCrc(db_, *m.crc, m.size)) {
      image.presetCrc = *m.crc;
    } else if (worthUnpacking(source, i, image.length)) {
      if (!roomFor(image.length)) return;
      if (!source.unpack(i, session_.work.data.get())) {
        reportReadError();
        return;
      }
    }
    // The archive is let go first: the rename engine moves its file.
    source.release();
    identifyImage(image);
    return;
  }
  source.reportListingEnd();
  if (!o.quiet) {
    std::fprintf(services_.console.out, "NO %s %s found in %s\n", base::kSystemName, base::kImageWord, name.c_str());
  }
}

}  // namespace nolt::scan
