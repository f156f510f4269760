// SPDX-License-Identifier: MIT
#include "organise/rename_engine.h"

#include <algorithm>
#include <cstdio>

#include "base/names.h"
#include "base/system.h"
#include "organise/change_log.h"
#include "organise/target_dirs.h"
#include "platform/platform.h"

namespace nolt::organise {

namespace {

using base::Candidate;
using platform::MoveResult;

constexpr int kCollectAttempts = 10;

std::string renameDirName() { return std::string(base::kSystemCode) + "Ren"; }
std::string dupesDirName() { return std::string(base::kSystemCode) + "Dupes"; }

void removeBlanks(std::string& text) { std::erase(text, ' '); }

// An existing directory is as good as a new one.
bool makeDirAccepted(platform::FileSystem& fs, const std::string& path) {
  const platform::MakeDirResult r = fs.makeDirectory(path);
  return r == platform::MakeDirResult::Created || r == platform::MakeDirResult::Exists;
}

bool isTakenOrDenied(MoveResult r) { return r == MoveResult::Taken || r == MoveResult::Denied; }

// Collect names may come from inside an archive; only a plain name of the
// current directory may be moved, never one that points elsewhere.
bool isPlainName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  return name.find('/') == std::string::npos && name.find('\\') == std::string::npos;
}

}  // namespace

std::string targetBaseName(const base::RunOptions& options, std::string_view display) {
  std::string name(display);
  if (options.force63 && name.size() > 60) {
    removeBlanks(name);
    if (name.size() > 59) name = name.substr(0, 21) + ".." + name.substr(name.size() - 36);
  }
  if (options.sep) {
    if (options.noSep) {
      removeBlanks(name);
    } else {
      std::replace(name.begin(), name.end(), ' ', options.sepChar);
    }
  }
  return name;
}

bool collectFile(const base::Services& services, bool quiet, const std::string& name, const std::string& prefix) {
  const bool movable = isPlainName(name);
  std::string dir = prefix;
  for (int attempt = 0; attempt < kCollectAttempts; ++attempt) {
    const std::string target = dir + name;
    if (!quiet) std::fprintf(services.console.out, "Moving [%s] to [%s]\n", name.c_str(), target.c_str());
    if (movable && services.fs->moveNoReplace(name, target) == MoveResult::Done) return true;
    dir += '_';
  }
  return false;
}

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

bool RenameEngine::renameImage(const std::string& crcText, const Candidate& image) {
  const std::string& currentName = image.name;
  const base::RunOptions& o = options_;
  const catalog::RomTable& table = *db_.table;
  const int index = catalog::findEntryByCrc(table, crcText, info_.crcKey, image.length);

  if (o.collect) {
    // Known and unknown images alike; nothing logged, counted or created.
    collectFile(services_, o.quiet, currentName, platform::collectionDirectory());
    return index >= 0;
  }
  if (index < 0) return false;

  if (!targetSetupDone_) {
    targetSetupDone_ = true;  // never retried, even after a failure
    if (!o.list) {
      if (!o.inplace) {
        const std::string renameDir = renameDirName();
        if (!makeDirAccepted(*services_.fs, renameDir)) {
          std::fprintf(services_.console.err, "Error creating dir: '%s'\n", renameDir.c_str());
          return false;
        }
      }
      if (!o.move && o.dirs && info_.loaded) createPatternDirs(services_, o.quiet, info_.patterns);
    }
  }

  logChange(changeLog_, services_.console.out, o, currentName, table.displayName(index));

  if (!o.list && !placeFile(index, image)) return false;

  // A parked file was counted in the first walk.
  if (!secondPass_) catalog::countCopy(db_, index);
  return true;
}

// Sends a file whose target was taken (or denied) into the duplicates
// directory, under a numbered name when that one is taken too. False when
// the directory cannot be created.
bool RenameEngine::moveToDupes(int index, const std::string& currentName, const std::string& takenTarget) {
  const base::RunOptions& o = options_;
  if (!o.quiet) {
    std::fprintf(services_.console.out, "File %s already exists (Original: %s)\n", takenTarget.c_str(), currentName.c_str());
  }
  const std::string dupesDir = dupesDirName();
  if (!makeDirAccepted(*services_.fs, dupesDir)) {
    std::fprintf(services_.console.err, "Error creating dir: '%s'\n", dupesDir.c_str());
    return false;
  }
  std::string target = dupesDir + platform::kSeparator;
  if (o.move) {
    target += currentName;
  } else {
    target += db_.table->displayName(index);
    target += base::extensionOf(currentName);
  }
  MoveResult r = services_.fs->moveNoReplace(currentName, target);
  while (isTakenOrDenied(r)) {
    std::optional<std::string> next = nextNumberedName(services_.console.out, target);
    if (!next) break;  // the file stays where it is
    target = *next;
    r = services_.fs->moveNoReplace(currentName, target);
  }
  return true;
}

// Moves a known image to its target; parks it or sends it to the
// duplicates directory when the target is taken. False only when the
// duplicates directory cannot be created.
bool RenameEngine::placeFile(int index, const Candidate& image) {
  const std::string& currentName = image.name;
  const base::RunOptions& o = options_;
  std::string target = o.inplace ? std::string(".") : renameDirName();
  target += platform::kSeparator;
  if (o.move) {
    target += currentName;
  } else {
    const catalog::DirPattern* pattern = nullptr;
    if (o.dirs && info_.loaded) {
      const int p = catalog::matchPattern(info_, *db_.table, index);
      if (p >= 0 && std::size_t(p) < info_.patterns.size()) pattern = &info_.patterns[std::size_t(p)];
    }
    if (pattern) target += pattern->directory;
    target += targetBaseName(o, db_.table->displayName(index));
    if (image.fromContainer()) {
      target += image.containerExt;
    } else if (pattern && !pattern->extension.empty()) {
      target += '.';
      target += pattern->extension;
    } else {
      target += base::toLower(base::extensionOf(currentName));
    }
  }

  // Any failure other than taken or denied goes unreported; the file stays.
  MoveResult r = services_.fs->moveNoReplace(currentName, target);
  if (!isTakenOrDenied(r)) return true;
  if (r == MoveResult::Taken && o.inplace && !secondPass_) {
    // The holder of the name may itself still be waiting for its new name:
    // park the file and let the second walk try again.
    const std::size_t cut = target.find(platform::kSeparator);
    std::string temp = std::string(".") + platform::kSeparator + base::kTempMarker + target.substr(cut + 1);
    tempNamesUsed_ = true;
    r = services_.fs->moveNoReplace(currentName, temp);
    if (!isTakenOrDenied(r)) return true;
  }
  return moveToDupes(index, currentName, target);
}

}  // namespace nolt::organise
