// SPDX-License-Identifier: MIT
// Gives identified image files their canonical names and places: rename,
// move, in-place rename, list counting and the collect move. The engine
// keeps the state of the run's renaming: whether the target directories
// were set up, whether files were parked under temporary names for a
// second walk, and the change log.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>

#include "archive/zlib_api.h"
#include "base/candidate.h"
#include "base/digest.h"
#include "base/output_files.h"
#include "base/run_options.h"
#include "base/services.h"
#include "catalog/info_config.h"
#include "catalog/rom_database.h"
#include "organise/plan_steps.h"

namespace nolt::organise {

class RenameEngine {
 public:
  // The engine reads the options and NoltInfo.cfg; it moves files, counts
  // the copies it places in db and writes the change log in places.
  // In a plan, plan shows the archives a zip run would write.
  RenameEngine(const base::Services& services, const base::RunOptions& options, const catalog::InfoConfig& info,
               catalog::RomDatabase& db, const base::OutputPlaces& places, PlanSteps* plan = nullptr)
      : services_(services),
        options_(options),
        info_(info),
        db_(db),
        collectionDir_(places.collectionDir),
        startDir_(places.startDir.empty() ? std::string(".") : places.startDir),
        changeLog_("SVLog", services, places),
        plan_(plan) {}
  RenameEngine(const RenameEngine&) = delete;
  RenameEngine& operator=(const RenameEngine&) = delete;

  // Gives an identified image file, the entry of the table it is (or -1),
  // its canonical name or place; hash is the one taken to tell it, where
  // one was, and bytes the image's, where they were read (a zip run writes
  // them). True when it is a known entry (and no directory setup failed).
  bool renameImage(const base::Candidate& image, int entry, const base::Digest& hash = {},
                   std::span<const std::uint8_t> bytes = {});

  // Files were parked under temporary names; a second walk of the start
  // directory gives them their names.
  bool tempNamesUsed() const { return tempNamesUsed_; }
  // In the second walk files are neither parked again nor counted again.
  void startSecondPass() { secondPass_ = true; }

  // The rename directory and the pattern directories were set up, or
  // their setup was tried (it is never tried again).
  bool targetSetupDone() const { return targetSetupDone_; }

  // Closes the change log; a close that loses data is reported on err.
  void closeLog(std::FILE* err) { changeLog_.close(err); }

 private:
  // Puts what stands for the image at a target (relative to its
  // directory), as the run asks: a move of the file, or of the archive
  // written for it.
  using Put = std::function<platform::MoveResult(const std::string& target)>;
  // Where the image ended, relative to its directory; nothing when it stayed.
  using Placed = std::optional<std::string>;

  bool setUpTargets(const std::string& directory);
  std::string targetOf(int index, const base::Candidate& image) const;
  bool nameUsable(int index, const base::Candidate& image) const;
  bool placeFile(int index, const base::Candidate& image);
  bool placeAt(const base::Candidate& image, const std::string& target, const std::string& dupesName,
               const Put& put, Placed& placed);
  bool moveToDupes(const base::Candidate& image, const std::string& takenTarget, const std::string& dupesName,
                   const Put& put, Placed& placed);
  bool zipFile(int index, const base::Candidate& image, std::span<const std::uint8_t> bytes);
  void keepSource(const base::Candidate& image);
  void collect(const base::Candidate& image, int entry, std::span<const std::uint8_t> bytes);
  // Writes the archive of an image at a temporary name in its own
  // directory; the temporary, or nothing after the line that says why.
  std::optional<std::string> writeZip(const base::Candidate& image, const std::string& beside, const std::string& member,
                                      std::span<const std::uint8_t> bytes, const base::Digest& hash);

  const base::Services& services_;
  const base::RunOptions& options_;
  const catalog::InfoConfig& info_;
  catalog::RomDatabase& db_;
  std::string collectionDir_;
  std::string startDir_;
  base::Log changeLog_;
  PlanSteps* plan_;
  archive::ZlibApi zlib_;  // reads back the archives written
  bool targetSetupDone_ = false;
  bool tempNamesUsed_ = false;
  bool secondPass_ = false;
  // Parked files by their temporary paths: the names they had when the
  // run began, which the second walk's messages show.
  std::map<std::string, std::string> parkedFrom_;
  std::optional<bool> collectionExists_;  // told at the first collect
  bool zippedDirReady_ = false;           // SVZipped/ and its marker are there
};

// Next numbered variant of name (last two characters count up), or nothing
// when they are used up (after printing the notice on out).
std::optional<std::string> nextNumberedName(std::FILE* out, const std::string& name);

// The collect move: up to ten attempts to move the image's file to prefix
// + its name, one more underscore after the prefix for each failed
// attempt. A name that could leave its directory (holds a separator, or
// is "." or "..") is never moved. True when the file was moved. The caller
// has made sure the image is a file and prefix a directory that exists.
// With a zip run's put, what is moved is the archive written for the image,
// named archiveName.
bool collectFile(const base::Services& services, bool quiet, const base::Candidate& image, const std::string& prefix,
                 const std::function<platform::MoveResult(const std::string& target)>& put = {},
                 const std::string& archiveName = {});

}  // namespace nolt::organise
