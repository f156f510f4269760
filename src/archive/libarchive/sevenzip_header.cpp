// SPDX-License-Identifier: MIT
#include "archive/libarchive/sevenzip_header.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "base/byte_order.h"
#include "base/crc32.h"

namespace nolt::archive {

namespace {

// Parses the header of a 7z archive into a Listing. listSevenZip checks the fixed start header,
// loads the header it points to, and has plainHeader unpack it through the caller's LZMA decoder
// when it is packed. A Reader then goes through the nested sections: stream information yields
// folders and their unpacked streams, and file information yields the entries. Finally entries
// that have data are paired with streams in order, and checkFolder supplies what each folder's
// coders demand. Parsing relies on the Reader's sticky failure, so results count only after ok()
// has been tested.
constexpr std::array<std::uint8_t, 6> kSignature = {'7', 'z', 0xBC, 0xAF, 0x27, 0x1C};
// Offsets stored in the archive are counted from the end of these 32 bytes, so this is added to
// each one before seeking.
constexpr std::size_t kStartHeaderSize = 32;

// Ids that introduce sections and properties, with kEnd closing a list of them. A failed Reader
// also returns 0, the value of kEnd, so the parsing loops stop on failure too.
enum Property : std::uint8_t {
  kEnd = 0x00,
  kHeader = 0x01,
  kArchiveProperties = 0x02,
  kAdditionalStreamsInfo = 0x03,
  kMainStreamsInfo = 0x04,
  kFilesInfo = 0x05,
  kPackInfo = 0x06,
  kUnpackInfo = 0x07,
  kSubStreamsInfo = 0x08,
  kSize = 0x09,
  kCrc = 0x0A,
  kFolder = 0x0B,
  kCodersUnpackSize = 0x0C,
  kNumUnpackStream = 0x0D,
  kEmptyStream = 0x0E,
  kEmptyFile = 0x0F,
  kAnti = 0x10,
  kName = 0x11,
  kWinAttributes = 0x15,
  kEncodedHeader = 0x17,
  kDummy = 0x19,
};

// Bounds how much work and memory one folder description can cause: at most 32 coders, each with
// at most 32 inputs and 32 outputs.
constexpr std::uint64_t kMaxCoders = 32;
constexpr std::uint64_t kMaxCoderStreams = 32;
constexpr std::uint32_t kDirectoryAttribute = 0x10;


// Reads header bytes; the first read past the end fails this reader for
// good, and every later read gives 0.
class Reader {
 public:
  Reader(const std::uint8_t* data, std::size_t size) : p_(data), end_(data + size) {}
  bool ok() const { return ok_; }
  // Moving to the end makes left() 0, so length checks made after a failure refuse any further
  // bytes.
  void fail() { ok_ = false; p_ = end_; }
  std::size_t left() const { return std::size_t(end_ - p_); }
  const std::uint8_t* at() const { return p_; }

