// SPDX-License-Identifier: MIT
#include "archive/libarchive/rar_headers.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "archive/rar/rar_format.h"
#include "base/byte_order.h"
#include "base/crc32.h"

namespace nolt::archive {

namespace {

// Walks the chain of blocks in RAR 1.5-4 and RAR 5 archives and turns each file header into a
// Member, stepping over packed data except for two bytes that may state a PPMd model size.
// rarFormatOf tells the two formats apart by their marker, and listRar4 or listRar5 then follows
// the chain from the main header, adding header and data sizes to find the next block. Each walk
// has to move forward through the file, so sums of sizes are tested for wrapping. When the archive
// is solid, a last pass raises each member's memory to the largest declared so far.
constexpr std::array<std::uint8_t, 8> kRar5Marker = {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x01, 0x00};


// An unknown size counts as 0, so the walks below see an empty file and list no members.
std::uint64_t fileSize(platform::File& file) { return file.size().value_or(0); }

// Succeeds only when all size bytes arrive. A short read is a failure, and the buffer may then be
// partly filled.
bool readAt(platform::File& file, std::uint64_t offset, void* into, std::size_t size) {
  return file.seek(offset) && platform::readFully(file, into, size) == size;
}

// --- RAR 1.5-4 ---

constexpr std::uint8_t kMainHead = 0x73;
constexpr std::uint8_t kFileHead = 0x74;
constexpr std::uint8_t kEndHead = 0x7B;
constexpr std::uint16_t kMainSolid = 0x0008;
constexpr std::uint16_t kMainEncryptedHeaders = 0x0080;
constexpr std::uint16_t kFileFromPrevious = 0x0001;
constexpr std::uint16_t kFileToNext = 0x0002;
constexpr std::uint16_t kFileEncrypted = 0x0004;
constexpr std::uint16_t kFileSolid = 0x0010;
// These three bits hold a shift for a 64 KiB dictionary. With all three set the entry is a
// directory and there is no dictionary.
constexpr std::uint16_t kFileDictionaryMask = 0x00E0;
constexpr std::uint16_t kFileLarge = 0x0100;
// Says that a 32-bit data size follows the seven common header bytes. File headers carry that size
// whether or not the flag is set.
constexpr std::uint16_t kLongBlock = 0x8000;
constexpr std::uint8_t kStored = 0x30;
constexpr std::size_t kFileHeadFixed = 32;

// A PPMd block declares its model size in the first bytes of its data
// rather than in the header: one flag bit, seven bits of PPMd flags, and
// with flag 0x20 the model size in MiB less one. Only a member that starts
// its own stream is known to begin with a block header.
std::uint64_t ppmdMemoryAtStart(platform::File& file, std::uint64_t dataStart, std::uint64_t packed) {
  std::uint8_t b[2];
  // A result of 0 means that nothing is declared. The caller takes the larger of this and the
  // dictionary size, so 0 leaves the dictionary size standing.
  if (packed < 2 || !readAt(file, dataStart, b, 2)) return 0;
  if (!(b[0] & 0x80) || !(b[0] & 0x20)) return 0;
  // The bytes A0 0F have both flags set and give 15 + 1 = 16 MiB.
  return (std::uint64_t{b[1]} + 1) << 20;
}

}  // namespace

std::optional<base::Container> rarFormatOf(platform::File& file) {
  std::array<std::uint8_t, 8> head{};
  if (!file.seek(0)) return std::nullopt;
  const std::size_t got = platform::readFully(file, head.data(), head.size());
  // The RAR 5 marker needs all eight bytes, while seven are enough for the older one, so a file of
  // just seven bytes can still be recognised.
  if (got == 8 && std::equal(kRar5Marker.begin(), kRar5Marker.end(), head.begin())) return base::Container::Rar5;
  if (got >= 7 && std::equal(kRarMarker.begin(), kRarMarker.end(), head.begin())) return base::Container::Rar;
  return std::nullopt;
}

bool rar4HeadersEncrypted(platform::File& file) {
  // Seven marker bytes and the 13 bytes of the main header. Type and flags lie at 2 and 3 within
  // that header, hence at 9 and 10 here. A file shorter than 20 bytes gives false.
  std::uint8_t head[20];
  return readAt(file, 0, head, sizeof head) && std::equal(kRarMarker.begin(), kRarMarker.end(), head) &&
         head[9] == kMainHead && (base::loadLe16(head + 10) & kMainEncryptedHeaders);
}

// Sets an error only when the marker or main header is missing or malformed. A later block that is
// cut short or has an impossible size just ends the walk, and the members found before it stay
// listed.
Listing listRar4(platform::File& file) {
  Listing listing;
  listing.format = base::Container::Rar;
  const std::uint64_t end = fileSize(file);
  std::uint8_t main[13];
  std::uint8_t marker[7];
  if (!readAt(file, 0, marker, 7) || !std::equal(kRarMarker.begin(), kRarMarker.end(), marker) ||
      !readAt(file, 7, main, 13) || main[2] != kMainHead || base::loadLe16(main + 5) < 13) {
    listing.error = "no RAR archive header";
    return listing;
  }
  const std::uint16_t mainFlags = base::loadLe16(main + 3);
  listing.solid = mainFlags & kMainSolid;
  listing.headersEncrypted = mainFlags & kMainEncryptedHeaders;
  // The main header may be longer than the 13 bytes read, so its own size field decides where the
  // first block starts. With a size of 13 that is offset 20.
  listing.head = {0, 7 + std::uint64_t{base::loadLe16(main + 5)}};
  if (listing.headersEncrypted) return listing;

  std::uint64_t pos = listing.head.length;
  std::vector<std::uint8_t> header;
  while (pos + 7 <= end) {
    std::uint8_t base[7];
    if (!readAt(file, pos, base, 7)) break;
    const std::uint8_t type = base[2];
    const std::uint16_t flags = base::loadLe16(base + 3);
    const std::uint16_t headSize = base::loadLe16(base + 5);
    // A size below the seven common bytes must stop the walk here, because the copy into header
    // would overrun it and headSize - 7u would wrap to a huge length.
    if (headSize < 7 || type == kEndHead) break;
    header.assign(headSize, 0);
    std::memcpy(header.data(), base, 7);
    if (!readAt(file, pos + 7, header.data() + 7, headSize - 7u)) break;
    std::uint64_t dataSize = 0;
    // Without a data size the block is its header alone, and the next block follows directly.
    if ((flags & kLongBlock) || type == kFileHead) {
      if (headSize < 11) break;
      dataSize = base::loadLe32(&header[7]);
    }
    if (type == kFileHead) {
      if (headSize < kFileHeadFixed) break;
      Member m;
      m.size = base::loadLe32(&header[11]);
      m.crc = base::loadLe32(&header[16]);
      m.unpackVersion = header[24];
      const std::uint8_t method = header[25];
      std::size_t nameAt = kFileHeadFixed;
      // Large files keep the high halves of both sizes in two more words, which push the name from
      // offset 32 to 40. A high word of 1 adds 4 GiB to the low half.
      if (flags & kFileLarge) {
        if (headSize < kFileHeadFixed + 8) break;
        dataSize |= std::uint64_t{base::loadLe32(&header[32])} << 32;
        m.size |= std::uint64_t{base::loadLe32(&header[36])} << 32;
        nameAt += 8;
      }
      // The stated name length is clipped to what the header holds after nameAt. A 50-byte header
      // with the name at 32 yields at most 18 bytes, whatever the field says.
      const std::size_t nameSize = std::min<std::size_t>(base::loadLe16(&header[26]), headSize - std::min<std::size_t>(nameAt, headSize));
      const char* name = reinterpret_cast<const char*>(&header[nameAt]);
      const std::size_t cut = std::min(nameSize, kRarMaxName);
      m.name.assign(name, std::find(name, name + cut, '\0'));
      m.directory = (flags & kFileDictionaryMask) == kFileDictionaryMask;
      m.encrypted = flags & kFileEncrypted;
      m.continuedFromVolume = flags & kFileFromPrevious;
      m.continuesInVolume = flags & kFileToNext;
      const std::uint64_t dataStart = pos + headSize;
      if (!m.directory) {
        // Dictionary bits of 0x0080 give a shift of 4, so 64 KiB becomes 1 MiB. Directories are
        // kept out because their bits would read as a shift of 7.
        m.memory = std::uint64_t{64 * 1024} << ((flags & kFileDictionaryMask) >> 5);
        // The first data bytes are a block header only for a compressed member that opens its own
        // stream. Stored data has no such header, a solid member continues an earlier stream, and
        // encrypted bytes would give a meaningless size.
        if (method != kStored && m.unpackVersion >= 29 && !(flags & kFileSolid) && !m.encrypted)
          m.memory = std::max(m.memory, ppmdMemoryAtStart(file, dataStart, dataSize));
      }
      m.block = {pos, headSize + dataSize};
      listing.members.push_back(std::move(m));
    }
    const std::uint64_t next = pos + headSize + dataSize;
    // Keeps pos strictly rising. A 64-bit data size can make the sum wrap to an earlier offset,
    // and following it would read the same blocks again without end.
    if (next <= pos) break;
    pos = next;
  }
  // In a solid stream a member is decoded after every member before it.
  std::uint64_t before = 0;
  if (listing.solid) {
    // A running maximum: members declaring 1, 4 and 2 MiB end up with 1, 4 and 4 MiB.
    for (Member& m : listing.members) m.memory = before = std::max(before, m.memory);
  }
  return listing;
}

// --- RAR 5 ---

namespace {

constexpr std::uint64_t kMaxHeaderSize = 2 * 1024 * 1024;
constexpr std::uint64_t kHeadMain = 1, kHeadFile = 2, kHeadService = 3, kHeadCrypt = 4, kHeadEnd = 5;
// These flags belong to the common part of every header. The file flags below are a separate field
// with its own bits, so equal values mean different things.
constexpr std::uint64_t kHasExtra = 0x0001, kHasData = 0x0002, kSplitBefore = 0x0008, kSplitAfter = 0x0010;
constexpr std::uint64_t kArchiveSolid = 0x0004;
constexpr std::uint64_t kFileDirectory = 0x0001, kFileTime = 0x0002, kFileCrc = 0x0004;
constexpr std::uint64_t kExtraEncryption = 0x01, kExtraRedirection = 0x05;

// Reads the header's fields in order; any read past its end fails the
// whole header.
class Fields {
 public:
  Fields(const std::uint8_t* data, std::size_t size) : p_(data), end_(data + size) {}
  // Seven bits per byte, lowest first, with the high bit announcing another byte. The bytes 96 01
  // give 0x16 + (1 << 7) = 150. Running out of bytes fails, and so does a tenth byte that still
  // asks for more.
  bool vint(std::uint64_t& v) {
    v = 0;
    for (int shift = 0; shift < 64; shift += 7) {
      if (p_ == end_) return false;
      const std::uint8_t b = *p_++;
      v |= std::uint64_t{b & 0x7Fu} << shift;
      if (!(b & 0x80)) return true;
    }
    return false;
  }
  bool u32(std::uint32_t& v) {
    if (end_ - p_ < 4) return false;
    v = base::loadLe32(p_);
    p_ += 4;
    return true;
  }
  // Compares lengths before moving the pointer, so a huge n cannot carry it past the end. The
  // result points into the header buffer and lasts only as long as that buffer is left alone.
  bool bytes(std::uint64_t n, const std::uint8_t*& at) {
    if (std::uint64_t(end_ - p_) < n) return false;
    at = p_;
    p_ += n;
    return true;
  }
  std::size_t left() const { return std::size_t(end_ - p_); }
  const std::uint8_t* at() const { return p_; }

