// SPDX-License-Identifier: MIT
#include "organise/plan_steps.h"

#include "base/paths.h"
#include "platform/file.h"
#include "platform/platform.h"

namespace nolt::organise {

// Prints the steps of a plan, one line each, with paths made relative to startDir_ and then
// quoted. Escaping control characters keeps a name that holds a newline on its one line. hidden_
// is state between calls: once set, it silences the write of that path and moves from it until
// hide() replaces it.
std::string quotedPath(std::string_view path) {
  std::string q = "\"";
  for (const char c : path) {
    // Where char is signed, a byte such as 0xC3 is -61 and would pass the test below 0x20;
    // unsigned, it is 195 and is copied as it is.
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || (c == '\\' && platform::kSeparator != '\\')) {
      q += '\\';
      q += c;
    } else if (u < 0x20 || u == 0x7F) {
      q += platform::formatText("\\x%02x", u);
    } else {
      q += c;
    }
  }
  return q + "\"";
}

std::string PlanSteps::shown(const std::string& path) const { return quotedPath(base::shownBelow(startDir_, path)); }

void PlanSteps::madeDirectory(const std::string& path) { std::fprintf(out_, "mkdir %s\n", shown(path).c_str()); }

void PlanSteps::moved(const std::string& from, const std::string& to) {
  // Only the source is compared, and as exact text, so both sides need the same spelling of the
  // path.
  if (!hidden_.empty() && from == hidden_) return;
  std::fprintf(out_, "move %s -> %s\n", shown(from).c_str(), shown(to).c_str());
}

void PlanSteps::wrote(const std::string& path) {
  if (!hidden_.empty() && path == hidden_) return;
  std::fprintf(out_, "write %s\n", shown(path).c_str()); }

void PlanSteps::skipped(const std::string& path, const std::string& why) {
  std::fprintf(out_, "skip %s: %s\n", shown(path).c_str(), why.c_str());
}

// Does not consult hidden_, so it prints whether or not a path is still hidden.
void PlanSteps::zipped(const std::string& from, const std::string& to) {
  std::fprintf(out_, "zip %s -> %s\n", shown(from).c_str(), shown(to).c_str());
}

// The view tells paths without their "." levels.
void PlanSteps::hide(const std::string& path) { hidden_ = base::withoutDotLevels(path); }

void PlanSteps::secondWalk() { std::fprintf(out_, "second walk\n"); }

}  // namespace nolt::organise
