// SPDX-License-Identifier: MIT
// The members of one archive as the two passes over it see them, whatever
// the kind of archive: their names, sizes and recorded CRCs, and the
// unpacking of one member into the work buffer. ZIP, RAR (our own reader
// and the members libarchive decodes) and 7z archives each give one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "base/container.h"

namespace nolt::scan {

// An archive file: where the file system finds it, and the name the
// run reports it by (its name in its directory).
struct ArchiveFile {
  std::string path;
  std::string name;
};

struct MemberFacts {
  std::string name;
  std::uint32_t size = 0;  // UINT32_MAX for a member of 4 GiB or more
  std::optional<std::uint32_t> crc;  // as the archive records it
};

// How an archive kind shows in the names and messages of the passes.
struct MemberStyle {
  base::Container origin = base::Container::Zip;
  const char* containerExt = ".zip";
  // Which notice an archive holding a program gets when it would be renamed.
  bool rarNotices = false;
  // A member the first pass could not unpack is reported on the console.
  bool reportsReadErrors = false;
  // Scan runs report a member as "rar-ARCHIVE -MEMBER-" rather than by its
  // own name.
  bool wrapsScanNames = false;
};

inline constexpr MemberStyle kZipStyle{base::Container::Zip, ".zip", /*rarNotices=*/false,
                                       /*reportsReadErrors=*/true, /*wrapsScanNames=*/false};
inline constexpr MemberStyle kRarStyle{base::Container::Rar, ".rar", /*rarNotices=*/true,
                                       /*reportsReadErrors=*/false, /*wrapsScanNames=*/true};
inline constexpr MemberStyle kSevenZipStyle{base::Container::SevenZip, ".7z", /*rarNotices=*/false,
                                            /*reportsReadErrors=*/true, /*wrapsScanNames=*/false};

class MemberSource {
 public:
  virtual ~MemberSource() = default;

  virtual const MemberStyle& style() const = 0;
  virtual std::size_t count() const = 0;
  virtual const MemberFacts& member(std::size_t index) const = 0;
  // The first pass counts the member and looks at its name.
  virtual bool listed(std::size_t index) const = 0;
  // The member has bytes of its own (it is no directory, link or copy).
  virtual bool hasData(std::size_t index) const = 0;
  // The member is decoded by an outside library (libarchive), which is fed
  // no member that cannot be an image.
  virtual bool decodedByLibrary(std::size_t) const { return false; }
  // Writes the member's size bytes to into. False, after the kind's own
  // reports, when they could not be had.
  virtual bool unpack(std::size_t index, std::uint8_t* into) = 0;
  // Reports how the listing ended, when it ended early: after the first
  // pass, and again when the rename pass finds no image.
  virtual void reportListingEnd() {}
  // Lets go of the archive file, which the rename engine may then move.
  virtual void release() {}
};

// What opening an archive gave: its members, or nothing, and then whether
// the file is to be read as a plain image instead (when its name has an
// image extension).
struct OpenedArchive {
  std::unique_ptr<MemberSource> source;
  bool readAsPlain = false;
};

}  // namespace nolt::scan
