// SPDX-License-Identifier: MIT
#include "archive/rar/rar_unpack.h"

#include <algorithm>
#include <cstring>

namespace nolt::archive {

namespace {

constexpr std::array<std::uint32_t, 28> kLengthBase = {0,  1,  2,  3,  4,  5,  6,  7,  8,   10,  12,  14,  16,  20,
                                                       24, 28, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224};
constexpr std::array<std::uint8_t, 28> kLengthBits = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2,
                                                      2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5};
constexpr std::array<std::uint32_t, 48> kDistBase = {
    0,      1,      2,      3,      4,      6,      8,      12,     16,     24,     32,     48,
    64,     96,     128,    192,    256,    384,    512,    768,    1024,   1536,   2048,   3072,
    4096,   6144,   8192,   12288,  16384,  24576,  32768,  49152,  65536,  98304,  131072, 196608,
    262144, 327680, 393216, 458752, 524288, 589824, 655360, 720896, 786432, 851968, 917504, 983040};
constexpr std::array<std::uint8_t, 48> kDistBits = {0,  0,  0,  0,  1,  1,  2,  2,  3,  3,  4,  4,  5,  5,  6,  6,
                                                    7,  7,  8,  8,  9,  9,  10, 10, 11, 11, 12, 12, 13, 13, 14, 14,
                                                    15, 15, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16};
constexpr std::array<std::uint32_t, 8> kShortBase = {0, 4, 8, 16, 32, 64, 128, 192};
constexpr std::array<std::uint8_t, 8> kShortBits = {2, 2, 3, 4, 5, 6, 6, 6};

constexpr std::uint32_t kSymRepeatLast = 256;
constexpr std::uint32_t kSymOldDistFirst = 257;
constexpr std::uint32_t kSymShortFirst = 261;
constexpr std::uint32_t kSymTables = 269;
constexpr std::uint32_t kSymMatchFirst = 270;
constexpr std::uint32_t kAudioSymTables = 256;
// Delivery starts once fewer free positions than this are left, more than
// any one step produces.
constexpr std::uint32_t kDeliverMargin = 270;

// Bytes of the window that may differ from zero: all written since the
// last clear, delivered or not.
std::uint32_t windowWritten(const RarUnpacker& u) {
  const std::uint64_t written = std::uint64_t{u.windowUsed} + ((u.unpPtr - u.wrPtr) & kRarWindowMask);
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(written, u.window.size()));
}

void resetState(RarUnpacker& u) {
  u.tables.currentChannel = 0;
  u.audio = RarAudioState{};
  u.oldDist.fill(0);
  u.tables.oldLengths.fill(0);
  u.oldDistPtr = 0;
  u.lastDist = 0;
  u.lastLength = 0;
  // Writing starts at 0 after a clear, so the bytes written lie at the front
  // until they wrap.
  std::fill(u.window.begin(), u.window.begin() + windowWritten(u), std::uint8_t{0});
  u.windowUsed = 0;
  u.unpPtr = 0;
  u.wrPtr = 0;
}

void deliver(RarUnpacker& u, RarUnpackJob& job) {
  const std::uint32_t pending = (u.unpPtr - u.wrPtr) & kRarWindowMask;
  u.windowUsed = static_cast<std::uint32_t>(std::min<std::uint64_t>(std::uint64_t{u.windowUsed} + pending, kRarWindowSize));
  if (!job.match) {
    u.wrPtr = u.unpPtr;
    return;
  }
  if (std::uint64_t{job.delivered} + pending > job.unpackedSize) {
    u.destLeft = -1;
    u.wrPtr = u.unpPtr;
    return;
  }
  if (pending > 0) {
    const std::uint32_t from = u.wrPtr & kRarWindowMask;
    const std::uint32_t first = std::min(pending, kRarWindowSize - from);
    std::uint8_t* out = job.output + job.delivered;
    std::memcpy(out, u.window.data() + from, first);
    std::memcpy(out + first, u.window.data(), pending - first);
    job.delivered += pending;
  }
  u.wrPtr = u.unpPtr;
}

