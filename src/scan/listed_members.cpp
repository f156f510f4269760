// SPDX-License-Identifier: MIT
#if NOLTSV_LIBARCHIVE

#include "scan/listed_members.h"

#include <algorithm>
#include <memory>

#include "archive/libarchive/libarchive_reader.h"
#include "archive/libarchive/rar_headers.h"
#include "archive/rar/rar_reader.h"

namespace nolt::scan {

namespace {

using archive::Extracted;

using archive::Listing;
using archive::Member;
using archive::MemberDecoder;
using archive::Outcome;

// Puts archives listed and decoded through libarchive behind the MemberSource interface.
// openListed() opens a file, lists its members and moves both into a ListedMembers, which is then
// asked by index for facts and bytes until release(). unpackNewerRarMember() is a path of its own:
// it lists the RAR file anew, decodes one member found by name and keeps nothing afterwards. Both
// fit their decoder into what the session's memory leaves of the budget, and log a member that
// fails to decode.
base::Log& logOf(ScanSession& session, base::Container format) {
  return format == base::Container::SevenZip ? session.logs.sevenZipErrors : session.logs.rarErrors;
}
const char* logPrefix(base::Container format) { return format == base::Container::SevenZip ? "7z" : "unrar"; }

// The decoders' budget, less what the run holds beyond the usual: the
// table and a work buffer grown for larger images, so that the whole run
// stays within its bound.
std::size_t decoderBudget(const ScanSession& session) {
  std::size_t held = session.tableBytes;
  // Only growth counts: a buffer 1000 bytes over its initial capacity takes 1000 bytes off the
  // budget, one at or below it takes nothing.
  if (session.work.capacity > WorkBuffer::kInitialCapacity) held += session.work.capacity - WorkBuffer::kInitialCapacity;
  // The test comes before the subtraction because the sizes are unsigned: a held amount above the
  // budget would wrap round to a huge allowance.
  return held >= archive::kDecoderBudget ? 0 : archive::kDecoderBudget - held;
}

// A size as identification takes it: a member of 4 GiB or more is refused
// by its size anyway.
std::uint32_t sizeOf(const Member& m) { return m.size > UINT32_MAX ? UINT32_MAX : std::uint32_t(m.size); }

// One line in the archive kind's log for a member that was not decoded.
void logNotDecoded(base::Log& log, base::Container format, const std::string& archive, const std::string& name, const Member& m,
                   const Extracted& x) {
  const char* who = logPrefix(format);
  const char* a = archive.c_str();
  const char* n = name.c_str();
  const std::string why = x.detail.empty() ? "" : " (" + x.detail + ")";
  switch (x.outcome) {
    // Not reached from the callers here, which return on Done before they log.
    case Outcome::Done: break;
    case Outcome::NoData: log.line("%s: %s in %s has no data of its own, not unpacked\n", who, n, a); break;
    case Outcome::Encrypted: log.line("%s: %s in %s is encrypted, not unpacked%s\n", who, n, a, why.c_str()); break;
    case Outcome::Volume:
      log.line("%s: %s in %s is split across volumes, not unpacked%s\n", who, n, a, why.c_str());
      break;
    case Outcome::Method: log.line("%s: %s in %s uses an unsupported method, not unpacked\n", who, n, a); break;
    case Outcome::Memory:
      // The declared size is rounded up to whole MiB, so that one just over the limit does not
      // print as equal to it: 64 MiB and 1 byte shows as 65.
      log.line("%s: %s in %s declares %llu MiB of decoder memory, more than %llu MiB, not unpacked\n", who, n, a,
               static_cast<unsigned long long>((m.memory + (1u << 20) - 1) >> 20),
               static_cast<unsigned long long>(archive::kMemoryLimit >> 20));
      break;
    case Outcome::Failed: log.line("%s: error unpacking %s: %s: %s\n", who, a, n, x.detail.c_str()); break;
  }
}

class ListedMembers : public MemberSource {
 public:
  ListedMembers(ScanSession& session, std::string name, std::unique_ptr<platform::File> file, Listing listing)
      : session_(session), name_(std::move(name)), file_(std::move(file)), listing_(std::move(listing)) {
    // facts_ runs parallel to listing_.members: one index serves both, so no member may be left
    // out here, not even a directory.
    for (const Member& m : listing_.members) facts_.push_back({m.name, sizeOf(m), m.crc});
    // Built from the fields, since the parameters of the same meaning have been moved from by now.
    decoder_ = std::make_unique<MemberDecoder>(*file_, listing_, decoderBudget(session));
  }

  const MemberStyle& style() const override {
    return listing_.format == base::Container::SevenZip ? kSevenZipStyle : kRarStyle;
  }
  std::size_t count() const override { return facts_.size(); }
  const MemberFacts& member(std::size_t i) const override { return facts_[i]; }

