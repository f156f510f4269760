// SPDX-License-Identifier: MIT
#include "catalog/record_file.h"

#include <algorithm>
#include <limits>
#include <tuple>

#include "base/crc32.h"
#include "base/text.h"
#include "platform/file.h"

namespace nolt::catalog {

namespace {

constexpr std::string_view kHeader = "NoltSV record 1\n";
// A record is small (a line per image and start directory); one larger
// than this is no record of ours.
constexpr std::uint64_t kLargestRecord = 64ull << 20;

void appendEscaped(std::string& out, std::string_view text) {
  static const char kHex[] = "0123456789abcdef";
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          out += "\\x";
          out += kHex[c >> 4];
          out += kHex[c & 15];
        } else {
          out += ch;
        }
    }
  }
}

bool unescape(std::string_view text, std::string& out) {
  out.clear();
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c != '\\') {
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
      out += c;
      continue;
    }
    if (++i >= text.size()) return false;
    switch (text[i]) {
      case '\\': out += '\\'; break;
      case 't': out += '\t'; break;
      case 'r': out += '\r'; break;
      case 'n': out += '\n'; break;
      case 'x': {
        if (i + 2 >= text.size()) return false;
        const int high = base::hexDigit(text[i + 1]), low = base::hexDigit(text[i + 2]);
        if (high < 0 || low < 0) return false;
        out += static_cast<char>(high << 4 | low);
        i += 2;
        break;
      }
      default: return false;
    }
  }
  return true;
}

bool parseDecimal(std::string_view text, std::uint64_t& value) {
  if (text.empty() || text.size() > 20) return false;
  value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return false;
    value = value * 10 + digit;
  }
  return true;
}

std::string hashText(const base::Digest& hash) {
  if (!hash.given()) return "-";
  return std::string(base::hashField(hash.kind)) + ":" + base::digestText(hash);
}

bool parseHash(std::string_view text, base::Digest& hash) {
  hash = {};
  if (text == "-") return true;
  for (const base::HashKind kind : {base::HashKind::Md5, base::HashKind::Sha1, base::HashKind::Sha256}) {
    const std::string_view field = base::hashField(kind);
    if (text.size() > field.size() && text.starts_with(field) && text[field.size()] == ':') {
      // Written in lower case only.
      const std::string_view digits = text.substr(field.size() + 1);
      if (base::toLower(digits) != digits) return false;
      const std::optional<base::Digest> d = base::parseDigest(kind, digits);
      if (!d) return false;
      hash = *d;
      return true;
    }
  }
  return false;
}

// Splits a line (without its end) at tabs into exactly n fields.
bool splitFields(std::string_view line, std::size_t n, std::vector<std::string_view>& fields) {
  fields.clear();
  for (std::size_t start = 0;;) {
    const std::size_t tab = line.find('\t', start);
    fields.push_back(line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
    if (tab == std::string_view::npos) break;
    start = tab + 1;
  }
  return fields.size() == n;
}

bool parseLine(std::string_view line, HadImage& image) {
  std::vector<std::string_view> f;
  if (!splitFields(line, 6, f)) return false;
  const std::optional<std::uint32_t> crc = f[0].size() == 8 && base::toLower(f[0]) == f[0] ? base::parseCrcDigits(f[0])
                                                                                             : std::nullopt;
  std::uint64_t copies = 0;
  if (!crc || !parseDecimal(f[1], image.size) || !parseHash(f[2], image.hash) || !parseDecimal(f[3], copies) ||
      copies > UINT32_MAX || !unescape(f[4], image.table) || !unescape(f[5], image.startDir))
    return false;
  image.crc = *crc;
  image.copies = static_cast<std::uint32_t>(copies);
  return true;
}

auto keyOf(const HadImage& i) { return std::tie(i.crc, i.size, i.hash.kind, i.hash.bytes, i.startDir); }

}  // namespace

