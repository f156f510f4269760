// SPDX-License-Identifier: MIT
// The members of the archives libarchive decodes: 7z archives, RAR 5
// archives, and the RAR 2.9-4 members of RAR archives, listed from our own
// reading of their headers. A member that is not decoded gets a line in
// its kind's log (Nolt_7Z or Nolt_RAR).
#pragma once

#if NOLTSV_LIBARCHIVE

#include <cstdint>
#include <string>

#include "base/services.h"
#include "scan/member_source.h"
#include "scan/scan_session.h"

namespace nolt::scan {

// An archive whose headers cannot be read is logged and read as a plain
// image; one whose headers are encrypted is logged and skipped.
OpenedArchive openSevenZipMembers(const base::Services& services, ScanSession& session, const ArchiveFile& file);
OpenedArchive openRar5Members(const base::Services& services, ScanSession& session, const ArchiveFile& file);

// A member of a RAR 1.5-4 archive packed by RAR 2.9 or later: the first
// member of that name (as our own reader lists it), decoded into into (size
// bytes). False after its log line, which names it by displayName, when it
// was not decoded.
bool unpackNewerRarMember(const base::Services& services, ScanSession& session, const ArchiveFile& file,
                          const std::string& memberName, const std::string& displayName, std::uint32_t size,
                          std::uint8_t* into);

}  // namespace nolt::scan

#endif  // NOLTSV_LIBARCHIVE
