// SPDX-License-Identifier: MIT
#include "base/output_files.h"

#include <cstdarg>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>

#include "platform/platform.h"

namespace nolt::base {

namespace {

using platform::File;
using platform::FileKind;
using platform::OpenMode;

std::string withTxt(std::string_view name) {
  std::string file(name);
  return file.find(".txt") == std::string::npos ? file + ".txt" : file;
}

void reportWriteFailure(std::FILE* err, const std::string& path, int error) {
  if (err) std::fprintf(err, "Cannot write %s: %s\n", path.c_str(), platform::errorText(error).c_str());
}

constexpr std::string_view kTemporaryEnd = ".tmp";

// The process number in a temporary name of file ("." file "." digits
// ".tmp"); nothing when the name is not one.
std::optional<unsigned long> temporaryOwner(std::string_view name, std::string_view file) {
  if (name.size() < file.size() + 3 + kTemporaryEnd.size() || name[0] != '.' || !name.ends_with(kTemporaryEnd) ||
      name.substr(1, file.size()) != file || name[file.size() + 1] != '.') {
    return std::nullopt;
  }
  const std::string_view digits = name.substr(file.size() + 2, name.size() - file.size() - 2 - kTemporaryEnd.size());
  if (digits.empty() || digits.size() > 10) return std::nullopt;
  std::uint64_t pid = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    pid = pid * 10 + static_cast<std::uint64_t>(c - '0');
  }
  // A number no process can have is no name the program made.
  if (pid > std::numeric_limits<unsigned long>::max()) return std::nullopt;
  return static_cast<unsigned long>(pid);
}

// The fallback directory exists, made private to the user when it is one
// the program makes for itself.
bool fallbackReady(const FilePlaces& places) {
  if (!places.createFallback) return true;
  const std::size_t slash = places.fallback.find_last_of(platform::kSeparator);
  return slash == std::string::npos || platform::makePrivateDirectories(places.fallback.substr(0, slash + 1)) == 0;
}

}  // namespace

// No other run uses the name while this one lives.
std::string replacementTemporary(const std::string& target, unsigned long pid) {
  const std::size_t slash = target.find_last_of(platform::kSeparator);
  const std::size_t cut = slash == std::string::npos ? 0 : slash + 1;
  return target.substr(0, cut) + "." + target.substr(cut) + "." + std::to_string(pid) + std::string(kTemporaryEnd);
}

FilePlaces textFilePlaces(const OutputPlaces& places, std::string_view name) { return startFilePlaces(places, withTxt(name)); }

FilePlaces startFilePlaces(const OutputPlaces& places, std::string_view fileName) {
  std::string path = places.startDir;
  if (path.empty() || path.back() != platform::kSeparator) path += platform::kSeparator;
  const std::string name(fileName);
  if (places.fallbackDir.empty()) return {path + name, {}};
  return {path + name, places.fallbackDir + name, places.createFallback};
}

FilePlaces homeFilePlaces(const OutputPlaces& places, std::string_view name) {
  return {places.home + std::string(name), {}};
}

std::unique_ptr<File> openPlacedFile(const Services& services, const FilePlaces& places, OpenMode mode, FileKind kind,
                                     std::string* path) {
  if (auto file = services.fs->open(places.usual, mode, kind)) {
    if (path) *path = places.usual;
    return file;
  }
  if (places.fallback.empty()) return nullptr;
  if (mode != OpenMode::Read && !fallbackReady(places)) return nullptr;
  // The fallback directory may be one other users share: what they put
  // there is never read, written or followed.
  auto file = services.fs->open(places.fallback, mode, kind, /*shared=*/true);
  if (file) {
    std::fprintf(services.console.err, "Using default log: %s\n", places.fallback.c_str());
    if (path) *path = places.fallback;
  }
  return file;
}

bool Log::open() {
  if (!file_) file_ = openPlacedFile(services_, textFilePlaces(places_, name_), OpenMode::Append, FileKind::Text, &path_);
  return file_ != nullptr;
}

