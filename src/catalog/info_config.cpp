// SPDX-License-Identifier: MIT
#include "catalog/info_config.h"

#include <cstdio>
#include <cstring>
#include <string_view>

#include "base/text.h"
#include "platform/platform.h"

namespace nolt::catalog {

namespace {

constexpr const char* kConfigName = "NoltInfo.cfg";
constexpr std::string_view kSectionHeader = "[SVISION]";

// kept on purpose: lines are read in pieces of at most 254 characters (a
// 255-byte read), and a piece of 253 or more is refused. Both numbers decide
// which text of a long line is read as a line of its own.
constexpr std::size_t kLinePiece = 254;
constexpr std::size_t kShortestLine = 3;
constexpr std::size_t kLongestLine = 252;
constexpr std::size_t kLongestExtension = 5;

bool startsWith(std::string_view text, std::string_view start) { return text.substr(0, start.size()) == start; }

// Values end at the first control character or non-ASCII byte, which also
// keeps the line end out of them.
std::string_view valueOf(std::string_view text) {
  std::size_t n = 0;
  while (n < text.size()) {
    const auto c = static_cast<unsigned char>(text[n]);
    if (c < 0x20 || c >= 0x7F) break;
    ++n;
  }
  return text.substr(0, n);
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// The key is read as strtoul reads base 16 with a 32-bit unsigned long:
// blanks, a sign and "0x" may lead, reading stops at the first non-digit,
// and a value too large for 32 bits gives 0xFFFFFFFF, whatever the width of
// the host's long.
std::uint32_t parseKey(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && isSpace(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i + 2 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X') && base::hexDigit(text[i + 2]) >= 0)
    i += 2;
  std::uint64_t value = 0;
  bool overflow = false;
  for (; i < text.size() && base::hexDigit(text[i]) >= 0; ++i) {
    value = value * 16 + std::uint64_t(base::hexDigit(text[i]));
    if (value > 0xFFFFFFFFu) {
      overflow = true;
      value = 0xFFFFFFFFu;
    }
  }
  if (overflow) return 0xFFFFFFFFu;
  const auto result = static_cast<std::uint32_t>(value);
  return negative ? static_cast<std::uint32_t>(0u - result) : result;
}

// Both separators are accepted between levels so that one file serves on
// every platform; the directory is kept with this platform's separator.
std::string patternDirectory(std::string_view text) {
  std::string dir(text);
  for (char& c : dir)
    if (c == '\\' || c == '/') c = platform::kSeparator;
  if (dir.empty() || dir.back() != platform::kSeparator) dir += platform::kSeparator;
  return dir;
}

DirPattern parsePatternLine(std::string_view line, std::FILE* out) {
  DirPattern p;
  const std::size_t colon = line.find(':');
  p.pattern = std::string(line.substr(0, colon));
  const std::string_view rest = valueOf(line.substr(colon + 1));
  const std::size_t firstSemicolon = rest.find(';');
  p.directory = patternDirectory(rest.substr(0, firstSemicolon));
  if (firstSemicolon == std::string_view::npos) return p;

  std::string_view extension = rest.substr(firstSemicolon + 1);
  const std::size_t secondSemicolon = extension.find(';');
  if (secondSemicolon != std::string_view::npos) {
    const std::string_view flag = extension.substr(secondSemicolon + 1);
    if (!flag.empty() && (flag[0] == 'N' || flag[0] == 'n')) p.listMissing = false;
    extension = extension.substr(0, secondSemicolon);
  }
  if (extension.size() > kLongestExtension)
    std::fputs("Extensions in .cfg file must be < 6 chars\n", out);
  else
    p.extension = std::string(extension);
  return p;
}

// Handles one line of this system's section. False when the line ends it.
bool handleSectionLine(InfoConfig& info, std::string_view line, std::FILE* out) {
  const bool otherHeader = line[0] == '[' && line.find(']', 1) != std::string_view::npos &&
                           line.find(':') == std::string_view::npos;
  if (otherHeader) return false;
  if (startsWith(line, "KEY=")) {
    info.crcKey = parseKey(line.substr(4));
  } else if (startsWith(line, "DAT=")) {
    // A path may hold any byte but the line end.
    std::string_view path = line.substr(4);
    while (!path.empty() && (path.back() == '\n' || path.back() == '\r')) path.remove_suffix(1);
    info.datPath = std::string(path);
  } else if (startsWith(line, "EXT=")) {
    const std::string_view value = valueOf(line.substr(4));
    std::string list;
    if (value.substr(0, 1) != ".") list.push_back('.');
    list.append(value);
    info.extensionList = std::move(list);
  } else if (line.find(':') != std::string_view::npos) {
    info.patterns.push_back(parsePatternLine(line, out));
  } else {
    std::fprintf(out, "Cannot interpret \"%.*s\"\n", int(line.size()), line.data());
  }
  return true;
}

void readLines(InfoConfig& info, platform::File& file, std::FILE* out) {
  bool inSection = false;
  platform::LineReader lines(file);
  std::string piece;
  while (lines.next(piece, kLinePiece)) {
    // The line is the text up to its first NUL, as a C string holds it.
    const std::string_view line(piece.c_str());
    if (line.size() < kShortestLine) continue;
    if (line.size() > kLongestLine) {
      // kept on purpose: the spelling is the message users know.
      std::fprintf(out, "Line [%.*s] to long in .cfg file\n", int(line.size()), line.data());
      continue;
    }
    if (line[0] == '#') continue;
    if (inSection) {
      const std::size_t before = info.patterns.size();
      inSection = handleSectionLine(info, line, out);
      if (info.patterns.size() != before && info.patterns.size() == std::size_t(InfoConfig::kMaxPatterns)) {
        std::fprintf(out, "Only %d patterns allowed!\n", InfoConfig::kMaxPatterns);
        return;
      }
    }
    if (startsWith(line, kSectionHeader)) inSection = true;
  }
}

bool patternMatches(std::string_view pattern, std::string_view name) {
  if (pattern.size() > 1 && pattern[0] == '*') {
    if (name.empty()) return false;
    const char first = base::upperAscii(name[0]);
    for (char c : pattern.substr(1))
      if (base::upperAscii(c) == first) return true;
    return false;
  }
  // Every piece between stars must occur somewhere; order and overlap are
  // not checked.
  std::size_t start = 0;
  while (true) {
    const std::size_t star = pattern.find('*', start);
    const std::string_view piece = pattern.substr(start, star == std::string_view::npos ? std::string_view::npos : star - start);
    if (name.find(piece) == std::string_view::npos) return false;
    if (star == std::string_view::npos) return true;
    start = star + 1;
  }
}

}  // namespace

void readInfoConfig(const base::Services& services, const std::string& home, InfoConfig& info) {
  if (info.loaded) return;
  const std::string path = home + kConfigName;
  info.patterns.clear();
  info.extensionList.clear();
  info.datPath.clear();

  if (const auto file = services.fs->open(path, platform::OpenMode::Read, platform::FileKind::Text)) {
    readLines(info, *file, services.console.out);
    info.loaded = true;
  } else {
    std::fprintf(services.console.out, "Cannot open %s Using Defaults\n", path.c_str());
  }
  if (info.extensionList.empty()) info.extensionList = InfoConfig::kDefaultExtensions;
}

int matchPattern(const InfoConfig& config, const RomTable& table, int entryIndex) {
  if (entryIndex < 0 || entryIndex >= table.size()) return -1;
  const std::string_view name = table.displayName(entryIndex);
  for (std::size_t i = 0; i < config.patterns.size(); ++i) {
    const std::string& pattern = config.patterns[i].pattern;
    // kept on purpose: an empty pattern ends the table.
    if (pattern.empty()) return -1;
    if (patternMatches(pattern, name)) return int(i);
  }
  return -1;
}

}  // namespace nolt::catalog
