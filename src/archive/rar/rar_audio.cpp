#include "archive/rar/rar_audio.h"

#include <cstdlib>

namespace {

std::int32_t asSignedByte(std::int32_t v) {
  const std::int32_t low = v & 0xFF;
  return low >= 128 ? low - 256 : low;
}

std::uint32_t absDiff(std::int32_t v) { return static_cast<std::uint32_t>(std::abs(v)); }

// Moves a weight one step down (not below -17) or up (not above 16).
void lower(std::int32_t& k) {
  if (k >= -16) --k;
}
void raise(std::int32_t& k) {
  if (k < 16) ++k;
}

}  // namespace

std::uint8_t rarDecodeAudio(RarAudioState& audio, std::uint32_t currentChannel, std::uint32_t delta) {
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

  v.dif[0] += absDiff(i);
  v.dif[1] += absDiff(i - v.d1);
  v.dif[2] += absDiff(i + v.d1);
  v.dif[3] += absDiff(i - v.d2);
  v.dif[4] += absDiff(i + v.d2);
  v.dif[5] += absDiff(i - v.d3);
  v.dif[6] += absDiff(i + v.d3);
  v.dif[7] += absDiff(i - v.d4);
  v.dif[8] += absDiff(i + v.d4);
  v.dif[9] += absDiff(i - audio.channelDelta);
  v.dif[10] += absDiff(i + audio.channelDelta);

  v.lastDelta = asSignedByte(ch - v.lastChar);
  audio.channelDelta = v.lastDelta;
  v.lastChar = ch;

  if ((v.byteCount & 0x1F) == 0) {
    std::uint32_t minDif = v.dif[0];
    std::uint32_t numMin = 0;
    for (std::uint32_t j = 1; j < v.dif.size(); ++j) {
      if (v.dif[j] < minDif) {
        minDif = v.dif[j];
        numMin = j;
      }
    }
    v.dif.fill(0);
    switch (numMin) {
      case 1: lower(v.k1); break;
      case 2: raise(v.k1); break;
      case 3: lower(v.k2); break;
      case 4: raise(v.k2); break;
      case 5: lower(v.k3); break;
      case 6: raise(v.k3); break;
      case 7: lower(v.k4); break;
      case 8: raise(v.k4); break;
      case 9: lower(v.k5); break;
      case 10: raise(v.k5); break;
      default: break;
    }
  }
  return static_cast<std::uint8_t>(ch & 0xFF);
}