// Copies n bytes between ranges that do not overlap. Most matches are a
// few bytes long; two fixed-size moves that may overlap each other cover
// them exactly, without a call into the library.
inline void copyApart(std::uint8_t* d, const std::uint8_t* s, std::uint32_t n) {
  const auto pair = [&](auto word) {
    constexpr std::uint32_t k = sizeof word;
    decltype(word) head, tail;
    std::memcpy(&head, s, k);
    std::memcpy(&tail, s + n - k, k);
    std::memcpy(d, &head, k);
    std::memcpy(d + n - k, &tail, k);
  };
  struct Bytes16 {
    std::uint8_t b[16];
  };
  if (n < 4) {
    for (std::uint32_t i = 0; i < n; ++i) d[i] = s[i];
  } else if (n < 8) {
    pair(std::uint32_t{});
  } else if (n < 16) {
    pair(std::uint64_t{});
  } else if (n <= 32) {
    pair(Bytes16{});
  } else {
    std::memcpy(d, s, n);
  }
}

void copyMatch(RarUnpacker& u, std::uint32_t length, std::uint32_t distance) {
  std::uint8_t* w = u.window.data();
  std::uint32_t dst = u.unpPtr & kRarWindowMask;
  std::uint32_t src = (dst - distance) & kRarWindowMask;
  // Fast path: neither side wraps and the two ranges do not overlap.
  if (distance >= length && distance <= kRarWindowSize - length && dst + length <= kRarWindowSize &&
      src + length <= kRarWindowSize) {
    copyApart(w + dst, w + src, length);
    u.unpPtr = (dst + length) & kRarWindowMask;
    return;
  }
  for (std::uint32_t n = 0; n < length; ++n) {
    w[dst] = w[src];
    dst = (dst + 1) & kRarWindowMask;
    src = (src + 1) & kRarWindowMask;
  }
  u.unpPtr = dst;
}

void recordAndCopy(RarUnpacker& u, std::uint32_t length, std::uint32_t distance) {
  u.lastLength = static_cast<std::int32_t>(length);
  u.oldDist[u.oldDistPtr & 3] = distance;
  ++u.oldDistPtr;
  u.lastDist = distance;
  u.destLeft -= static_cast<std::int32_t>(length);
  copyMatch(u, length, distance);
}

void audioStep(RarUnpacker& u, RarUnpackJob& job) {
  RarTables& t = u.tables;
  const std::uint32_t sym = rarDecodeSymbol(u.in, t.audio[t.currentChannel & 3]);
  if (sym == kAudioSymTables) {
    rarReadTables(u.in, t, job.feed);
    return;
  }
  u.window[u.unpPtr] = rarDecodeAudio(u.audio, t.currentChannel, sym);
  ++u.unpPtr;
  if (++t.currentChannel >= t.channels) t.currentChannel = 0;
  --u.destLeft;
}

// How many steps of at most bytesPerStep input bytes each the input
// checks between steps cannot stop: inAddr stays at or below the refill
// mark (and below kRarNoLoadMark unless the feed already covers a load),
// and the packed data are not overrun.
std::uint32_t stepsClearOfInputMarks(const RarUnpacker& u, const RarUnpackJob& job, std::uint32_t bytesPerStep) {
  const RarBitInput& in = u.in;
  const bool fed = rarFeedCovers(job.feed, std::min(in.packedLeft, kRarRefillLoad));
  const std::uint32_t mark = fed ? kRarStepRefillMark : kRarNoLoadMark;
  if (in.inAddr >= mark) return 0;
  const std::uint64_t pos = in.shifted + in.inAddr;
  const std::uint64_t steps = std::min<std::uint64_t>(
      (mark - in.inAddr) / bytesPerStep, pos + bytesPerStep < in.loaded ? (in.loaded - pos - 1) / bytesPerStep : 0);
  return static_cast<std::uint32_t>(steps);
}

// How many audio steps from here none of the checks between steps can
// stop: a step reads at most 15 bits, under 2 bytes; it writes one byte,
// so the delivery margin holds and unpPtr does not wrap; and destLeft
// stays at or above 0.
std::uint32_t audioStepsUnchecked(const RarUnpacker& u, const RarUnpackJob& job) {
  if (u.destLeft < 0) return 0;
  std::uint64_t steps = stepsClearOfInputMarks(u, job, 2);
  const std::uint32_t gap = (u.wrPtr - u.unpPtr) & kRarWindowMask;
  const std::uint32_t room = gap == 0 ? kRarWindowSize : gap;
  steps = std::min<std::uint64_t>(steps, room > kDeliverMargin ? room - kDeliverMargin : 0);
  steps = std::min<std::uint64_t>(steps, kRarWindowSize - u.unpPtr);
  steps = std::min<std::uint64_t>(steps, std::uint64_t(u.destLeft) + 1);
  return static_cast<std::uint32_t>(steps);
}

// Up to kAudioRun audio steps with nothing checked between them (see
// audioStepsUnchecked); ends early after a table block. The state is
// copied into locals and the bytes go to a local buffer first: a byte
// stored into the window could be any object to the compiler, which would
// then keep every field in memory and read it back for the next byte.
constexpr std::uint32_t kAudioRun = 512;