  std::uint8_t byte() {
    if (p_ == end_) {
      fail();
      return 0;
    }
    return *p_++;
  }
  // The format's variable-length number: the leading one bits of the first
  // byte count the bytes that follow, little-endian, below its other bits.
  std::uint64_t number() {
    const std::uint8_t first = byte();
    std::uint8_t mask = 0x80;
    std::uint64_t value = 0;
    for (int i = 0; i < 8; ++i) {
      // For the bytes 81 02, the top bit asks for one more byte, 02, and the next bit is clear.
      // The remaining low bits of 81 give 1 << 8, for a total of 258. A first byte of FF is
      // followed by a full 64-bit value.
      if (!(first & mask)) return value | (std::uint64_t(first & (mask - 1u)) << (8 * i));
      value |= std::uint64_t{byte()} << (8 * i);
      mask >>= 1;
    }
    return value;
  }
  // A count that must not exceed limit.
  std::uint64_t count(std::uint64_t limit) {
    const std::uint64_t n = number();
    // Too large a value fails the reader and comes back as 0, so callers can size containers from
    // the result without another test.
    if (n > limit) fail();
    return ok_ ? n : 0;
  }
  // A length of bytes that must follow within the header.
  std::uint64_t length() {
    const std::uint64_t n = number();
    if (n > left()) fail();
    return ok_ ? n : 0;
  }
  std::uint32_t u32() {
    if (left() < 4) {
      fail();
      return 0;
    }
    const std::uint32_t v = base::loadLe32(p_);
    p_ += 4;
    return v;
  }
  void skip(std::uint64_t n) {
    if (n > left()) {
      fail();
      return;
    }
    p_ += n;
  }
  std::vector<bool> bits(std::uint64_t n) {
    // The bit count is compared with the bytes left before the vector is built, so a false count
    // cannot cause a large allocation. On failure the vector is empty, and callers loop over its
    // own size rather than n.
    std::vector<bool> v(ok_ && n <= left() * 8 ? n : 0);
    if (v.size() != n) fail();
    std::uint8_t current = 0;
    for (std::uint64_t i = 0; i < v.size(); ++i) {
      if (i % 8 == 0) current = byte();
      // Bits run from the highest down: the byte A0 with n = 3 gives true, false, true.
      v[i] = current & (0x80 >> (i % 8));
    }
    return v;
  }
  std::vector<bool> bitsOrAll(std::uint64_t n) {
    const std::uint8_t allDefined = byte();
    // When the first byte is not 0 no bit field follows, so nothing here ties n to the bytes left.
    // Callers must have bounded n already.
    return allDefined ? std::vector<bool>(ok_ ? n : 0, true) : bits(n);
  }
  void expect(std::uint8_t id) {
    if (byte() != id) fail();
  }

 private:
  const std::uint8_t* p_;
  const std::uint8_t* end_;
  bool ok_ = true;
};

// Stream counts stay at one in and one out unless the folder description gives others.
struct Coder {
  std::vector<std::uint8_t> id;
  std::uint64_t inStreams = 1;
  std::uint64_t outStreams = 1;
  std::vector<std::uint8_t> properties;
};

// A chain of coders decoded as one unit. Inputs and outputs are numbered across the whole folder
// in coder order, and bindPairs and outSizes use those numbers. unpackStreams stays 1 when the
// archive does not state how many files share the output.
struct Folder {
  std::vector<Coder> coders;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> bindPairs;  // in index, out index
  std::uint64_t packedStreams = 0;
  std::vector<std::uint64_t> outSizes;
  std::optional<std::uint32_t> crc;
  std::uint64_t unpackStreams = 1;

