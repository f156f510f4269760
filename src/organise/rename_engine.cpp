// SPDX-License-Identifier: MIT
#include "organise/rename_engine.h"

#include <cstdio>

#include "base/paths.h"
#include "base/system.h"
#include "base/text.h"
#include "catalog/dat_table.h"
#include "organise/change_log.h"
#include "organise/target_dirs.h"
#include "organise/target_name.h"
#include "platform/platform.h"

namespace nolt::organise {

namespace {

using base::Candidate;
using platform::MoveResult;

// kept on purpose: ten attempts, one more underscore each.
constexpr int kCollectAttempts = 10;

bool isTakenOrDenied(MoveResult r) { return r == MoveResult::Taken || r == MoveResult::Denied; }

// Collect names may come from inside an archive; only a plain name of the
// image's directory may be moved, never one that points elsewhere.
bool isPlainName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  return name.find('/') == std::string::npos && name.find('\\') == std::string::npos;
}

}  // namespace

bool collectFile(const base::Services& services, bool quiet, const Candidate& image, const std::string& prefix) {
  const std::string& name = image.name;
  const bool movable = isPlainName(name);
  std::string dir = prefix;
  for (int attempt = 0; attempt < kCollectAttempts; ++attempt) {
    const std::string target = dir + name;
    if (!quiet) std::fprintf(services.console.out, "Moving [%s] to [%s]\n", name.c_str(), target.c_str());
    if (movable && services.fs->moveNoReplace(image.path(), target) == MoveResult::Done) return true;
    dir += '_';
  }
  return false;
}

// kept on purpose: the count runs in the last two characters, whatever they
// were, so duplicates directories of earlier runs number on.
std::optional<std::string> nextNumberedName(std::FILE* out, const std::string& name) {
  std::string buf = name;
  const std::size_t n = buf.size();
  // Fewer than two characters hold no counter at all.
  if (n < 2 || (buf[n - 1] == '9' && buf[n - 2] == '9')) {
    std::fprintf(out, "Out of temp filenames!\n");
    return std::nullopt;
  }
  char& last = buf[n - 1];
  char& before = buf[n - 2];
  const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
  bool carry = false;
  if (!isDigit(last)) {
    last = '0';
  } else if (last == '9') {
    last = '0';
    carry = true;
  } else {
    ++last;
  }
  // "99" was refused above, so a carried-into digit is at most '8'.
  if (carry) before = isDigit(before) ? char(before + 1) : '1';
  return buf;
}

bool RenameEngine::renameImage(const Candidate& image, int entry, const base::Digest& hash) {
  const base::RunOptions& o = options_;
  if (o.mode == base::RunMode::Collect) {
    // Known and unknown images alike; nothing logged, counted or created.
    collect(image);
    return entry >= 0;
  }
  if (entry < 0) return false;
  if (!targetSetupDone_ && !setUpTargets(image.directory)) return false;

  logChange(changeLog_, services_.console.out, o.quiet, o.changeLog, o.names, image.name,
            db_.table->displayName(entry));

  if (o.mode != base::RunMode::List && !placeFile(entry, image)) return false;

  // A parked file was counted in the first walk.
  if (!secondPass_) catalog::countCopy(db_, entry, image.length, hash);
  return true;
}

// A collection directory that does not exist is said once, on standard
// error, and no move is tried: every attempt would fail. An image inside an
// archive is no file of its own and is named once as staying where it is.
void RenameEngine::collect(const Candidate& image) {
  if (!collectionExists_) {
    collectionExists_ = services_.fs->isDirectory(collectionDir_);
    if (!*collectionExists_) {
      std::fprintf(services_.console.err, "Cannot collect: the collection directory %s does not exist\n",
                   collectionDir_.c_str());
    }
  }
  if (!*collectionExists_) return;
  if (!image.archive.empty()) {
    if (!options_.quiet) {
      std::fprintf(services_.console.out, "Cannot collect [%s]: it lies inside [%s]\n", image.name.c_str(),
                   image.archive.c_str());
    }
    return;
  }
  collectFile(services_, options_.quiet, image, collectionDir_);
}

// The one-time setup, in the directory of the first known image: the
// rename directory (not in place) and the pattern directories. False
// when the rename directory cannot be made; never tried again.
bool RenameEngine::setUpTargets(const std::string& directory) {
  const base::RunOptions& o = options_;
  targetSetupDone_ = true;
  if (o.mode == base::RunMode::List) return true;
  if (!o.inplace && !makeTargetDirectory(services_, directory, renameDirName())) return false;
  if (!o.move && o.dirs && info_.loaded) createPatternDirs(services_, o.quiet, info_.patterns, directory);
  return true;
}

