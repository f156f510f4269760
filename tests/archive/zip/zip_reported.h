// SPDX-License-Identifier: MIT
// The ZIP reader as a run uses it: every failure it returns is printed and
// logged by the scan side, so tests see the run's messages.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "archive/zip/zip_reader.h"
#include "base/output_files.h"
#include "scan/zip_members.h"
#include "support/test_support.h"

namespace zip_test {

using nolt::archive::ZipArchive;
using nolt::archive::ZipEntry;
using nolt::archive::ZipFailure;

// A run in dir, with its console captured, the ZIP error log and zlib.
struct Reporting {
  explicit Reporting(const std::filesystem::path& dir) : run(dir, dir) {}
  testing_support::TestRun run;
  nolt::base::Log zipErrors{"Nolt_ZIP", run.services, run.places};
  nolt::archive::ZlibApi zlib;

  void report(const std::string& path, const ZipFailure& failure) {
    nolt::scan::reportZipFailure(run.services, zipErrors, path, failure);
  }
};

inline std::unique_ptr<ZipArchive> openZip(Reporting& r, const std::string& path) {
  ZipFailure failure;
  std::unique_ptr<ZipArchive> archive = nolt::archive::openZip(*r.run.services.fs, path, failure);
  r.report(path, failure);
  return archive;
}

inline const ZipEntry* nextZipEntry(Reporting& r, ZipArchive& archive) {
  ZipFailure failure;
  const ZipEntry* entry = nolt::archive::nextZipEntry(archive, failure);
  r.report(archive.path, failure);
  return entry;
}

inline int readZipEntry(Reporting& r, ZipArchive& archive, const ZipEntry& entry, std::uint8_t* buffer) {
  ZipFailure failure;
  const int result = nolt::archive::readZipEntry(r.zlib, archive, entry, buffer, failure);
  r.report(archive.path, failure);
  return result;
}

inline void closeZip(std::unique_ptr<ZipArchive> archive) { archive.reset(); }

}  // namespace zip_test
