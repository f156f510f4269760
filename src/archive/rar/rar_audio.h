// Adaptive per-channel predictor of RAR 2.0 audio mode.
#pragma once

#include <array>
#include <cstdint>

struct RarAudioChannel {
  std::int32_t k1 = 0, k2 = 0, k3 = 0, k4 = 0, k5 = 0;
  std::int32_t d1 = 0, d2 = 0, d3 = 0, d4 = 0;
  std::int32_t lastDelta = 0;
  std::array<std::uint32_t, 11> dif{};
  std::uint32_t byteCount = 0;
  std::int32_t lastChar = 0;

  friend bool operator==(const RarAudioChannel&, const RarAudioChannel&) = default;
};

struct RarAudioState {
  std::array<RarAudioChannel, 4> channel;
  // lastDelta of whichever channel decoded the previous byte.
  std::int32_t channelDelta = 0;

  friend bool operator==(const RarAudioState&, const RarAudioState&) = default;
};

// Turns one delta symbol (0 to 255) of the given channel (0 to 3) into a byte.
std::uint8_t rarDecodeAudio(RarAudioState& audio, std::uint32_t currentChannel, std::uint32_t delta);
