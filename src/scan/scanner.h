// SPDX-License-Identifier: MIT
// The examination of the files of a directory tree: the walk, the decision
// on each file's kind, the reading of plain images, gzip files and archive
// members, and their identification by size and CRC-32. Every image found
// goes to the ImageSink.
#pragma once

#include <cstdint>
#include <string>

#include "base/candidate.h"
#include "base/console.h"
#include "base/run_options.h"
#include "catalog/info_config.h"
#include "catalog/rom_database.h"
#include "scan/image_sink.h"
#include "scan/scan_session.h"

namespace nolt::scan {

class MemberSource;

inline constexpr std::uint32_t kSmallestImage = 32768;
inline constexpr std::uint32_t kLargestImage = 66560;
// The header that a continuation part of a split image may carry.
inline constexpr std::uint32_t kPartHeader = 512;

// The archive kinds whose members are examined.
enum class ArchiveKind { Zip, Rar, SevenZip };

class Scanner {
 public:
  // The scan reads the options, NoltInfo.cfg and the table (which members
  // of an archive are known); it changes only the session and what it
  // hands to the sink.
  Scanner(const base::Services& services, const base::RunOptions& options, const catalog::InfoConfig& info,
          const catalog::RomDatabase& db, ScanSession& session, ImageSink& sink)
      : services_(services), options_(options), info_(info), db_(db), session_(session), sink_(sink) {}

  // Walks dir (always "." here): every file goes to dispatchFile; with the
  // subdirectory words it descends, skipping hidden and marked directories.
  // In the second pass only files whose names hold the temporary marker
  // are examined.
  void walkDirectory(const std::string& dir, bool secondPass = false);

  // Decides a file's kind from the end of its name and hands its image(s)
  // to identification.
  void dispatchFile(const std::string& name, std::uint32_t length);

  // Reads a plain file whole into the work buffer and identifies it.
  void readPlainImage(const std::string& name, std::uint32_t length);

  // A file whose name ends in ".gz": the gzip image it holds is identified,
  // from its trailer in list runs; a file that is not gzip data is read
  // plainly when its name has an image extension.
  void handleGzipFile(const std::string& name, std::uint32_t length);

  // The members of a ZIP, RAR or 7z archive: every image identified in list
  // and scan runs; a single-image archive renamed as a whole otherwise.
  void handleArchive(ArchiveKind kind, const std::string& name, std::uint32_t length);

  // Identifies an image whose bytes stand at the start of the work buffer
  // (unless its CRC is preset) and hands it to the sink.
  void identifyImage(base::Candidate image);

  // Appends the continuation parts of a split image after its first length
  // bytes, writes the joined image beside it and returns the new length.
  std::uint32_t joinMultipart(const std::string& name, std::uint32_t length);

 private:
  bool unpackMember(MemberSource& source, std::size_t index, const std::string& reportName);
  bool wantsRenamePass(const MemberSource& source, const std::string& archive, bool programSeen, int imageCount);
  bool roomFor(std::uint32_t size);

  const base::Services& services_;
  const base::RunOptions& options_;
  const catalog::InfoConfig& info_;
  const catalog::RomDatabase& db_;
  ScanSession& session_;
  ImageSink& sink_;
};

// The scan listing line of an image (with scannew, only of an unknown one
// unless deep is on).
void writeScanLine(base::Log& listing, const base::RunOptions& options, const catalog::InfoConfig& info,
                   const catalog::RomTable& table, const base::Candidate& image, std::uint32_t crc,
                   const std::string& crcText);

}  // namespace nolt::scan