 private:
  const std::uint8_t* p_;
  const std::uint8_t* end_;
};

// The file header's own fields and its extra records.
bool readFileHeader(Fields& f, std::uint64_t extraSize, Member& m) {
  std::uint64_t fileFlags, size, attributes, compression, hostOs, nameLength;
  std::uint32_t ignored = 0, crc = 0;
  // The fields have no tags, so each must be read in this order even when its value is dropped.
  // The optional time and CRC have to be stepped over exactly when their flags are set, or all
  // later fields shift.
  if (!f.vint(fileFlags) || !f.vint(size) || !f.vint(attributes)) return false;
  if ((fileFlags & kFileTime) && !f.u32(ignored)) return false;
  if ((fileFlags & kFileCrc) && !f.u32(crc)) return false;
  if (!f.vint(compression) || !f.vint(hostOs) || !f.vint(nameLength)) return false;
  const std::uint8_t* name;
  if (!f.bytes(nameLength, name)) return false;
  m.name.assign(reinterpret_cast<const char*>(name), nameLength);
  m.size = size;
  if (fileFlags & kFileCrc) m.crc = crc;
  m.directory = fileFlags & kFileDirectory;
  // Bits 10 and up give the dictionary as 128 KiB shifted left; a later
  // version of the format adds a fraction in bits 15 to 19, which only
  // makes it larger.
  const std::uint64_t shift = (compression >> 10) & 0x1F;
  const std::uint64_t fraction = (compression >> 15) & 0x1F;
  // A shift of 5 gives 1 << 22, or 4 MiB. Each unit of fraction adds a thirty-second of that, so a
  // fraction of 16 makes it 6 MiB.
  m.memory = shift + 17 >= 63 ? ~std::uint64_t{0} : (std::uint64_t{1} << (shift + 17)) + fraction * (std::uint64_t{1} << (shift + 12));
  if (m.directory) m.memory = 0;

  if (extraSize > f.left()) return false;
  // The extra area is located from the end of the header, so fields between the name and the extra
  // records are passed over. The test above keeps the subtraction from wrapping.
  Fields extra(f.at() + (f.left() - extraSize), extraSize);
  while (extra.left() > 0) {
    std::uint64_t recordSize, type;
    if (!extra.vint(recordSize) || recordSize == 0 || recordSize > extra.left()) return false;
    const std::uint8_t* record;
    extra.bytes(recordSize, record);
    // Each record gets its own reader, so its type cannot be read from the next record. Only the
    // type matters here, and the rest of the record is left unread.
    Fields r(record, recordSize);
    if (!r.vint(type)) return false;
    if (type == kExtraEncryption) m.encrypted = true;
    if (type == kExtraRedirection) m.noData = true;
  }
  return true;
}

}  // namespace

// Expects the marker to have been matched already and starts right behind it. Any error ends the
// walk but keeps the members read so far, so a caller has to look at error as well as members.
Listing listRar5(platform::File& file) {
  Listing listing;
  listing.format = base::Container::Rar5;
  const std::uint64_t end = fileSize(file);
  std::uint64_t pos = kRar5Marker.size();
  std::vector<std::uint8_t> header;
  bool mainSeen = false;
  for (;;) {
    // Reaching the end of the file without an end header is accepted, provided a main header was
    // seen.
    if (pos >= end) break;
    // CRC32, then the header size as a vint of at most 3 bytes (2 MiB).
    std::uint8_t start[16] = {};
    const std::size_t got = file.seek(pos) ? platform::readFully(file, start, 7) : 0;
    if (got < 5) {
      listing.error = "truncated header";
      break;
    }
    // The reader is given at most three bytes, so a size field that runs on into a fourth fails
    // here.
    Fields sizeField(start + 4, got - 4);
    std::uint64_t headerSize;
    if (!sizeField.vint(headerSize) || headerSize == 0 || headerSize > kMaxHeaderSize) {
      listing.error = "bad header size";
      break;
    }
    const std::size_t sizeLength = std::size_t(sizeField.at() - (start + 4));
    const std::uint64_t dataStart = pos + 4 + sizeLength + headerSize;
    if (dataStart > end) {
      listing.error = "truncated header";
      break;
    }
    // The size field is kept in front of the header because the stored CRC covers both.
    header.resize(sizeLength + headerSize);
    if (!readAt(file, pos + 4, header.data(), header.size())) {
      listing.error = "truncated header";
      break;
    }
    if (kCheckHeaderCrcs && base::computeCrc32(0, header.data(), header.size()) != base::loadLe32(start)) {
      listing.error = "header CRC mismatch";
      break;
    }
    Fields f(header.data() + sizeLength, headerSize);
    std::uint64_t type, flags, extraSize = 0, dataSize = 0;
    if (!f.vint(type) || !f.vint(flags) || ((flags & kHasExtra) && !f.vint(extraSize)) ||
        ((flags & kHasData) && !f.vint(dataSize))) {
      listing.error = "damaged header";
      break;
    }
    const std::uint64_t next = dataStart + dataSize;
    // Only wrapping is refused. A data area reaching past the end of the file still gets its
    // member listed, and the walk then stops at the top of the loop.
    if (next < dataStart) {
      listing.error = "damaged header";
      break;
    }
    if (type == kHeadCrypt) {
      listing.headersEncrypted = true;
      break;
    }
    if (type == kHeadEnd) break;
    if (type == kHeadMain) {
      std::uint64_t archiveFlags;
      if (!f.vint(archiveFlags)) {
        listing.error = "damaged header";
        break;
      }
      listing.solid = archiveFlags & kArchiveSolid;
      listing.head = {0, dataStart};
      mainSeen = true;
    } else if (type == kHeadFile) {
      Member m;
      if (!mainSeen || !readFileHeader(f, extraSize, m)) {
        listing.error = "damaged file header";
        break;
      }
      m.continuedFromVolume = flags & kSplitBefore;
      m.continuesInVolume = flags & kSplitAfter;
      m.block = {pos, next - pos};
      listing.members.push_back(std::move(m));
    } else if (type != kHeadService && !mainSeen) {
      // Before the main header only service headers are passed over. After it, headers of unknown
      // type are skipped by their sizes.
      listing.error = "no main archive header";
      break;
    }
    pos = next;
  }
  // Catches a walk that ended quietly without a main header, such as a file holding nothing but
  // the marker.
  if (!mainSeen && listing.error.empty() && !listing.headersEncrypted) listing.error = "no main archive header";
  std::uint64_t before = 0;
  if (listing.solid) {
    for (Member& m : listing.members) m.memory = before = std::max(before, m.memory);
  }
  return listing;
}

}  // namespace nolt::archive
