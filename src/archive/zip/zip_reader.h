// SPDX-License-Identifier: MIT
// ZIP archives: the end record and the whole central directory are read at
// opening; entries are handed out in directory order, and one entry's data
// (stored, or deflated: inflated by libdeflate where its result is zlib's,
// through zlib otherwise) is read into a caller's buffer. The
// reader prints nothing: every problem comes back as a ZipFailure, which
// the caller reports.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "archive/zlib_api.h"
#include "platform/file_system.h"

namespace nolt::archive {

// Why a call failed: the step that failed and the general message that goes
// with it, both fixed texts, and for a failed inflate a detail line. No step
// means a failure without a report (memory ran out).
struct ZipFailure {
  const char* step = nullptr;
  const char* general = nullptr;
  std::string detail;  // a whole line, line end included, or empty
};

// One central file header, fields in the order they lie in the header.
struct ZipEntry {
  std::uint32_t signature = 0;
  std::uint8_t versionMadeBy = 0;
  std::uint8_t hostSystem = 0;  // high byte of "version made by"
  std::uint8_t versionNeeded = 0;
  std::uint8_t versionNeededHigh = 0;
  std::uint16_t generalPurposeFlags = 0;
  std::uint16_t compressionMethod = 0;  // 0 stored, 8 deflated
  std::uint16_t lastModTime = 0;
  std::uint16_t lastModDate = 0;
  std::uint32_t crc = 0;
  std::uint32_t compressedSize = 0;
  std::uint32_t uncompressedSize = 0;
  std::uint16_t fileNameLength = 0;
  std::uint16_t extraFieldLength = 0;
  std::uint16_t fileCommentLength = 0;
  std::uint16_t diskNumberStart = 0;
  std::uint16_t internalAttributes = 0;
  std::uint32_t externalAttributes = 0;
  std::uint32_t localHeaderOffset = 0;
  std::string fileName;
  // The name in UTF-8 where the archive marks it as Unicode: the name itself
  // under flag bit 11, or the Unicode path extra field (0x7075) whose CRC
  // matches the name; empty otherwise.
  std::string unicodeName;
  // The sizes, offset or disk came from a Zip64 extra field.
  bool zip64 = false;

  // The name as the archive means it: the Unicode name where there is one.
  const std::string& displayName() const { return unicodeName.empty() ? fileName : unicodeName; }
};

// Decoded end-of-central-directory record; a field that the record marks
// as too small for its value holds the value of the Zip64 record instead.
struct ZipEndRecord {
  std::uint32_t thisDisk = 0;
  std::uint32_t centralDirectoryDisk = 0;
  std::uint64_t entriesOnThisDisk = 0;
  std::uint64_t totalEntries = 0;
  std::uint64_t centralDirectorySize = 0;
  std::uint64_t centralDirectoryOffset = 0;
  std::uint16_t commentLength = 0;
  std::size_t commentPosition = 0;  // inside endRecordCopy
};

struct ZipArchive {
  std::string path;
  std::unique_ptr<platform::File> file;  // open from openZip until the archive goes
  std::int32_t length = 0;
  std::vector<std::uint8_t> endRecordCopy;  // signature to end of file
  ZipEndRecord end;
  std::vector<std::uint8_t> centralDirectory;
  std::size_t nextEntryPosition = 0;
  ZipEntry current;
};

// Opens path and loads its central directory; nullptr with the failure.
std::unique_ptr<ZipArchive> openZip(platform::FileSystem& fs, const std::string& path, ZipFailure& failure);

// The next central-directory entry, valid until the next call; nullptr at
// the end of the directory, and after a failure (failure.step set).
const ZipEntry* nextZipEntry(ZipArchive& archive, ZipFailure& failure);

// Writes the entry's uncompressed data (at most uncompressedSize bytes) to
// buffer. 0 on success; -1 the file could not be positioned or read, -2 an
// unsupported feature, -3 damaged data; every failure but one of memory
// names its step.
int readZipEntry(const ZlibApi& zlib, ZipArchive& archive, const ZipEntry& entry, std::uint8_t* buffer,
                 ZipFailure& failure);

// One entry's data read piece by piece, for data too large to hold whole:
// stored, or deflated (through zlib). The archive and zlib outlive it.
class ZipEntryStream {
 public:
  ZipEntryStream(const ZlibApi& zlib, ZipArchive& archive, const ZipEntry& entry);
  ~ZipEntryStream();
  ZipEntryStream(const ZipEntryStream&) = delete;
  ZipEntryStream& operator=(const ZipEntryStream&) = delete;

  // Up to room bytes of the data; 0 at their end, and after a failure.
  std::size_t read(std::uint8_t* into, std::size_t room);
  // The data could not be read, were damaged, or were not as long as the
  // entry says.
  bool failed() const { return failed_; }

 private:
  struct Inflate;
  ZipArchive& archive_;
  const ZipEntry entry_;
  std::unique_ptr<Inflate> inflate_;  // deflated data only
  std::uint64_t packedLeft_ = 0;
  std::uint64_t delivered_ = 0;
  bool failed_ = false;
  bool ended_ = false;
};

}  // namespace nolt::archive
