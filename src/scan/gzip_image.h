// SPDX-License-Identifier: MIT
// Files whose names end in ".gz": the image a gzip file holds, identified
// from its trailer in list runs and from its data otherwise; a file that
// is not gzip data is read plainly when its name has an image extension.
#pragma once

#include <cstdint>
#include <string>

#include "scan/identifier.h"
#include "scan/plain_image.h"
#include "scan/scan_session.h"

namespace nolt::scan {

class GzipImageReader {
 public:
  GzipImageReader(const base::Services& services, const ScanRules& rules, ScanSession& session,
                  Identifier& identifier, PlainImageReader& plain)
      : services_(services), rules_(rules), session_(session), identifier_(identifier), plain_(plain) {}

  void read(const std::string& directory, const std::string& name, std::uint32_t length);

 private:
  const base::Services& services_;
  const ScanRules& rules_;
  ScanSession& session_;
  Identifier& identifier_;
  PlainImageReader& plain_;
};

}  // namespace nolt::scan
