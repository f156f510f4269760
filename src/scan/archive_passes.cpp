// SPDX-License-Identifier: MIT
#include "scan/archive_passes.h"

#include <cstdio>

#include "base/paths.h"
#include "base/system.h"
#include "base/text.h"
#include "scan/listed_members.h"
#include "scan/rar_members.h"
#include "scan/zip_members.h"

namespace nolt::scan {

namespace {

using base::Candidate;
using base::hasImageExtension;

// Identification refuses other sizes before looking at the bytes, so a
// member of another size is not unpacked (a damaged header could ask for
// gigabytes). Our own readers read members smaller than any image of the
// built-in window, and report a damaged one; an outside library is fed
// nothing it need not decode.
bool worthUnpacking(const ImageSizes& sizes, const MemberSource& source, std::size_t index, std::uint32_t size) {
  if (sizes.examines(size)) return true;
  return size < kSmallestImage && !source.decodedByLibrary(index);
}

// A member's image, reported under the given name.
Candidate memberImage(const MemberStyle& style, const std::string& directory, std::string reportName,
                      std::uint32_t length) {
  Candidate image;
  image.origin = style.origin;
  image.containerExt = style.containerExt;
  image.directory = directory;
  image.name = std::move(reportName);
  image.length = length;
  return image;
}

OpenedArchive openMembers(base::Container kind, const base::Services& services, ScanSession& session,
                          const ArchiveFile& file) {
  switch (kind) {
    case base::Container::Zip: return openZipMembers(services, session, file);
    case base::Container::Rar: return openRarMembers(services, session, file);
#if NOLTSV_LIBARCHIVE
    case base::Container::SevenZip: return openSevenZipMembers(services, session, file);
#endif
    default: break;  // the dispatcher sends no other kind here
  }
  return {};
}

}  // namespace

// A member whose recorded CRC and size are a known entry's need not be
// unpacked, unless the entries it may be give a hash to check.
bool ArchiveExaminer::knownByRecordedCrc(std::uint32_t crc, std::uint32_t size) const {
  return table_.find(crc, size) >= 0 && !identifier_.needsBytes(crc, size);
}

bool ArchiveExaminer::roomFor(std::uint32_t size) {
  ensureWorkBuffer(session_.work, size, services_.console);
  return session_.work.data != nullptr;
}

// Unpacks a member (when its size may be an image's) and identifies it;
// false when it could not be unpacked.
bool ArchiveExaminer::unpackMember(MemberSource& source, std::size_t index, const Candidate& image) {
  if (worthUnpacking(identifier_.sizes(), source, index, image.length)) {
    if (!roomFor(image.length)) return true;
    if (!source.unpack(index, session_.work.data.get())) return false;
  }
  identifier_.identify(image);
  return true;
}

// After the first pass: true when the single image goes on to the rename
// pass; otherwise the archive is done (with its messages).
bool ArchiveExaminer::wantsRenamePass(const MemberSource& source, const std::string& directory,
                                      const std::string& archive, bool programSeen, int imageCount) {
  std::FILE* out = services_.console.out;
  if (base::examinesEveryMember(rules_.mode)) return false;
  if (programSeen && imageCount == 0) return false;
  if (programSeen) {
    // kept on purpose: two notices, one per kind of archive.
    if (source.style().rarNotices)
      std::fprintf(out, "Please don't rename emulator distros ... skipping %s\n", archive.c_str());
    else
      std::fprintf(out, "I don't rename files inside EMU distros ... skipping %s\n", archive.c_str());
  }
  if (programSeen || imageCount >= 2) {
    std::fprintf(out, "Multiple ROMS found in %s ... skipping\n", archive.c_str());
    sink_.leftAlone(directory, archive, programSeen ? LeftAlone::HoldsProgram : LeftAlone::SeveralImages, imageCount);
    return false;
  }
  return true;
}

void ArchiveExaminer::examine(base::Container kind, const std::string& directory, const std::string& name,
                              std::uint32_t length) {
  const std::string& extensions = rules_.extensionList;
  const bool list = rules_.mode == base::RunMode::List;
  const bool collect = rules_.mode == base::RunMode::Collect;
  OpenedArchive opened = openMembers(kind, services_, session_, {base::joinPath(directory, name), name});
  if (!opened.source) {
    if (opened.readAsPlain && hasImageExtension(name, extensions)) plain_.read(directory, name, length);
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
    if (hasImageExtension(m.name, ".exe") && !collect) programSeen = true;
    if (!hasImageExtension(m.name, extensions)) continue;
    if (list && m.crc && knownByRecordedCrc(*m.crc, m.size)) {
      Candidate image = memberImage(style, directory, name, m.size);
      image.presetCrc = *m.crc;
      identifier_.identify(image);
    } else if (base::examinesEveryMember(rules_.mode)) {
      const std::string reportName = list                   ? name
                                     : style.wrapsScanNames ? "rar-" + name + " -" + m.name + "-"
                                                            : m.name;
      Candidate image = memberImage(style, directory, reportName, m.size);
      if (!list) image.archive = name;
      if (!unpackMember(source, i, image) && style.reportsReadErrors) reportReadError();
    }
    ++imageCount;
  }
  source.reportListingEnd();

  // Rename pass: an archive of one image goes on under the archive's name.
  if (!wantsRenamePass(source, directory, name, programSeen, imageCount)) return;
  for (std::size_t i = 0; i < source.count(); ++i) {
    const MemberFacts& m = source.member(i);
    if (!source.hasData(i) || !hasImageExtension(m.name, extensions)) continue;
    Candidate image = memberImage(style, directory, name, m.size);
    image.innerName = m.name;
    if (!rules_.readsImages && m.crc && knownByRecordedCrc(*m.crc, m.size)) {
      image.presetCrc = *m.crc;
    } else if (worthUnpacking(identifier_.sizes(), source, i, image.length)) {
      if (!roomFor(image.length)) return;
      if (!source.unpack(i, session_.work.data.get())) {
        reportReadError();
        sink_.leftAlone(directory, name, LeftAlone::Unreadable, imageCount);
        return;
      }
    }
    // The archive is let go first: the rename engine moves its file.
    source.release();
    identifier_.identify(image);
    return;
  }
  source.reportListingEnd();
  if (!rules_.quiet) {
    std::fprintf(services_.console.out, "NO %s %s found in %s\n", base::kSystemName, base::kImageWord, name.c_str());
  }
}

}  // namespace nolt::scan
