// SPDX-License-Identifier: MIT
// Reads DAT catalogs (Logiqx XML, the software lists of the MAME project,
// ClrMamePro text) into plain values, and checks the file names they give.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/digest.h"

namespace nolt::catalog {

// A DAT comes from the internet: these bound what one can make the reader
// hold, whatever its size.
inline constexpr std::size_t kDatMaxDepth = 32;             // nested elements or blocks
inline constexpr std::size_t kDatMaxValueBytes = 4096;      // any name, text or value kept
inline constexpr std::size_t kDatMaxMarkupBytes = 1 << 20;  // one piece of XML markup held whole

// Logiqx XML (root datafile), a software list (XML, root softwarelist) or
// the ClrMamePro text form.
enum class DatForm { Logiqx, SoftwareList, ClrMamePro };

struct DatRom {
  // What the rom's entries are named by: its game's (or machine's) name; a
  // software list's software by its title, its description (by its short
  // name when it has none). Empty when it gives none.
  std::string game;
  std::string gameDescription;  // empty when it gives none
  std::string name;             // empty when the rom gives none
  std::optional<std::uint64_t> size;
  std::optional<std::uint32_t> crc;
  base::Digest md5, sha1, sha256;  // kind None where the DAT gives none
  std::string status;  // as written ("baddump", "nodump", ...); empty when absent
  // Why the rom cannot be taken (a malformed size, crc or hash); empty
  // when it can. Such a rom keeps only its name and line.
  std::string problem;
  std::size_t line = 0;  // where the rom is declared
  std::size_t gameNumber = 0;  // its game's place in the file, from 1
};

// The strongest hash the rom gives; kind None when it gives none.
const base::Digest& strongestHash(const DatRom& rom);

struct DatFile {
  DatForm form = DatForm::Logiqx;
  std::string name, description, version;  // from the header; empty when absent
  std::vector<DatRom> roms;                // in file order, those with a problem too
  std::size_t games = 0;                   // games (machines, software) read
};

struct DatReadResult {
  std::optional<DatFile> dat;
  std::string error;  // "line N: ..." when the DAT cannot be read
};

// Where the bytes of a DAT come from, so that a large one is never held
// whole: each call fills into with up to room bytes and returns how many,
// 0 at the end.
using DatInput = std::function<std::size_t(std::uint8_t* into, std::size_t room)>;

// Takes each game's roms (its name and description set) as the reader
// finishes the game; those roms are then not kept in the DatFile.
using DatGameSink = std::function<void(std::span<DatRom> roms)>;

// Tells the form from the content (markup first means XML) and reads it.
DatReadResult readDat(std::span<const std::uint8_t> bytes);
DatReadResult readDat(const DatInput& input, const DatGameSink& onGame = {});
DatReadResult readLogiqxDat(std::span<const std::uint8_t> bytes);
DatReadResult readLogiqxDat(const DatInput& input, const DatGameSink& onGame = {});
DatReadResult readClrMameProDat(std::span<const std::uint8_t> bytes);
DatReadResult readClrMameProDat(const DatInput& input, const DatGameSink& onGame = {});

// An input that gives these bytes.
DatInput datInputOf(std::span<const std::uint8_t> bytes);

// Why a name a DAT gives cannot be used as one file name on both Linux and
// Windows.
enum class NameProblem {
  None,
  Empty,
  TooLong,
  ControlCharacter,
  ParentDirectory,
  PathSeparator,
  WindowsCharacter,
  ReservedDevice,
  TrailingDotOrBlank,
};

// maxBytes bounds the name's length in bytes. When several problems apply,
// the first in the order above is named.
NameProblem checkFileName(std::string_view name, std::size_t maxBytes);

// A short fixed English text for a warning line; empty for None.
std::string_view nameProblemText(NameProblem problem);

}  // namespace nolt::catalog
