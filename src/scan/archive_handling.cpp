#include "scan/archive_handling.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "app/run_context.h"
#include "archive/rar/rar_reader.h"
#if NOLTSV_LIBARCHIVE
#include "archive/libarchive/libarchive_reader.h"
#include "archive/libarchive/rar_headers.h"
#endif
#include "scan/crc32.h"
#include "scan/identify.h"
#include "scan/names.h"
#include "scan/plain_image.h"

namespace {

bool isKnownCrc(const RunContext& ctx, std::uint32_t crc) {
  return std::find(ctx.db.crcValues.begin(), ctx.db.crcValues.end(), crc) != ctx.db.crcValues.end();
}

// Identification refuses a larger size before looking at the bytes, so
// such a member is not unpacked (a damaged header could ask for
// gigabytes). Smaller members are read, and a damaged one is reported.
bool worthUnpacking(std::uint32_t size) { return size <= kLargestImage; }

// Makes room for an image; false when the storage cannot be had.
bool roomFor(RunContext& ctx, std::uint32_t size) {
  ensureWorkBuffer(ctx.work, size, ctx.console);
  return ctx.work.data != nullptr;
}

void reportReadError(RunContext& ctx, const std::string& archive) {
  std::fprintf(ctx.console.out, "Error reading %s ... skipping\n", archive.c_str());
}

// A member's image, reported under the given name.
Candidate memberImage(Origin origin, const char* containerExt, std::string reportName, std::uint32_t length) {
  Candidate image;
  image.origin = origin;
  image.containerExt = containerExt;
  image.name = std::move(reportName);
  image.length = length;
  return image;
}

enum class ArchiveKind { Zip, Rar };

// After the first pass: true when the single image goes on to the rename
// pass; otherwise the archive is done (with its messages).
bool wantsRenamePass(RunContext& ctx, ArchiveKind kind, const std::string& archive, bool programSeen, int imageCount) {
  const RunOptions& o = ctx.options;
  if (o.collect || o.list || o.scan) return false;
  if (programSeen && imageCount == 0) return false;
  if (programSeen) {
    if (kind == ArchiveKind::Zip)
      std::fprintf(ctx.console.out, "I don't rename files inside EMU distros ... skipping %s\n", archive.c_str());
    else
      std::fprintf(ctx.console.out, "Please don't rename emulator distros ... skipping %s\n", archive.c_str());
  }
  if (programSeen || imageCount >= 2) {
    std::fprintf(ctx.console.out, "Multiple ROMS found in %s ... skipping\n", archive.c_str());
    return false;
  }
  return true;
}

void reportNoImage(RunContext& ctx, const std::string& archive) {
  if (!ctx.options.quiet) std::fprintf(ctx.console.out, "NO %s %s found in %s\n", kSystemName, kImageWord, archive.c_str());
}

// --- ZIP ---

// Reads a member into the work buffer; false (after the reports) when it
// could not be read.
bool readZipMember(RunContext& ctx, ZipArchive& zip, const ZipEntry& entry, const std::string& archive) {
  ZipFailure failure;
  if (readZipEntry(ctx.zlib, zip, entry, ctx.work.data.get(), failure) == 0) return true;
  reportZipFailure(ctx, zip.path, failure);
  reportReadError(ctx, archive);
  return false;
}

// Unpacks a ZIP member into the work buffer and identifies it under
// reportName; a member that cannot be read gets the read-error message.
void unpackZipMember(RunContext& ctx, ZipArchive& zip, const ZipEntry& entry, const std::string& archive,
                     const std::string& reportName) {
  if (worthUnpacking(entry.uncompressedSize)) {
    if (!roomFor(ctx, entry.uncompressedSize)) return;
    if (!readZipMember(ctx, zip, entry, archive)) return;
  }
  identifyImage(ctx, memberImage(Origin::Zip, ".zip", reportName, entry.uncompressedSize));
}

void zipRenamePass(RunContext& ctx, const std::string& archive) {
  ZipFailure failure;
  std::unique_ptr<ZipArchive> zip = openZip(*ctx.fs, archive, failure);
  if (zip) {
    while (const ZipEntry* found = nextZipEntry(*zip, failure)) {
      if (!hasImageExtension(found->fileName, ctx.info.extensionList)) continue;
      const ZipEntry entry = *found;
      Candidate image = memberImage(Origin::Zip, ".zip", archive, entry.uncompressedSize);
      if (isKnownCrc(ctx, entry.crc)) {
        image.presetCrc = entry.crc;
      } else if (worthUnpacking(entry.uncompressedSize)) {
        if (!roomFor(ctx, entry.uncompressedSize)) return;
        if (!readZipMember(ctx, *zip, entry, archive)) return;
      }
      // The archive is released first: the rename engine moves its file.
      zip.reset();
      identifyImage(ctx, image);
      return;
    }
  }
  reportZipFailure(ctx, archive, failure);
  reportNoImage(ctx, archive);
}

// --- RAR ---

#if NOLTSV_LIBARCHIVE
// Our decoder reads unpack versions up to 2.0; later ones go to libarchive.
constexpr std::uint8_t kLastOwnRarVersion = 20;
bool unpackNewerRarMember(RunContext& ctx, const std::string& memberName, std::uint32_t size, const std::string& archive,
                          const std::string& reportName);
bool rarTakenByLibarchive(RunContext& ctx, const std::string& name, std::uint32_t length);
#endif

// Each operation opens the archive and closes it before it returns.
std::vector<RarEntry> listRarArchive(RunContext& ctx, const std::string& path) {
  const auto file = ctx.fs->open(path, platform::OpenMode::Read);
  if (!file) return {};
  return rarListEntries(*file);
}

RarExtractResult extractRarMember(RunContext& ctx, const std::string& member, const std::string& path) {
  const auto file = ctx.fs->open(path, platform::OpenMode::Read);
  if (!file) return {};
  return rarExtractMember(ctx.rar, *file, member);
}

void writeRarError(RunContext& ctx, const std::string& archive) {
  logLine(ctx, ctx.logs.rarErrorLog, "%s %s\n", "unrar: error unpacking", archive.c_str());
}

// Extracts a RAR member into the work buffer and identifies it under
// reportName. False when the extraction failed.
bool unpackRarMember(RunContext& ctx, const RarEntry& entry, const std::string& archive, const std::string& reportName) {
#if NOLTSV_LIBARCHIVE
  if (entry.unpackVersion > kLastOwnRarVersion)
    return unpackNewerRarMember(ctx, entry.name, entry.unpackedSize, archive, reportName);
#endif
  const std::uint32_t size = entry.unpackedSize;
  if (worthUnpacking(size)) {
    if (entry.encrypted) {
      logLine(ctx, ctx.logs.rarErrorLog, "unrar: %s in %s is encrypted, not unpacked\n", entry.name.c_str(),
              archive.c_str());
      return false;
    }
    if (!roomFor(ctx, size)) return true;
    const RarExtractResult got = extractRarMember(ctx, entry.name, archive);
    if (!got.ok) return false;
    if (got.length != size) writeRarError(ctx, archive);
    // Another member of the same name may have another size: copy no more
    // than came back, and leave the rest of the image empty.
    const std::size_t copied = std::min<std::size_t>(size, got.buffer.size());
    std::memcpy(ctx.work.data.get(), got.buffer.data(), copied);
    std::memset(ctx.work.data.get() + copied, 0, size - copied);
    if (got.length == size) {
      // Still identified by its bytes, which are what the member holds.
      const std::uint32_t crc = computeCrc32(0, ctx.work.data.get(), size);
      if (crc != entry.fileCrc)
        logLine(ctx, ctx.logs.rarErrorLog, "unrar: %s in %s unpacks to CRC %08lx, the archive records %08lx\n",
                entry.name.c_str(), archive.c_str(), static_cast<unsigned long>(crc),
                static_cast<unsigned long>(entry.fileCrc));
    }
  }
  identifyImage(ctx, memberImage(Origin::Rar, ".rar", reportName, size));
  return true;
}

// A member whose CRC the archive records as a known one, taken as it stands.
void identifyByStoredCrc(RunContext& ctx, Origin origin, const char* containerExt, const std::string& archive,
                         std::uint32_t crc, std::uint32_t length) {
  Candidate image = memberImage(origin, containerExt, archive, length);
  image.presetCrc = crc;
  identifyImage(ctx, image);
}

}  // namespace

