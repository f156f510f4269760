// SPDX-License-Identifier: MIT
#include "base/output_files.h"

#include <cstdarg>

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

}  // namespace

// No other run uses the name while this one lives.
std::string replacementTemporary(const std::string& target, unsigned long pid) {
  const std::size_t slash = target.find_last_of(platform::kSeparator);
  const std::size_t cut = slash == std::string::npos ? 0 : slash + 1;
  return target.substr(0, cut) + "." + target.substr(cut) + "." + std::to_string(pid) + ".tmp";
}

FilePlaces textFilePlaces(const OutputPlaces& places, std::string_view name) {
  std::string path = places.startDir;
  if (path.empty() || path.back() != platform::kSeparator) path += platform::kSeparator;
  return {path + withTxt(name), places.fallbackDir.empty() ? std::string() : places.fallbackDir + withTxt(name)};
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
  // The fallback directory is shared with other users: what they put there
  // is never read, written or followed.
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
  if (places.fallback.empty()) return nullptr;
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
