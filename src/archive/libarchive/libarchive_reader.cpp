// SPDX-License-Identifier: MIT
#include "archive/libarchive/libarchive_reader.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "archive/libarchive/libarchive_api.h"
#include "archive/libarchive/rar_headers.h"
#include "archive/libarchive/sevenzip_header.h"
#include "base/crc32.h"
#include "platform/platform.h"

namespace nolt::archive {

namespace {

// What libarchive reads: pieces of the archive file and a few bytes of our
// own, one after the other. A RAR member is handed over as the archive's
// head, its own block and an end block, so libarchive never reads what
// lies beyond that member in this file or in another volume.
class PieceStream {
 public:
  PieceStream(platform::File& file) : file_(file), fileSize_(file.size().value_or(0)) {}

  void addRange(Range r) {
    const std::uint64_t start = std::min(r.offset, fileSize_);
    const std::uint64_t length = std::min(r.length, fileSize_ - start);
    pieces_.push_back({start, length, {}});
    total_ += length;
  }
  void addBytes(std::vector<std::uint8_t> bytes) {
    total_ += bytes.size();
    pieces_.push_back({0, bytes.size(), std::move(bytes)});
  }

  static la_ssize_t read(::archive* a, void* self, const void** out) {
    auto& s = *static_cast<PieceStream*>(self);
    *out = s.buffer_.data();
    std::uint64_t at = s.pos_;
    for (const Piece& p : s.pieces_) {
      if (at >= p.length) {
        at -= p.length;
        continue;
      }
      const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(p.length - at, s.buffer_.size()));
      if (!p.bytes.empty()) {
        std::memcpy(s.buffer_.data(), p.bytes.data() + at, n);
      } else if (!s.file_.seek(p.offset + at) || platform::readFully(s.file_, s.buffer_.data(), n) != n) {
        libarchive().set_error(a, EIO, "read error");
        return -1;
      }
      s.pos_ += n;
      return static_cast<la_ssize_t>(n);
    }
    return 0;
  }
  static la_int64_t skip(::archive*, void* self, la_int64_t request) {
    auto& s = *static_cast<PieceStream*>(self);
    const std::uint64_t n = std::min<std::uint64_t>(std::uint64_t(std::max<la_int64_t>(request, 0)), s.total_ - s.pos_);
    s.pos_ += n;
    return static_cast<la_int64_t>(n);
  }
  static la_int64_t seek(::archive*, void* self, la_int64_t offset, int whence) {
    auto& s = *static_cast<PieceStream*>(self);
    const la_int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? la_int64_t(s.pos_) : la_int64_t(s.total_);
    const la_int64_t to = base + offset;
    if (to < 0 || std::uint64_t(to) > s.total_) return ARCHIVE_FATAL;
    s.pos_ = std::uint64_t(to);
    return to;
  }