// Sends a file whose target was taken (or denied) into the duplicates
// directory, under a numbered name when that one is taken too. False when
// the directory cannot be created.
bool RenameEngine::moveToDupes(int index, const Candidate& image, const std::string& takenTarget) {
  const base::RunOptions& o = options_;
  const std::string& currentName = image.name;
  if (!o.quiet) {
    // A parked file is shown by the name it had, not its temporary one.
    const auto parked = parkedFrom_.find(image.path());
    const std::string& original = parked != parkedFrom_.end() ? parked->second : currentName;
    std::fprintf(services_.console.out, "File %s already exists (Original: %s)\n", takenTarget.c_str(), original.c_str());
  }
  const std::string dupesDir = dupesDirName();
  if (!makeTargetDirectory(services_, image.directory, dupesDir)) return false;
  std::string target = dupesDir + platform::kSeparator;
  if (o.move) {
    target += currentName;
  } else {
    target += db_.table->displayName(index);
    target += base::extensionOf(currentName);
  }
  MoveResult r = services_.fs->moveNoReplace(image.path(), base::joinPath(image.directory, target));
  while (isTakenOrDenied(r)) {
    std::optional<std::string> next = nextNumberedName(services_.console.out, target);
    if (!next) break;  // the file stays where it is
    target = *next;
    r = services_.fs->moveNoReplace(image.path(), base::joinPath(image.directory, target));
  }
  return true;
}

// Where a known image goes, relative to its directory, as the messages
// show it.
std::string RenameEngine::targetOf(int index, const Candidate& image) const {
  const base::RunOptions& o = options_;
  std::string target = o.inplace ? std::string(".") : renameDirName();
  target += platform::kSeparator;
  if (o.move) return target + image.name;
  const catalog::DirPattern* pattern = nullptr;
  if (o.dirs && info_.loaded) {
    const int p = catalog::matchPattern(info_, *db_.table, index);
    if (p >= 0 && std::size_t(p) < info_.patterns.size()) pattern = &info_.patterns[std::size_t(p)];
  }
  if (pattern) target += pattern->directory;
  target += targetBaseName(o.names, db_.table->displayName(index));
  if (image.fromContainer()) {
    target += image.containerExt;
  } else if (pattern && !pattern->extension.empty()) {
    target += '.';
    target += pattern->extension;
  } else {
    target += base::toLower(base::extensionOf(image.name));
  }
  return target;
}

// Moves a known image to its target; parks it or sends it to the
// duplicates directory when the target is taken. False only when the
// duplicates directory cannot be created.
bool RenameEngine::placeFile(int index, const Candidate& image) {
  const base::RunOptions& o = options_;
  if (!o.move) {
    // The name as the separator and force63 rules leave it must still be
    // one file name, on every system: "sep/" or nosep can make one that
    // is not out of a name that was.
    const std::string name = targetBaseName(o.names, db_.table->displayName(index));
    const catalog::NameProblem problem = catalog::checkFileName(name, catalog::kMaxDisplayName);
    if (problem != catalog::NameProblem::None) {
      std::fprintf(services_.console.out, "Cannot rename %s: its new name \"%s\" cannot be used: %s\n",
                   image.name.c_str(), name.c_str(), std::string(catalog::nameProblemText(problem)).c_str());
      return true;
    }
  }
  const std::string target = targetOf(index, image);
  // Any failure other than taken or denied goes unreported; the file stays.
  MoveResult r = services_.fs->moveNoReplace(image.path(), base::joinPath(image.directory, target));
  if (!isTakenOrDenied(r)) return true;
  if (r == MoveResult::Taken && o.inplace && !secondPass_) {
    // The holder of the name may itself still be waiting for its new name:
    // park the file and let the second walk try again.
    const std::size_t cut = target.find(platform::kSeparator);
    const std::string tempName = base::kTempMarker + target.substr(cut + 1);
    const std::string temp = std::string(".") + platform::kSeparator + tempName;
    tempNamesUsed_ = true;
    r = services_.fs->moveNoReplace(image.path(), base::joinPath(image.directory, temp));
    if (r == MoveResult::Done) parkedFrom_.emplace(base::joinPath(image.directory, tempName), image.name);
    if (!isTakenOrDenied(r)) return true;
  }
  return moveToDupes(index, image, target);
}

}  // namespace nolt::organise
