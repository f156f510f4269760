// SPDX-License-Identifier: MIT
#include "archive/zip/zip_reader.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <new>

#include "archive/fast_inflate.h"
#include "archive/zip/zip_format.h"
#include "base/byte_order.h"
#include "base/crc32.h"

namespace nolt::archive {

namespace {

constexpr const char* kFilesystemCorrupt = "Your filesystem seems to be corrupt, please check it";
constexpr const char* kZipCorrupt = "The zipfile seems to be corrupt, please check it";
constexpr const char* kNotSupported = "The format of this zipfile is not supported, please recompress it";

using zip_format::kEndSignature;
constexpr std::uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr std::uint32_t kZip64EndSignature = 0x06064b50;
constexpr std::size_t kZip64LocatorSize = 20;
constexpr std::size_t kZip64EndFixed = 56;
constexpr std::uint16_t kZip64ExtraId = 0x0001;
constexpr std::uint16_t kUnicodePathExtraId = 0x7075;
constexpr std::uint8_t kUnicodePathVersion = 1;
constexpr std::uint16_t kFlagUtf8Name = 0x0800;
constexpr std::uint16_t kMarked16 = 0xFFFF;
constexpr std::uint32_t kMarked32 = 0xFFFFFFFF;
constexpr std::uint16_t kFlagEncrypted = 0x0001;
constexpr std::uint16_t kFlagStrongEncryption = 0x0040;
constexpr std::uint16_t kMethodAes = 99;
// Zip64 alone makes an archiver ask for version 4.5.
constexpr int kZip64VersionNeeded = 45;
constexpr long kFirstEndWindow = 1024;
constexpr std::uint32_t kInflateChunk = 16384;
// Compressed data up to this size are read whole for libdeflate; larger
// ones (no image comes near) only stream through zlib.
constexpr std::uint32_t kLargestWholeRead = 1u << 20;
constexpr int kHighestVersionNeeded = 20;

// Positions in the file are signed 32-bit, as the archive length is; an
// offset past that range cannot be sought to.
constexpr std::uint64_t kMaxPosition = std::numeric_limits<std::int32_t>::max();


std::nullptr_t fail(ZipFailure& failure, const char* step, const char* general) {
  failure.step = step;
  failure.general = general;
  return nullptr;
}
template <typename T>
bool tryResize(std::vector<T>& v, std::size_t n) {
  try {
    v.assign(n, T{});
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  } catch (const std::length_error&) {
    return false;
  }
}

bool seekTo(platform::File& f, std::uint64_t position) { return position <= kMaxPosition && f.seek(position); }

// Reads exactly n bytes; a read of nothing counts as a failure, as a
// whole-record read of zero bytes does.
bool readExactly(platform::File& f, void* into, std::size_t n) { return n > 0 && platform::readFully(f, into, n) == n; }

// Finds the end record in windows at the end of the file, 1 KiB first and
// doubled until it covers the whole file; copies it into the archive.
bool findEndRecord(ZipArchive& a) {
  long window = kFirstEndWindow;
  std::vector<std::uint8_t> bytes;
  for (;;) {
    if (window > a.length) window = a.length;
    if (!a.file->seek(std::uint64_t(a.length - window))) return false;
    if (!tryResize(bytes, std::size_t(window))) return false;
    if (!readExactly(*a.file, bytes.data(), bytes.size())) return false;
    if (bytes.size() >= zip_format::kEndFixed) {
      for (std::size_t at = bytes.size() - zip_format::kEndFixed + 1; at-- > 0;) {
        if (base::loadLe32(&bytes[at]) == kEndSignature) {
          try {
            a.endRecordCopy.assign(bytes.begin() + long(at), bytes.end());
          } catch (const std::bad_alloc&) {
            return false;
          }
          return true;
        }
      }
    }
    if (window >= a.length) return false;
    window *= 2;
  }
}

void decodeEndRecord(ZipArchive& a) {
  const std::uint8_t* r = a.endRecordCopy.data();
  a.end.thisDisk = base::loadLe16(r + 4);
  a.end.centralDirectoryDisk = base::loadLe16(r + 6);
  a.end.entriesOnThisDisk = base::loadLe16(r + 8);
  a.end.totalEntries = base::loadLe16(r + 10);
  a.end.centralDirectorySize = base::loadLe32(r + 12);
  a.end.centralDirectoryOffset = base::loadLe32(r + 16);
  a.end.commentLength = base::loadLe16(r + 20);
  a.end.commentPosition = zip_format::kEndFixed;
}

// Takes the values the end record could not hold from the Zip64 end record,
// which a locator just before the end record points to. Without a readable
// locator and record the end record stands as it is.
void applyZip64EndRecord(ZipArchive& a) {
  ZipEndRecord& end = a.end;
  const std::uint64_t endPosition = std::uint64_t(a.length) - a.endRecordCopy.size();
  if (endPosition < kZip64LocatorSize) return;
  std::uint8_t locator[kZip64LocatorSize];
  if (!a.file->seek(endPosition - kZip64LocatorSize) || !readExactly(*a.file, locator, sizeof locator) ||
      base::loadLe32(locator) != kZip64LocatorSignature)
    return;
  std::uint8_t r[kZip64EndFixed];
  if (!seekTo(*a.file, base::loadLe64(locator + 8)) || !readExactly(*a.file, r, sizeof r) || base::loadLe32(r) != kZip64EndSignature) return;
  if (end.thisDisk == kMarked16) end.thisDisk = base::loadLe32(r + 16);
  if (end.centralDirectoryDisk == kMarked16) end.centralDirectoryDisk = base::loadLe32(r + 20);
  if (end.entriesOnThisDisk == kMarked16) end.entriesOnThisDisk = base::loadLe64(r + 24);
  if (end.totalEntries == kMarked16) end.totalEntries = base::loadLe64(r + 32);
  if (end.centralDirectorySize == kMarked32) end.centralDirectorySize = base::loadLe64(r + 40);
  if (end.centralDirectoryOffset == kMarked32) end.centralDirectoryOffset = base::loadLe64(r + 48);
}

// Fills the header fields marked as too small from the entry's Zip64 extra
// field, in the order the format gives them; a value that does not fit the
// field either is left marked.
void applyZip64Extra(const std::uint8_t* extra, std::size_t length, ZipEntry& e) {
  while (length >= 4) {
    const std::uint16_t id = base::loadLe16(extra);
    const std::size_t size = std::min<std::size_t>(base::loadLe16(extra + 2), length - 4);
    if (id == kZip64ExtraId) {
      const std::uint8_t* v = extra + 4;
      std::size_t left = size;
      const auto take64 = [&](std::uint32_t& field) {
        if (field != kMarked32 || left < 8) return;
        if (const std::uint64_t value = base::loadLe64(v); value < kMarked32) field = std::uint32_t(value);
        v += 8;
        left -= 8;
      };
      take64(e.uncompressedSize);
      take64(e.compressedSize);
      take64(e.localHeaderOffset);
      if (e.diskNumberStart == kMarked16 && left >= 4 && base::loadLe32(v) < kMarked16) e.diskNumberStart = std::uint16_t(base::loadLe32(v));
      e.zip64 = true;
      return;
    }
    extra += 4 + size;
    length -= 4 + size;
  }
}

// The Unicode name an entry carries: the name itself when flag bit 11 says
// it is UTF-8; else the Unicode path extra field's, when it is of the one
// version there is and was made for this very name (its CRC-32 matches).
std::string unicodeNameOf(const std::uint8_t* extra, std::size_t length, const ZipEntry& e) {
  if (e.generalPurposeFlags & kFlagUtf8Name) return e.fileName;
  while (length >= 4) {
    const std::uint16_t id = base::loadLe16(extra);
    const std::size_t size = std::min<std::size_t>(base::loadLe16(extra + 2), length - 4);
    const std::uint8_t* v = extra + 4;
    if (id == kUnicodePathExtraId && size > 5 && v[0] == kUnicodePathVersion) {
      const auto* name = reinterpret_cast<const std::uint8_t*>(e.fileName.data());
      if (base::loadLe32(v + 1) != base::computeCrc32(0, name, e.fileName.size())) return {};
      return std::string(reinterpret_cast<const char*>(v + 5), size - 5);
    }
    extra += 4 + size;
    length -= 4 + size;
  }
  return {};
}

void decodeCentralHeader(const std::uint8_t* h, ZipEntry& e) {
  e.signature = base::loadLe32(h);
  e.versionMadeBy = h[4];
  e.hostSystem = h[5];
  e.versionNeeded = h[6];
  e.versionNeededHigh = h[7];
  e.generalPurposeFlags = base::loadLe16(h + 8);
  e.compressionMethod = base::loadLe16(h + 10);
  e.lastModTime = base::loadLe16(h + 12);
  e.lastModDate = base::loadLe16(h + 14);
  e.crc = base::loadLe32(h + 16);
  e.compressedSize = base::loadLe32(h + 20);
  e.uncompressedSize = base::loadLe32(h + 24);
  e.fileNameLength = base::loadLe16(h + 28);
  e.extraFieldLength = base::loadLe16(h + 30);
  e.fileCommentLength = base::loadLe16(h + 32);
  e.diskNumberStart = base::loadLe16(h + 34);
  e.internalAttributes = base::loadLe16(h + 36);
  e.externalAttributes = base::loadLe32(h + 38);
  e.localHeaderOffset = base::loadLe32(h + 42);
}

// Ends the zlib stream on every way out of the inflate path unless the
// stream end already did it.
class InflateStream {
 public:
  explicit InflateStream(const ZlibApi& zlib) : zlib_(zlib) {}
  InflateStream(const InflateStream&) = delete;
  InflateStream& operator=(const InflateStream&) = delete;
  ~InflateStream() {
    if (live_) zlib_.inflateEnd(&stream);
  }
  int init() {
    int result = zlib_.inflateInit2_(&stream, -15, "1.1.3", int(sizeof(z_stream)));
    live_ = result == Z_OK;
    return result;
  }
  int end() {
    live_ = false;
    return zlib_.inflateEnd(&stream);
  }

