// SPDX-License-Identifier: MIT
#include "scan/rar_members.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "archive/rar/rar_reader.h"
#include "base/crc32.h"
#if NOLTSV_LIBARCHIVE
#include "archive/libarchive/rar_headers.h"
#include "scan/listed_members.h"
#endif

namespace nolt::scan {

namespace {

using archive::RarEntry;

using archive::kRarMethodStored;
using archive::kRar20Version;

// Each read of the archive opens it and closes it before it returns.
class RarMembers : public MemberSource {
 public:
  RarMembers(const base::Services& services, ScanSession& session, ArchiveFile file, std::vector<RarEntry> entries)
      : services_(services), session_(session), file_(std::move(file)), entries_(std::move(entries)) {
    for (const RarEntry& e : entries_) facts_.push_back({e.displayName(), e.unpackedSize, e.fileCrc});
  }

  const MemberStyle& style() const override { return kRarStyle; }
  std::size_t count() const override { return entries_.size(); }
  const MemberFacts& member(std::size_t i) const override { return facts_[i]; }
  bool listed(std::size_t i) const override { return entries_[i].unpackedSize != 0 && entries_[i].fileCrc != 0; }
  bool hasData(std::size_t) const override { return true; }
#if NOLTSV_LIBARCHIVE
  bool decodedByLibrary(std::size_t i) const override { return entries_[i].unpackVersion > kRar20Version; }
#endif

  bool unpack(std::size_t i, std::uint8_t* into) override {
    const RarEntry& entry = entries_[i];
    const std::uint32_t size = entry.unpackedSize;
#if NOLTSV_LIBARCHIVE
    if (entry.unpackVersion > kRar20Version)
      return unpackNewerRarMember(services_, session_, file_, entry.name, entry.displayName(), size, into);
#endif
    base::Log& log = session_.logs.rarErrors;
    const char* name = entry.displayName().c_str();
    if (entry.encrypted) {
      log.line("unrar: %s in %s is encrypted, not unpacked\n", name, file_.name.c_str());
      return false;
    }
    if (entry.continuedFromVolume || entry.continuesInVolume) {
      log.line("unrar: %s in %s is split across volumes, not unpacked\n", name, file_.name.c_str());
      return false;
    }
    // RAR 1.5 (versions below 2.0) packs with another algorithm, which no
    // decoder here reads; its stored members are copied all the same.
    if (entry.unpackVersion < kRar20Version && entry.method != kRarMethodStored) {
      log.line("unrar: %s in %s uses RAR 1.5 compression, not unpacked\n", name, file_.name.c_str());
      return false;
    }
    const auto file = services_.fs->open(file_.path, platform::OpenMode::Read);
    if (!file) return false;
    const archive::RarExtractResult got = archive::rarExtractMember(session_.rar, *file, entry.name, {into, size});
    if (!got.ok) return false;
    if (got.length != size) log.line("%s %s\n", "unrar: error unpacking", file_.name.c_str());
    // Another member of the same name may have another size: copy no more
    // than came back, and leave the rest of the image empty.
    const std::size_t copied = std::min<std::size_t>(size, got.inInto ? got.size : got.buffer.size());
    // An empty buffer may have no storage at all, which memcpy must not see.
    if (!got.inInto && copied != 0) std::memcpy(into, got.buffer.data(), copied);
    std::memset(into + copied, 0, size - copied);
    if (got.length == size) {
      // Still identified by its bytes, which are what the member holds.
      const std::uint32_t crc = base::computeCrc32(0, into, size);
      if (crc != entry.fileCrc)
        log.line("unrar: %s in %s unpacks to CRC %08lx, the archive records %08lx\n", name, file_.name.c_str(),
                 static_cast<unsigned long>(crc), static_cast<unsigned long>(entry.fileCrc));
    }
    return true;
  }

 private:
  const base::Services& services_;
  ScanSession& session_;
  ArchiveFile file_;
  std::vector<RarEntry> entries_;
  std::vector<MemberFacts> facts_;
};

}  // namespace

OpenedArchive openRarMembers(const base::Services& services, ScanSession& session, const ArchiveFile& file) {
#if NOLTSV_LIBARCHIVE
  // RAR 5 archives are read wholly through libarchive; a RAR 1.5-4 archive
  // whose headers are encrypted is logged and skipped.
  std::optional<base::Container> format;
  bool encryptedHeaders = false;
  if (std::unique_ptr<platform::File> f = services.fs->open(file.path, platform::OpenMode::Read)) {
    format = archive::rarFormatOf(*f);
    encryptedHeaders = format == base::Container::Rar && archive::rar4HeadersEncrypted(*f);
  }
  if (format == base::Container::Rar5) return openRar5Members(services, session, file);
  if (encryptedHeaders) {
    session.logs.rarErrors.line("unrar: %s has encrypted headers, skipped\n", file.name.c_str());
    return {};
  }
#endif
  archive::rarStartArchive(session.rar);
  std::vector<RarEntry> entries;
  if (const auto f = services.fs->open(file.path, platform::OpenMode::Read)) entries = archive::rarListEntries(*f);
  if (entries.empty()) return {nullptr, /*readAsPlain=*/true};
  return {std::make_unique<RarMembers>(services, session, file, std::move(entries)), false};
}

}  // namespace nolt::scan
