#include "archive/zip/zip_reader.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <new>

#include "app/output_files.h"
#include "app/run_context.h"

namespace {

constexpr const char* kFilesystemCorrupt = "Your filesystem seems to be corrupt, please check it";
constexpr const char* kZipCorrupt = "The zipfile seems to be corrupt, please check it";
constexpr const char* kNotSupported = "The format of this zipfile is not supported, please recompress it";

constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::size_t kEndRecordFixed = 22;
constexpr std::size_t kCentralHeaderFixed = 46;
constexpr std::size_t kLocalHeaderFixed = 30;
constexpr long kFirstEndWindow = 1024;
constexpr std::uint32_t kInflateChunk = 16384;
constexpr int kHighestVersionNeeded = 20;

// Positions in the file are signed 32-bit, as the archive length is; an
// offset past that range cannot be sought to.
constexpr std::uint64_t kMaxPosition = std::numeric_limits<std::int32_t>::max();

std::uint16_t le16(const std::uint8_t* p) { return std::uint16_t(p[0] | (p[1] << 8)); }
std::uint32_t le32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
}

// Detail lines of the inflate path go only to a log that an earlier error
// already opened; they never open it.
std::FILE* detailLog(RunContext& ctx) { return ctx.logs.zipErrorLog; }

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

bool seekTo(std::FILE* f, std::uint64_t position) {
  return position <= kMaxPosition && std::fseek(f, long(position), SEEK_SET) == 0;
}

// Reads exactly n bytes; a read of nothing counts as a failure, as a
// whole-record read of zero bytes does.
bool readExactly(std::FILE* f, void* into, std::size_t n) { return n > 0 && std::fread(into, n, 1, f) == 1; }

