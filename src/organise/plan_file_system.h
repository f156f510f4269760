// SPDX-License-Identifier: MIT
// The file system of a plan: a view over the real one in which every move,
// every new directory and every new file is made in the view alone. A run
// over it takes the decisions the same run takes over the real file
// system, since it is the same run: each listing, open, length and move
// answers as if the earlier steps had been made, and nothing on disk
// changes. What the view does is told to an observer.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/file_system.h"

namespace nolt::organise {

class PlanObserver {
 public:
  virtual ~PlanObserver() = default;
  virtual void madeDirectory(const std::string& path) = 0;
  virtual void moved(const std::string& from, const std::string& to) = 0;
  virtual void wrote(const std::string& path) = 0;
};

class PlanFileSystem final : public platform::FileSystem {
 public:
  // observer may be null: the view then changes silently.
  PlanFileSystem(platform::FileSystem& real, PlanObserver* observer) : real_(real), observer_(observer) {}

  // Reads come from the file the view has at the path; a file the view
  // wrote has its bytes only while it lies under its first name or a
  // parked one. Reports and logs are not written: a plan
  // opens nothing for writing but new files, whose bytes go nowhere.
  std::unique_ptr<platform::File> open(const std::string& path, platform::OpenMode mode, platform::FileKind kind,
                                       bool shared) override;
  int openDescriptor(const std::string& path) override;
  std::vector<platform::DirEntry> listDirectory(const std::string& path) override;
  std::uint32_t fileLength(const std::string& path) override;
  bool isDirectory(const std::string& path) override;
  platform::PathKind pathKind(const std::string& path) override;
  bool exists(const std::string& path) override;
  std::optional<std::string> readLink(const std::string& path) override;
  // Done, Taken or Failed as the real file system would answer; a
  // permission the system would refuse is not foreseen.
  platform::MoveResult moveNoReplace(const std::string& from, const std::string& to) override;
  platform::MakeDirResult makeDirectory(const std::string& path) override;
  int replaceFile(const std::string& from, const std::string& to) override;
  bool removeFile(const std::string& path) override;
  bool removeDirectory(const std::string& path) override;
  bool mayReplaceShared(const std::string&) override { return false; }

 private:
  // A file the view has somewhere other than where it is on disk.
  struct Placed {
    std::string path;     // where the view has it
    std::string real;     // where its bytes are; empty for a file the view wrote
    std::uint32_t length = 0;  // of a file the view wrote
    // The bytes of a file the view wrote, kept while it may be read again:
    // until it is moved to a name that is not a parked one, which the
    // second walk reads.
    std::shared_ptr<std::vector<std::uint8_t>> bytes;
  };
  enum class Seen { Real, Placed, Absent };

  // What a read of a path reaches, links followed as the view has them: a
  // file on disk, a file the view wrote, or nothing.
  struct Reached {
    bool found = false;
    std::string real;  // empty for a file the view wrote
    std::uint32_t length = 0;
    std::shared_ptr<std::vector<std::uint8_t>> bytes;  // of a file the view wrote, where kept
  };

  std::string key(const std::string& normalised) const;
  Seen look(const std::string& normalised, const Placed** placed = nullptr) const;
  bool holds(const std::string& normalised);
  bool isDirectoryNormalised(const std::string& normalised);
  std::optional<std::string> linkText(const std::string& normalised);
  // A link leads where its text says from where the view has it: a link
  // moved elsewhere, or whose target moved, may lead nowhere.
  std::optional<std::string> followLinks(std::string normalised);
  Reached reach(const std::string& normalised);

  platform::FileSystem& real_;
  PlanObserver* observer_;
  std::map<std::string, Placed> placed_;           // by key
  std::map<std::string, std::string> madeDirs_;    // key -> path
  std::set<std::string> gone_;                     // keys of what is on disk but not in the view
};

}  // namespace nolt::organise
