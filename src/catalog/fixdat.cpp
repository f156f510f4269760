// SPDX-License-Identifier: MIT
#include "catalog/fixdat.h"

#include <functional>
#include <initializer_list>
#include <string_view>

#include "base/system.h"
#include "base/text.h"
#include "platform/file.h"

namespace nolt::catalog {

namespace {

// Well-formed UTF-8, as the declaration says; a byte that is not (a
// ClrMamePro DAT in another encoding) is taken as Latin-1.
std::string xmlText(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    switch (c) {
      case '&': out += "&amp;"; ++i; continue;
      case '<': out += "&lt;"; ++i; continue;
      case '>': out += "&gt;"; ++i; continue;
      case '"': out += "&quot;"; ++i; continue;
      default: break;
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
      ++i;
      continue;
    }
    // The lead byte gives the length of the sequence; 0 marks a byte that cannot start one, such
    // as a stray continuation byte 0x80 to 0xBF.
    const std::size_t length = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c <= 0xDF ? 2 : 0;
    // The length is checked against the end of the text first, so the loop below cannot read past
    // a sequence that is cut off.
    bool whole = length > 0 && i + length <= text.size();
    for (std::size_t k = 1; whole && k < length; ++k) whole = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
    if (whole) {
      out.append(text.substr(i, length));
      i += length;
    } else {
      out += "&#x";
      // crcText gives eight hex digits, of which the last two are the byte. A Latin-1 0xE9 before
      // a blank asks for three bytes, finds no continuation byte and comes out as "&#xe9;"; only
      // that one byte is consumed.
      out += base::crcText(c).substr(6);
      out += ';';
      ++i;
    }
  }
  return out;
}

}  // namespace

namespace {

// The DAT's text, a game at a time, through emit: a DAT of many thousand
// missing entries is never held whole.
void emitFixDat(const std::function<void(std::string_view)>& emit, const DatTable& source,
                const std::vector<int>& entries) {
  const RomTable& t = source.table;
  const std::string name = source.name.empty() ? t.identity() : source.name;
  std::string out;
  // The pieces are views, some of them into temporaries that xmlText returns. Those live until the
  // end of the calling statement, so they must be copied into out here and not kept.
  const auto put = [&out](std::initializer_list<std::string_view> pieces) {
    for (const std::string_view p : pieces) out += p;
  };
  put({"<?xml version=\"1.0\"?>\n"
       "<!DOCTYPE datafile PUBLIC \"-//Logiqx//DTD ROM Management Datafile//EN\" "
       "\"http://www.logiqx.com/Dats/datafile.dtd\">\n"
       "<datafile>\n\t<header>\n\t\t<name>",
       xmlText(name), " (missing)</name>\n\t\t<description>Missing from ", xmlText(t.identity()), "</description>\n"});
  if (!source.version.empty()) put({"\t\t<version>", xmlText(source.version), "</version>\n"});
  put({"\t\t<author>", base::kProgramName, " ", base::kProgramVersion, "</author>\n\t</header>\n"});
  for (const int i : entries) {
    const std::string game = xmlText(t.displayName(i));
    std::string rom = t.romName(i);
    // A table without a rom name for the entry still yields a usable name attribute, taken from
    // the display name.
    if (rom.empty()) rom = std::string(t.displayName(i));
    put({"\t<game name=\"", game, "\">\n\t\t<description>", game, "</description>\n\t\t<rom name=\"", xmlText(rom), "\""});
    // Size and hash are left out when the table has none, so a reader of the DAT does not take a
    // made-up value for a fact.
    if (const std::optional<std::uint64_t> size = t.imageSize(i)) put({" size=\"", std::to_string(*size), "\""});
    put({" crc=\"", base::crcText(t.crc(i)), "\""});
    if (const base::Digest hash = t.hash(i); hash.given())
      put({" ", base::hashField(hash.kind), "=\"", base::digestText(hash), "\""});
    if (t.badDump(i)) put({" status=\"baddump\""});
    put({"/>\n\t</game>\n"});
    // Checked only after a whole game, so a piece may run past 64 KiB by up to one game, but no
    // piece ends inside an element.
    if (out.size() >= 64 * 1024) {
      emit(out);
      out.clear();
    }
  }
  put({"</datafile>\n"});
  // The closing tag was just added, so this last piece is never empty, even when there are no
  // entries.
  emit(out);
}

}  // namespace

std::string fixDatText(const DatTable& source, const std::vector<int>& entries) {
  std::string text;
  emitFixDat([&](std::string_view piece) { text += piece; }, source, entries);
  return text;
}

void writeFixDat(const base::Services& services, const base::OutputPlaces& places, const DatTable& source,
                 const std::vector<int>& entries) {
  const auto file = base::ReplacementFile::create(services, base::startFilePlaces(places, kFixDatFile),
                                                  platform::FileKind::Binary);
  // Without a replacement file nothing is generated.
  if (!file) return;
  emitFixDat([&](std::string_view piece) { platform::writeText(file->file(), piece); }, source, entries);
  // This must follow the last piece: until then the earlier SVMiss.dat stays in place.
  file->commit();
}

}  // namespace nolt::catalog