void reportZipFailure(RunContext& ctx, const std::string& path, const ZipFailure& failure) {
  if (!failure.step) return;
  if (!failure.detail.empty() && ctx.logs.zipErrorLog.file) appendToLog(ctx, ctx.logs.zipErrorLog, failure.detail);
  std::fprintf(ctx.console.out, "Error in zipfile %s\n%s\n", path.c_str(), failure.general);
  logLine(ctx, ctx.logs.zipErrorLog, "Error in zipfile %s: %s\n", path.c_str(), failure.step);
}

void handleZipArchive(RunContext& ctx, const std::string& name, std::uint32_t length) {
  const RunOptions& o = ctx.options;
  ZipFailure failure;
  std::unique_ptr<ZipArchive> zip = openZip(*ctx.fs, name, failure);
  if (!zip) {
    reportZipFailure(ctx, name, failure);
    if (hasImageExtension(name, ctx.info.extensionList)) readPlainImage(ctx, name, length);
    return;
  }

  int imageCount = 0;
  bool programSeen = false;
  while (const ZipEntry* entry = nextZipEntry(*zip, failure)) {
    if (entry->fileNameLength == 0) continue;
    if (hasImageExtension(entry->fileName, ".exe") && !o.collect) programSeen = true;
    if (!hasImageExtension(entry->fileName, ctx.info.extensionList)) continue;
    if (o.list) {
      if (isKnownCrc(ctx, entry->crc)) {
        identifyByStoredCrc(ctx, Origin::Zip, ".zip", name, entry->crc, entry->uncompressedSize);
      } else {
        unpackZipMember(ctx, *zip, *entry, name, name);
      }
    } else if (o.scan) {
      const std::string member = entry->fileName;
      unpackZipMember(ctx, *zip, *entry, name, member);
    }
    ++imageCount;
  }
  reportZipFailure(ctx, name, failure);
  zip.reset();

  if (wantsRenamePass(ctx, ArchiveKind::Zip, name, programSeen, imageCount)) zipRenamePass(ctx, name);
}