  z_stream stream{};

 private:
  const ZlibApi& zlib_;
  bool live_ = false;
};

int failed(ZipFailure& failure, int result, const char* step, const char* general) {
  fail(failure, step, general);
  return result;
}

// Positions the archive file at the entry's data.
bool seekEntryData(ZipArchive& a, const ZipEntry& e, ZipFailure& failure) {
  platform::File& f = *a.file;
  if (!seekTo(f, e.localHeaderOffset)) return fail(failure, "Seeking to header", kZipCorrupt), false;
  std::uint8_t header[zip_format::kLocalFixed];
  if (!readExactly(f, header, sizeof header)) return fail(failure, "Reading header", kZipCorrupt), false;
  std::uint64_t data = std::uint64_t(e.localHeaderOffset) + zip_format::kLocalFixed + base::loadLe16(header + 26) + base::loadLe16(header + 28);
  if (!seekTo(f, data)) return fail(failure, "Seeking to compressed data", kZipCorrupt), false;
  return true;
}

int readStored(ZipArchive& a, const ZipEntry& e, std::uint8_t* buffer, ZipFailure& failure) {
  if (e.compressedSize != e.uncompressedSize)
    return failed(failure, -3, "Wrong uncompressed size in store compression", kZipCorrupt);
  if (!seekEntryData(a, e, failure)) return -1;
  if (!readExactly(*a.file, buffer, e.compressedSize)) return failed(failure, -1, "Reading compressed data", kZipCorrupt);
  return 0;
}

// The entry's compressed data, read whole from the file's position and
// inflated by libdeflate; false, with the file back at that position, when
// zlib has to do it.
bool inflateWhole(platform::File& f, const ZipEntry& e, std::uint8_t* buffer) {
  if (e.compressedSize == 0 || e.compressedSize > kLargestWholeRead) return false;
  const std::unique_ptr<std::uint8_t[]> in(new (std::nothrow) std::uint8_t[e.compressedSize]);
  if (!in) return false;
  const std::uint64_t start = f.position();
  if (platform::readFully(f, in.get(), e.compressedSize) == e.compressedSize &&
      fast_inflate::inflateRaw(in.get(), e.compressedSize, buffer, e.uncompressedSize))
    return true;
  f.seek(start);
  return false;
}

int inflateFailure(ZipFailure& failure, std::string detail) {
  failure.detail = std::move(detail);
  return failed(failure, -3, "Inflating compressed data", kZipCorrupt);
}

int readDeflated(const ZlibApi& zlib, ZipArchive& a, const ZipEntry& e, std::uint8_t* buffer, ZipFailure& failure) {
  const bool zip64Only = e.zip64 && e.versionNeeded <= kZip64VersionNeeded;
  if (e.versionNeeded > kHighestVersionNeeded && !zip64Only) return failed(failure, -2, "Version too new", kNotSupported);
  if (e.versionNeededHigh != 0) return failed(failure, -2, "OS not supported", kNotSupported);
  if (e.diskNumberStart != a.end.thisDisk) return failed(failure, -2, "Cannot span disks", kNotSupported);
  if (!seekEntryData(a, e, failure)) return -1;
  if (zlib.wholeBuffer && inflateWhole(*a.file, e, buffer)) return 0;

  InflateStream z(zlib);
  z.stream.next_in = Z_NULL;
  z.stream.avail_in = 0;
  z.stream.next_out = buffer;
  z.stream.avail_out = e.uncompressedSize;
  z.stream.zalloc = Z_NULL;
  z.stream.zfree = Z_NULL;
  z.stream.opaque = Z_NULL;
  if (int result = z.init(); result != Z_OK) return inflateFailure(failure, platform::formatText("inflateInit error: %d\n", result));

  // One byte beyond the chunk: the last read offers the stream one byte
  // more than it holds, so it is zeroed to begin with.
  std::vector<std::uint8_t> input;
  if (!tryResize(input, kInflateChunk + 1)) return inflateFailure(failure, {});

  std::uint32_t remaining = e.compressedSize;
  if (remaining == 0) return inflateFailure(failure, "inflate error: compressed size too small\n");
  for (;;) {
    std::size_t got = platform::readFully(*a.file, input.data(), std::min(kInflateChunk, remaining));
    remaining -= std::uint32_t(got);
    z.stream.next_in = input.data();
    z.stream.avail_in = uInt(got + (remaining == 0 ? 1 : 0));

    int result = zlib.inflate(&z.stream, Z_NO_FLUSH);
    if (result == Z_STREAM_END) {
      if (int ended = z.end(); ended != Z_OK) return inflateFailure(failure, platform::formatText("inflateEnd error: %d\n", ended));
      if (z.stream.avail_out != 0 || remaining != 0)
        return inflateFailure(failure, platform::formatText("zip size mismatch. %i\n", int(remaining)));
      return 0;
    }
    if (result == Z_OK) {
      if (remaining > 0) continue;
      return inflateFailure(failure, "inflate error: compressed size too small\n");
    }
    return inflateFailure(failure, platform::formatText("inflate error: %d\n", result));
  }
}

}  // namespace

std::unique_ptr<ZipArchive> openZip(platform::FileSystem& fs, const std::string& path, ZipFailure& failure) {
  std::unique_ptr<ZipArchive> a(new (std::nothrow) ZipArchive);
  if (!a) return nullptr;

  a->file = fs.open(path, platform::OpenMode::Read);
  if (!a->file) return fail(failure, "Opening for reading", kFilesystemCorrupt);
  const std::optional<std::uint64_t> length = a->file->size();
  if (!length) return fail(failure, "Seeking to end", kFilesystemCorrupt);
  // The length is a signed 32-bit value: a file of 2 GiB or more has none.
  if (*length > kMaxPosition) return fail(failure, "Get file size", kFilesystemCorrupt);
  a->length = std::int32_t(*length);
  if (a->length == 0) return fail(failure, "Empty file", kZipCorrupt);

  if (!findEndRecord(*a)) return fail(failure, "Reading ECD (end of central directory)", kZipCorrupt);
  decodeEndRecord(*a);
  applyZip64EndRecord(*a);
  const ZipEndRecord& end = a->end;
  if (end.thisDisk != end.centralDirectoryDisk || end.entriesOnThisDisk != end.totalEntries || end.totalEntries == 0)
    return fail(failure, "Cannot span disks", kNotSupported);

  if (!seekTo(*a->file, end.centralDirectoryOffset)) return fail(failure, "Seeking to central directory", kZipCorrupt);
  // A directory that does not lie inside the file cannot be read; checked
  // before the buffer is taken, so a damaged size cannot ask for gigabytes.
  if (std::uint64_t(end.centralDirectoryOffset) + end.centralDirectorySize > std::uint64_t(a->length))
    return fail(failure, "Reading central directory", kZipCorrupt);
  if (!tryResize(a->centralDirectory, end.centralDirectorySize)) return nullptr;
  if (!readExactly(*a->file, a->centralDirectory.data(), a->centralDirectory.size()))
    return fail(failure, "Reading central directory", kZipCorrupt);

  a->nextEntryPosition = 0;
  try {
    a->path = path;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  return a;
}

const ZipEntry* nextZipEntry(ZipArchive& a, ZipFailure& failure) {
  const std::vector<std::uint8_t>& dir = a.centralDirectory;
  std::size_t at = a.nextEntryPosition;
  if (at >= dir.size()) return nullptr;
  // The fixed bytes must lie inside the directory as much as the name.
  if (dir.size() - at < zip_format::kCentralFixed) return fail(failure, "Invalid filename length in directory", kZipCorrupt);
  ZipEntry& e = a.current;
  decodeCentralHeader(&dir[at], e);
  if (dir.size() - at - zip_format::kCentralFixed < e.fileNameLength)
    return fail(failure, "Invalid filename length in directory", kZipCorrupt);
  const char* name = reinterpret_cast<const char*>(&dir[at + zip_format::kCentralFixed]);
  try {
    e.fileName.assign(name, e.fileNameLength);
  } catch (const std::bad_alloc&) {
    return fail(failure, "Out of Memory in filename length", kZipCorrupt);
  }
  const std::size_t extraAt = at + zip_format::kCentralFixed + e.fileNameLength;
  e.zip64 = false;
  const std::size_t extraLength = std::min<std::size_t>(e.extraFieldLength, dir.size() - extraAt);
  applyZip64Extra(&dir[0] + extraAt, extraLength, e);
  try {
    e.unicodeName = unicodeNameOf(&dir[0] + extraAt, extraLength, e);
  } catch (const std::bad_alloc&) {
    e.unicodeName.clear();  // the name as it stands will do
  }
  a.nextEntryPosition = extraAt + e.extraFieldLength + e.fileCommentLength;
  return &e;
}

int readZipEntry(const ZlibApi& zlib, ZipArchive& a, const ZipEntry& e, std::uint8_t* buffer, ZipFailure& failure) {
  // Encrypted data are never decoded; the step names the kind.
  if (e.generalPurposeFlags & kFlagEncrypted) {
    const char* step = (e.generalPurposeFlags & kFlagStrongEncryption) ? "Encrypted member (strong encryption)"
                       : e.compressionMethod == kMethodAes           ? "Encrypted member (AES)"
                                                                     : "Encrypted member (traditional encryption)";
    return failed(failure, -2, step, kNotSupported);
  }
  switch (e.compressionMethod) {
    case 0:
      return readStored(a, e, buffer, failure);
    case 8:
      return readDeflated(zlib, a, e, buffer, failure);
    default:
      return failed(failure, -2, "Compression method unsupported", kNotSupported);
  }
}

struct ZipEntryStream::Inflate {
  explicit Inflate(const ZlibApi& api) : zlib(api), stream(api), input(kInflateChunk) {}
  const ZlibApi& zlib;
  InflateStream stream;
  std::vector<std::uint8_t> input;
};

ZipEntryStream::ZipEntryStream(const ZlibApi& zlib, ZipArchive& archive, const ZipEntry& entry)
    : archive_(archive), entry_(entry), packedLeft_(entry.compressedSize) {
  ZipFailure failure;
  const bool stored = entry.compressionMethod == 0 && entry.compressedSize == entry.uncompressedSize;
  const bool deflated = entry.compressionMethod == 8;
  if ((entry.generalPurposeFlags & kFlagEncrypted) || !(stored || deflated) || !seekEntryData(archive, entry, failure)) {
    failed_ = true;
    return;
  }
  if (deflated) {
    inflate_ = std::make_unique<Inflate>(zlib);
    failed_ = inflate_->stream.init() != Z_OK;
  }
}

ZipEntryStream::~ZipEntryStream() = default;

std::size_t ZipEntryStream::read(std::uint8_t* into, std::size_t room) {
  if (failed_ || ended_ || room == 0) return 0;
  platform::File& file = *archive_.file;
  std::size_t got = 0;
  if (!inflate_) {
    got = platform::readFully(file, into, std::size_t(std::min<std::uint64_t>(room, packedLeft_)));
    packedLeft_ -= got;
    if (got == 0 && packedLeft_ > 0) failed_ = true;
  } else {
    z_stream& z = inflate_->stream.stream;
    z.next_out = into;
    z.avail_out = uInt(std::min<std::size_t>(room, UINT32_MAX));
    while (z.avail_out > 0 && !ended_) {
      if (z.avail_in == 0 && packedLeft_ > 0) {
        const std::size_t n = platform::readFully(
            file, inflate_->input.data(), std::size_t(std::min<std::uint64_t>(inflate_->input.size(), packedLeft_)));
        if (n == 0) {
          failed_ = true;
          return 0;
        }
        packedLeft_ -= n;
        z.next_in = inflate_->input.data();
        z.avail_in = uInt(n);
      }
      // No progress with all the packed data given: they end too soon.
      const int result = inflate_->zlib.inflate(&z, Z_NO_FLUSH);
      if (result == Z_STREAM_END) {
        ended_ = true;
      } else if (result != Z_OK) {
        failed_ = true;
        return 0;
      }
    }
    got = room - z.avail_out;
  }
  delivered_ += got;
  if (delivered_ > entry_.uncompressedSize || ((got == 0 || ended_) && delivered_ != entry_.uncompressedSize)) {
    failed_ = true;
    return 0;
  }
  if (got == 0) ended_ = true;
  return got;
}

}  // namespace nolt::archive
