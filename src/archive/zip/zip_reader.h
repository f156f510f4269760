// ZIP archives: the end record and the whole central directory are read at
// opening; entries are handed out in directory order, and one entry's data
// (stored or deflated through ctx.zlib) is read into a caller's buffer.
// Every problem is printed and logged to "Nolt_ZIP" by reportZipError.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

struct RunContext;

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
};

// Decoded end-of-central-directory record.
struct ZipEndRecord {
  std::uint16_t thisDisk = 0;
  std::uint16_t centralDirectoryDisk = 0;
  std::uint16_t entriesOnThisDisk = 0;
  std::uint16_t totalEntries = 0;
  std::uint32_t centralDirectorySize = 0;
  std::uint32_t centralDirectoryOffset = 0;
  std::uint16_t commentLength = 0;
  std::size_t commentPosition = 0;  // inside endRecordCopy
};

struct ZipArchive {
  std::string path;
  std::FILE* file = nullptr;  // open from openZip until the archive goes
  std::int32_t length = 0;
  std::vector<std::uint8_t> endRecordCopy;  // signature to end of file
  ZipEndRecord end;
  std::vector<std::uint8_t> centralDirectory;
  std::size_t nextEntryPosition = 0;
  ZipEntry current;

  ZipArchive() = default;
  ZipArchive(const ZipArchive&) = delete;
  ZipArchive& operator=(const ZipArchive&) = delete;
  ~ZipArchive();
};

// Opens path and loads its central directory; nullptr after reporting why.
std::unique_ptr<ZipArchive> openZip(RunContext& ctx, const std::string& path);

// The next central-directory entry, valid until the next call; nullptr at
// the end of the directory and after a reported error.
const ZipEntry* nextZipEntry(RunContext& ctx, ZipArchive& archive);

// Writes the entry's uncompressed data (at most uncompressedSize bytes) to
// buffer. 0 on success; -1 the file could not be positioned or read, -2 an
// unsupported feature, -3 damaged data; every failure is reported.
int readZipEntry(RunContext& ctx, ZipArchive& archive, const ZipEntry& entry, std::uint8_t* buffer);

// Positions the archive file at the entry's data: 0, or -1 after a report
// (silently when the file cannot be reopened).
int seekZipEntryData(RunContext& ctx, ZipArchive& archive, const ZipEntry& entry);

// Closes the file and releases everything the archive holds.
void closeZip(std::unique_ptr<ZipArchive> archive);

// Prints the general message (also under quiet) and appends the step text
// to the ZIP error log.
void reportZipError(RunContext& ctx, const char* step, const char* general, const std::string& path);
