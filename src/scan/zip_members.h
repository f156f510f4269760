// SPDX-License-Identifier: MIT
// The members of a ZIP archive, read by our own ZIP reader; its failures
// printed and kept in Nolt_ZIP.
#pragma once

#include <string>

#include "archive/zip/zip_reader.h"
#include "base/services.h"
#include "base/output_files.h"
#include "scan/member_source.h"
#include "scan/scan_session.h"

namespace nolt::scan {

// A ZIP archive that cannot be opened is reported and read as a plain image.
OpenedArchive openZipMembers(const base::Services& services, ScanSession& session, const ArchiveFile& file);

// Prints a failure of the ZIP reader (also under quiet) and appends its
// step to the ZIP error log, naming the archive by name; a detail line
// goes before it, but only into a log that an earlier error already
// opened. No step: nothing to report.
void reportZipFailure(const base::Services& services, base::Log& zipErrors, const std::string& name,
                      const archive::ZipFailure& failure);

}  // namespace nolt::scan
