// SPDX-License-Identifier: MIT
// Plain image files, read whole into the work buffer and identified.
#pragma once

#include <cstdint>
#include <string>

#include "base/services.h"
#include "scan/identifier.h"
#include "scan/work_buffer.h"

namespace nolt::scan {

class PlainImageReader {
 public:
  PlainImageReader(const base::Services& services, WorkBuffer& work, Identifier& identifier)
      : services_(services), work_(work), identifier_(identifier) {}

  // The file name in directory, of length bytes as listed.
  void read(const std::string& directory, const std::string& name, std::uint32_t length);

 private:
  const base::Services& services_;
  WorkBuffer& work_;
  Identifier& identifier_;
};

}  // namespace nolt::scan