void audioSteps(RarUnpacker& u, RarUnpackJob& job, std::uint32_t count) {
  RarTables& t = u.tables;
  std::array<std::uint8_t, kAudioRun> out;
  RarAudioState audio = u.audio;
  RarAudioErrorsLater errors;  // summed in vector lanes, not byte by byte
  std::uint32_t channel = t.currentChannel;
  const std::uint32_t channels = t.channels;
  RarFastBits bits(u.in);
  count = std::min(count, kAudioRun);
  std::uint32_t done = 0;
  bool tables = false;
  for (; done < count; ++done) {
    const std::uint32_t sym = bits.symbol(t.audio[channel & 3]);
    if (sym == kAudioSymTables) {
      tables = true;
      break;
    }
    out[done] = rarDecodeAudioWith(audio, channel, sym, errors);
    if (++channel >= channels) channel = 0;
  }
  for (std::uint32_t c = 0; c < audio.channel.size(); ++c) errors.settle(audio.channel[c], c);
  std::memcpy(u.window.data() + u.unpPtr, out.data(), done);
  u.audio = audio;
  bits.sync();
  u.unpPtr += done;
  t.currentChannel = channel;
  u.destLeft -= static_cast<std::int32_t>(done);
  if (tables) rarReadTables(u.in, t, job.feed);
}

// One LZ step, reading through bits; false after a table block, which
// reads from u.in itself.
template <typename Bits>
bool lzStepWith(RarUnpacker& u, RarUnpackJob& job, Bits& bits) {
  RarTables& t = u.tables;
  const std::uint32_t sym = bits.symbol(t.main);
  if (sym < 256) {
    u.window[u.unpPtr] = static_cast<std::uint8_t>(sym);
    ++u.unpPtr;
    --u.destLeft;
    return true;
  }
  if (sym >= kSymMatchFirst) {
    const std::uint32_t slot = sym - kSymMatchFirst;
    std::uint32_t length = kLengthBase[slot] + 3 + bits.read(kLengthBits[slot]);
    const std::uint32_t d = bits.symbol(t.dist);
    const std::uint32_t distance = kDistBase[d] + 1 + bits.read(kDistBits[d]);
    if (distance >= 0x2000) ++length;
    if (distance >= 0x40000) ++length;
    recordAndCopy(u, length, distance);
    return true;
  }
  if (sym == kSymTables) {
    bits.sync();
    rarReadTables(u.in, t, job.feed);
    return false;
  }
  if (sym == kSymRepeatLast) {
    u.oldDist[u.oldDistPtr & 3] = u.lastDist;
    ++u.oldDistPtr;
    u.destLeft -= u.lastLength;
    copyMatch(u, static_cast<std::uint32_t>(u.lastLength), u.lastDist);
    return true;
  }
  if (sym < kSymShortFirst) {
    const std::uint32_t distance = u.oldDist[(u.oldDistPtr - (sym - kSymOldDistFirst + 1)) & 3];
    const std::uint32_t l = bits.symbol(t.len);
    std::uint32_t length = kLengthBase[l] + 2 + bits.read(kLengthBits[l]);
    if (distance >= 0x101) ++length;
    if (distance >= 0x2000) ++length;
    if (distance >= 0x40000) ++length;
    recordAndCopy(u, length, distance);
    return true;
  }
  const std::uint32_t slot = sym - kSymShortFirst;
  const std::uint32_t distance = kShortBase[slot] + 1 + bits.read(kShortBits[slot]);
  recordAndCopy(u, 2, distance);
  return true;
}

void lzStep(RarUnpacker& u, RarUnpackJob& job) {
  RarInputBits bits{u.in};
  lzStepWith(u, job, bits);
}

// How many LZ steps from here the input checks between steps cannot stop:
// a step reads at most 51 bits (a 15-bit code, 5 length bits, a 15-bit
// distance code and 16 distance bits), under 7 bytes. What a step writes
// varies, so the output checks stay between steps.
std::uint32_t lzStepsUnchecked(const RarUnpacker& u, const RarUnpackJob& job) {
  return stepsClearOfInputMarks(u, job, 7);
}

