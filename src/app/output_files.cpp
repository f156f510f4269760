/*
 * Turns a bare output name into a usual path and, for text files, a fallback path, then tries them
 * in that order. Logs open on their first text and stay open until closeLog, with a failed flag
 * that stops further writes and keeps the error to one line. Replacement files are created under a
 * temporary name, filled by the caller through file(), and renamed over the target by commit.
 * Destroying one without commit drops the new version and leaves the target untouched.
 */
#include "app/output_files.h"

#include <cstdarg>

#include "app/run_context.h"
#include "platform/platform.h"

namespace {

using platform::File;
using platform::FileKind;
using platform::OpenMode;

// Looks for ".txt" anywhere in the name: "SVLog" becomes "SVLog.txt", and a name that already
// holds it is unchanged.
std::string withTxt(const std::string& name) {
  return name.find(".txt") == std::string::npos ? name + ".txt" : name;
}

// The places a file may go, in the order they are tried.
struct Places {
  std::string usual;
  std::string fallback;  // empty when there is none
};

Places placesOf(const RunContext& ctx, const std::string& name) {
  // The name is appended directly, so programDir must end with the separator. The empty fallback
  // makes callers give up rather than put a database elsewhere.
  if (name.find(".db") != std::string::npos) return {ctx.programDir + name, {}};
  std::string path = ctx.startDir;
  if (path.empty() || path.back() != platform::kSeparator) path += platform::kSeparator;
  return {path + withTxt(name), platform::fallbackDirectory() + withTxt(name)};
}

void reportWriteFailure(std::FILE* err, const std::string& path, int error) {
  if (err) std::fprintf(err, "Cannot write %s: %s\n", path.c_str(), platform::errorText(error).c_str());
}

// Where a new version of target is written first: beside it, under a name
// no other run uses.
std::string temporaryName(const std::string& target) {
  // For process 42, "/data/SVLog.txt" gives "/data/.SVLog.txt.42.tmp". Staying in the target's
  // directory keeps both names on one file system, which a rename needs. A target without a
  // separator is cut at 0.
  const std::size_t slash = target.find_last_of(platform::kSeparator);
  const std::size_t cut = slash == std::string::npos ? 0 : slash + 1;
  return target.substr(0, cut) + "." + target.substr(cut) + "." + std::to_string(platform::processId()) + ".tmp";
}

}  // namespace

std::unique_ptr<File> openOutputFile(RunContext& ctx, const std::string& name, OpenMode mode, FileKind kind,
                                     std::string* path) {
  const Places places = placesOf(ctx, name);
  if (auto file = ctx.fs->open(places.usual, mode, kind)) {
    if (path) *path = places.usual;
    return file;
  }
  if (places.fallback.empty()) return nullptr;
  // The fallback directory is shared with other users: never follow a link
  // planted there onto some other file.
  auto file = ctx.fs->open(places.fallback, mode, kind, /*noFollow=*/true);
  if (file) {
    std::fprintf(ctx.console.err, "Using default log: %s\n", places.fallback.c_str());
    if (path) *path = places.fallback;
  }
  return file;
}

bool openLog(RunContext& ctx, Log& log) {
  if (!log.file) log.file = openOutputFile(ctx, log.name, OpenMode::Append, FileKind::Text, &log.path);
  return log.file != nullptr;
}

void appendToLog(RunContext& ctx, Log& log, std::string_view text) {
  // After a failed write the file stays open but further text is dropped, so a full disk does not
  // print a line per entry.
  if (!openLog(ctx, log) || log.failed) return;
  if (platform::writeText(*log.file, text)) return;
  log.failed = true;
  reportWriteFailure(ctx.console.err, log.path, log.file->error());
}

void logLine(RunContext& ctx, Log& log, const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  const std::string text = platform::formatTextList(format, args);
  va_end(args);
  appendToLog(ctx, log, text);
}

void closeLog(Log& log, std::FILE* err) {
  // The close comes before the failed test so that it also runs for a log whose write failed. The
  // error must be read before reset destroys the file, and clearing failed lets the log be opened
  // afresh.
  if (log.file && !log.file->close() && !log.failed) reportWriteFailure(err, log.path, log.file->error());
  log.file.reset();
  log.failed = false;
}

void closeLogFiles(LogFiles& logs, std::FILE* err) {
  for (Log* log : {&logs.changeLog, &logs.scanListing, &logs.zipErrorLog, &logs.rarErrorLog, &logs.sevenZipErrorLog}) closeLog(*log, err);
}

std::unique_ptr<ReplacementFile> ReplacementFile::create(RunContext& ctx, const std::string& name, FileKind kind) {
  const Places places = placesOf(ctx, name);
  // Created exclusively: whatever holds that name already is left alone.
  const std::string usualTemp = temporaryName(places.usual);
  if (auto file = ctx.fs->open(usualTemp, OpenMode::CreateNew, kind))
    return std::unique_ptr<ReplacementFile>(new ReplacementFile(ctx, std::move(file), usualTemp, places.usual));
  if (places.fallback.empty()) return nullptr;
  const std::string fallbackTemp = temporaryName(places.fallback);
  auto file = ctx.fs->open(fallbackTemp, OpenMode::CreateNew, kind, /*noFollow=*/true);
  if (!file) return nullptr;
  std::fprintf(ctx.console.err, "Using default log: %s\n", places.fallback.c_str());
  return std::unique_ptr<ReplacementFile>(new ReplacementFile(ctx, std::move(file), fallbackTemp, places.fallback));
}

ReplacementFile::ReplacementFile(RunContext& ctx, std::unique_ptr<File> file, std::string temp, std::string target)
    : ctx_(ctx), file_(std::move(file)), temp_(std::move(temp)), target_(std::move(target)) {}

ReplacementFile::~ReplacementFile() {
  // commit empties file_ whatever its outcome, so a file still held here means the new version was
  // abandoned. It is closed before it is removed, since some systems refuse to delete an open
  // file.
  if (!file_) return;
  file_.reset();
  ctx_.fs->removeFile(temp_);
}

bool ReplacementFile::commit() {
  // Keeps the first error, because later steps may fail merely as a result of it. Sync comes
  // before the rename so that the target's name never leads to data not yet on disk, and close
  // runs even after an error. Call this once: file_ is empty afterwards.
  int error = file_->error();
  if (error == 0 && !file_->sync()) error = file_->error();
  if (!file_->close() && error == 0) error = file_->error();
  if (error == 0) error = ctx_.fs->replaceFile(temp_, target_);
  file_.reset();
  if (error == 0) return true;
  ctx_.fs->removeFile(temp_);
  reportWriteFailure(ctx_.console.err, target_, error);
  return false;
}
