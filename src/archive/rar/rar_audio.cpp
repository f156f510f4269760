// SPDX-License-Identifier: MIT
#include "archive/rar/rar_audio.h"

namespace nolt::archive {

namespace {

// Moves a weight one step down (not below -17) or up (not above 16).
void lower(std::int32_t& k) {
  if (k >= -16) --k;
}
void raise(std::int32_t& k) {
  if (k < 16) ++k;
}

}  // namespace

// Picks the trial with the smallest error sum and moves one weight by one step. Index 0 stands for
// no change; after it, odd indexes lower and even ones raise, so 5 and 6 both concern k3. On a tie
// the lower index wins, which favours no change.
void rarAdaptAudioWeights(RarAudioChannel& v) {
  std::uint32_t minDif = v.dif[0];
  std::uint32_t numMin = 0;
  for (std::uint32_t j = 1; j < v.dif.size(); ++j) {
    if (v.dif[j] < minDif) {
      minDif = v.dif[j];
      numMin = j;
    }
  }
  // The sums start again from zero for the next choice, so the minimum must be found before this.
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

namespace {

template <typename Pending>
[[gnu::always_inline]] inline void addPendingErrors(const Pending& p, RarAudioChannel& v) {
  // Must not exceed 32, the length of the arrays summed below.
  const std::uint32_t n = p.count;
  const auto absDiff = [](std::int32_t d) { return static_cast<std::uint32_t>(d < 0 ? -d : d); };
  const auto sum = [&](const std::array<std::int32_t, 32>& x, std::int32_t sign) {
    std::uint32_t s = 0;
    for (std::uint32_t j = 0; j < n; ++j) s += absDiff(p.i[j] + sign * x[j]);
    return s;
  };
  // For a pending error of 5 with a d1 of 3, dif[0] grows by 5, dif[1] by 2 and dif[2] by 8, which
  // speaks for lowering k1.
  std::uint32_t alone = 0;
  for (std::uint32_t j = 0; j < n; ++j) alone += absDiff(p.i[j]);
  v.dif[0] += alone;
  v.dif[1] += sum(p.d1, -1);
  v.dif[2] += sum(p.d1, 1);
  v.dif[3] += sum(p.d2, -1);
  v.dif[4] += sum(p.d2, 1);
  v.dif[5] += sum(p.d3, -1);
  v.dif[6] += sum(p.d3, 1);
  v.dif[7] += sum(p.d4, -1);
  v.dif[8] += sum(p.d4, 1);
  v.dif[9] += sum(p.cd, -1);
  v.dif[10] += sum(p.cd, 1);
}

// The same sums in eight lanes, with a single-instruction absolute value,
// on processors that have AVX2.
#if defined(__x86_64__) && defined(__ELF__) && (defined(__GNUC__) || defined(__clang__))
#define NOLTSV_AUDIO_AVX2 1
template <typename Pending>
__attribute__((target("avx2"))) void addPendingErrorsAvx2(const Pending& p, RarAudioChannel& v) {
  // The forced inlining puts the loops inside this function, where AVX2 instructions may be used.
  addPendingErrors(p, v);
}
#endif

}  // namespace

void RarAudioErrorsLater::settle(RarAudioChannel& v, std::uint32_t channel) {
  Pending& p = pending_[channel];
#ifdef NOLTSV_AUDIO_AVX2
  if (__builtin_cpu_supports("avx2"))
    addPendingErrorsAvx2(p, v);
  else
#endif
    addPendingErrors(p, v);
  // The errors are now in v.dif; without the reset the next call would add them again.
  p.count = 0;
}

}  // namespace nolt::archive