// Finds the end record in windows at the end of the file, 1 KiB first and
// doubled until it covers the whole file; copies it into the archive.
bool findEndRecord(ZipArchive& a) {
  long window = kFirstEndWindow;
  std::vector<std::uint8_t> bytes;
  for (;;) {
    if (window > a.length) window = a.length;
    if (std::fseek(a.file, a.length - window, SEEK_SET) != 0) return false;
    if (!tryResize(bytes, std::size_t(window))) return false;
    if (!readExactly(a.file, bytes.data(), bytes.size())) return false;
    if (bytes.size() >= kEndRecordFixed) {
      for (std::size_t at = bytes.size() - kEndRecordFixed + 1; at-- > 0;) {
        if (le32(&bytes[at]) == kEndSignature) {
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
  a.end.thisDisk = le16(r + 4);
  a.end.centralDirectoryDisk = le16(r + 6);
  a.end.entriesOnThisDisk = le16(r + 8);
  a.end.totalEntries = le16(r + 10);
  a.end.centralDirectorySize = le32(r + 12);
  a.end.centralDirectoryOffset = le32(r + 16);
  a.end.commentLength = le16(r + 20);
  a.end.commentPosition = kEndRecordFixed;
}

void decodeCentralHeader(const std::uint8_t* h, ZipEntry& e) {
  e.signature = le32(h);
  e.versionMadeBy = h[4];
  e.hostSystem = h[5];
  e.versionNeeded = h[6];
  e.versionNeededHigh = h[7];
  e.generalPurposeFlags = le16(h + 8);
  e.compressionMethod = le16(h + 10);
  e.lastModTime = le16(h + 12);
  e.lastModDate = le16(h + 14);
  e.crc = le32(h + 16);
  e.compressedSize = le32(h + 20);
  e.uncompressedSize = le32(h + 24);
  e.fileNameLength = le16(h + 28);
  e.extraFieldLength = le16(h + 30);
  e.fileCommentLength = le16(h + 32);
  e.diskNumberStart = le16(h + 34);
  e.internalAttributes = le16(h + 36);
  e.externalAttributes = le32(h + 38);
  e.localHeaderOffset = le32(h + 42);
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

int readStored(RunContext& ctx, ZipArchive& a, const ZipEntry& e, std::uint8_t* buffer) {
  if (e.compressedSize != e.uncompressedSize) {
    reportZipError(ctx, "Wrong uncompressed size in store compression", kZipCorrupt, a.path);
    return -3;
  }
  if (seekZipEntryData(ctx, a, e) != 0) return -1;
  if (!readExactly(a.file, buffer, e.compressedSize)) {
    reportZipError(ctx, "Reading compressed data", kZipCorrupt, a.path);
    return -1;
  }
  return 0;
}

int inflateFailure(RunContext& ctx, const ZipArchive& a) {
  reportZipError(ctx, "Inflating compressed data", kZipCorrupt, a.path);
  return -3;
}

int readDeflated(RunContext& ctx, ZipArchive& a, const ZipEntry& e, std::uint8_t* buffer) {
  if (e.versionNeeded > kHighestVersionNeeded) {
    reportZipError(ctx, "Version too new", kNotSupported, a.path);
    return -2;
  }
  if (e.versionNeededHigh != 0) {
    reportZipError(ctx, "OS not supported", kNotSupported, a.path);
    return -2;
  }
  if (e.diskNumberStart != a.end.thisDisk) {
    reportZipError(ctx, "Cannot span disks", kNotSupported, a.path);
    return -2;
  }
  if (seekZipEntryData(ctx, a, e) != 0) return -1;

  InflateStream z(ctx.zlib);
  z.stream.next_in = Z_NULL;
  z.stream.avail_in = 0;
  z.stream.next_out = buffer;
  z.stream.avail_out = e.uncompressedSize;
  z.stream.zalloc = Z_NULL;
  z.stream.zfree = Z_NULL;
  z.stream.opaque = Z_NULL;
  if (int result = z.init(); result != Z_OK) {
    if (std::FILE* log = detailLog(ctx)) std::fprintf(log, "inflateInit error: %d\n", result);
    return inflateFailure(ctx, a);
  }

  // One byte beyond the chunk: the last read offers the stream one byte
  // more than it holds, so it is zeroed to begin with.
  std::vector<std::uint8_t> input;
  if (!tryResize(input, kInflateChunk + 1)) return inflateFailure(ctx, a);

  std::uint32_t remaining = e.compressedSize;
  if (remaining == 0) {
    if (std::FILE* log = detailLog(ctx)) std::fputs("inflate error: compressed size too small\n", log);
    return inflateFailure(ctx, a);
  }
  for (;;) {
    std::size_t got = std::fread(input.data(), 1, std::min(kInflateChunk, remaining), a.file);
    remaining -= std::uint32_t(got);
    z.stream.next_in = input.data();
    z.stream.avail_in = uInt(got + (remaining == 0 ? 1 : 0));

    int result = ctx.zlib.inflate(&z.stream, Z_NO_FLUSH);
    if (result == Z_STREAM_END) {
      if (int ended = z.end(); ended != Z_OK) {
        if (std::FILE* log = detailLog(ctx)) std::fprintf(log, "inflateEnd error: %d\n", ended);
        return inflateFailure(ctx, a);
      }
      if (z.stream.avail_out != 0 || remaining != 0) {
        if (std::FILE* log = detailLog(ctx)) std::fprintf(log, "zip size mismatch. %i\n", int(remaining));
        return inflateFailure(ctx, a);
      }
      return 0;
    }
    if (result == Z_OK) {
      if (remaining > 0) continue;
      if (std::FILE* log = detailLog(ctx)) std::fputs("inflate error: compressed size too small\n", log);
      return inflateFailure(ctx, a);
    }
    if (std::FILE* log = detailLog(ctx)) std::fprintf(log, "inflate error: %d\n", result);
    return inflateFailure(ctx, a);
  }
}

}  // namespace

ZipArchive::~ZipArchive() {
  if (file) std::fclose(file);
}

void reportZipError(RunContext& ctx, const char* step, const char* general, const std::string& path) {
  std::fprintf(ctx.console.out, "Error in zipfile %s\n%s\n", path.c_str(), general);
  std::FILE* log = openLog(ctx, ctx.logs.zipErrorLog, "Nolt_ZIP");
  if (!log) return;
  std::fprintf(log, "Error in zipfile %s: %s\n", path.c_str(), step);
}

std::unique_ptr<ZipArchive> openZip(RunContext& ctx, const std::string& path) {
  std::unique_ptr<ZipArchive> a(new (std::nothrow) ZipArchive);
  if (!a) return nullptr;
  auto fail = [&](const char* step, const char* general) {
    reportZipError(ctx, step, general, path);
    return nullptr;
  };

  a->file = std::fopen(path.c_str(), "rb");
  if (!a->file) return fail("Opening for reading", kFilesystemCorrupt);
  if (std::fseek(a->file, 0, SEEK_END) != 0) return fail("Seeking to end", kFilesystemCorrupt);
  long length = std::ftell(a->file);
  // The length is a signed 32-bit value: a file of 2 GiB or more has none.
  if (length < 0 || std::uint64_t(length) > kMaxPosition) return fail("Get file size", kFilesystemCorrupt);
  a->length = std::int32_t(length);
  if (a->length == 0) return fail("Empty file", kZipCorrupt);

  if (!findEndRecord(*a)) return fail("Reading ECD (end of central directory)", kZipCorrupt);
  decodeEndRecord(*a);
  const ZipEndRecord& end = a->end;
  if (end.thisDisk != end.centralDirectoryDisk || end.entriesOnThisDisk != end.totalEntries || end.totalEntries == 0)
    return fail("Cannot span disks", kNotSupported);

  if (!seekTo(a->file, end.centralDirectoryOffset)) return fail("Seeking to central directory", kZipCorrupt);
  // A directory that does not lie inside the file cannot be read; checked
  // before the buffer is taken, so a damaged size cannot ask for gigabytes.
  if (std::uint64_t(end.centralDirectoryOffset) + end.centralDirectorySize > std::uint64_t(a->length))
    return fail("Reading central directory", kZipCorrupt);
  if (!tryResize(a->centralDirectory, end.centralDirectorySize)) return nullptr;
  if (!readExactly(a->file, a->centralDirectory.data(), a->centralDirectory.size()))
    return fail("Reading central directory", kZipCorrupt);

  a->nextEntryPosition = 0;
  try {
    a->path = path;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  return a;
}

const ZipEntry* nextZipEntry(RunContext& ctx, ZipArchive& a) {
  const std::vector<std::uint8_t>& dir = a.centralDirectory;
  std::size_t at = a.nextEntryPosition;
  if (at >= dir.size()) return nullptr;
  // The fixed bytes must lie inside the directory as much as the name.
  if (dir.size() - at < kCentralHeaderFixed) {
    reportZipError(ctx, "Invalid filename length in directory", kZipCorrupt, a.path);
    return nullptr;
  }
  ZipEntry& e = a.current;
  decodeCentralHeader(&dir[at], e);
  if (dir.size() - at - kCentralHeaderFixed < e.fileNameLength) {
    reportZipError(ctx, "Invalid filename length in directory", kZipCorrupt, a.path);
    return nullptr;
  }
  const char* name = reinterpret_cast<const char*>(&dir[at + kCentralHeaderFixed]);
  try {
    e.fileName.assign(name, e.fileNameLength);
  } catch (const std::bad_alloc&) {
    reportZipError(ctx, "Out of Memory in filename length", kZipCorrupt, a.path);
    return nullptr;
  }
  a.nextEntryPosition = at + kCentralHeaderFixed + e.fileNameLength + e.extraFieldLength + e.fileCommentLength;
  return &e;
}

int seekZipEntryData(RunContext& ctx, ZipArchive& a, const ZipEntry& e) {
  if (!a.file) {
    a.file = std::fopen(a.path.c_str(), "rb");
    if (!a.file) return -1;
  }
  if (!seekTo(a.file, e.localHeaderOffset)) {
    reportZipError(ctx, "Seeking to header", kZipCorrupt, a.path);
    return -1;
  }
  std::uint8_t header[kLocalHeaderFixed];
  if (!readExactly(a.file, header, sizeof header)) {
    reportZipError(ctx, "Reading header", kZipCorrupt, a.path);
    return -1;
  }
  std::uint64_t data = std::uint64_t(e.localHeaderOffset) + kLocalHeaderFixed + le16(header + 26) + le16(header + 28);
  if (!seekTo(a.file, data)) {
    reportZipError(ctx, "Seeking to compressed data", kZipCorrupt, a.path);
    return -1;
  }
  return 0;
}

int readZipEntry(RunContext& ctx, ZipArchive& a, const ZipEntry& e, std::uint8_t* buffer) {
  switch (e.compressionMethod) {
    case 0:
      return readStored(ctx, a, e, buffer);
    case 8:
      return readDeflated(ctx, a, e, buffer);
    default:
      reportZipError(ctx, "Compression method unsupported", kNotSupported, a.path);
      return -2;
  }
}

void closeZip(std::unique_ptr<ZipArchive> archive) { archive.reset(); }
