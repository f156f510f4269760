// The built-in table of the 32 known images, with per-run copy counts.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "version.h"

inline constexpr const char* kSystemName = "Watara Supervision";
inline constexpr const char* kSystemCode = "SV";
inline constexpr const char* kImageWord = "ROMS";
inline constexpr const char* kProgramName = "NoltSV";  // "Nolt" + system code
inline constexpr int kEntryCount = 32;

struct RomDatabase {
  std::array<std::uint32_t, kEntryCount> crcValues{};
  std::array<std::int8_t, kEntryCount> knownCopies{};
  std::array<std::int8_t, kEntryCount> runCopies{};
};

// Entry text: 8 lowercase hex digits, a blank, the display name.
std::string_view entryText(int index);
std::string_view entryCrcText(int index);
std::string_view displayName(int index);

void resetEntryState(RomDatabase& db);

// Index of the entry named by the first 8 characters of crcText, or -1;
// with a non-zero key the text's value xor the key is tried as well.
int findEntryByCrc(std::string_view crcText, std::uint32_t crcKey);

// Counts one more copy of the entry, known and in this run.
void countCopy(RomDatabase& db, int index);
