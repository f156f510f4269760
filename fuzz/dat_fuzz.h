// SPDX-License-Identifier: MIT
// What both DAT fuzz targets check of a reading, and the writers that let
// each form's result be read back through the other form.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "base/digest.h"
#include "catalog/dat_file.h"
#include "catalog/dat_table.h"

namespace nolt::catalog::fuzz {

inline void check(bool ok) {
  if (!ok) __builtin_trap();
}

inline bool hasControl(std::string_view text) {
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7F) return true;
  }
  return false;
}

// A reading is either values or one error line naming where it failed,
// and whatever it kept stays within the bounds. The XML reader gives the
// Logiqx form or the software-list form, as the root element says.
inline void checkResult(const DatReadResult& r, DatForm form) {
  check(r.dat.has_value() == r.error.empty());
  if (!r.dat) {
    check(r.error.starts_with("line ") && r.error.size() > 5 && r.error[5] >= '1' && r.error[5] <= '9');
    check(r.error.find(": ") != std::string::npos && !hasControl(r.error));
    return;
  }
  const DatFile& dat = *r.dat;
  check(dat.form == form || (form == DatForm::Logiqx && dat.form == DatForm::SoftwareList));
  check(dat.name.size() <= kDatMaxValueBytes && dat.description.size() <= kDatMaxValueBytes &&
        dat.version.size() <= kDatMaxValueBytes);
  std::size_t line = 1, game = 0;
  for (const DatRom& rom : dat.roms) {
    check(rom.game.size() <= kDatMaxValueBytes && rom.gameDescription.size() <= kDatMaxValueBytes &&
          rom.name.size() <= kDatMaxValueBytes && rom.status.size() <= kDatMaxValueBytes);
    check(rom.line >= line && rom.gameNumber >= game && rom.gameNumber >= 1 && rom.gameNumber <= dat.games);
    line = rom.line;
    game = rom.gameNumber;
    // A rom that cannot be taken keeps its name and why, nothing else.
    if (!rom.problem.empty()) {
      check(!hasControl(rom.problem) && !rom.size && !rom.crc && !strongestHash(rom).given());
    }
    for (const nolt::base::Digest* d : {&rom.md5, &rom.sha1, &rom.sha256}) {
      check(!d->given() || nolt::base::digestText(*d).size() == 2 * nolt::base::digestBytes(d->kind));
    }
    const NameProblem p = checkFileName(rom.name, 255);
    check((p == NameProblem::None) == nameProblemText(p).empty());
  }
}

// Values both forms can carry as written here: printable ASCII, and no
// double quote, which a ClrMamePro value cannot hold.
inline bool portable(std::string_view text) {
  for (const char c : text) {
    if (c < 0x20 || c > 0x7E || c == '"') return false;
  }
  return true;
}

inline bool portable(const DatFile& dat) {
  if (!portable(dat.name) || !portable(dat.description) || !portable(dat.version)) return false;
  for (const DatRom& rom : dat.roms) {
    if (!portable(rom.game) || !portable(rom.gameDescription) || !portable(rom.name) || !portable(rom.status))
      return false;
  }
  return true;
}

// The table a reading gives stays within its bounds, names every entry
// once with a usable name, and can say why each thing it left out is out.
inline void checkTable(const DatFile& dat) {
  const DatLoad load = datTableOf(dat);
  check(load.dat.has_value() == load.error.empty() && !hasControl(load.error));
  if (!load.dat) return;
  const RomTable& t = load.dat->table;
  for (int i = 0; i < t.size(); ++i) {
    check(checkFileName(t.displayName(i), kMaxDisplayName) == NameProblem::None);
    check(i == 0 || t.displayName(i - 1) < t.displayName(i));
    check(!t.imageSize(i) || *t.imageSize(i) <= kLargestDatImage);
  }
  for (const LeftOut& l : load.dat->leftOut) check(!hasControl(load.dat->leftOutLine(l)));
  check(load.dat->summary().size() <= 5);
}

inline std::string hex8(std::uint32_t v) {
  static const char kHex[] = "0123456789abcdef";
  std::string out(8, '0');
  for (int i = 7; i >= 0; --i, v >>= 4) out[static_cast<std::size_t>(i)] = kHex[v & 15];
  return out;
}

