// SPDX-License-Identifier: MIT
// What one walk of the directory tree holds while it examines files: the
// buffer each image is read into, zlib, the RAR reader's state, and the
// logs of the scan. The walk owns it; nothing of it outlives the walk.
#pragma once

#include <cstdio>

#include "archive/rar/rar_reader.h"
#include "archive/zlib_api.h"
#include "base/services.h"
#include "base/output_files.h"
#include "scan/work_buffer.h"

namespace nolt::scan {

struct ScanLogs {
  ScanLogs(const base::Services& services, const base::OutputPlaces& places)
      : scanListing("SVScan", services, places),
        zipErrors("Nolt_ZIP", services, places),
        rarErrors("Nolt_RAR", services, places),
        sevenZipErrors("Nolt_7Z", services, places) {}

  base::Log scanListing;
  base::Log zipErrors;
  base::Log rarErrors;
  base::Log sevenZipErrors;

  // Closes every log that is open; a close that loses data is reported on err.
  void close(std::FILE* err) {
    for (base::Log* log : {&scanListing, &zipErrors, &rarErrors, &sevenZipErrors}) log->close(err);
  }
};

struct ScanSession {
  ScanSession(const base::Services& services, const base::OutputPlaces& places) : logs(services, places) {}
  ScanSession(const ScanSession&) = delete;
  ScanSession& operator=(const ScanSession&) = delete;

  WorkBuffer work;
  // What the table in use holds: a DAT's may be large, and an outside
  // library's decoders then get that much less, as they do for a work
  // buffer grown past its first size.
  std::size_t tableBytes = 0;
  archive::ZlibApi zlib;
  archive::RarReader rar;
  ScanLogs logs;
};

}  // namespace nolt::scan