void Log::append(std::string_view text) {
  if (!open() || failed_) return;
  if (platform::writeText(*file_, text)) return;
  failed_ = true;
  reportWriteFailure(services_.console.err, path_, file_->error());
}

void Log::line(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  const std::string text = platform::formatTextList(format, args);
  va_end(args);
  append(text);
}

void Log::close(std::FILE* err) {
  if (file_ && !file_->close() && !failed_) reportWriteFailure(err, path_, file_->error());
  file_.reset();
  failed_ = false;
}

std::unique_ptr<ReplacementFile> ReplacementFile::create(const Services& services, const FilePlaces& places,
                                                         FileKind kind) {
  // A place takes the file when no directory holds its name and the
  // temporary file can be made beside it; otherwise the next place is tried,
  // as when a file cannot be opened there. The temporary file is created
  // exclusively: whatever holds that name already is left alone. In the
  // shared fallback directory only a file of the user's own is replaced.
  const auto tryPlace = [&](const std::string& target, bool shared) -> std::unique_ptr<ReplacementFile> {
    if (services.fs->isDirectory(target)) return nullptr;
    if (shared && !services.fs->mayReplaceShared(target)) return nullptr;
    const std::string temp = replacementTemporary(target, platform::processId());
    auto file = services.fs->open(temp, OpenMode::CreateNew, kind, shared);
    if (!file) return nullptr;
    return std::unique_ptr<ReplacementFile>(new ReplacementFile(services, std::move(file), temp, target));
  };
  if (auto usual = tryPlace(places.usual, /*shared=*/false)) return usual;
  if (places.fallback.empty() || !fallbackReady(places)) return nullptr;
  auto fallback = tryPlace(places.fallback, /*shared=*/true);
  if (fallback) std::fprintf(services.console.err, "Using default log: %s\n", places.fallback.c_str());
  return fallback;
}

ReplacementFile::ReplacementFile(const Services& services, std::unique_ptr<File> file, std::string temp,
                                 std::string target)
    : services_(services), file_(std::move(file)), temp_(std::move(temp)), target_(std::move(target)) {}

ReplacementFile::~ReplacementFile() {
  if (!file_) return;
  file_.reset();
  services_.fs->removeFile(temp_);
}

void removeStaleTemporaries(const Services& services, const std::vector<FilePlaces>& files) {
  // The names each directory may hold temporary files of.
  std::map<std::string, std::vector<std::string>> names;
  for (const FilePlaces& f : files) {
    for (const std::string* path : {&f.usual, &f.fallback}) {
      if (path->empty()) continue;
      const std::size_t slash = path->find_last_of(platform::kSeparator);
      const std::size_t cut = slash == std::string::npos ? 0 : slash + 1;
      names[path->substr(0, cut)].push_back(path->substr(cut));
    }
  }
  const unsigned long self = platform::processId();
  for (const auto& [directory, wanted] : names) {
    for (const platform::DirEntry& e : services.fs->listDirectory(directory.empty() ? "." : directory)) {
      if (e.isDirectory) continue;
      for (const std::string& file : wanted) {
        const std::optional<unsigned long> owner = temporaryOwner(e.name, file);
        if (!owner || *owner == self || platform::processRunning(*owner)) continue;
        const std::string path = directory + e.name;
        if (services.fs->mayReplaceShared(path)) services.fs->removeFile(path);
        break;
      }
    }
  }
}

bool ReplacementFile::commit() {
  int error = file_->error();
  if (error == 0 && !file_->sync()) error = file_->error();
  if (!file_->close() && error == 0) error = file_->error();
  if (error == 0) error = services_.fs->replaceFile(temp_, target_);
  file_.reset();
  if (error == 0) return true;
  services_.fs->removeFile(temp_);
  reportWriteFailure(services_.console.err, target_, error);
  return false;
}

}  // namespace nolt::base
