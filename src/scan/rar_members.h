// SPDX-License-Identifier: MIT
// The members of a RAR archive: RAR 1.5 to 2.0 members through our own
// reader, later ones and RAR 5 archives through libarchive. What is not
// unpacked, or unpacks to another length or CRC than the archive records,
// gets a line in Nolt_RAR.
#pragma once

#include <string>

#include "base/services.h"
#include "scan/member_source.h"
#include "scan/scan_session.h"

namespace nolt::scan {

// An archive our own reader lists nothing of is read as a plain image.
OpenedArchive openRarMembers(const base::Services& services, ScanSession& session, const ArchiveFile& file);

}  // namespace nolt::scan
