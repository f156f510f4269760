// SPDX-License-Identifier: MIT
// RAR 2.0 decompressor: LZ77 and audio modes over a 1 MiB sliding window,
// with the state a solid archive carries from member to member.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "archive/rar/rar_audio.h"
#include "archive/rar/rar_bits.h"

namespace nolt::archive {

inline constexpr std::uint32_t kRarWindowSize = 0x100000;
inline constexpr std::uint32_t kRarWindowMask = kRarWindowSize - 1;
inline constexpr std::uint16_t kRarFlagSolidMember = 0x0010;

struct RarUnpacker {
  std::vector<std::uint8_t> window;  // kRarWindowSize bytes once allocated
  // Window bytes written since it was last cleared, up to its size, not
  // counting those still to deliver: a reset clears only these.
  std::uint32_t windowUsed = 0;
  std::uint32_t unpPtr = 0;
  std::uint32_t wrPtr = 0;
  std::int32_t destLeft = 0;
  std::array<std::uint32_t, 4> oldDist{};
  std::uint32_t oldDistPtr = 0;
  std::uint32_t lastDist = 0;
  std::int32_t lastLength = 0;
  RarBitInput in;
  RarTables tables;
  RarAudioState audio;

  friend bool operator==(const RarUnpacker&, const RarUnpacker&) = default;
};

// Makes u what a new decoder is, keeping its window's storage (which the
// first member decoded clears, as it must be).
void rarFreshUnpacker(RarUnpacker& u);

enum class RarUnpackStatus {
  NeedInput,  // offer more bytes (or set inputEnd) and call again
  Done,       // the member is decoded and delivered
};

// Where the decoding of a member stands between calls.
enum class RarUnpackPhase { Start, Fill, Steps, Tail, Done };

// One member to decode. The caller offers its packed data through feed, in
// pieces of any size, and sets feed.inputEnd once all packedSize bytes were
// offered or the archive ended before them.
struct RarUnpackJob {
  RarFeed feed;
  std::uint32_t packedSize = 0;
  std::uint32_t unpackedSize = 0;
  std::uint16_t flags = 0;
  // Clear for a member decoded only for the window contents it leaves.
  bool match = false;
  // unpackedSize bytes when match is set.
  std::uint8_t* output = nullptr;
  std::uint32_t delivered = 0;
  RarUnpackPhase phase = RarUnpackPhase::Start;
};

// Decodes the member as far as the bytes offered allow; u.window must
// hold kRarWindowSize bytes. On NeedInput every offered byte has been taken
// (availIn is 0). On Done, bytes past the member's use stay offered.
//
// Decoding waits only between steps: before the first load, before each
// step and before the table block read after the last byte, whenever a load
// that may come next could not be served in full. A load then always gets
// exactly the bytes, and the count, that reading the member's data from the
// archive would give, so the result and every later state do not depend on
// how the data were cut into pieces.
RarUnpackStatus rarUnpack(RarUnpacker& u, RarUnpackJob& job);

}  // namespace nolt::archive
