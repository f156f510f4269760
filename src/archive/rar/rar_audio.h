// SPDX-License-Identifier: MIT
// Adaptive per-channel predictor of RAR 2.0 audio mode.
#pragma once

#include <array>
#include <cstdint>

namespace nolt::archive {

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

// After every 32 bytes of a channel: moves the weight whose change would
// have predicted them best one step, and starts the error sums over.
void rarAdaptAudioWeights(RarAudioChannel& v);

// A byte's eleven prediction errors (its delta against what each weight,
// moved one step either way, would have made it), added to the channel's
// sums at once.
struct RarAudioErrorsNow {
  static std::uint32_t absDiff(std::int32_t v) { return static_cast<std::uint32_t>(v < 0 ? -v : v); }
  void add(RarAudioChannel& v, std::uint32_t /*channel*/, std::int32_t i, std::int32_t channelDelta) {
    v.dif[0] += absDiff(i);
    v.dif[1] += absDiff(i - v.d1);
    v.dif[2] += absDiff(i + v.d1);
    v.dif[3] += absDiff(i - v.d2);
    v.dif[4] += absDiff(i + v.d2);
    v.dif[5] += absDiff(i - v.d3);
    v.dif[6] += absDiff(i + v.d3);
    v.dif[7] += absDiff(i - v.d4);
    v.dif[8] += absDiff(i + v.d4);
    v.dif[9] += absDiff(i - channelDelta);
    v.dif[10] += absDiff(i + channelDelta);
  }
  void settle(RarAudioChannel& /*v*/, std::uint32_t /*channel*/) {}
};

// The same errors kept per channel and summed when the sums are needed:
// a loop over up to 32 bytes of one error runs in vector lanes, where
// eleven sums per byte do not. Sums are modulo 2^32, so their order does
// not change them.
class RarAudioErrorsLater {
 public:
  void add(const RarAudioChannel& v, std::uint32_t channel, std::int32_t i, std::int32_t channelDelta) {
    Pending& p = pending_[channel];
    // Read once: a store to the arrays could be a store to the count, as
    // far as the compiler knows.
    const std::uint32_t n = p.count;
    p.i[n] = i;
    p.d1[n] = v.d1;
    p.d2[n] = v.d2;
    p.d3[n] = v.d3;
    p.d4[n] = v.d4;
    p.cd[n] = channelDelta;
    p.count = n + 1;
  }
  void settle(RarAudioChannel& v, std::uint32_t channel);

 private:
  // At most 32 bytes wait: the 32nd of a channel settles its sums.
  struct Pending {
    std::array<std::int32_t, 32> i, d1, d2, d3, d4, cd;
    std::uint32_t count = 0;
  };
  std::array<Pending, 4> pending_;
};

// Turns one delta symbol (0 to 255) of the given channel (0 to 3) into a
// byte; errors.add takes the byte's prediction errors for the channel's
// sums, and errors.settle must bring the sums up to date.
template <typename Errors>
std::uint8_t rarDecodeAudioWith(RarAudioState& audio, std::uint32_t currentChannel, std::uint32_t delta,
                                Errors& errors) {
  // The low byte as a signed number (conversion to a narrower signed type
  // wraps, as C++20 defines it).
  const auto asSignedByte = [](std::int32_t v) { return std::int32_t{static_cast<std::int8_t>(v & 0xFF)}; };
  RarAudioChannel& v = audio.channel[currentChannel & 3];
  ++v.byteCount;
  v.d4 = v.d3;
  v.d3 = v.d2;
  v.d2 = v.lastDelta - v.d1;
  v.d1 = v.lastDelta;

  const std::int32_t p = 8 * v.lastChar + v.k1 * v.d1 + v.k2 * v.d2 + v.k3 * v.d3 + v.k4 * v.d4 + v.k5 * audio.channelDelta;
  const std::int32_t predicted = (p >> 3) & 0xFF;
  const std::int32_t ch = predicted - static_cast<std::int32_t>(delta & 0xFF);
  const std::int32_t i = asSignedByte(static_cast<std::int32_t>(delta)) * 8;
  errors.add(v, currentChannel & 3, i, audio.channelDelta);

  v.lastDelta = asSignedByte(ch - v.lastChar);
  audio.channelDelta = v.lastDelta;
  v.lastChar = ch;

  if ((v.byteCount & 0x1F) == 0) {
    errors.settle(v, currentChannel & 3);
    rarAdaptAudioWeights(v);
  }
  return static_cast<std::uint8_t>(ch & 0xFF);
}

// Turns one delta symbol (0 to 255) of the given channel (0 to 3) into a byte.
inline std::uint8_t rarDecodeAudio(RarAudioState& audio, std::uint32_t currentChannel, std::uint32_t delta) {
  RarAudioErrorsNow errors;
  return rarDecodeAudioWith(audio, currentChannel, delta, errors);
}

}  // namespace nolt::archive
