// SPDX-License-Identifier: MIT
#include "catalog/record_file.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <tuple>

#include "base/crc32.h"
#include "base/text.h"
#include "platform/file.h"

namespace nolt::catalog {

namespace {

// Compared as a whole, line end included, so changing this text makes every record already written
// read as damaged.
constexpr std::string_view kHeader = "NoltSV record 1\n";
// A record holds a line per image and start directory; one of more lines,
// or of a longer line, than any run writes is no record of ours.
constexpr std::size_t kMostRecordLines = 200000;
// A longer line reaches RecordReader in pieces, the first of them without a line end, which it
// refuses.
constexpr std::size_t kLongestLine = 64 * 1024;

// Keeps tabs and line ends out of a field, because they separate fields and lines. The backslash
// is doubled so that unescape can tell it from an escape. Bytes from 0x80 up pass unchanged, so
// paths in any encoding survive.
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
      // A raw control character is never written by appendEscaped, so its presence means the line
      // is not one of ours.
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
      out += c;
      continue;
    }
    // Steps onto the character after the backslash; a backslash that ends the field is refused.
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
        // Leaves i on the second digit; the loop's own step then moves past it.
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
    // Tests before multiplying, so value cannot wrap. After 1844674407370955161 a digit 5 is
    // accepted and gives the 64-bit maximum, while for a digit 6 the limit is 1844674407370955160
    // and the number is refused.
    if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return false;
    value = value * 10 + digit;
  }
  return true;
}

std::string hashText(const base::Digest& hash) {
  // A dash keeps the field visibly filled, and parseHash turns it back into a digest that is not
  // given.
  if (!hash.given()) return "-";
  return std::string(base::hashField(hash.kind)) + ":" + base::digestText(hash);
}

bool parseHash(std::string_view text, base::Digest& hash) {
  hash = {};
  if (text == "-") return true;
  for (const base::HashKind kind : {base::HashKind::Md5, base::HashKind::Sha1, base::HashKind::Sha256}) {
    const std::string_view field = base::hashField(kind);
    // The size is compared first so that the index of the colon is in range. The colon ensures the
    // whole kind name was matched, not just the start of a longer one.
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
    // The text after the last tab is pushed too, even when empty, so a line with five tabs always
    // has six fields and an empty start directory is kept.
    fields.push_back(line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
    if (tab == std::string_view::npos) break;
    start = tab + 1;
  }
  return fields.size() == n;
}

bool parseLine(std::string_view line, HadImage& image) {
  std::vector<std::string_view> f;
  if (!splitFields(line, 6, f)) return false;
  // Only the form emitRecord writes is taken: eight digits, lower case.
  const std::optional<std::uint32_t> crc = f[0].size() == 8 && base::toLower(f[0]) == f[0] ? base::parseCrcDigits(f[0])
                                                                                             : std::nullopt;
  std::uint64_t copies = 0;
  // Fields are filled in as they pass, so on failure the image may be half set and the caller has
  // to drop it. Copies are read as 64 bits and range-checked here, before the narrowing below.
  if (!crc || !parseDecimal(f[1], image.size) || !parseHash(f[2], image.hash) || !parseDecimal(f[3], copies) ||
      copies > UINT32_MAX || !unescape(f[4], image.table) || !unescape(f[5], image.startDir))
    return false;
  image.crc = *crc;
  image.copies = static_cast<std::uint32_t>(copies);
  return true;
}

// What makes two lines the same image: table and copies are not part of it. The tuple holds
// references, so it must not outlive the image.
auto keyOf(const HadImage& i) { return std::tie(i.crc, i.size, i.hash.kind, i.hash.bytes, i.startDir); }

}  // namespace

namespace {

// A record's text in pieces, each a line or more, as put takes them.
void emitRecord(const std::vector<HadImage>& images, const std::function<void(std::string_view)>& put) {
  std::uint32_t crc = 0;
  std::string out(kHeader);
  const auto flush = [&] {
    // The sum is carried from piece to piece, so it does not depend on where the text is cut.
    // RecordReader sums line by line and arrives at the same value.
    crc = base::computeCrc32(crc, reinterpret_cast<const std::uint8_t*>(out.data()), out.size());
    put(out);
    out.clear();
  };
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
    if (out.size() >= 64 * 1024) flush();
  }
  // Needed before the end line is built, as the sum must cover every image line. With no images
  // this still puts the header.
  flush();
  put("end " + std::to_string(images.size()) + " " + base::crcText(crc) + "\n");
}

// Reads a record a line at a time (each with its line end): the end line
// is the last, and counts and sums up every one before it.
class RecordReader {
 public:
  // Keeps a reference to the caller's vector, which must outlive the reader and loses its earlier
  // contents here.
  explicit RecordReader(std::vector<HadImage>& images) : images_(images) { images_.clear(); }