// Up to count LZ steps through a RarFastBits, with the general loop's
// output checks between them; stops where one of them would act, or after
// a table block.
void lzSteps(RarUnpacker& u, RarUnpackJob& job, std::uint32_t count) {
  RarFastBits bits(u.in);
  for (std::uint32_t n = 0; n < count; ++n) {
    if (n > 0) {
      if (u.destLeft < 0) break;
      u.unpPtr &= kRarWindowMask;
      if (((u.wrPtr - u.unpPtr) & kRarWindowMask) < kDeliverMargin && u.wrPtr != u.unpPtr) break;
    }
    if (!lzStepWith(u, job, bits)) return;
  }
  bits.sync();
}

// True when whatever the next step (or the table block after the last
// byte) loads comes out as a read from the archive would give it. Such a
// step loads at most once: a refill at its start leaves inAddr below 40,
// and a table block's refill leaves it below 40 as well; from there, as
// from any inAddr up to kRarNoLoadMark, no refill mark is reached again.
bool nextStepFed(const RarUnpacker& u, const RarUnpackJob& job) {
  return u.in.inAddr <= kRarNoLoadMark || rarFeedCovers(job.feed, std::min(u.in.packedLeft, kRarRefillLoad));
}

RarUnpackStatus waitForInput(RarUnpackJob& job) {
  rarHoldInput(job.feed);
  return RarUnpackStatus::NeedInput;
}

}  // namespace

void rarFreshUnpacker(RarUnpacker& u) {
  // Counted before the window moves out: the count is capped at its size.
  const std::uint32_t used = windowWritten(u);
  std::vector<std::uint8_t> window = std::move(u.window);
  u = RarUnpacker{};
  u.window = std::move(window);
  u.windowUsed = used;
}

RarUnpackStatus rarUnpack(RarUnpacker& u, RarUnpackJob& job) {
  const bool continuing = (job.flags & kRarFlagSolidMember) != 0;
  switch (job.phase) {
    case RarUnpackPhase::Start:
      if (!continuing) resetState(u);
      u.in.packedLeft = job.packedSize;
      job.phase = RarUnpackPhase::Fill;
      [[fallthrough]];

    case RarUnpackPhase::Fill:
      if (!rarFeedCovers(job.feed, std::min(u.in.packedLeft, kRarInBufSize))) return waitForInput(job);
      rarFillInput(u.in, job.feed);
      // Read from the front of the buffer, a table block ends long before
      // its refill mark: it loads nothing.
      if (!continuing) rarReadTables(u.in, u.tables, job.feed);
      // Signed on purpose: a size of 2^31 or more leaves the count negative
      // and runs no step.
      u.destLeft = static_cast<std::int32_t>(job.unpackedSize - 1u);
      job.phase = RarUnpackPhase::Steps;
      [[fallthrough]];

    case RarUnpackPhase::Steps:
      while (u.destLeft >= 0) {
        // Past the packed data nothing more of the member can come; stopping
        // here also bounds steps that produce nothing.
        if (rarInputOverrun(u.in)) break;
        if (!nextStepFed(u, job)) return waitForInput(job);
        u.unpPtr &= kRarWindowMask;
        if (u.in.inAddr > kRarStepRefillMark) rarRefillInput(u.in, job.feed);
        if (((u.wrPtr - u.unpPtr) & kRarWindowMask) < kDeliverMargin && u.wrPtr != u.unpPtr) deliver(u, job);
        if (u.tables.audioBlock) {
          if (const std::uint32_t steps = audioStepsUnchecked(u, job); steps > 1) {
            audioSteps(u, job, steps);
            continue;
          }
          audioStep(u, job);
        } else if (const std::uint32_t steps = lzStepsUnchecked(u, job); steps > 1) {
          lzSteps(u, job, steps);
        } else {
          lzStep(u, job);
        }
      }
      job.phase = RarUnpackPhase::Tail;
      [[fallthrough]];

    case RarUnpackPhase::Tail:
      // A solid archive may place the next member's tables after the last byte.
      if (u.in.readTop >= u.in.inAddr + 5) {
        if (!nextStepFed(u, job)) return waitForInput(job);
        RarTables& t = u.tables;
        if (t.audioBlock) {
          if (rarDecodeSymbol(u.in, t.audio[t.currentChannel & 3]) == kAudioSymTables) rarReadTables(u.in, t, job.feed);
        } else if (rarDecodeSymbol(u.in, t.main) == kSymTables) {
          rarReadTables(u.in, t, job.feed);
        }
      }
      deliver(u, job);
      // Bytes held back but never loaded are not part of any later state.
      job.feed.heldCount = 0;
      job.phase = RarUnpackPhase::Done;
      [[fallthrough]];

    case RarUnpackPhase::Done:
      break;
  }
  return RarUnpackStatus::Done;
}

}  // namespace nolt::archive