void handleRarArchive(RunContext& ctx, const std::string& name, std::uint32_t length) {
#if NOLTSV_LIBARCHIVE
  if (rarTakenByLibarchive(ctx, name, length)) return;
#endif
  const RunOptions& o = ctx.options;
  rarStartArchive(ctx.rar);
  const std::vector<RarEntry> entries = listRarArchive(ctx, name);
  if (entries.empty()) {
    if (hasImageExtension(name, ctx.info.extensionList)) readPlainImage(ctx, name, length);
    return;
  }

  int imageCount = 0;
  bool programSeen = false;
  for (const RarEntry& entry : entries) {
    if (entry.unpackedSize == 0 || entry.fileCrc == 0) continue;
    if (hasImageExtension(entry.name, ".exe") && !o.collect) programSeen = true;
    if (!hasImageExtension(entry.name, ctx.info.extensionList)) continue;
    if (o.list && isKnownCrc(ctx, entry.fileCrc)) {
      identifyByStoredCrc(ctx, Origin::Rar, ".rar", name, entry.fileCrc, entry.unpackedSize);
    } else if (o.list || o.scan) {
      unpackRarMember(ctx, entry, name, o.list ? name : "rar-" + name + " -" + entry.name + "-");
    }
    ++imageCount;
  }

  if (!wantsRenamePass(ctx, ArchiveKind::Rar, name, programSeen, imageCount)) return;
  for (const RarEntry& entry : entries) {
    if (!hasImageExtension(entry.name, ctx.info.extensionList)) continue;
    if (isKnownCrc(ctx, entry.fileCrc)) {
      identifyByStoredCrc(ctx, Origin::Rar, ".rar", name, entry.fileCrc, entry.unpackedSize);
    } else if (!unpackRarMember(ctx, entry, name, name)) {
      reportReadError(ctx, name);
    }
    return;
  }
  reportNoImage(ctx, name);
}

#if NOLTSV_LIBARCHIVE

// --- Archives decoded through libarchive: RAR 3.x/4.x members, RAR 5 and 7z ---