 private:
  struct Piece {
    std::uint64_t offset;
    std::uint64_t length;
    std::vector<std::uint8_t> bytes;  // when not empty, the piece itself
  };
  platform::File& file_;
  std::uint64_t fileSize_;
  std::vector<Piece> pieces_;
  std::uint64_t total_ = 0;
  std::uint64_t pos_ = 0;
  std::vector<std::uint8_t> buffer_ = std::vector<std::uint8_t>(64 * 1024);
};

std::vector<std::uint8_t> rar4EndBlock() {
  std::vector<std::uint8_t> b = {0, 0, 0x7B, 0x00, 0x40, 0x07, 0x00};
  const std::uint32_t crc = base::computeCrc32(0, b.data() + 2, 5);
  b[0] = std::uint8_t(crc);
  b[1] = std::uint8_t(crc >> 8);
  return b;
}

std::vector<std::uint8_t> rar5EndHeader() {
  // Header size 3: type 5 (end of archive), no header flags, no end flags.
  std::vector<std::uint8_t> b = {0, 0, 0, 0, 0x03, 0x05, 0x00, 0x00};
  const std::uint32_t crc = base::computeCrc32(0, b.data() + 4, 4);
  for (int i = 0; i < 4; ++i) b[i] = std::uint8_t(crc >> (8 * i));
  return b;
}

// libarchive set up for one format only, reading the stream.
::archive* openReader(const LibarchiveApi& la, base::Container format, PieceStream& stream) {
  ::archive* a = la.read_new();
  if (!a) return nullptr;
  int r = ARCHIVE_FATAL;
  switch (format) {
    case base::Container::Rar: r = la.support_format_rar(a); break;
    case base::Container::Rar5: r = la.support_format_rar5(a); break;
    case base::Container::SevenZip: r = la.support_format_7zip(a); break;
    default: break;  // no other kind is decoded here
  }
  if (r == ARCHIVE_OK) {
    la.set_read_callback(a, &PieceStream::read);
    la.set_skip_callback(a, &PieceStream::skip);
    la.set_seek_callback(a, &PieceStream::seek);
    la.set_callback_data(a, &stream);
    r = la.open1(a);
  }
  if (r != ARCHIVE_OK) {
    la.read_free(a);
    return nullptr;
  }
  return a;
}

std::string errorOf(::archive* a, const char* fallback) {
  const char* e = libarchive().error_string(a);
  return e && *e ? e : fallback;
}

// A packed 7z header is LZMA data: handed to libarchive's lzma filter with
// the 13-byte header of the .lzma format (properties, dictionary, size).
// No match reaches further back than the bytes already unpacked, so the
// dictionary given is the smallest power of two that holds them all,
// whatever the coder declares.
std::optional<std::vector<std::uint8_t>> unpackLzma(const std::uint8_t* properties, const std::vector<std::uint8_t>& packed,
                                                    std::uint64_t unpackedSize, std::size_t decoderBudget) {
  std::vector<std::uint8_t> alone(13 + packed.size());
  alone[0] = properties[0];
  std::uint32_t dictionary = 4096;
  while (dictionary < unpackedSize && dictionary < (1u << 31)) dictionary <<= 1;
  for (int i = 0; i < 4; ++i) alone[1 + i] = std::uint8_t(dictionary >> (8 * i));
  for (int i = 0; i < 8; ++i) alone[5 + i] = std::uint8_t(unpackedSize >> (8 * i));
  std::copy(packed.begin(), packed.end(), alone.begin() + 13);

  const LibarchiveApi& la = libarchive();
  const platform::MemoryBudget budget(decoderBudget);
  ::archive* a = la.read_new();
  if (!a) return std::nullopt;
  std::optional<std::vector<std::uint8_t>> result;
  archive_entry* entry;
  // Only the built-in decoder: never an external program.
  if (la.support_filter_lzma(a) == ARCHIVE_OK && la.support_format_raw(a) == ARCHIVE_OK &&
      la.open_memory(a, alone.data(), alone.size()) == ARCHIVE_OK && la.next_header(a, &entry) >= ARCHIVE_WARN) {
    std::vector<std::uint8_t> out(static_cast<std::size_t>(unpackedSize) + 1);
    std::size_t got = 0;
    for (;;) {
      const la_ssize_t n = la.read_data(a, out.data() + got, out.size() - got);
      if (n <= 0) {
        if (n == 0 && got == unpackedSize) {
          out.resize(got);
          result = std::move(out);
        }
        break;
      }
      got += std::size_t(n);
      if (got == out.size()) break;  // more than declared
    }
  }
  la.read_free(a);
  return result;
}

}  // namespace

Listing listArchive(platform::File& file, base::Container format, std::size_t decoderBudget) {
  // Rar, Rar5 or SevenZip; a 7z archive is told by what is left.
  switch (format) {
    case base::Container::Rar: return listRar4(file);
    case base::Container::Rar5: return listRar5(file);
    default: break;
  }
  // Most 7z headers are packed, and only the library unpacks them.
  if (!libarchive().loaded()) {
    Listing missing;
    missing.format = base::Container::SevenZip;
    missing.error = kLibarchiveMissing;
    return missing;
  }
  return listSevenZip(file, [decoderBudget](const std::uint8_t* properties, const std::vector<std::uint8_t>& packed,
                                            std::uint64_t unpackedSize) {
    return unpackLzma(properties, packed, unpackedSize, decoderBudget);
  });
}

struct MemberDecoder::Pass {
  explicit Pass(platform::File& file) : stream(file) {}
  ~Pass() {
    if (reader) libarchive().read_free(reader);
  }
  PieceStream stream;
  ::archive* reader = nullptr;
  std::size_t nextEntry = 0;  // libarchive's count of entries read so far
  bool reusable = false;      // holds the whole archive or solid stream
  std::size_t taken = 0;  // what the library holds for the pass
};

MemberDecoder::MemberDecoder(platform::File& file, const Listing& listing, std::size_t decoderBudget)
    : file_(file), listing_(listing), budget_(decoderBudget) {}
MemberDecoder::~MemberDecoder() = default;

Extracted MemberDecoder::refusal(std::size_t member) const {
  const Member& m = listing_.members[member];
  if (m.directory || m.noData) return {Outcome::NoData, {}, 0};
  if (m.encrypted) return {Outcome::Encrypted, {}, 0};
  if (m.continuedFromVolume || m.continuesInVolume) return {Outcome::Volume, {}, 0};
  if (m.unsupportedMethod) return {Outcome::Method, {}, 0};
  if (m.memory > kMemoryLimit) return {Outcome::Memory, {}, 0};
  if (listing_.solid && listing_.format != base::Container::SevenZip) {
    // Every member before it in the stream is decoded on the way.
    for (std::size_t i = 0; i < member; ++i) {
      const Member& before = listing_.members[i];
      if (before.encrypted) return {Outcome::Encrypted, "follows " + before.name + " in a solid archive", 0};
      if (before.continuedFromVolume || before.continuesInVolume)
        return {Outcome::Volume, "follows " + before.name + " in a solid archive", 0};
    }
  }
  return {Outcome::Done, {}, 0};
}