std::string recordText(const std::vector<HadImage>& images) {
  std::string out(kHeader);
  for (const HadImage& i : images) {
    out += base::crcText(i.crc);
    out += '\t';
    out += std::to_string(i.size);
    out += '\t';
    out += hashText(i.hash);
    out += '\t';
    out += std::to_string(i.copies);
    out += '\t';
    appendEscaped(out, i.table);
    out += '\t';
    appendEscaped(out, i.startDir);
    out += '\n';
  }
  const std::uint32_t crc = base::computeCrc32(0, reinterpret_cast<const std::uint8_t*>(out.data()), out.size());
  out += "end " + std::to_string(images.size()) + " " + base::crcText(crc) + "\n";
  return out;
}

bool parseRecord(std::string_view text, std::vector<HadImage>& images) {
  images.clear();
  if (!text.starts_with(kHeader) || text.empty() || text.back() != '\n') return false;
  // The last line is the end line; everything before it is covered by its CRC.
  const std::size_t endAt = text.rfind('\n', text.size() - 2);
  if (endAt == std::string_view::npos || endAt + 1 < kHeader.size()) return false;
  const std::string_view body = text.substr(0, endAt + 1);
  const std::string_view endLine = text.substr(endAt + 1, text.size() - endAt - 2);
  const std::string expectedEnd = [&] {
    std::size_t lines = 0;
    for (std::size_t at = kHeader.size(); at < body.size(); at = body.find('\n', at) + 1) ++lines;
    const std::uint32_t crc = base::computeCrc32(0, reinterpret_cast<const std::uint8_t*>(body.data()), body.size());
    return "end " + std::to_string(lines) + " " + base::crcText(crc);
  }();
  if (endLine != expectedEnd) return false;
  for (std::size_t at = kHeader.size(); at < body.size();) {
    const std::size_t end = body.find('\n', at);
    HadImage image;
    if (!parseLine(body.substr(at, end - at), image)) {
      images.clear();
      return false;
    }
    images.push_back(std::move(image));
    at = end + 1;
  }
  return true;
}

RecordState readRecord(const base::Services& services, const base::OutputPlaces& places, std::vector<HadImage>& images) {
  images.clear();
  const std::string path = base::homeFilePlaces(places, kRecordFile).usual;
  const platform::PathKind kind = services.fs->pathKind(path);
  if (kind == platform::PathKind::Missing) return RecordState::Missing;
  if (kind != platform::PathKind::Regular) return RecordState::Unreadable;
  const auto file = services.fs->open(path, platform::OpenMode::Read, platform::FileKind::Binary);
  if (!file) return RecordState::Unreadable;
  const std::optional<std::uint64_t> size = file->size();
  if (!size) return RecordState::Unreadable;
  if (*size > kLargestRecord) return RecordState::Damaged;
  std::string text(static_cast<std::size_t>(*size), '\0');
  const std::size_t got = platform::readFully(*file, text.data(), text.size());
  if (got != text.size()) return file->error() != 0 ? RecordState::Unreadable : RecordState::Damaged;
  return parseRecord(text, images) ? RecordState::Read : RecordState::Damaged;
}

std::unique_ptr<base::ReplacementFile> createRecord(const base::Services& services, const base::OutputPlaces& places,
                                                    const std::vector<HadImage>& images) {
  auto file = base::ReplacementFile::create(services, base::homeFilePlaces(places, kRecordFile), platform::FileKind::Binary);
  if (file) platform::writeText(file->file(), recordText(images));
  return file;
}

std::vector<HadImage> mergedRecord(std::vector<HadImage> earlier, const std::vector<HadImage>& found) {
  std::vector<HadImage> merged = found;
  std::sort(merged.begin(), merged.end(), [](const HadImage& a, const HadImage& b) { return keyOf(a) < keyOf(b); });
  const std::size_t foundCount = merged.size();
  for (HadImage& e : earlier) {
    const bool replaced = std::binary_search(merged.begin(), merged.begin() + static_cast<std::ptrdiff_t>(foundCount), e,
                                             [](const HadImage& a, const HadImage& b) { return keyOf(a) < keyOf(b); });
    if (!replaced) merged.push_back(std::move(e));
  }
  std::stable_sort(merged.begin(), merged.end(), [](const HadImage& a, const HadImage& b) { return keyOf(a) < keyOf(b); });
  return merged;
}

}  // namespace nolt::catalog
