// SPDX-License-Identifier: MIT
// The examination of the files of a directory tree: the walk, the kind of
// each file, and its images read and identified by the readers of each
// kind. Every image found goes to the ImageSink.
#pragma once

#include <cstdint>
#include <string>

#include "base/services.h"
#include "catalog/rom_table.h"
#include "scan/archive_passes.h"
#include "scan/gzip_image.h"
#include "scan/identifier.h"
#include "scan/image_sink.h"
#include "scan/plain_image.h"
#include "scan/scan_rules.h"
#include "scan/scan_session.h"

namespace nolt::scan {

class Scanner {
 public:
  // The scan reads the table (what images are, and which archive members
  // need not be unpacked); it changes only the session and what it hands
  // to the sink.
  Scanner(const base::Services& services, const ScanRules& rules, const catalog::RomTable& table, ScanSession& session,
          ImageSink& sink);
  Scanner(const Scanner&) = delete;
  Scanner& operator=(const Scanner&) = delete;

  // Walks the tree at root, descending as the rules say. In the second
  // walk of an in-place rename only files whose names hold the temporary
  // marker are examined.
  void walk(const std::string& root, bool secondWalk = false);

  // One file: its images found by the end of its name, read and
  // identified.
  void examineFile(const std::string& directory, const std::string& name, std::uint32_t length);

 private:
  const base::Services& services_;
  const ScanRules& rules_;
  Identifier identifier_;
  PlainImageReader plain_;
  GzipImageReader gzip_;
  ArchiveExaminer archives_;
};

}  // namespace nolt::scan
