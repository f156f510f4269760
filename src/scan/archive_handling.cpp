#include "scan/archive_handling.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "app/run_context.h"
#include "archive/rar/rar_reader.h"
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
  const std::uint32_t size = entry.unpackedSize;
  if (worthUnpacking(size)) {
    if (!roomFor(ctx, size)) return true;
    const RarExtractResult got = extractRarMember(ctx, entry.name, archive);
    if (!got.ok) return false;
    if (got.length != size) writeRarError(ctx, archive);
    // Another member of the same name may have another size: copy no more
    // than came back, and leave the rest of the image empty.
    const std::size_t copied = std::min<std::size_t>(size, got.buffer.size());
    std::memcpy(ctx.work.data.get(), got.buffer.data(), copied);
    std::memset(ctx.work.data.get() + copied, 0, size - copied);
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
  const RunOptions& o = ctx.options;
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