Extracted MemberDecoder::extract(std::size_t member, std::uint8_t* buffer, std::uint32_t size) {
  Extracted result = refusal(member);
  if (result.outcome != Outcome::Done) return result;
  // A pass that goes on keeps what it took: the budget is the whole pass's.
  const std::size_t taken = pass_ ? pass_->taken : 0;
  const std::size_t allowed = budget_ > taken ? budget_ - taken : 0;
  const platform::MemoryBudget budget(allowed);
  result = decode(member, buffer, size);
  // What this call took, or gave back (a pass it ended), is the pass's
  // now; the limit was the same either way.
  if (pass_) {
    const std::size_t left = budget.left();
    pass_->taken = left >= allowed + taken ? 0 : allowed + taken - left;
  }
  return result;
}

Extracted MemberDecoder::decode(std::size_t member, std::uint8_t* buffer, std::uint32_t size) {
  const LibarchiveApi& la = libarchive();
  if (!la.loaded()) return {Outcome::Failed, kLibarchiveMissing, 0};

  const bool rar = listing_.format != base::Container::SevenZip;
  const bool wholeArchive = !rar || listing_.solid;
  const std::size_t entry = rar ? (listing_.solid ? member : 0) : listing_.members[member].entryIndex;
  if (!pass_ || !pass_->reusable || !wholeArchive || pass_->nextEntry > entry) {
    pass_.reset();  // its memory goes back before a new pass takes any
    pass_ = std::make_unique<Pass>(file_);
    if (!rar) {
      pass_->stream.addRange({0, file_.size().value_or(0)});
    } else {
      pass_->stream.addRange(listing_.head);
      if (listing_.solid) {
        for (const Member& m : listing_.members) pass_->stream.addRange(m.block);
      } else {
        pass_->stream.addRange(listing_.members[member].block);
      }
      pass_->stream.addBytes(listing_.format == base::Container::Rar ? rar4EndBlock() : rar5EndHeader());
    }
    pass_->reusable = wholeArchive;
    pass_->reader = openReader(la, listing_.format, pass_->stream);
    if (!pass_->reader) {
      pass_.reset();
      return {Outcome::Failed, "libarchive could not open it", 0};
    }
  }

  ::archive* a = pass_->reader;
  archive_entry* header = nullptr;
  auto fail = [&](std::string why) {
    pass_.reset();
    return Extracted{Outcome::Failed, std::move(why), 0};
  };
  while (pass_->nextEntry <= entry) {
    const int r = la.next_header(a, &header);
    if (r == ARCHIVE_EOF) return fail("libarchive found fewer entries");
    if (r < ARCHIVE_WARN) return fail(errorOf(a, "damaged header"));
    const std::size_t passed = pass_->nextEntry++;
    if (passed == entry) break;
    // A member of the same stream is read through rather than skipped:
    // the library decodes it either way, and only a read is bounded (its
    // skip over a damaged stream can spin for ever).
    if (!sharesStream(passed, member)) {
      if (la.data_skip(a) < ARCHIVE_WARN) return fail(errorOf(a, "damaged data"));
    } else if (const std::optional<std::string> why = readData(a, nullptr, listing_.members[passed].size).error) {
      return fail(*why);
    }
  }
  if (!rar) {
    const char* name = la.entry_pathname_utf8(header);
    if (name && listing_.members[member].name != name) return fail("libarchive lists another entry in its place");
  }

  const Read read = readData(a, buffer, size);
  if (read.error) return fail(*read.error);
  if (read.got < size) {
    pass_.reset();
    return {Outcome::Failed, "less data than its header says", std::uint32_t(read.got)};
  }
  return {Outcome::Done, {}, std::uint32_t(read.got)};
}

bool MemberDecoder::sharesStream(std::size_t passed, std::size_t member) const {
  if (listing_.format != base::Container::SevenZip) return listing_.solid;
  const Member& p = listing_.members[passed];
  return !p.directory && p.size > 0 && p.folder == listing_.members[member].folder;
}

// Every call either ends the member, fails, or delivers bytes, and more
// bytes than the member declares fail it: the loop is bounded by the size.
MemberDecoder::Read MemberDecoder::readData(::archive* a, std::uint8_t* buffer, std::uint64_t size) const {
  const LibarchiveApi& la = libarchive();
  std::vector<std::uint8_t> discard(buffer ? 0 : 64 * 1024);
  Read read;
  for (;;) {
    std::uint8_t spare[1];
    std::uint8_t* into = spare;
    std::size_t room = sizeof spare;
    if (read.got < size) {
      into = buffer ? buffer + read.got : discard.data();
      room = std::size_t(std::min<std::uint64_t>(size - read.got, buffer ? size - read.got : discard.size()));
    }
    const la_ssize_t n = la.read_data(a, into, room);
    if (n < 0) {
      read.error = errorOf(a, "damaged data");
      break;
    }
    if (n == 0) break;
    if (into == spare) {
      read.error = "more data than its header says";
      break;
    }
    read.got += std::uint64_t(n);
  }
  return read;
}

}  // namespace nolt::archive
