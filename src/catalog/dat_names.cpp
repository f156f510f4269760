// SPDX-License-Identifier: MIT
// Whether a name from a DAT can be one file name on Linux and Windows alike.
#include <array>

#include "base/text.h"
#include "catalog/dat_file.h"

namespace nolt::catalog {

namespace {

bool namesParent(std::string_view name) {
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = name.find_first_of("/\\", start);
    if (name.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start) == "..") return true;
    if (end == std::string_view::npos) return false;
    start = end + 1;
  }
}

// Windows takes the part before the first dot, less trailing blanks, as the
// device: "con", "Con.txt" and "CON .log" all open the console.
bool isReservedDevice(std::string_view name) {
  std::string_view stem = name.substr(0, name.find('.'));
  while (!stem.empty() && stem.back() == ' ') stem.remove_suffix(1);
  if (stem.size() != 3 && stem.size() != 4) return false;
  std::array<char, 4> u{};
  for (std::size_t i = 0; i < stem.size(); ++i) u[i] = base::upperAscii(stem[i]);
  const std::string_view s(u.data(), stem.size());
  if (s == "CON" || s == "PRN" || s == "AUX" || s == "NUL") return true;
  return s.size() == 4 && (s.starts_with("COM") || s.starts_with("LPT")) && s[3] >= '1' && s[3] <= '9';
}

}  // namespace

NameProblem checkFileName(std::string_view name, std::size_t maxBytes) {
  if (name.empty()) return NameProblem::Empty;
  if (name.size() > maxBytes) return NameProblem::TooLong;
  for (const char ch : name) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7F) return NameProblem::ControlCharacter;
  }
  if (namesParent(name)) return NameProblem::ParentDirectory;
  if (name.find_first_of("/\\") != std::string_view::npos) return NameProblem::PathSeparator;
  if (name.find_first_of("<>:\"|?*") != std::string_view::npos) return NameProblem::WindowsCharacter;
  if (isReservedDevice(name)) return NameProblem::ReservedDevice;
  if (name.back() == '.' || name.back() == ' ') return NameProblem::TrailingDotOrBlank;
  return NameProblem::None;
}

std::string_view nameProblemText(NameProblem problem) {
  switch (problem) {
    case NameProblem::None:
      return {};
    case NameProblem::Empty:
      return "the name is empty";
    case NameProblem::TooLong:
      return "the name is too long";
    case NameProblem::ControlCharacter:
      return "the name holds a control character";
    case NameProblem::ParentDirectory:
      return "the name refers to a parent folder (..)";
    case NameProblem::PathSeparator:
      return "the name holds a path separator (/ or \\)";
    case NameProblem::WindowsCharacter:
      return "the name holds a character Windows refuses (< > : \" | ? *)";
    case NameProblem::ReservedDevice:
      return "the name is a device name Windows reserves";
    case NameProblem::TrailingDotOrBlank:
      return "the name ends with a dot or a blank";
  }
  return {};
}

}  // namespace nolt::catalog
