// RAR 2.0 decompressor: LZ77 and audio modes over a 1 MiB sliding window,
// with the state a solid archive carries from member to member.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "archive/rar/rar_audio.h"
#include "archive/rar/rar_bits.h"

inline constexpr std::uint32_t kRarWindowSize = 0x100000;
inline constexpr std::uint32_t kRarWindowMask = kRarWindowSize - 1;
inline constexpr std::uint16_t kRarFlagSolidMember = 0x0010;

struct RarUnpacker {
  std::vector<std::uint8_t> window;  // kRarWindowSize bytes once allocated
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
};

// One member to decode. The file stands at the member's packed data.
struct RarUnpackJob {
  std::FILE* file = nullptr;
  std::uint32_t packedSize = 0;
  std::uint32_t unpackedSize = 0;
  std::uint16_t flags = 0;
  // Clear for a member decoded only for the window contents it leaves.
  bool match = false;
  // unpackedSize bytes when match is set.
  std::uint8_t* output = nullptr;
  std::uint32_t delivered = 0;
};

// Decodes one member; u.window must hold kRarWindowSize bytes.
void rarUnpack(RarUnpacker& u, RarUnpackJob& job);
