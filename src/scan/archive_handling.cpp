#include "scan/archive_handling.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include "app/run_context.h"
#include "archive/rar/rar_reader.h"
#include "archive/zip/zip_reader.h"
#include "scan/dispatcher.h"
#include "scan/identify.h"
#include "scan/names.h"

namespace {

bool isKnownCrc(const RunContext& ctx, std::uint32_t crc) {
  return std::find(ctx.db.crcValues.begin(), ctx.db.crcValues.end(), crc) != ctx.db.crcValues.end();
}

// Identification refuses such sizes before looking at the bytes, so a
// member that claims one is not unpacked (a damaged header could ask for
// gigabytes).
bool worthUnpacking(std::uint32_t size) { return size >= kSmallestImage && size <= kLargestImage; }

// Makes room for an image; false when the storage cannot be had.
bool roomFor(RunContext& ctx, std::uint32_t size) {
  ensureWorkBuffer(ctx.work, size, ctx.console);
  return ctx.work.data != nullptr;
}

void reportReadError(RunContext& ctx, const std::string& archive) {
  std::fprintf(ctx.console.out, "Error reading %s ... skipping\n", archive.c_str());
}

// After the first pass: true when the single image goes on to the rename
// pass; otherwise the archive is done (with its messages).
bool wantsRenamePass(RunContext& ctx, const std::string& archive, bool programSeen, int imageCount,
                     const char* programMessage) {
  const RunOptions& o = ctx.options;
  if (o.collect || o.list || o.scan) return false;
  if (programSeen && imageCount == 0) return false;
  if (programSeen) std::fprintf(ctx.console.out, programMessage, archive.c_str());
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

// Unpacks a ZIP member into the work buffer and identifies it under
// reportName; a member that cannot be read gets the read-error message.
void unpackZipMember(RunContext& ctx, ZipArchive& zip, const ZipEntry& entry, const std::string& archive,
                     const std::string& reportName) {
  ImageSource& src = ctx.source;
  src.fromZip = true;
  src.presetCrc.reset();
  if (worthUnpacking(entry.uncompressedSize)) {
    if (!roomFor(ctx, entry.uncompressedSize)) {
      src.fromZip = false;
      return;
    }
    if (readZipEntry(ctx, zip, entry, ctx.work.data.get()) != 0) {
      src.fromZip = false;
      reportReadError(ctx, archive);
      return;
    }
  }
  identifyImage(ctx, reportName, entry.uncompressedSize);
  src.fromZip = false;
}

void zipRenamePass(RunContext& ctx, const std::string& archive) {
  ImageSource& src = ctx.source;
  src.presetCrc.reset();
  std::unique_ptr<ZipArchive> zip = openZip(ctx, archive);
  if (zip) {
    while (const ZipEntry* found = nextZipEntry(ctx, *zip)) {
      if (!hasImageExtension(found->fileName, ctx.info.extensionList)) continue;
      const ZipEntry entry = *found;
      src.fromZip = true;
      if (isKnownCrc(ctx, entry.crc)) {
        src.presetCrc = entry.crc;
      } else if (worthUnpacking(entry.uncompressedSize)) {
        if (!roomFor(ctx, entry.uncompressedSize)) return;
        if (readZipEntry(ctx, *zip, entry, ctx.work.data.get()) != 0) {
          src.fromZip = false;
          reportReadError(ctx, archive);
          return;
        }
      }
      // The archive is released first: the rename engine moves its file.
      closeZip(std::move(zip));
      identifyImage(ctx, archive, entry.uncompressedSize);
      return;
    }
  }
  reportNoImage(ctx, archive);
}

// --- RAR ---

// Reads an archive through the C library until the platform opens files.
class StdioFile final : public platform::File {
 public:
  explicit StdioFile(std::FILE* f) : f_(f) {}
  ~StdioFile() override { close(); }
  std::size_t read(void* into, std::size_t size) override {
    const std::size_t got = std::fread(into, 1, size, f_);
    if (got < size && std::ferror(f_)) error_ = errno;
    return got;
  }
  bool write(const void* data, std::size_t size) override { return check(std::fwrite(data, 1, size, f_) == size); }
  bool seek(std::uint64_t offset) override {
    return check(offset <= LONG_MAX && std::fseek(f_, static_cast<long>(offset), SEEK_SET) == 0);
  }
  std::uint64_t position() const override { return static_cast<std::uint64_t>(std::ftell(f_)); }
  std::optional<std::uint64_t> size() override {
    const long here = std::ftell(f_);
    if (here < 0 || std::fseek(f_, 0, SEEK_END) != 0) return std::nullopt;
    const long end = std::ftell(f_);
    std::fseek(f_, here, SEEK_SET);
    if (end < 0) return std::nullopt;
    return static_cast<std::uint64_t>(end);
  }
  bool sync() override { return check(std::fflush(f_) == 0); }
  bool close() override {
    const bool ok = f_ == nullptr || std::fclose(f_) == 0;
    f_ = nullptr;
    return ok;
  }
  int error() const override { return error_; }

 private:
  bool check(bool ok) {
    if (!ok) error_ = errno;
    return ok;
  }
  std::FILE* f_;
  int error_ = 0;
};

// Each operation opens the archive and closes it before it returns.
std::vector<RarEntry> listRarArchive(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return {};
  StdioFile file(f);
  return rarListEntries(file);
}

RarExtractResult extractRarMember(RarReader& reader, const std::string& member, const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return {};
  StdioFile file(f);
  return rarExtractMember(reader, file, member);
}

void writeRarError(RunContext& ctx, const std::string& archive) {
  if (std::FILE* log = openLog(ctx, ctx.logs.rarErrorLog, "Nolt_RAR"))
    std::fprintf(log, "%s %s\n", "unrar: error unpacking", archive.c_str());
}

// Extracts a RAR member into the work buffer and identifies it under
// reportName. False when the extraction failed.
bool unpackRarMember(RunContext& ctx, const RarEntry& entry, const std::string& archive, const std::string& reportName) {
  const std::uint32_t size = entry.unpackedSize;
  if (worthUnpacking(size)) {
    if (!roomFor(ctx, size)) return true;
    const RarExtractResult got = extractRarMember(ctx.rar, entry.name, archive);
    if (!got.ok) return false;
    if (got.length != size) writeRarError(ctx, archive);
    // Another member of the same name may have another size: copy no more
    // than came back, and leave the rest of the image empty.
    const std::size_t copied = std::min<std::size_t>(size, got.buffer.size());
    std::memcpy(ctx.work.data.get(), got.buffer.data(), copied);
    std::memset(ctx.work.data.get() + copied, 0, size - copied);
  }
  identifyImage(ctx, reportName, size);
  return true;
}

}  // namespace

void handleZipArchive(RunContext& ctx, const std::string& name, std::uint32_t length) {
  ImageSource& src = ctx.source;
  const RunOptions& o = ctx.options;
  src.containerExt = ".zip";
  std::unique_ptr<ZipArchive> zip = openZip(ctx, name);
  if (!zip) {
    if (hasImageExtension(name, ctx.info.extensionList)) readPlainImage(ctx, name, length);
    return;
  }

  int imageCount = 0;
  bool programSeen = false;
  while (const ZipEntry* entry = nextZipEntry(ctx, *zip)) {
    if (entry->fileNameLength == 0) continue;
    if (hasImageExtension(entry->fileName, ".exe") && !o.collect) programSeen = true;
    if (!hasImageExtension(entry->fileName, ctx.info.extensionList)) continue;
    if (o.list) {
      if (isKnownCrc(ctx, entry->crc)) {
        src.presetCrc = entry->crc;
        identifyImage(ctx, name, entry->uncompressedSize);
      } else {
        unpackZipMember(ctx, *zip, *entry, name, name);
      }
    } else if (o.scan) {
      const std::string member = entry->fileName;
      unpackZipMember(ctx, *zip, *entry, name, member);
    }
    ++imageCount;
  }
  closeZip(std::move(zip));

  if (wantsRenamePass(ctx, name, programSeen, imageCount, "I don't rename files inside EMU distros ... skipping %s\n"))
    zipRenamePass(ctx, name);
}

void handleRarArchive(RunContext& ctx, const std::string& name, std::uint32_t length) {
  ImageSource& src = ctx.source;
  const RunOptions& o = ctx.options;
  src.containerExt = ".rar";
  const std::vector<RarEntry> entries = listRarArchive(name);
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
      src.presetCrc = entry.fileCrc;
      identifyImage(ctx, name, entry.unpackedSize);
    } else if (o.list || o.scan) {
      src.fromRar = true;
      src.presetCrc.reset();
      unpackRarMember(ctx, entry, name, o.list ? name : "rar-" + name + " -" + entry.name + "-");
      src.fromRar = false;
    }
    ++imageCount;
  }

  if (!wantsRenamePass(ctx, name, programSeen, imageCount, "Please don't rename emulator distros ... skipping %s\n")) return;
  src.presetCrc.reset();
  for (const RarEntry& entry : entries) {
    if (!hasImageExtension(entry.name, ctx.info.extensionList)) continue;
    src.fromRar = true;
    if (isKnownCrc(ctx, entry.fileCrc)) {
      src.presetCrc = entry.fileCrc;
      identifyImage(ctx, name, entry.unpackedSize);
    } else if (!unpackRarMember(ctx, entry, name, name)) {
      src.fromRar = false;
      reportReadError(ctx, name);
    }
    return;
  }
  reportNoImage(ctx, name);
}
