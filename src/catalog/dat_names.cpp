// SPDX-License-Identifier: MIT
// Whether a name from a DAT can be one file name on Linux and Windows alike.
#include <array>
#include <cstdint>
#include <string_view>

#include "base/text.h"
#include "catalog/dat_file.h"

namespace nolt::catalog {

namespace {

// Puts a name through a fixed series of tests and returns the first problem met, so a name with
// several problems reports just one. Two tests look at pieces of the name: namesParent at those
// between separators, isReservedDevice at the part before the first dot. nameProblemText turns the
// result into words for a message. Nothing here keeps state or changes the name.
bool namesParent(std::string_view name) {
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = name.find_first_of("/\\", start);
    // Only a whole piece counts: "a/../b" holds the piece ".." and is caught, while "a..b" is not.
    if (name.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start) == "..") return true;
    if (end == std::string_view::npos) return false;
    start = end + 1;
  }
}

// Windows takes the part before the first dot, less trailing blanks, as the
// device: "con", "Con.txt" and "CON .log" all open the console. COM and LPT
// take the digits 0 to 9 and the superscripts 1 to 3 (in UTF-8, as the
// program's names are).
bool isReservedDevice(std::string_view name) {
  std::string_view stem = name.substr(0, name.find('.'));
  while (!stem.empty() && stem.back() == ' ') stem.remove_suffix(1);
  if (stem.size() < 3 || stem.size() > 7) return false;
  std::array<char, 7> u{};
  for (std::size_t i = 0; i < stem.size(); ++i) u[i] = base::upperAscii(stem[i]);
  const std::string_view s(u.data(), stem.size());
  if (s == "CON" || s == "PRN" || s == "AUX" || s == "NUL" || s == "CONIN$" || s == "CONOUT$") return true;
  if (!s.starts_with("COM") && !s.starts_with("LPT")) return false;
  const std::string_view port = s.substr(3);
  if (port.size() == 1) return port[0] >= '0' && port[0] <= '9';
  return port == "\xC2\xB9" || port == "\xC2\xB2" || port == "\xC2\xB3";
}

constexpr std::uint8_t kControl = 1, kSeparator = 2, kWindows = 4;
constexpr std::array<std::uint8_t, 256> kByteKind = [] {
  std::array<std::uint8_t, 256> t{};
  for (int c = 0; c < 0x20; ++c) t[static_cast<std::size_t>(c)] = kControl;
  t[0x7F] = kControl;
  t['/'] = t['\\'] = kSeparator;
  for (const char c : std::string_view("<>:\"|?*")) t[static_cast<unsigned char>(c)] = kWindows;
  return t;
}();

}  // namespace

NameProblem checkFileName(std::string_view name, std::size_t maxBytes) {
  if (name.empty()) return NameProblem::Empty;
  if (name.size() > maxBytes) return NameProblem::TooLong;
  // One pass over the bytes for what any of them can be; a DAT of many
  // thousand entries is checked name by name.
  std::uint8_t found = 0;
  for (const char ch : name) found |= kByteKind[static_cast<unsigned char>(ch)];
  const bool control = found & kControl, separator = found & kSeparator, windows = found & kWindows;
  if (control) return NameProblem::ControlCharacter;
  if (separator && namesParent(name)) return NameProblem::ParentDirectory;
  if (name == "..") return NameProblem::ParentDirectory;
  if (separator) return NameProblem::PathSeparator;
  if (windows) return NameProblem::WindowsCharacter;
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