inline std::string xmlEscaped(std::string_view text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// The rom's values as fields: "key" and its text, for both writers. A rom
// that could not be taken gets a crc that cannot be either.
inline std::string hashFields(const DatRom& rom, bool xml) {
  std::string out;
  for (const nolt::base::Digest* d : {&rom.md5, &rom.sha1, &rom.sha256}) {
    if (!d->given()) continue;
    const std::string key(nolt::base::hashField(d->kind)), value = nolt::base::digestText(*d);
    out += xml ? " " + key + "=\"" + value + "\"" : " " + key + " " + value;
  }
  if (!rom.problem.empty()) out += xml ? " crc=\"x\"" : " crc x";
  return out;
}

// One game per rom, so each rom keeps its own game's values.
inline std::string asLogiqx(const DatFile& dat) {
  std::string out = "<datafile><header><name>" + xmlEscaped(dat.name) + "</name><description>" +
                    xmlEscaped(dat.description) + "</description><version>" + xmlEscaped(dat.version) +
                    "</version></header>\n";
  for (const DatRom& rom : dat.roms) {
    out += "<game name=\"" + xmlEscaped(rom.game) + "\"><description>" + xmlEscaped(rom.gameDescription) +
           "</description><rom name=\"" + xmlEscaped(rom.name) + "\"";
    if (rom.size) out += " size=\"" + std::to_string(*rom.size) + "\"";
    if (rom.crc) out += " crc=\"" + hex8(*rom.crc) + "\"";
    out += hashFields(rom, true);
    out += " status=\"" + xmlEscaped(rom.status) + "\"/></game>\n";
  }
  return out + "</datafile>\n";
}

inline std::string asClrMamePro(const DatFile& dat) {
  std::string out = "clrmamepro ( name \"" + dat.name + "\" description \"" + dat.description + "\" version \"" +
                    dat.version + "\" )\n";
  for (const DatRom& rom : dat.roms) {
    out +=
        "game ( name \"" + rom.game + "\" description \"" + rom.gameDescription + "\" rom ( name \"" + rom.name + "\"";
    if (rom.size) out += " size " + std::to_string(*rom.size);
    if (rom.crc) out += " crc " + hex8(*rom.crc);
    out += hashFields(rom, false);
    out += " status \"" + rom.status + "\" ) )\n";
  }
  return out;
}

inline bool sameRom(const DatRom& x, const DatRom& y) {
  return x.game == y.game && x.gameDescription == y.gameDescription && x.name == y.name && x.size == y.size &&
         x.crc == y.crc && x.md5 == y.md5 && x.sha1 == y.sha1 && x.sha256 == y.sha256 && x.status == y.status &&
         x.problem.empty() == y.problem.empty();
}

// The other form's reading of what this one read gives the same values.
inline void checkSameValuesExact(const DatFile& a, const DatFile& b) {
  check(a.form == b.form && a.name == b.name && a.description == b.description && a.version == b.version);
  check(a.roms.size() == b.roms.size() && a.games == b.games);
  for (std::size_t i = 0; i < a.roms.size(); ++i) {
    const DatRom& x = a.roms[i];
    const DatRom& y = b.roms[i];
    check(sameRom(x, y) && x.problem == y.problem && x.line == y.line && x.gameNumber == y.gameNumber);
  }
}

inline void checkSameValues(const DatFile& a, const DatReadResult& other) {
  check(other.dat.has_value());
  const DatFile& b = *other.dat;
  check(a.name == b.name && a.description == b.description && a.version == b.version);
  check(a.roms.size() == b.roms.size());
  for (std::size_t i = 0; i < a.roms.size(); ++i) check(sameRom(a.roms[i], b.roms[i]));
}

// Input handed over a few bytes at a time, so every boundary inside a
// token, a tag or a line break falls between two reads somewhere.
inline DatInput inPieces(std::span<const std::uint8_t> bytes, std::size_t piece) {
  return [bytes, piece, at = std::size_t{0}](std::uint8_t* into, std::size_t room) mutable {
    const std::size_t n = std::min({room, piece, bytes.size() - at});
    std::copy_n(bytes.data() + at, n, into);
    at += n;
    return n;
  };
}

// Read in pieces, a DAT must give exactly what it gives read at once.
inline void checkSameReading(const DatReadResult& whole, const DatReadResult& pieces) {
  check(whole.error == pieces.error && whole.dat.has_value() == pieces.dat.has_value());
  if (!whole.dat) return;
  checkSameValuesExact(*whole.dat, *pieces.dat);
}

// The XML reader over prefix and the fuzzer's bytes: the reading is whole
// or one error, the same in pieces, makes a table within its bounds, and
// reads the same through the other form.
inline void checkXmlReading(std::string_view prefix, const std::uint8_t* data, std::size_t size) {
  std::string text(prefix);
  text.append(reinterpret_cast<const char*>(data), size);
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  const DatReadResult r = readLogiqxDat(bytes);
  checkResult(r, DatForm::Logiqx);
  checkSameReading(r, readLogiqxDat(inPieces(bytes, 1 + size % 13)));
  if (!r.dat) return;
  checkTable(*r.dat);
  if (portable(*r.dat)) {
    const std::string other = asClrMamePro(*r.dat);
    checkSameValues(*r.dat, readClrMameProDat({reinterpret_cast<const std::uint8_t*>(other.data()), other.size()}));
  }
}

}  // namespace nolt::catalog::fuzz