namespace {

using archive_members::Extracted;
using archive_members::Format;
using archive_members::Listing;
using archive_members::Member;
using archive_members::MemberDecoder;
using archive_members::Outcome;

Log& logOf(RunContext& ctx, Format format) {
  return format == Format::SevenZip ? ctx.logs.sevenZipErrorLog : ctx.logs.rarErrorLog;
}
const char* logPrefix(Format format) { return format == Format::SevenZip ? "7z" : "unrar"; }

// A size as identification takes it: a member of 4 GiB or more is refused
// by its size anyway.
std::uint32_t sizeOf(const Member& m) { return m.size > UINT32_MAX ? UINT32_MAX : std::uint32_t(m.size); }

// One line in the archive kind's log for a member that was not decoded.
void logNotDecoded(RunContext& ctx, Format format, const std::string& archive, const Member& m, const Extracted& x) {
  Log& log = logOf(ctx, format);
  const char* who = logPrefix(format);
  const char* a = archive.c_str();
  const char* n = m.name.c_str();
  const std::string why = x.detail.empty() ? "" : " (" + x.detail + ")";
  switch (x.outcome) {
    case Outcome::Done: break;
    case Outcome::NoData: logLine(ctx, log, "%s: %s in %s has no data of its own, not unpacked\n", who, n, a); break;
    case Outcome::Encrypted: logLine(ctx, log, "%s: %s in %s is encrypted, not unpacked%s\n", who, n, a, why.c_str()); break;
    case Outcome::Volume:
      logLine(ctx, log, "%s: %s in %s is split across volumes, not unpacked%s\n", who, n, a, why.c_str());
      break;
    case Outcome::Method: logLine(ctx, log, "%s: %s in %s uses an unsupported method, not unpacked\n", who, n, a); break;
    case Outcome::Memory:
      logLine(ctx, log, "%s: %s in %s declares %llu MiB of decoder memory, more than %llu MiB, not unpacked\n", who, n,
              a, static_cast<unsigned long long>((m.memory + (1u << 20) - 1) >> 20),
              static_cast<unsigned long long>(archive_members::kMemoryLimit >> 20));
      break;
    case Outcome::Failed: logLine(ctx, log, "%s: error unpacking %s: %s: %s\n", who, a, n, x.detail.c_str()); break;
  }
}

// Decodes a member into the work buffer, which holds its size; false after
// the log line when it was not decoded.
bool decodeMember(RunContext& ctx, MemberDecoder& decoder, const Listing& listing, std::size_t i,
                  const std::string& archive) {
  const Member& m = listing.members[i];
  const Extracted x = decoder.extract(i, ctx.work.data.get(), sizeOf(m));
  if (x.outcome == Outcome::Done) return true;
  logNotDecoded(ctx, listing.format, archive, m, x);
  return false;
}

// Member handling as for ZIP and RAR: how a kind of archive shows.
struct ListedKind {
  Origin origin;
  const char* containerExt;
  ArchiveKind messages;  // which program message the rename decision prints
  bool printsReadErrors;  // a member not decoded in the first pass is printed, as for ZIP
};

ListedKind kindOf(Format format) {
  if (format == Format::SevenZip) return {Origin::SevenZip, ".7z", ArchiveKind::Zip, true};
  return {Origin::Rar, ".rar", ArchiveKind::Rar, false};
}

// Members the first pass looks at: 7z entries as ZIP entries (a name, and
// not a directory); RAR 5 members as RAR members (a size, and no stored
// CRC of 0). Links and copies have no bytes to look at.
bool counted(Format format, const Member& m) {
  if (m.directory || m.noData) return false;
  if (format == Format::SevenZip) return !m.name.empty();
  return m.size != 0 && m.crc.value_or(1) != 0;
}

// Unpacks a member (when its size may be an image's) and identifies it
// under reportName; false when it could not be decoded.
bool unpackListedMember(RunContext& ctx, MemberDecoder& decoder, const Listing& listing, std::size_t i,
                        const std::string& archive, const std::string& reportName) {
  const ListedKind kind = kindOf(listing.format);
  const std::uint32_t size = sizeOf(listing.members[i]);
  if (worthUnpacking(size)) {
    if (!roomFor(ctx, size)) return true;
    if (!decodeMember(ctx, decoder, listing, i, archive)) return false;
  }
  identifyImage(ctx, memberImage(kind.origin, kind.containerExt, reportName, size));
  return true;
}

void handleListedArchive(RunContext& ctx, const std::string& name, std::uint32_t length, Format format) {
  const RunOptions& o = ctx.options;
  const ListedKind kind = kindOf(format);
  std::unique_ptr<platform::File> file = ctx.fs->open(name, platform::OpenMode::Read);
  Listing listing;
  if (file) {
    listing = archive_members::listArchive(*file, format);
  } else {
    listing.error = "cannot be opened";
  }
  if (listing.headersEncrypted) {
    logLine(ctx, logOf(ctx, format), "%s: %s has encrypted headers, skipped\n", logPrefix(format), name.c_str());
    return;
  }
  if (!listing.error.empty()) {
    logLine(ctx, logOf(ctx, format), "%s: error reading %s: %s\n", logPrefix(format), name.c_str(), listing.error.c_str());
    file.reset();
    if (hasImageExtension(name, ctx.info.extensionList)) readPlainImage(ctx, name, length);
    return;
  }

  auto decoder = std::make_unique<MemberDecoder>(*file, listing);
  int imageCount = 0;
  bool programSeen = false;
  for (std::size_t i = 0; i < listing.members.size(); ++i) {
    const Member& m = listing.members[i];
    if (!counted(format, m)) continue;
    if (hasImageExtension(m.name, ".exe") && !o.collect) programSeen = true;
    if (!hasImageExtension(m.name, ctx.info.extensionList)) continue;
    if (o.list && m.crc && isKnownCrc(ctx, *m.crc)) {
      identifyByStoredCrc(ctx, kind.origin, kind.containerExt, name, *m.crc, sizeOf(m));
    } else if (o.list || o.scan) {
      const std::string reportName =
          o.list ? name : format == Format::SevenZip ? m.name : "rar-" + name + " -" + m.name + "-";
      if (!unpackListedMember(ctx, *decoder, listing, i, name, reportName) && kind.printsReadErrors)
        reportReadError(ctx, name);
    }
    ++imageCount;
  }

  if (!wantsRenamePass(ctx, kind.messages, name, programSeen, imageCount)) return;
  for (std::size_t i = 0; i < listing.members.size(); ++i) {
    const Member& m = listing.members[i];
    if (m.directory || m.noData || !hasImageExtension(m.name, ctx.info.extensionList)) continue;
    Candidate image = memberImage(kind.origin, kind.containerExt, name, sizeOf(m));
    if (m.crc && isKnownCrc(ctx, *m.crc)) {
      image.presetCrc = *m.crc;
    } else if (worthUnpacking(image.length)) {
      if (!roomFor(ctx, image.length)) return;
      if (!decodeMember(ctx, *decoder, listing, i, name)) {
        reportReadError(ctx, name);
        return;
      }
    }
    // The archive is released first: the rename engine moves its file.
    decoder.reset();
    file.reset();
    identifyImage(ctx, image);
    return;
  }
  reportNoImage(ctx, name);
}

bool unpackNewerRarMember(RunContext& ctx, const std::string& memberName, std::uint32_t size, const std::string& archive,
                          const std::string& reportName) {
  if (worthUnpacking(size)) {
    if (!roomFor(ctx, size)) return true;
    std::unique_ptr<platform::File> file = ctx.fs->open(archive, platform::OpenMode::Read);
    if (!file) return false;
    const Listing listing = archive_members::listRar4(*file);
    // The first member of that name, as our own reader picks it.
    const auto found = std::find_if(listing.members.begin(), listing.members.end(),
                                    [&](const Member& m) { return rarNamesMatch(m.name, memberName); });
    if (found == listing.members.end()) return false;
    const std::size_t i = std::size_t(found - listing.members.begin());
    MemberDecoder decoder(*file, listing);
    Extracted x = decoder.extract(i, ctx.work.data.get(), size);
    if (x.outcome != Outcome::Done) {
      logNotDecoded(ctx, Format::Rar4, archive, *found, x);
      return false;
    }
  }
  identifyImage(ctx, memberImage(Origin::Rar, ".rar", reportName, size));
  return true;
}

// RAR 5 archives are read wholly through libarchive; a RAR 1.5-4 archive
// whose headers are encrypted is logged and skipped. Every other archive
// goes on to our own reader.
bool rarTakenByLibarchive(RunContext& ctx, const std::string& name, std::uint32_t length) {
  std::optional<Format> format;
  bool encryptedHeaders = false;
  if (std::unique_ptr<platform::File> file = ctx.fs->open(name, platform::OpenMode::Read)) {
    format = archive_members::rarFormatOf(*file);
    encryptedHeaders = format == Format::Rar4 && archive_members::rar4HeadersEncrypted(*file);
  }
  if (format == Format::Rar5) {
    handleListedArchive(ctx, name, length, Format::Rar5);
    return true;
  }
  if (!encryptedHeaders) return false;
  logLine(ctx, ctx.logs.rarErrorLog, "unrar: %s has encrypted headers, skipped\n", name.c_str());
  return true;
}

}  // namespace

void handleSevenZipArchive(RunContext& ctx, const std::string& name, std::uint32_t length) {
  handleListedArchive(ctx, name, length, Format::SevenZip);
}

#endif  // NOLTSV_LIBARCHIVE