  // False as soon as the text cannot be a whole record.
  bool line(std::string_view text) {
    // A missing line end means the text was cut short or the line exceeded the reading limit.
    if (text.empty() || text.back() != '\n') return fail();
    if (first_) {
      first_ = false;
      if (text != kHeader) return fail();
      crc_ = base::computeCrc32(0, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
      return true;
    }
    // The line before this one was an image's, not the end.
    if (!pending_.empty()) {
      HadImage image;
      if (!parseLine(std::string_view(pending_).substr(0, pending_.size() - 1), image)) return fail();
      if (images_.size() >= kMostRecordLines) return fail();
      images_.push_back(std::move(image));
      crc_ = base::computeCrc32(crc_, reinterpret_cast<const std::uint8_t*>(pending_.data()), pending_.size());
    }
    // Held back unparsed, since only the next line or the end of the text shows whether it is an
    // image or the end line. Anything after an end line therefore sends that line to parseLine,
    // which refuses it for want of six fields.
    pending_.assign(text);
    return true;
  }

  // True when what was read is a whole record.
  bool end() {
    // Refuses an empty text and one that stops after the header.
    if (first_ || pending_.empty()) return fail();
    // The end line is rebuilt and compared whole, so count, sum and spelling must all agree. A
    // record of no images ends in "end 0 " and the sum of the header alone.
    if (pending_ != "end " + std::to_string(images_.size()) + " " + base::crcText(crc_) + "\n") return fail();
    return true;
  }

 private:
  bool fail() {
    // A record is taken whole or not at all: images read before the fault are dropped.
    images_.clear();
    return false;
  }

  std::vector<HadImage>& images_;
  bool first_ = true;
  std::string pending_;
  std::uint32_t crc_ = 0;
};

}  // namespace

std::string recordText(const std::vector<HadImage>& images) {
  std::string text;
  emitRecord(images, [&](std::string_view piece) { text += piece; });
  return text;
}

bool parseRecord(std::string_view text, std::vector<HadImage>& images) {
  RecordReader reader(images);
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find('\n', at);
    // The line end stays with its line, as RecordReader requires; a last line without one is
    // passed on as it is and refused there.
    const std::size_t stop = end == std::string_view::npos ? text.size() : end + 1;
    if (!reader.line(text.substr(at, stop - at))) return false;
    at = stop;
  }
  return reader.end();
}

RecordState readRecord(const base::Services& services, const base::OutputPlaces& places, std::vector<HadImage>& images) {
  images.clear();
  const std::string path = base::homeFilePlaces(places, kRecordFile).usual;
  const platform::PathKind kind = services.fs->pathKind(path);
  if (kind == platform::PathKind::Missing) return RecordState::Missing;
  if (kind != platform::PathKind::Regular) return RecordState::Unreadable;
  const auto file = services.fs->open(path, platform::OpenMode::Read, platform::FileKind::Binary);
  if (!file) return RecordState::Unreadable;
  // Read a line at a time: the record is never held whole as text.
  RecordReader reader(images);
  platform::LineReader lines(*file);
  std::string piece;
  while (lines.next(piece, kLongestLine)) {
    // A read error can cut a line short and look like damage, so the file's error decides which
    // state is reported.
    if (!reader.line(piece)) return file->error() != 0 ? RecordState::Unreadable : RecordState::Damaged;
  }
  // The loop also ends on a read error. The lines so far may all have been good, so the images
  // have to be cleared here, before end() judges the text.
  if (file->error() != 0) {
    images.clear();
    return RecordState::Unreadable;
  }
  return reader.end() ? RecordState::Read : RecordState::Damaged;
}

std::unique_ptr<base::ReplacementFile> createRecord(const base::Services& services, const base::OutputPlaces& places,
                                                    const std::vector<HadImage>& images) {
  auto file = base::ReplacementFile::create(services, base::homeFilePlaces(places, kRecordFile), platform::FileKind::Binary);
  // The file is handed back written but not committed, so the caller decides when it replaces the
  // old record; null when it could not be created.
  if (file) emitRecord(images, [&](std::string_view piece) { platform::writeText(file->file(), piece); });
  return file;
}

// Images found in this run win over earlier ones with the same key. If a key was recorded with 5
// copies and is now found with 2, the result says 2; earlier images with other keys are carried
// over.
std::vector<HadImage> mergedRecord(std::vector<HadImage> earlier, const std::vector<HadImage>& found) {
  std::vector<HadImage> merged = found;
  std::sort(merged.begin(), merged.end(), [](const HadImage& a, const HadImage& b) { return keyOf(a) < keyOf(b); });
  // Fixed before anything is appended: the binary search needs sorted input, and only this front
  // part is sorted while earlier images pile up behind it.
  const std::size_t foundCount = merged.size();
  for (HadImage& e : earlier) {
    const bool replaced = std::binary_search(merged.begin(), merged.begin() + static_cast<std::ptrdiff_t>(foundCount), e,
                                             [](const HadImage& a, const HadImage& b) { return keyOf(a) < keyOf(b); });
    if (!replaced) merged.push_back(std::move(e));
  }
  // Puts the carried-over images in their places, so the record is written in key order whatever
  // the order of the inputs.
  std::stable_sort(merged.begin(), merged.end(), [](const HadImage& a, const HadImage& b) { return keyOf(a) < keyOf(b); });
  return merged;
}

}  // namespace nolt::catalog
