// Placement of every output file: the appended logs, which stay open for the
// whole walk and report a failed write once, and the reports and database,
// which replace their old versions only once written whole.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "platform/file.h"

struct RunContext;

// A log appended to, opened on first use.
struct Log {
  explicit Log(const char* logName) : name(logName) {}
  const char* name;  // "SVLog", "SVScan", ...
  std::unique_ptr<platform::File> file;
  std::string path;     // where it was opened
  bool failed = false;  // a write failed and was reported
};

struct LogFiles {
  Log changeLog{"SVLog"};
  Log scanListing{"SVScan"};
  Log zipErrorLog{"Nolt_ZIP"};
  Log rarErrorLog{"Nolt_RAR"};
  Log sevenZipErrorLog{"Nolt_7Z"};
};

// Opens name: ".db" files in the program directory, text files in the start
// directory (".txt" added), falling back to the fixed fallback directory
// with a notice on standard error. path, when given, receives the place.
std::unique_ptr<platform::File> openOutputFile(RunContext& ctx, const std::string& name, platform::OpenMode mode,
                                               platform::FileKind kind, std::string* path = nullptr);

// Opens the log for appending if it is not open yet; false when it cannot
// be opened (the next call tries again).
bool openLog(RunContext& ctx, Log& log);

// Appends text to the log, opening it first. The first write that fails
// gets one line on standard error; the log is written no more.
void appendToLog(RunContext& ctx, Log& log, std::string_view text);
[[gnu::format(printf, 3, 4)]] void logLine(RunContext& ctx, Log& log, const char* format, ...);

// Closes a log; a close that loses data is reported on err, unless a
// failed write was reported already.
void closeLog(Log& log, std::FILE* err);
void closeLogFiles(LogFiles& logs, std::FILE* err);

// A new version of a report or of the database: written to a temporary file
// beside the old one, which it replaces only once written whole and durable.
class ReplacementFile {
 public:
  // Nothing when neither the usual place nor the fallback takes it.
  static std::unique_ptr<ReplacementFile> create(RunContext& ctx, const std::string& name, platform::FileKind kind);
  ~ReplacementFile();
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;

  platform::File& file() { return *file_; }
  // Puts the new version in place. On any failure the old file stays whole,
  // the temporary file goes, and one line on standard error says why.
  bool commit();

 private:
  ReplacementFile(RunContext& ctx, std::unique_ptr<platform::File> file, std::string temp, std::string target);

  RunContext& ctx_;
  std::unique_ptr<platform::File> file_;
  std::string temp_;
  std::string target_;
};