  // 7z entries are looked at as ZIP entries (a name, and not a directory);
  // RAR 5 members as RAR members (a size, and no stored CRC of 0). Links and
  // copies have no bytes to look at.
  bool listed(std::size_t i) const override {
    const Member& m = listing_.members[i];
    if (m.directory || m.noData) return false;
    if (listing_.format == base::Container::SevenZip) return !m.name.empty();
    // A member with no recorded CRC counts as 1 here and is listed; only a CRC recorded as 0 drops
    // it.
    return m.size != 0 && m.crc.value_or(1) != 0;
  }
  bool hasData(std::size_t i) const override {
    const Member& m = listing_.members[i];
    return !m.directory && !m.noData;
  }

  // Because of this, worthUnpacking() passes over a member smaller than kSmallestImage unless the
  // table's entries give its size.
  bool decodedByLibrary(std::size_t) const override { return true; }

  // The caller provides room for sizeOf(m) bytes at into; examine() does so through roomFor()
  // before each call.
  bool unpack(std::size_t i, std::uint8_t* into) override {
    const Member& m = listing_.members[i];
    // Worked out again for each member, because the work buffer may have grown since the decoder
    // was built, leaving less for it.
    decoder_->setBudget(decoderBudget(session_));
    const Extracted x = decoder_->extract(i, into, sizeOf(m));
    if (x.outcome == Outcome::Done) return true;
    logNotDecoded(logOf(session_, listing_.format), listing_.format, name_, m.name, m, x);
    return false;
  }

  // Ends unpacking for good, as decoder_ is null afterwards; the names, sizes and style can still
  // be asked for. The decoder goes first because it was built on the open file.
  void release() override {
    decoder_.reset();
    file_.reset();
  }

 private:
  ScanSession& session_;
  std::string name_;  // the archive's, for the log
  std::unique_ptr<platform::File> file_;
  Listing listing_;
  std::vector<MemberFacts> facts_;
  std::unique_ptr<MemberDecoder> decoder_;
};

OpenedArchive openListed(const base::Services& services, ScanSession& session, const ArchiveFile& listed,
                         base::Container format) {
  std::unique_ptr<platform::File> file = services.fs->open(listed.path, platform::OpenMode::Read);
  Listing listing;
  if (file) {
    listing = archive::listArchive(*file, format, decoderBudget(session));
  } else {
    // Joins the path of a listing that failed: one log line, then the plain reading is offered.
    listing.error = "cannot be opened";
  }
  base::Log& log = logOf(session, format);
  // Tested before the error, so an archive with encrypted headers gets this line alone even if
  // listing.error is set too.
  if (listing.headersEncrypted) {
    log.line("%s: %s has encrypted headers, skipped\n", logPrefix(format), listed.name.c_str());
    return {};
  }
  if (!listing.error.empty()) {
    log.line("%s: error reading %s: %s\n", logPrefix(format), listed.name.c_str(), listing.error.c_str());
    // examine() then hands the file to the plain reader, provided its own name has an image
    // extension.
    return {nullptr, /*readAsPlain=*/true};
  }
  return {std::make_unique<ListedMembers>(session, listed.name, std::move(file), std::move(listing)), false};
}

}  // namespace

OpenedArchive openSevenZipMembers(const base::Services& services, ScanSession& session, const ArchiveFile& file) {
  return openListed(services, session, file, base::Container::SevenZip);
}

OpenedArchive openRar5Members(const base::Services& services, ScanSession& session, const ArchiveFile& file) {
  return openListed(services, session, file, base::Container::Rar5);
}

// False without a log line when the file cannot be opened or holds no such member; a member that
// is found but not decoded is logged. memberName is what is searched for, displayName only what
// the log shows. The caller provides size bytes at into.
bool unpackNewerRarMember(const base::Services& services, ScanSession& session, const ArchiveFile& rarFile,
                          const std::string& memberName, const std::string& displayName, std::uint32_t size,
                          std::uint8_t* into) {
  std::unique_ptr<platform::File> file = services.fs->open(rarFile.path, platform::OpenMode::Read);
  if (!file) return false;
  const Listing listing = archive::listRar4(*file);
  // The first member of that name, as our own reader picks it.
  const auto found = std::find_if(listing.members.begin(), listing.members.end(),
                                  [&](const Member& m) { return archive::rarNamesMatch(m.name, memberName); });
  if (found == listing.members.end()) return false;
  // Declared after file and listing, so it is destroyed before the two it was built on.
  MemberDecoder decoder(*file, listing, decoderBudget(session));
  // The distance from the start of the list is the member's index, which is how the decoder is
  // told which one to extract.
  const Extracted x = decoder.extract(std::size_t(found - listing.members.begin()), into, size);
  if (x.outcome == Outcome::Done) return true;
  logNotDecoded(session.logs.rarErrors, base::Container::Rar, rarFile.name, displayName, *found, x);
  return false;
}

}  // namespace nolt::scan

#endif  // NOLTSV_LIBARCHIVE
