// SPDX-License-Identifier: MIT
// Scaffolding shared by the fuzz targets: one scratch directory per
// process, where each input is written as the file the reader under test
// opens, and the services and places of a run in it.
#pragma once

#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "base/services.h"
#include "base/output_files.h"
#include "platform/platform.h"

class FuzzScratch {
 public:
  explicit FuzzScratch(const char* tag) {
    // TMPDIR may point at a memory file system: the durable writes' syncs
    // would otherwise make the disk, not the code, the limit.
    const char* tmp = std::getenv("TMPDIR");
    std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/noltsv-fuzz-" + tag + "-XXXXXX";
    if (!mkdtemp(tmpl.data())) std::abort();
    dir_ = tmpl + nolt::platform::kSeparator;
    sink_ = std::fopen("/dev/null", "w");
    if (!sink_) std::abort();
  }
  ~FuzzScratch() {
    std::fclose(sink_);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  FuzzScratch(const FuzzScratch&) = delete;
  FuzzScratch& operator=(const FuzzScratch&) = delete;

  // Writes the input as name in the scratch directory; returns its path.
  std::string write(const char* name, const std::uint8_t* data, std::size_t size) const {
    const std::string path = dir_ + name;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();
    if (size > 0 && std::fwrite(data, 1, size, f) != size) std::abort();
    std::fclose(f);
    return path;
  }

  // Services whose console goes to /dev/null, and places whose start and
  // program directories are the scratch directory.
  void setUp(nolt::base::Services& services, nolt::base::OutputPlaces& places) const {
    services.console.out = services.console.err = sink_;
    places.startDir = dir_.substr(0, dir_.size() - 1);
    places.home = dir_;
  }

  const std::string& dir() const { return dir_; }

 private:
  std::string dir_;  // ends with the separator
  std::FILE* sink_ = nullptr;
};
