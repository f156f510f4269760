// SPDX-License-Identifier: MIT
#include "scan/zip_members.h"

#include <cstdio>
#include <vector>

namespace nolt::scan {

namespace {

using archive::ZipEntry;
using archive::ZipFailure;

// Holds the opened archive from construction until release(), so unpack() may be called only
// before that; names, sizes and CRCs stay readable afterwards. entries_ and facts_ are filled in
// step, and one index serves both.
class ZipMembers : public MemberSource {
 public:
  ZipMembers(const base::Services& services, ScanSession& session, std::unique_ptr<archive::ZipArchive> zip,
             std::string name)
      : services_(services), session_(session), zip_(std::move(zip)), name_(std::move(name)) {
    // The whole central directory is in memory already; a directory that
    // ends early keeps the entries before the fault.
    while (const ZipEntry* entry = archive::nextZipEntry(*zip_, listingEnd_)) {
      entries_.push_back(*entry);
      facts_.push_back({entry->displayName(), entry->uncompressedSize, entry->crc});
    }
  }

  const MemberStyle& style() const override { return kZipStyle; }
  std::size_t count() const override { return entries_.size(); }
  const MemberFacts& member(std::size_t i) const override { return facts_[i]; }
  // An entry with an empty name is not listed but keeps its place, so the indexes of the others do
  // not shift.
  bool listed(std::size_t i) const override { return entries_[i].fileNameLength != 0; }
  bool hasData(std::size_t) const override { return true; }

  bool unpack(std::size_t i, std::uint8_t* into) override {
    ZipFailure failure;
    // Zero means success here; any other result leaves its reason in failure, which is reported
    // before the caller sees false.
    if (archive::readZipEntry(session_.zlib, *zip_, entries_[i], into, failure) == 0) return true;
    reportZipFailure(services_, session_.logs.zipErrors, name_, failure);
    return false;
  }

  // Can be called after a complete listing as well: with no step in listingEnd_ the report returns
  // at once.
  void reportListingEnd() override { reportZipFailure(services_, session_.logs.zipErrors, name_, listingEnd_); }

  void release() override { zip_.reset(); }

 private:
  const base::Services& services_;
  ScanSession& session_;
  std::unique_ptr<archive::ZipArchive> zip_;
  std::string name_;
  std::vector<ZipEntry> entries_;
  std::vector<MemberFacts> facts_;
  // Its initializer runs before the constructor's body, so the listing loop there can already
  // write to it.
  ZipFailure listingEnd_;  // why the directory ended early, if it did
};

}  // namespace

OpenedArchive openZipMembers(const base::Services& services, ScanSession& session, const ArchiveFile& file) {
  ZipFailure failure;
  std::unique_ptr<archive::ZipArchive> zip = archive::openZip(*services.fs, file.path, failure);
  if (!zip) {
    reportZipFailure(services, session.logs.zipErrors, file.name, failure);
    return {nullptr, /*readAsPlain=*/true};
  }
  // The archive moves into the source, which from then on owns it; only the name, not the path,
  // goes along for the reports.
  return {std::make_unique<ZipMembers>(services, session, std::move(zip), file.name), false};
}

void reportZipFailure(const base::Services& services, base::Log& zipErrors, const std::string& name,
                      const ZipFailure& failure) {
  if (!failure.step) return;
  // Has to come before the line() call below, while isOpen() still tells of earlier errors only.
  // With two failures that both carry a detail, the first logs just its step and the second logs
  // detail and step.
  if (!failure.detail.empty() && zipErrors.isOpen()) zipErrors.append(failure.detail);
  // The console gets the general text, the log the step.
  std::fprintf(services.console.out, "Error in zipfile %s\n%s\n", name.c_str(), failure.general);
  zipErrors.line("Error in zipfile %s: %s\n", name.c_str(), failure.step);
}

}  // namespace nolt::scan