  std::uint64_t totalOut() const {
    std::uint64_t n = 0;
    for (const Coder& c : coders) n += c.outStreams;
    return n;
  }
  // The one output no bind pair consumes.
  std::uint64_t unpackSize() const {
    // With two outputs and a pair that binds output 1, outSizes[0] is the folder's size. If every
    // output is bound, or no sizes were read, the result is 0.
    for (std::size_t i = 0; i < outSizes.size(); ++i) {
      const bool bound = std::any_of(bindPairs.begin(), bindPairs.end(), [&](const auto& b) { return b.second == i; });
      if (!bound) return outSizes[i];
    }
    return 0;
  }
};

// streamSizes, streamCrcs and streamFolders run in parallel: one index means the same unpacked
// stream in all three. Code that adds to one has to add to the others.
struct StreamsInfo {
  std::uint64_t packPos = 0;
  std::vector<std::uint64_t> packSizes;
  std::vector<Folder> folders;
  // One per unpacked stream, in folder order.
  std::vector<std::uint64_t> streamSizes;
  std::vector<std::optional<std::uint32_t>> streamCrcs;
  std::vector<std::size_t> streamFolders;
};

std::vector<std::optional<std::uint32_t>> readDigests(Reader& r, std::uint64_t n) {
  const std::vector<bool> defined = r.bitsOrAll(n);
  std::vector<std::optional<std::uint32_t>> crcs(defined.size());
  // CRCs are stored only for the defined entries, without gaps. For flags true, false, true, two
  // values follow and go to entries 0 and 2.
  for (std::size_t i = 0; i < defined.size(); ++i)
    if (defined[i]) crcs[i] = r.u32();
  return crcs;
}

void readPackInfo(Reader& r, StreamsInfo& s) {
  s.packPos = r.number();
  // Each packed size takes at least one byte, so the bytes left also limit the count.
  const std::uint64_t n = r.count(std::min<std::uint64_t>(kMaxSevenZipEntries, r.left()));
  for (std::uint8_t id = r.byte(); r.ok() && id != kEnd; id = r.byte()) {
    if (id == kSize) {
      s.packSizes.resize(n);
      for (auto& size : s.packSizes) size = r.number();
    } else if (id == kCrc) {
      // The digests of packed streams are read only to get past them.
      readDigests(r, n);
    } else {
      r.skip(r.number());
    }
  }
}

void readFolder(Reader& r, Folder& f) {
  const std::uint64_t coders = r.count(kMaxCoders);
  if (coders == 0) r.fail();
  std::uint64_t totalIn = 0;
  for (std::uint64_t i = 0; i < coders && r.ok(); ++i) {
    Coder c;
    const std::uint8_t flags = r.byte();
    // Alternative methods (0x80) were never written by any archiver.
    if (flags & 0x80) r.fail();
    const std::size_t idSize = flags & 0x0F;
    for (std::size_t k = 0; k < idSize; ++k) c.id.push_back(r.byte());
    if (flags & 0x10) {
      c.inStreams = r.count(kMaxCoderStreams);
      c.outStreams = r.count(kMaxCoderStreams);
    }
    if (flags & 0x20) {
      const std::uint64_t size = r.length();
      // On a failed length the size is 0, so the copied range is empty and still valid.
      c.properties.assign(r.at(), r.at() + size);
      r.skip(size);
    }
    totalIn += c.inStreams;
    f.coders.push_back(std::move(c));
  }
  const std::uint64_t totalOut = f.totalOut();
  // Every output but one must feed an input, so there have to be at least totalOut - 1 inputs.
  // Without this test the subtraction that gives packedStreams could wrap.
  if (totalOut == 0 || totalIn + 1 < totalOut) {
    r.fail();
    return;
  }
  for (std::uint64_t i = 0; i + 1 < totalOut && r.ok(); ++i) {
    const std::uint64_t in = r.number(), out = r.number();
    if (in >= totalIn || out >= totalOut) r.fail();
    f.bindPairs.emplace_back(in, out);
  }
  // Inputs not fed by another coder come from the file. A four-input coder fed by three
  // single-input ones has 7 inputs, 4 outputs and 3 pairs, which leaves 4 packed streams.
  f.packedStreams = totalIn - (totalOut - 1);
  // The packed stream indexes are written only when there are several. They are not kept, but must
  // be read for the next field to line up.
  if (f.packedStreams > 1)
    for (std::uint64_t i = 0; i < f.packedStreams; ++i) r.number();
}

void readUnpackInfo(Reader& r, StreamsInfo& s) {
  r.expect(kFolder);
  const std::uint64_t n = r.count(std::min<std::uint64_t>(kMaxSevenZipEntries, r.left()));
  if (r.byte() != 0) r.fail();  // folders kept in another stream: never written
  s.folders.resize(n);
  for (Folder& f : s.folders) {
    if (!r.ok()) return;
    readFolder(r, f);
  }
  r.expect(kCodersUnpackSize);
  // Sizes for all folders come after the last folder description, hence a second loop. After a
  // failure the count is taken as 0 rather than from a half-read folder.
  for (Folder& f : s.folders) {
    f.outSizes.resize(r.ok() ? f.totalOut() : 0);
    for (auto& size : f.outSizes) size = r.number();
  }
  for (std::uint8_t id = r.byte(); r.ok() && id != kEnd; id = r.byte()) {
    if (id == kCrc) {
      const auto crcs = readDigests(r, s.folders.size());
      for (std::size_t i = 0; i < crcs.size(); ++i) s.folders[i].crc = crcs[i];
    } else {
      r.skip(r.number());
    }
  }
}

// Divides each folder's output into the streams of single files. It needs the folders with their
// sizes and CRCs, so the unpack information has to be read first.
void readSubStreamsInfo(Reader& r, StreamsInfo& s) {
  std::uint8_t id = r.byte();
  if (id == kNumUnpackStream) {
    std::uint64_t total = 0;
    for (Folder& f : s.folders) {
      f.unpackStreams = r.count(kMaxSevenZipEntries);
      total += f.unpackStreams;
      // The limit applies to the sum over all folders, since the loops below add one element for
      // each stream.
      if (total > kMaxSevenZipEntries) r.fail();
    }
    id = r.byte();
  }
  // Sizes: all but the last stream of each folder are listed; the last
  // takes what remains.
  for (std::size_t fi = 0; fi < s.folders.size() && r.ok(); ++fi) {
    const Folder& f = s.folders[fi];
    // A folder may hold no streams at all. It then adds nothing, and there is no last stream to
    // take the remainder.
    if (f.unpackStreams == 0) continue;
    std::uint64_t sum = 0;
    for (std::uint64_t k = 0; k + 1 < f.unpackStreams; ++k) {
      const std::uint64_t size = id == kSize ? r.number() : 0;
      sum += size;
      s.streamSizes.push_back(size);
      s.streamFolders.push_back(fi);
    }
    // With an unpacked size of 100 and listed sizes 30 and 50, the last stream gets 20. A sum
    // above the folder's size fails the reader, so the wrapped remainder stored next is never
    // used.
    if (sum > f.unpackSize()) r.fail();
    s.streamSizes.push_back(f.unpackSize() - sum);
    s.streamFolders.push_back(fi);
  }
  if (id == kSize) id = r.byte();

  std::uint64_t unknown = 0;
  // A folder with a single stream and a CRC of its own is left out of the digest list. With one
  // such folder and another of three streams, the list covers 3 entries.
  for (const Folder& f : s.folders)
    if (!(f.unpackStreams == 1 && f.crc)) unknown += f.unpackStreams;
  std::vector<std::optional<std::uint32_t>> listed;
  for (; r.ok() && id != kEnd; id = r.byte()) {
    if (id == kCrc) {
      listed = readDigests(r, unknown);
    } else {
      r.skip(r.number());
    }
  }
  // Counts only the streams the digest list covers, so it falls behind the overall stream number
  // whenever a folder supplies its own CRC. Streams beyond the list get no CRC, which keeps the
  // three vectors aligned.
  std::size_t next = 0;
  for (const Folder& f : s.folders) {
    if (f.unpackStreams == 1 && f.crc) {
      s.streamCrcs.push_back(f.crc);
      continue;
    }
    for (std::uint64_t k = 0; k < f.unpackStreams; ++k, ++next)
      s.streamCrcs.push_back(next < listed.size() ? listed[next] : std::nullopt);
  }
}

void readStreamsInfo(Reader& r, StreamsInfo& s) {
  bool subStreams = false;
  for (std::uint8_t id = r.byte(); r.ok() && id != kEnd; id = r.byte()) {
    if (id == kPackInfo) {
      readPackInfo(r, s);
    } else if (id == kUnpackInfo) {
      readUnpackInfo(r, s);
    } else if (id == kSubStreamsInfo) {
      readSubStreamsInfo(r, s);
      subStreams = true;
    } else {
      // Sections at this level carry no length, so an unknown one cannot be skipped.
      r.fail();
    }
  }
  // Without substream information each folder holds exactly one stream, with the folder's own size
  // and CRC.
  if (!subStreams) {
    for (std::size_t i = 0; i < s.folders.size(); ++i) {
      s.streamSizes.push_back(s.folders[i].unpackSize());
      s.streamCrcs.push_back(s.folders[i].crc);
      s.streamFolders.push_back(i);
    }
  }
}

// Lengths are compared first, so the one-byte id 03 does not match the longer ids that begin with
// 03.
bool sameId(const Coder& c, std::initializer_list<std::uint8_t> id) {
  return c.id.size() == id.size() && std::equal(id.begin(), id.end(), c.id.begin());
}

struct CoderCheck {
  std::uint64_t memory = 0;
  bool encrypted = false;
  bool unsupported = false;
};

// The coders libarchive 3.6.2 decodes, and how they may be chained (tried
// one by one against archives 7-Zip writes): x86 BCJ and BCJ2 go before any
// coder it decodes; Delta and the PPC, ARM and SPARC filters only before
// LZMA or LZMA2, which hand them to liblzma; the IA64 and ARM Thumb filters
// and Deflate64 not at all.
enum class CoderKind { Copy, Lzma, Lzma2, Ppmd, Other, AnyFilter, LzmaFilter, Encryption, Unknown };

// Anything not named here is Unknown, which checkFolder marks as unsupported. A new coder
// therefore stays refused until it is added to this list.
CoderKind kindOf(const Coder& c) {
  if (sameId(c, {0x00})) return CoderKind::Copy;
  if (sameId(c, {0x03, 0x01, 0x01})) return CoderKind::Lzma;
  if (sameId(c, {0x21})) return CoderKind::Lzma2;
  if (sameId(c, {0x03, 0x04, 0x01})) return CoderKind::Ppmd;
  if (sameId(c, {0x04, 0x02, 0x02}) || sameId(c, {0x04, 0x01, 0x08})) return CoderKind::Other;  // BZip2, Deflate
  if (sameId(c, {0x03, 0x03, 0x01, 0x03}) || sameId(c, {0x03, 0x03, 0x01, 0x1B})) return CoderKind::AnyFilter;
  if (sameId(c, {0x03}) || sameId(c, {0x03, 0x03, 0x02, 0x05}) || sameId(c, {0x03, 0x03, 0x05, 0x01}) ||
      sameId(c, {0x03, 0x03, 0x08, 0x05}))
    return CoderKind::LzmaFilter;
  if (sameId(c, {0x06, 0xF1, 0x07, 0x01})) return CoderKind::Encryption;  // AES-256 + SHA-256
  return CoderKind::Unknown;
}

// What a folder's coders declare. Filters and the coders of fixed size
// (BZip2, Deflate) need no check; LZMA, LZMA2 and PPMd state their
// dictionary or model size in their properties.
CoderCheck checkFolder(const Folder& f) {
  // Memory is summed over the folder's coders, because they work together when it is decoded.
  // Properties too short to state a size mark the folder as unsupported instead of counting as 0.
  CoderCheck check;
  bool lzmaCoder = false;
  bool lzmaFilter = false;
  for (const Coder& c : f.coders) {
    const auto& p = c.properties;
    switch (kindOf(c)) {
      case CoderKind::Lzma:
        lzmaCoder = true;
        if (p.size() < 5) check.unsupported = true;
        else check.memory += base::loadLe32(&p[1]);
        break;
      case CoderKind::Lzma2:
        lzmaCoder = true;
        // A property byte of 24 gives 2 << 23, or 16 MiB, and 25 gives 3 << 23, or 24 MiB. The
        // value 40 stands for 4 GiB less one byte, and larger ones are refused.
        if (p.size() < 1 || p[0] > 40) check.unsupported = true;
        else check.memory += p[0] == 40 ? 0xFFFFFFFFull : (std::uint64_t{2} | (p[0] & 1u)) << (p[0] / 2 + 11);
        break;
      case CoderKind::Ppmd:
        if (p.size() < 5) check.unsupported = true;
        else check.memory += base::loadLe32(&p[1]);
        break;
      case CoderKind::Encryption: check.encrypted = true; break;
      case CoderKind::LzmaFilter: lzmaFilter = true; break;
      case CoderKind::Copy:
      case CoderKind::Other:
      case CoderKind::AnyFilter: break;
      case CoderKind::Unknown: check.unsupported = true; break;
    }
  }
  // Tested after the loop because a filter may be listed before or after the LZMA coder it needs.
  // Delta together with PPMd alone ends up unsupported.
  if (lzmaFilter && !lzmaCoder) check.unsupported = true;
  return check;
}

std::string utf8FromUtf16(const std::uint16_t* s, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) {
    std::uint32_t c = s[i];
    // A high unit followed by a low one forms a single character, and s[++i] consumes the second.
    // D83D DE00 becomes 1F600, written as F0 9F 98 80. A surrogate without its partner is replaced
    // by FFFD, so the output stays valid UTF-8.
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (s[++i] - 0xDC00);
    } else if (c >= 0xD800 && c < 0xE000) {
      c = 0xFFFD;
    }
    if (c < 0x80) {
      out += char(c);
    } else if (c < 0x800) {
      out += char(0xC0 | (c >> 6));
      out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += char(0xE0 | (c >> 12));
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    } else {
      out += char(0xF0 | (c >> 18));
      out += char(0x80 | ((c >> 12) & 0x3F));
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// emptyFile and anti are read only for entries with emptyStream set. An entry without a stream
// that is not marked as an empty file is a directory.
struct FileEntry {
  std::string name;
  bool emptyStream = false;
  bool emptyFile = false;
  bool anti = false;
  bool directoryAttribute = false;
};

std::vector<FileEntry> readFilesInfo(Reader& r) {
  const std::uint64_t n = r.count(std::min<std::uint64_t>(kMaxSevenZipEntries, r.left()));
  std::vector<FileEntry> files(n);
  std::uint64_t emptyStreams = 0;
  for (std::uint8_t id = r.byte(); r.ok() && id != kEnd; id = r.byte()) {
    const std::uint64_t size = r.length();
    // Each property gets a reader limited to its own bytes while r moves past all of them at once.
    // Unknown properties are skipped that way, and a damaged one cannot read into its neighbour.
    Reader p(r.at(), size);
    r.skip(size);
    if (id == kEmptyStream) {
      const auto v = p.bits(n);
      emptyStreams = 0;
      // Assigns the flag and counts it in one step. The count sets the length of the later
      // empty-file and anti fields, so those properties must come after this one to have any
      // effect.
      for (std::size_t i = 0; i < v.size(); ++i) emptyStreams += files[i].emptyStream = v[i];
    } else if (id == kEmptyFile || id == kAnti) {
      const auto v = p.bits(emptyStreams);
      std::size_t k = 0;
      // These fields have one bit per entry without a stream, not per entry. If entries 0 and 2 of
      // three are such, the bits 0, 1 leave entry 0 a directory and make entry 2 an empty file.
      for (FileEntry& f : files) {
        if (!f.emptyStream || k >= v.size()) continue;
        (id == kEmptyFile ? f.emptyFile : f.anti) = v[k++];
      }
    } else if (id == kName) {
      // A byte other than 0 would mean the names are kept elsewhere, which is refused. The names
      // follow as 16-bit units, each closed by a zero unit, and one missing its end fails the
      // header.
      if (p.byte() != 0) r.fail();
      for (FileEntry& f : files) {
        std::vector<std::uint16_t> units;
        for (;;) {
          if (p.left() < 2) {
            r.fail();
            break;
          }
          const std::uint16_t u = base::loadLe16(p.at());
          p.skip(2);
          if (u == 0) break;
          units.push_back(u);
        }
        f.name = utf8FromUtf16(units.data(), units.size());
      }
    } else if (id == kWinAttributes) {
      const auto defined = p.bitsOrAll(n);
      if (p.byte() != 0) r.fail();
      for (std::size_t i = 0; i < defined.size(); ++i)
        if (defined[i]) files[i].directoryAttribute = p.u32() & kDirectoryAttribute;
    }
    // A failure in the property's reader does not reach r by itself, so it is passed on here.
    if (!p.ok()) r.fail();
  }
  return files;
}

// Reads the next header of an archive, following packed headers; the
// bytes of the plain header, or nothing with listing.error or
// listing.headersEncrypted set.
std::optional<std::vector<std::uint8_t>> plainHeader(platform::File& file, std::uint64_t fileSize,
                                                     std::vector<std::uint8_t> header, const LzmaDecoder& decodeLzma,
                                                     Listing& listing) {
  // A packed header may in principle be packed again; twice is plenty.
  for (int depth = 0; depth < 3; ++depth) {
    // The test stands at the top of the loop, so a header that is plain after two unpackings is
    // returned, while one that would need three ends as damaged. Empty input is returned
    // unchanged.
    if (header.empty() || header[0] == kHeader) return header;
    if (header[0] != kEncodedHeader) {
      listing.error = "damaged header";
      return std::nullopt;
    }
    Reader r(header.data() + 1, header.size() - 1);
    StreamsInfo s;
    readStreamsInfo(r, s);
    if (!r.ok() || s.folders.size() != 1 || s.packSizes.size() != 1) {
      listing.error = "damaged header";
      return std::nullopt;
    }
    const Folder& f = s.folders[0];
    const CoderCheck check = checkFolder(f);
    // Comes before the method test so that an encrypted header is reported through
    // headersEncrypted and not as an unsupported packing method.
    if (check.encrypted) {
      listing.headersEncrypted = true;
      return std::nullopt;
    }
    // decodeLzma receives a bare pointer to the properties without a length. The unsupported flag
    // covers that, since it is set when there are fewer than five bytes.
    if (f.coders.size() != 1 || !sameId(f.coders[0], {0x03, 0x01, 0x01}) || check.unsupported) {
      listing.error = "header packed with a method other than LZMA";
      return std::nullopt;
    }
    const std::uint64_t unpacked = f.unpackSize();
    // Both limits are applied before the packed bytes are loaded or the decoder is called.
    if (check.memory > kMemoryLimit || unpacked > kMaxSevenZipHeader) {
      listing.error = check.memory > kMemoryLimit
                          ? "header declares more than " + std::to_string(kMemoryLimit >> 20) + " MiB"
                          : "header too large";
      return std::nullopt;
    }
    const std::uint64_t at = kStartHeaderSize + s.packPos;
    const std::uint64_t packedSize = s.packSizes[0];
    // In a file of 1000 bytes, a packPos of 960 puts the data at 992 and leaves at most 8 bytes.
    // The first test rejects positions for which adding 32 could wrap, and min keeps the
    // subtraction from going below zero.
    if (s.packPos > fileSize || packedSize > fileSize - std::min(fileSize, at)) {
      listing.error = "truncated header";
      return std::nullopt;
    }
    std::vector<std::uint8_t> packed(packedSize);
    if (!file.seek(at) || platform::readFully(file, packed.data(), packed.size()) != packed.size()) {
      listing.error = "truncated header";
      return std::nullopt;
    }
    auto plain = decodeLzma(f.coders[0].properties.data(), packed, unpacked);
    if (!plain || (kCheckHeaderCrcs && f.crc && base::computeCrc32(0, plain->data(), plain->size()) != *f.crc)) {
      listing.error = "damaged packed header";
      return std::nullopt;
    }
    header = std::move(*plain);
  }
  listing.error = "damaged header";
  return std::nullopt;
}

}  // namespace

bool isSevenZip(platform::File& file) {
  std::array<std::uint8_t, 6> head{};
  return file.seek(0) && platform::readFully(file, head.data(), head.size()) == head.size() && head == kSignature;
}

// Every return with error set leaves members empty, so a damaged archive never gives a partial
// list. An archive whose header size is 0 is valid and simply has no members.
Listing listSevenZip(platform::File& file, const LzmaDecoder& decodeLzma) {
  Listing listing;
  listing.format = base::Container::SevenZip;
  const std::uint64_t fileSize = file.size().value_or(0);
  std::uint8_t start[kStartHeaderSize];
  if (!file.seek(0) || platform::readFully(file, start, sizeof start) != sizeof start ||
      !std::equal(kSignature.begin(), kSignature.end(), start)) {
    listing.error = "not a 7z archive";
    return listing;
  }
  // The CRC at offset 8 covers the 20 bytes from 12 on: the header's offset, its size and its own
  // CRC. They are checked before any of them is used.
  if (kCheckHeaderCrcs && base::computeCrc32(0, start + 12, 20) != base::loadLe32(start + 8)) {
    listing.error = "start header CRC mismatch";
    return listing;
  }
  const std::uint64_t offset = base::loadLe64(start + 12), size = base::loadLe64(start + 20);
  if (size == 0) return listing;  // an empty archive
  if (offset > fileSize || size > fileSize - std::min(fileSize, kStartHeaderSize + offset)) {
    listing.error = "truncated archive";
    return listing;
  }
  if (size > kMaxSevenZipHeader) {
    listing.error = "header too large";
    return listing;
  }
  std::vector<std::uint8_t> raw(size);
  if (!file.seek(kStartHeaderSize + offset) || platform::readFully(file, raw.data(), raw.size()) != raw.size()) {
    listing.error = "truncated archive";
    return listing;
  }
  if (kCheckHeaderCrcs && base::computeCrc32(0, raw.data(), raw.size()) != base::loadLe32(start + 28)) {
    listing.error = "header CRC mismatch";
    return listing;
  }
  const auto header = plainHeader(file, fileSize, std::move(raw), decodeLzma, listing);
  if (!header || header->empty()) return listing;

  // The first byte is the kHeader id that plainHeader has already tested, so reading starts behind
  // it.
  Reader r(header->data() + 1, header->size() - 1);
  StreamsInfo main;
  std::vector<FileEntry> files;
  for (std::uint8_t id = r.byte(); r.ok() && id != kEnd; id = r.byte()) {
    if (id == kArchiveProperties) {
      for (std::uint8_t p = r.byte(); r.ok() && p != kEnd; p = r.byte()) r.skip(r.number());
    } else if (id == kAdditionalStreamsInfo) {
      // Additional streams are parsed in full only to find where they end.
      StreamsInfo ignored;
      readStreamsInfo(r, ignored);
    } else if (id == kMainStreamsInfo) {
      readStreamsInfo(r, main);
    } else if (id == kFilesInfo) {
      files = readFilesInfo(r);
    } else {
      r.fail();
    }
  }
  // One test is enough for all sections, because a failed reader stays failed. Before this point
  // main and files may be incomplete and must not be used.
  if (!r.ok()) {
    listing.error = "damaged header";
    return listing;
  }

  std::vector<CoderCheck> checks;
  for (const Folder& f : main.folders) checks.push_back(checkFolder(f));
  // Solid or not, folders before a member's own may be decoded on the
  // way to it.
  std::vector<std::uint64_t> memoryUpTo(checks.size());
  std::uint64_t most = 0;
  // A running maximum over the folders: 8, 32 and 1 MiB become 8, 32 and 32 MiB. Members of the
  // third folder therefore report 32 MiB.
  for (std::size_t i = 0; i < checks.size(); ++i) memoryUpTo[i] = most = std::max(most, checks[i].memory);
  listing.solid = std::any_of(main.folders.begin(), main.folders.end(), [](const Folder& f) { return f.unpackStreams > 1; });

  // Advances only for entries that have data. Directories and empty files take no stream, so this
  // falls behind i as soon as one of them occurs.
  std::size_t stream = 0;
  for (std::size_t i = 0; i < files.size(); ++i) {
    const FileEntry& e = files[i];
    Member m;
    m.name = e.name;
    m.entryIndex = i;
    if (e.emptyStream) {
      m.directory = !e.emptyFile || e.directoryAttribute;
      m.noData = e.anti;
    } else {
      // Running out of streams discards the members built so far, because the pairing of entries
      // with data can no longer be relied on. Streams left over after the last entry are not an
      // error.
      if (stream >= main.streamSizes.size() || stream >= main.streamCrcs.size() ||
          stream >= main.streamFolders.size()) {
        listing.error = "more files than streams";
        listing.members.clear();
        return listing;
      }
      const std::size_t folder = main.streamFolders[stream];
      m.folder = folder;
      m.size = main.streamSizes[stream];
      m.crc = main.streamCrcs[stream];
      m.encrypted = checks[folder].encrypted;
      m.unsupportedMethod = checks[folder].unsupported;
      // Takes the running maximum, while encryption and method come from the member's own folder
      // alone.
      m.memory = memoryUpTo[folder];
      m.directory = e.directoryAttribute;
      ++stream;
    }
    listing.members.push_back(std::move(m));
  }
  return listing;
}

}  // namespace nolt::archive
