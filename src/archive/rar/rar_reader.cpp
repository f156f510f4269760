// SPDX-License-Identifier: MIT
#include "archive/rar/rar_reader.h"

#include <algorithm>
#include <span>
#include <array>
#include <new>
#include <utility>

#include "base/byte_order.h"

namespace nolt::archive {

namespace {

constexpr std::size_t kMarkerSize = kRarMarker.size();
constexpr std::size_t kArchiveHeaderSize = 13;
constexpr std::size_t kBlockHeaderSize = 32;
constexpr std::uint8_t kBlockFile = 0x74;
constexpr std::uint8_t kBlockEnd = 0x77;
constexpr std::uint16_t kFlagHasData = 0x8000;
constexpr std::uint16_t kArchiveSolid = 0x0008;
// The oldest unpack version the reader takes.
constexpr std::uint8_t kMinVersion = 13;
constexpr std::uint32_t kMinHeaderSize = 7;
// Packed data are read from the archive in pieces of this size.
constexpr std::size_t kInputChunk = 64 * 1024;

constexpr std::array<std::uint8_t, kMarkerSize> kMarkerUnique = {'U', 'n', 'i', 'q', 'u', 'E', '!'};


// A block header; for a file block, entry holds what the listing shows.
struct RarBlockHeader {
  std::uint8_t type = 0;
  std::uint16_t flags = 0;
  std::uint16_t headerSize = 0;
  RarEntry entry;
};

// One operation's view of the open archive.
struct RarArchive {
  explicit RarArchive(platform::File& f) : file(f) {}
  platform::File& file;
  std::uint16_t archiveFlags = 0;
  std::uint16_t archiveHeaderSize = 0;
  RarBlockHeader header;  // entry.name is cut at 259 bytes and at a NUL byte
  std::int32_t blockPos = 0;  // P, where the current block starts
  std::int32_t nextPos = 0;   // N, where the block after it starts
};

// Positions are 32-bit signed file offsets, compared as such.
std::int32_t wrap32(std::uint32_t v) { return static_cast<std::int32_t>(v); }

// A negative position is refused without moving, as a C library seek does.
bool seekTo(platform::File& file, std::int64_t pos) { return pos >= 0 && file.seek(static_cast<std::uint64_t>(pos)); }

bool openArchive(RarArchive& a) {
  if (!a.file.seek(0)) return false;
  std::array<std::uint8_t, kMarkerSize> marker{};
  if (platform::readFully(a.file, marker.data(), marker.size()) != marker.size()) return false;
  // Any other first seven bytes: walked from offset 7 with no archive flag.
  if (marker != kRarMarker && marker != kMarkerUnique) return true;
  std::array<std::uint8_t, kArchiveHeaderSize> head{};
  if (platform::readFully(a.file, head.data(), head.size()) != head.size()) return false;
  a.archiveFlags = base::loadLe16(&head[3]);
  a.archiveHeaderSize = base::loadLe16(&head[5]);
  // The rest of the header is skipped from where the file stands; a size
  // below 13 moves back. A failed move is not an error.
  seekTo(a.file, static_cast<std::int64_t>(a.file.position()) + a.archiveHeaderSize -
                     static_cast<std::int64_t>(kArchiveHeaderSize));
  return true;
}

// Finds the next file header from the current position. False when the
// walk ends (end of data, an end block, a bad size or position).
bool walkToFileHeader(RarArchive& a) {
  for (;;) {
    a.blockPos = wrap32(static_cast<std::uint32_t>(a.file.position()));
    // Bytes past a short final read count as zero.
    std::array<std::uint8_t, kBlockHeaderSize> raw{};
    if (platform::readFully(a.file, raw.data(), raw.size()) == 0) return false;
    RarBlockHeader& h = a.header;
    RarEntry& e = h.entry;
    h.type = raw[2];
    h.flags = base::loadLe16(&raw[3]);
    h.headerSize = base::loadLe16(&raw[5]);
    e.packedSize = base::loadLe32(&raw[7]);
    e.unpackedSize = base::loadLe32(&raw[11]);
    e.hostOs = raw[15];
    e.fileCrc = base::loadLe32(&raw[16]);
    e.fileTime = base::loadLe32(&raw[20]);
    e.unpackVersion = raw[24];
    e.method = raw[25];
    e.nameSize = base::loadLe16(&raw[26]);
    e.attributes = base::loadLe32(&raw[28]);
    e.encrypted = (h.flags & kRarFileEncrypted) != 0;
    e.continuedFromVolume = (h.flags & kRarFileFromPrevious) != 0;
    e.continuesInVolume = (h.flags & kRarFileToNext) != 0;
    if (h.headerSize < kMinHeaderSize) return false;
    std::uint32_t next = static_cast<std::uint32_t>(a.blockPos) + h.headerSize;
    if (h.flags & kFlagHasData) next += e.packedSize;
    a.nextPos = wrap32(next);
    if (a.nextPos <= a.blockPos) return false;
    if (h.type == kBlockFile) {
      e.unicodeName.clear();
      if (h.flags & kRarFileUnicodeName) {
        // The Unicode name may lie past the cut, so the whole field is read.
        std::vector<std::uint8_t> field(e.nameSize);
        field.resize(platform::readFully(a.file, field.data(), field.size()));
        e.unicodeName = rarUnicodeName(field.data(), field.size());
        if (!seekTo(a.file, std::int64_t{a.blockPos} + kBlockHeaderSize)) return false;
      }
      e.nameSize = static_cast<std::uint16_t>(std::min<std::size_t>(e.nameSize, kRarMaxName));
      std::array<char, kRarMaxName> nameBuf{};
      const std::size_t got = platform::readFully(a.file, nameBuf.data(), e.nameSize);
      e.name.assign(nameBuf.data(), std::find(nameBuf.data(), nameBuf.data() + got, '\0'));
      return true;
    }
    if (h.type == kBlockEnd) return false;
    if (!seekTo(a.file, a.nextPos)) return false;
  }
}

std::string foldName(const std::string& s) {
  std::string out = s.substr(0, 512);
  for (char& c : out) {
    if (c == '\\' || c == '/') {
      c = '_';
    } else if (c >= 'a' && c <= 'z') {
      c = static_cast<char>(c - 'a' + 'A');
    }
  }
  return out;
}

// The wanted name as the archive's names are held: cut at 259 and at a NUL.
std::string cutName(const std::string& s) {
  return s.substr(0, std::min(s.find('\0'), kRarMaxName));
}

bool versionAccepted(std::uint8_t v) { return v >= kMinVersion && v <= kRar20Version; }

// Hands the member's packed data, which start at the file's position, to
// the decoder a piece at a time: never more than packedSize bytes, and the
// end of the file ends them too.
void decodeMember(RarUnpacker& u, RarUnpackJob& job, platform::File& file, std::vector<std::uint8_t>& input) {
  std::uint32_t left = job.packedSize;
  job.feed.inputEnd = left == 0;
  while (rarUnpack(u, job) == RarUnpackStatus::NeedInput) {
    const std::size_t want = std::min<std::size_t>(left, input.size());
    const std::size_t got = platform::readFully(file, input.data(), want);
    left -= static_cast<std::uint32_t>(got);
    job.feed.nextIn = input.data();
    job.feed.availIn = got;
    job.feed.inputEnd = left == 0 || got < want;
  }
}

}  // namespace

// kept on purpose: backslash, slash and underscore are one character.
bool rarNamesMatch(const std::string& a, const std::string& b) { return foldName(a) == foldName(b); }

std::vector<RarEntry> rarListEntries(platform::File& archive) {
  std::vector<RarEntry> entries;
  RarArchive a(archive);
  if (!openArchive(a)) return entries;
  try {
    while (walkToFileHeader(a)) {
      entries.push_back(a.header.entry);
      if (!seekTo(a.file, a.nextPos)) break;
    }
  } catch (const std::bad_alloc&) {
    // Out of memory: the entries listed so far stand.
  }
  return entries;
}

void rarStartArchive(RarReader& reader) { reader.resume = RarResume{}; }

RarExtractResult rarExtractMember(RarReader& reader, platform::File& archive, const std::string& memberName,
                                  std::span<std::uint8_t> into) {
  RarExtractResult result;
  const std::string wanted = cutName(memberName);
  const std::string wantedKey = foldName(wanted);
  // Valid again only if this extraction ends where the next can go on.
  RarResume resume = std::exchange(reader.resume, RarResume{});
  RarArchive a(archive);
  if (!openArchive(a)) return result;
  RarUnpacker& u = reader.unpacker;
  try {
    if (u.window.size() != kRarWindowSize) u.window.assign(kRarWindowSize, 0);
    if (reader.input.size() != kInputChunk) reader.input.assign(kInputChunk, 0);
  } catch (const std::bad_alloc&) {
    return result;
  }
  const bool solid = (a.archiveFlags & kArchiveSolid) != 0;
  // A new reader would stop at the first member of the wanted name: going
  // on is the same only when none of the members walked has it.
  bool goOn = resume.valid && std::find(resume.walkedNames.begin(), resume.walkedNames.end(), wantedKey) ==
                                  resume.walkedNames.end();
  if (goOn && !seekTo(a.file, resume.nextPos)) {
    goOn = false;
    if (!openArchive(a)) return result;
  }
  // A member continues the decoder state only of a member decoded in this
  // same pass over a solid archive.
  bool decodedBefore = goOn && solid && resume.decodedBefore;
  if (!decodedBefore) rarFreshUnpacker(u);
  std::vector<std::string> walked;
  if (goOn) walked = std::move(resume.walkedNames);
  if (!walkToFileHeader(a)) return result;

  std::vector<std::uint8_t> buffer;
  std::uint8_t* out = nullptr;  // the matched member's bytes: into, or buffer
  std::uint32_t delivered = 0;
  for (;;) {
    const RarBlockHeader& h = a.header;
    const RarEntry& e = h.entry;
    try {
      walked.push_back(foldName(e.name));
    } catch (const std::bad_alloc&) {
      return result;
    }
    const bool matched = walked.back() == wantedKey;
    if (matched && e.encrypted) return result;
    if (matched) {
      try {
        // The caller's buffer, where the member fits: a large image is then
        // held once, not twice.
        if (e.unpackedSize <= into.size()) {
          std::fill_n(into.data(), e.unpackedSize, std::uint8_t{0});
          out = into.data();
          buffer.clear();
        } else {
          buffer.assign(e.unpackedSize, 0);
          out = buffer.data();
        }
      } catch (const std::bad_alloc&) {
        return result;
      }
      delivered = 0;
    }
    if (solid || matched) {
      if (!versionAccepted(e.unpackVersion)) return result;
      // Packed data start after the whole header, whatever part of the name was read.
      const std::int32_t dataPos = wrap32(static_cast<std::uint32_t>(a.blockPos) + h.headerSize);
      if (e.method == kRarMethodStored) {
        if (matched && seekTo(a.file, dataPos)) {
          const std::size_t want = std::min(e.packedSize, e.unpackedSize);
          delivered = static_cast<std::uint32_t>(platform::readFully(a.file, out, want));
        }
      } else {
        RarUnpackJob job;
        job.packedSize = e.packedSize;
        job.unpackedSize = e.unpackedSize;
        job.flags = decodedBefore ? h.flags : static_cast<std::uint16_t>(h.flags & ~kRarFlagSolidMember);
        job.match = matched;
        job.output = matched ? out : nullptr;
        if (!seekTo(a.file, dataPos)) job.packedSize = 0;
        decodeMember(u, job, a.file, reader.input);
        decodedBefore = true;
        if (matched) delivered = job.delivered;
      }
    }
    const bool nextReached = seekTo(a.file, a.nextPos);
    if (!nextReached && !matched) return result;
    if (matched) {
      if (nextReached) reader.resume = RarResume{true, a.nextPos, decodedBefore, std::move(walked)};
      result.ok = true;
      result.buffer = std::move(buffer);
      result.inInto = out != nullptr && out == into.data() && !into.empty();
      result.size = e.unpackedSize;
      result.length = delivered;
      return result;
    }
    if (!walkToFileHeader(a)) return result;
  }
}

}  // namespace nolt::archive
