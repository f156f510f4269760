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
#include "organise/zip_image.h"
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

bool collectFile(const base::Services& services, bool quiet, const Candidate& image, const std::string& prefix,
                 const std::function<MoveResult(const std::string&)>& put, const std::string& archiveName) {
  const std::string& name = image.name;
  const bool movable = isPlainName(name);
  const std::string& placed = put ? archiveName : name;
  std::string dir = prefix;
  for (int attempt = 0; attempt < kCollectAttempts; ++attempt) {
    const std::string target = dir + placed;
    if (!quiet) std::fprintf(services.console.out, "Moving [%s] to [%s]\n", name.c_str(), target.c_str());
    if (movable && (put ? put(target) : services.fs->moveNoReplace(image.path(), target)) == MoveResult::Done) return true;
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

bool RenameEngine::renameImage(const Candidate& image, int entry, const base::Digest& hash,
                               std::span<const std::uint8_t> bytes) {
  const base::RunOptions& o = options_;
  if (o.mode == base::RunMode::Collect) {
    // Known and unknown images alike; nothing logged, counted or created.
    collect(image, entry, bytes);
    return entry >= 0;
  }
  if (entry < 0) return false;
  if (!targetSetupDone_ && !setUpTargets(image.directory)) return false;

  logChange(changeLog_, services_.console.out, o.quiet, o.changeLog, o.names, image.name,
            db_.table->displayName(entry));

  if (o.mode != base::RunMode::List && !(o.zip ? zipFile(entry, image, bytes) : placeFile(entry, image))) return false;

  // A parked file was counted in the first walk.
  if (!secondPass_) catalog::countCopy(db_, entry, image.length, hash);
  return true;
}

// A collection directory that does not exist is said once, on standard
// error, and no move is tried: every attempt would fail. An image inside an
// archive is no file of its own and is named once as staying where it is.
void RenameEngine::collect(const Candidate& image, int entry, std::span<const std::uint8_t> bytes) {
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
  if (!options_.zip) {
    collectFile(services_, options_.quiet, image, collectionDir_);
    return;
  }
  // The archive keeps the image's name; it is written in the tree, beside
  // the image, so that the run's journal holds it, then moved.
  if (!isPlainName(image.name)) return;
  if (bytes.size() != image.length) {
    std::fprintf(services_.console.err, "Cannot zip %s: its image was not read; it stays where it is\n", image.name.c_str());
    return;
  }
  const std::string archiveName = base::withoutExtension(image.name) + ".zip";
  std::string ownExtension = base::toLower(base::extensionOf(image.fromContainer() ? image.innerName : image.name));
  if (ownExtension == ".") ownExtension.clear();
  const std::string member = base::withoutExtension(image.fromContainer() ? image.innerName : image.name) + ownExtension;
  const std::optional<std::string> temp =
      writeZip(image, base::joinPath(image.directory, archiveName), member, bytes,
               entry >= 0 ? db_.table->hash(entry) : base::Digest{});
  if (!temp) return;
  std::string at;
  const bool placed = collectFile(services_, options_.quiet, image, collectionDir_,
                                  [&](const std::string& to) {
                                    const MoveResult r = services_.fs->moveNoReplace(*temp, to);
                                    if (r == MoveResult::Done) at = to;
                                    return r;
                                  },
                                  archiveName);
  if (plan_) plan_->hide({});
  if (placed && plan_) plan_->zipped(image.path(), at);
  if (!placed) {
    services_.fs->removeFile(*temp);
    std::fprintf(services_.console.err, "Cannot zip %s: its archive has no place; it stays where it is\n", image.name.c_str());
    return;
  }
  keepSource(image);
}

std::optional<std::string> RenameEngine::writeZip(const Candidate& image, const std::string& beside,
                                                  const std::string& member, std::span<const std::uint8_t> bytes,
                                                  const base::Digest& hash) {
  const std::string temp = base::replacementTemporary(beside, platform::processId());
  // A plan's lines show the archive placed, not the steps behind it.
  if (plan_) plan_->hide(temp);
  const std::string why = writeCheckedZip(*services_.fs, zlib_, temp, {member, bytes, hash});
  if (why.empty()) return temp;
  if (plan_) plan_->hide({});
  services_.fs->removeFile(temp);
  std::fprintf(services_.console.err, "Cannot zip %s: %s; it stays where it is\n", image.name.c_str(), why.c_str());
  return std::nullopt;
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

// Sends what stands for the image, whose target was taken (or denied),
// into the duplicates directory as dupesName, under a numbered name when
// that one is taken too. False when the directory cannot be created.
bool RenameEngine::moveToDupes(const Candidate& image, const std::string& takenTarget, const std::string& dupesName,
                               const Put& put, Placed& placed) {
  const base::RunOptions& o = options_;
  if (!o.quiet) {
    // A parked file is shown by the name it had, not its temporary one.
    const auto parked = parkedFrom_.find(image.path());
    const std::string& original = parked != parkedFrom_.end() ? parked->second : image.name;
    std::fprintf(services_.console.out, "File %s already exists (Original: %s)\n", takenTarget.c_str(), original.c_str());
  }
  const std::string dupesDir = dupesDirName();
  if (!makeTargetDirectory(services_, image.directory, dupesDir)) return false;
  std::string target = dupesDir + platform::kSeparator + dupesName;
  MoveResult r = put(target);
  while (isTakenOrDenied(r)) {
    std::optional<std::string> next = nextNumberedName(services_.console.out, target);
    if (!next) break;  // the file stays where it is
    target = *next;
    r = put(target);
  }
  if (r == MoveResult::Done) placed = target;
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
  if (image.fromContainer() && !o.zip) {
    target += image.containerExt;
  } else if (pattern && !pattern->extension.empty()) {
    target += '.';
    target += pattern->extension;
  } else {
    const std::string& own = image.fromContainer() ? image.innerName : image.name;
    target += base::toLower(base::extensionOf(own.substr(own.find_last_of("/\\") + 1)));
  }
  return target;
}

// The name as the separator and force63 rules leave it must still be one
// file name, on every system: "sep/" or nosep can make one that is not out
// of a name that was. Said when it is not.
bool RenameEngine::nameUsable(int index, const Candidate& image) const {
  if (options_.move) return true;
  const std::string name = targetBaseName(options_.names, db_.table->displayName(index));
  const catalog::NameProblem problem = catalog::checkFileName(name, catalog::kMaxDisplayName);
  if (problem == catalog::NameProblem::None) return true;
  std::fprintf(services_.console.out, "Cannot rename %s: its new name \"%s\" cannot be used: %s\n", image.name.c_str(),
               name.c_str(), std::string(catalog::nameProblemText(problem)).c_str());
  return false;
}

// Moves a known image to its target; parks it or sends it to the
// duplicates directory when the target is taken. False only when the
// duplicates directory cannot be created.
bool RenameEngine::placeFile(int index, const Candidate& image) {
  if (!nameUsable(index, image)) return true;
  const std::string dupesName = options_.move ? image.name
                                              : std::string(db_.table->displayName(index)) + base::extensionOf(image.name);
  Placed placed;
  return placeAt(image, targetOf(index, image), dupesName,
                 [&](const std::string& to) {
                   return services_.fs->moveNoReplace(image.path(), base::joinPath(image.directory, to));
                 },
                 placed);
}

// Puts what stands for the image at target; parks it or sends it to the
// duplicates directory when the target is taken. placed tells where it
// went. False only when the duplicates directory cannot be created.
bool RenameEngine::placeAt(const Candidate& image, const std::string& target, const std::string& dupesName,
                           const Put& put, Placed& placed) {
  const base::RunOptions& o = options_;
  // Any failure other than taken or denied goes unreported; the file stays.
  MoveResult r = put(target);
  if (r == MoveResult::Done) placed = target;
  if (!isTakenOrDenied(r)) return true;
  if (r == MoveResult::Taken && o.inplace && !secondPass_) {
    // The holder of the name may itself still be waiting for its new name:
    // park the file and let the second walk try again.
    const std::size_t cut = target.find(platform::kSeparator);
    const std::string tempName = base::kTempMarker + target.substr(cut + 1);
    const std::string temp = std::string(".") + platform::kSeparator + tempName;
    tempNamesUsed_ = true;
    r = put(temp);
    if (r == MoveResult::Done) {
      placed = temp;
      parkedFrom_.emplace(base::joinPath(image.directory, tempName), image.name);
    }
    if (!isTakenOrDenied(r)) return true;
  }
  return moveToDupes(image, target, dupesName, put, placed);
}

// A zip run: the image is written as a TorrentZip archive of one member,
// named as the target with its own extension, at the target with ".zip";
// once the archive is in place its source goes into SVZipped/. An archive
// that already is that archive is placed as it is, never written again.
bool RenameEngine::zipFile(int index, const Candidate& image, std::span<const std::uint8_t> bytes) {
  const base::RunOptions& o = options_;
  if (!nameUsable(index, image)) return true;
  const std::string own = targetOf(index, image);
  const std::string target = base::withoutExtension(own) + ".zip";
  const std::string stem = base::withoutExtension(own.substr(own.find_last_of(platform::kSeparator) + 1));
  // The member keeps the image's own extension (none when it has none);
  // move names the target after the archive or gzip file itself.
  std::string ownExtension = base::extensionOf(own);
  if (o.move && image.fromContainer())
    ownExtension = base::toLower(base::extensionOf(image.innerName.substr(image.innerName.find_last_of("/\\") + 1)));
  if (ownExtension == ".") ownExtension.clear();
  const std::string member = stem + ownExtension;
  const std::string dupesName = (o.move ? base::withoutExtension(image.name) : std::string(db_.table->displayName(index))) + ".zip";
  Placed placed;

  std::FILE* err = services_.console.err;
  const std::optional<bool> inForm =
      image.origin == base::Container::Zip ? isTorrentZipOf(*services_.fs, image.path(), member) : false;
  if (!inForm) {
    std::fprintf(err, "Cannot zip %s: it cannot be read; it stays where it is\n", image.name.c_str());
    return true;
  }
  if (*inForm) {
    return placeAt(image, target, dupesName,
                   [&](const std::string& to) {
                     return services_.fs->moveNoReplace(image.path(), base::joinPath(image.directory, to));
                   },
                   placed);
  }
  if (bytes.size() != image.length) {
    std::fprintf(err, "Cannot zip %s: its image was not read; it stays where it is\n", image.name.c_str());
    return true;
  }
  // Written beside the target, under a name no user's file has.
  const std::optional<std::string> temp =
      writeZip(image, base::joinPath(image.directory, target), member, bytes, db_.table->hash(index));
  if (!temp) return true;
  const bool setUp = placeAt(image, target, dupesName,
                             [&](const std::string& to) {
                               return services_.fs->moveNoReplace(*temp, base::joinPath(image.directory, to));
                             },
                             placed);
  if (plan_) plan_->hide({});
  if (!placed) {
    services_.fs->removeFile(*temp);
    if (setUp) std::fprintf(err, "Cannot zip %s: its archive has no place; it stays where it is\n", image.name.c_str());
    return setUp;
  }
  if (plan_) plan_->zipped(image.path(), base::joinPath(image.directory, *placed));
  keepSource(image);
  return true;
}

// The source of an archive written goes, under its own name, into
// SVZipped/ in the start directory, which later walks pass by; when that
// name is taken, under the next free numbered name.
void RenameEngine::keepSource(const Candidate& image) {
  std::FILE* err = services_.console.err;
  const std::string dir = base::joinPath(startDir_, zippedDirName());
  if (!zippedDirReady_) {
    if (!makeTargetDirectory(services_, startDir_, zippedDirName())) return;
    const std::string marker = base::joinPath(dir, kNoScanMarker);
    if (!services_.fs->exists(marker)) {
      const std::unique_ptr<platform::File> file = services_.fs->open(marker, platform::OpenMode::CreateNew);
      if (!file || !file->close()) {
        std::fprintf(err, "Cannot write %s; %s stays where it is\n", marker.c_str(), image.name.c_str());
        return;
      }
    }
    zippedDirReady_ = true;
  }
  std::string name = image.name;
  MoveResult r = services_.fs->moveNoReplace(image.path(), base::joinPath(dir, name));
  while (isTakenOrDenied(r)) {
    std::optional<std::string> next = nextNumberedName(services_.console.out, name);
    if (!next) break;
    name = *next;
    r = services_.fs->moveNoReplace(image.path(), base::joinPath(dir, name));
  }
  if (r != MoveResult::Done)
    std::fprintf(err, "Cannot move %s into %s; it stays where it is\n", image.name.c_str(), zippedDirName().c_str());
}

}  // namespace nolt::organise
