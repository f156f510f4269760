// SPDX-License-Identifier: MIT
// The lines that plan and undo print, one for each step, in a form that
// stays the same from release to release:
//
//   mkdir "SVRen"
//   move "a.bin" -> "SVRen/Alien (199x) (Supervision).bin"
//   write "game.smd"
//   skip "two.zip": holds 2 images
//   second walk
//
// A path is shown relative to the start directory when it lies below it,
// else whole, between double quotes (see quotedPath).
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "organise/plan_file_system.h"

namespace nolt::organise {

// A path between double quotes. A '"', a control character and, where it
// is no separator, a '\' are escaped C-style ("\"", "\x0a", "\\"); names
// on Windows can hold none of them.
std::string quotedPath(std::string_view path);

class PlanSteps final : public PlanObserver {
 public:
  PlanSteps(std::FILE* out, std::string startDir) : out_(out), startDir_(std::move(startDir)) {}

  void madeDirectory(const std::string& path) override;
  void moved(const std::string& from, const std::string& to) override;
  void wrote(const std::string& path) override;
  // An archive the run leaves as it is, and why.
  void skipped(const std::string& path, const std::string& why);
  // The in-place run walks the start directory again for the files it
  // parked.
  void secondWalk();
  // The archive written for the image at from, placed at to: one line for
  // the steps behind it (a temporary written, then moved to its place).
  void zipped(const std::string& from, const std::string& to);
  // While set, the write of this path and its moves are not shown: the
  // zipped line stands for them.
  void hide(const std::string& path);

  // The path as the lines show it.
  std::string shown(const std::string& path) const;

 private:
  std::FILE* out_;
  std::string startDir_;
  std::string hidden_;
};

}  // namespace nolt::organise
