// SPDX-License-Identifier: MIT
// The two passes over the members of a ZIP, RAR or 7z archive: the first
// counts the images (and in list and scan runs identifies every one); in
// the runs that rename, an archive of one image and no program goes on to
// a rename pass that identifies that image under the archive's own name.
#pragma once

#include <cstdint>
#include <string>

#include "base/container.h"
#include "catalog/rom_table.h"
#include "scan/identifier.h"
#include "scan/member_source.h"
#include "scan/plain_image.h"
#include "scan/scan_session.h"

namespace nolt::scan {

class ArchiveExaminer {
 public:
  // The table tells which members' recorded CRCs are known, so that they
  // need not be unpacked.
  ArchiveExaminer(const base::Services& services, const ScanRules& rules, const catalog::RomTable& table,
                  ScanSession& session, Identifier& identifier, PlainImageReader& plain, ImageSink& sink)
      : services_(services),
        rules_(rules),
        table_(table),
        session_(session),
        identifier_(identifier),
        plain_(plain),
        sink_(sink) {}

  // kind is Zip, Rar or SevenZip, as the file's name ends.
  void examine(base::Container kind, const std::string& directory, const std::string& name, std::uint32_t length);

 private:
  bool unpackMember(MemberSource& source, std::size_t index, const base::Candidate& image);
  bool wantsRenamePass(const MemberSource& source, const std::string& directory, const std::string& archive,
                       bool programSeen, int imageCount);
  bool roomFor(std::uint32_t size);
  bool knownByRecordedCrc(std::uint32_t crc, std::uint32_t size) const;

  const base::Services& services_;
  const ScanRules& rules_;
  const catalog::RomTable& table_;
  ScanSession& session_;
  Identifier& identifier_;
  PlainImageReader& plain_;
  ImageSink& sink_;
};

}  // namespace nolt::scan
