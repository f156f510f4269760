// SPDX-License-Identifier: MIT
// The file system of a run that keeps a journal. Every move, every
// directory made and every new file below the start directory is recorded,
// durably, before it is made, and marked done after; every new version of
// one of the program's guarded files is recorded before it is put in place.
// Once the journal cannot be written, none of these is made any more: the
// run goes on, changing nothing.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "organise/journal.h"
#include "platform/file_system.h"

namespace nolt::organise {

class JournaledFileSystem final : public platform::FileSystem {
 public:
  // New files below tree are the run's own changes; the guarded files and
  // their temporary versions are kept by the journal otherwise.
  JournaledFileSystem(platform::FileSystem& inner, JournalWriter& journal, std::vector<GuardedFile> guarded,
                      std::string tree, std::FILE* err);

  std::unique_ptr<platform::File> open(const std::string& path, platform::OpenMode mode, platform::FileKind kind,
                                       bool shared) override;
  int openDescriptor(const std::string& path) override { return inner_.openDescriptor(path); }
  std::vector<platform::DirEntry> listDirectory(const std::string& path) override { return inner_.listDirectory(path); }
  std::uint32_t fileLength(const std::string& path) override { return inner_.fileLength(path); }
  bool isDirectory(const std::string& path) override { return inner_.isDirectory(path); }
  platform::PathKind pathKind(const std::string& path) override { return inner_.pathKind(path); }
  bool exists(const std::string& path) override { return inner_.exists(path); }
  std::optional<std::string> readLink(const std::string& path) override { return inner_.readLink(path); }
  platform::MoveResult moveNoReplace(const std::string& from, const std::string& to) override;
  platform::MakeDirResult makeDirectory(const std::string& path) override;
  int replaceFile(const std::string& from, const std::string& to) override;
  bool removeFile(const std::string& path) override { return inner_.removeFile(path); }
  bool removeDirectory(const std::string& path) override { return inner_.removeDirectory(path); }
  bool mayReplaceShared(const std::string& path) override { return inner_.mayReplaceShared(path); }

 private:
  bool isGuarded(const std::string& path) const;
  bool isBelowTree(const std::string& path) const;

  platform::FileSystem& inner_;
  JournalWriter& journal_;
  std::vector<GuardedFile> guarded_;
  std::vector<std::string> temporaries_;  // of the guarded files, by this process
  std::string tree_;
  std::FILE* err_;
};

}  // namespace nolt::organise
