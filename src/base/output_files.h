// SPDX-License-Identifier: MIT
// Where the run's files go and how they are written: the appended logs,
// which stay open while they are used and report a failed write once, and
// the reports and database, which replace their old versions only once
// written whole.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/services.h"
#include "platform/file.h"

namespace nolt::base {

// The directories the run's files go to, chosen by whoever starts the run:
// main takes them from the process and the platform, every test gives
// places of its own.
struct OutputPlaces {
  std::string startDir;  // text files
  // The program's home, ending with the platform separator: NoltInfo.cfg,
  // NoltSV.db and the DAT a relative DAT= names.
  std::string home;
  bool createHome = false;  // made when NoltSV.db or a journal is first written
  // Where a text file goes when the start directory cannot take it, ending
  // with the separator; empty when there is none.
  std::string fallbackDir;
  bool createFallback = false;  // made, private to the user, when first written
  // Where the collect word moves images, ending with the separator.
  std::string collectionDir;
};

// The places one file may go, in the order they are tried.
struct FilePlaces {
  std::string usual;
  std::string fallback;  // empty when there is none
  bool createFallback = false;  // its directory is made when first written
};

// A text file of the start directory: ".txt" is added unless the name
// holds it already; it falls back to the fallback directory.
FilePlaces textFilePlaces(const OutputPlaces& places, std::string_view name);
// The same for a file whose name is whole as given ("SVMiss.dat").
FilePlaces startFilePlaces(const OutputPlaces& places, std::string_view fileName);

// A file of the program's home, such as NoltSV.db; it has no fallback.
FilePlaces homeFilePlaces(const OutputPlaces& places, std::string_view name);

// Opens the first place that takes the file, in any mode; taking the
// fallback is noticed on standard error. path, when given, receives the
// place.
std::unique_ptr<platform::File> openPlacedFile(const Services& services, const FilePlaces& places,
                                               platform::OpenMode mode, platform::FileKind kind,
                                               std::string* path = nullptr);

// A text file of the start directory appended to, opened on first use.
class Log {
 public:
  Log(const char* name, const Services& services, const OutputPlaces& places)
      : name_(name), services_(services), places_(places) {}
  Log(const Log&) = delete;
  Log& operator=(const Log&) = delete;
  // Nothing is left to report a failed close to here; close() reports it.
  ~Log() { close(nullptr); }

  // Opens the log if it is not open yet; false when it cannot be opened
  // (the next call tries again).
  bool open();
  bool isOpen() const { return file_ != nullptr; }

  // Appends text, opening the log first. The first write that fails gets
  // one line on standard error; the log is written no more.
  void append(std::string_view text);
  [[gnu::format(printf, 2, 3)]] void line(const char* format, ...);

  // Closes the log; a close that loses data is reported on err, unless a
  // failed write was reported already.
  void close(std::FILE* err);

 private:
  const char* name_;  // "SVLog", "SVScan", ...
  const Services& services_;
  const OutputPlaces& places_;
  std::unique_ptr<platform::File> file_;
  std::string path_;     // where it was opened
  bool failed_ = false;  // a write failed and was reported
};

// The temporary file a new version of target is written to, beside it,
// under a name that holds the process number pid.
std::string replacementTemporary(const std::string& target, unsigned long pid);

// A new version of a report or of the database: written to a temporary file
// beside the old one, which it replaces only once written whole and durable.
class ReplacementFile {
 public:
  // Nothing when neither the usual place nor the fallback takes it. A place
  // whose name a directory holds, or where the temporary file cannot be
  // made, does not take it, as a file that cannot be opened there.
  static std::unique_ptr<ReplacementFile> create(const Services& services, const FilePlaces& places,
                                                 platform::FileKind kind);
  ~ReplacementFile();
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;

  platform::File& file() { return *file_; }
  // Puts the new version in place. On any failure the old file stays whole,
  // the temporary file goes, and one line on standard error says why.
  bool commit();

 private:
  ReplacementFile(const Services& services, std::unique_ptr<platform::File> file, std::string temp,
                  std::string target);

  const Services& services_;
  std::unique_ptr<platform::File> file_;
  std::string temp_;
  std::string target_;
};

// Removes what runs killed while they replaced one of these files left
// beside it: temporary files of those names (as ReplacementFile makes them,
// the process's number in the name) whose process is gone. Nothing else is
// touched: not another name, not a live run's file, not a file of another
// user's or a link.
void removeStaleTemporaries(const Services& services, const std::vector<FilePlaces>& files);

}  // namespace nolt::base
