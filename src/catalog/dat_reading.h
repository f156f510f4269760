// SPDX-License-Identifier: MIT
// Pieces the Logiqx and ClrMamePro readers share: rom fields, messages, limits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "catalog/dat_file.h"

namespace nolt::catalog::detail {

// A rom's fields as written, before they are checked.
struct RomDraft {
  std::string_view name;
  std::optional<std::string_view> size;
  std::optional<std::string_view> crc;
  std::optional<std::string_view> md5, sha1, sha256;
  std::string_view status;
  std::size_t line = 0;
};

// Appends the rom; one whose size, crc or a hash is malformed with the
// reason as its problem. Its game's name and description are set by
// finishGame.
void addRom(DatFile& dat, const RomDraft& rom);

// Gives every rom from firstRom on the game's name and description, and
// hands them to onGame (which then owns them) when there is one.
void finishGame(DatFile& dat, std::size_t firstRom, const std::string& name, const std::string& description,
                const DatGameSink& onGame);

std::optional<std::uint64_t> parseSize(std::string_view text);  // decimal digits only

// "line N: text".
std::string lineMessage(std::size_t line, std::string_view text);

// A value for a message: quoted, cut to a few dozen bytes, control
// characters shown as '?', so a hostile value cannot break the line.
std::string quoted(std::string_view value);

}  // namespace nolt::catalog::detail
