// The ZIP reader as a run uses it: every failure it returns is printed and
// logged by the scan side, so tests see the run's messages.
#pragma once

#include <memory>
#include <string>

#include "app/run_context.h"
#include "archive/zip/zip_reader.h"
#include "scan/archive_handling.h"

namespace zip_test {

inline std::unique_ptr<ZipArchive> openZip(RunContext& ctx, const std::string& path) {
  ZipFailure failure;
  std::unique_ptr<ZipArchive> archive = ::openZip(*ctx.fs, path, failure);
  reportZipFailure(ctx, path, failure);
  return archive;
}

inline const ZipEntry* nextZipEntry(RunContext& ctx, ZipArchive& archive) {
  ZipFailure failure;
  const ZipEntry* entry = ::nextZipEntry(archive, failure);
  reportZipFailure(ctx, archive.path, failure);
  return entry;
}

inline int readZipEntry(RunContext& ctx, ZipArchive& archive, const ZipEntry& entry, std::uint8_t* buffer) {
  ZipFailure failure;
  const int result = ::readZipEntry(ctx.zlib, archive, entry, buffer, failure);
  reportZipFailure(ctx, archive.path, failure);
  return result;
}

inline void closeZip(std::unique_ptr<ZipArchive> archive) { archive.reset(); }

}  // namespace zip_test
