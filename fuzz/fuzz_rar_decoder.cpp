// SPDX-License-Identifier: MIT
// Drives the RAR decoder straight from the input: eight bytes choose the
// member's unpacked size, its flags, a second member and how the packed data
// are cut into pieces; the rest is packed data. Each member is decoded
// twice from the same state, once handed all its data and once in pieces,
// and the two must agree in every byte and every part of the state.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "archive/rar/rar_unpack.h"

using namespace nolt;
using namespace nolt::archive;

namespace {

struct Member {
  const std::uint8_t* data = nullptr;
  std::size_t available = 0;  // bytes of packed data the "archive" holds
  std::uint32_t packedSize = 0;
  std::uint32_t unpackedSize = 0;
  std::uint16_t flags = 0;
  bool match = true;
};

struct Result {
  std::vector<std::uint8_t> output;
  std::uint32_t delivered = 0;
};

void check(bool ok) {
  if (!ok) std::abort();
}

// Offers the member's data in pieces whose sizes follow seed (0: all at
// once), as the reader would: at most packedSize bytes, input end with the
// last of them.
Result decode(RarUnpacker& u, const Member& m, std::uint32_t seed) {
  Result r;
  r.output.assign(m.match ? m.unpackedSize : 0, 0);
  RarUnpackJob job;
  job.packedSize = m.packedSize;
  job.unpackedSize = m.unpackedSize;
  job.flags = m.flags;
  job.match = m.match;
  job.output = m.match ? r.output.data() : nullptr;
  const std::size_t total = std::min<std::size_t>(m.packedSize, m.available);
  std::size_t offered = 0;
  std::uint32_t state = seed | 1;
  auto offer = [&] {
    std::size_t n = total - offered;
    if (seed != 0) {
      state = state * 1103515245u + 12345u;
      // Mostly small pieces, now and then one of up to 20000 bytes.
      const std::uint32_t pick = state >> 16;
      n = std::min<std::size_t>(n, (pick & 0x8000) ? 1 + pick % 20000 : 1 + pick % 64);
    }
    job.feed.nextIn = m.data + offered;
    job.feed.availIn = n;
    offered += n;
    job.feed.inputEnd = offered == total;
  };
  offer();
  while (rarUnpack(u, job) == RarUnpackStatus::NeedInput) {
    check(seed != 0);             // all at once never waits
    check(job.feed.availIn == 0);  // a wait takes every offered byte
    check(!job.feed.inputEnd);     // nor does it come after the input's end
    offer();
  }
  check(job.phase == RarUnpackPhase::Done);
  check(!job.feed.starved);
  check(job.delivered <= m.unpackedSize);
  r.delivered = job.delivered;
  return r;
}

std::uint32_t le(const std::uint8_t* p, int n) {
  std::uint32_t v = 0;
  for (int i = n; i-- > 0;) v = (v << 8) | p[i];
  return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  constexpr std::size_t kHead = 8;
  if (size < kHead) return 0;
  const std::uint32_t unpackedSize = le(data, 3) & 0x1FFFFF;
  const std::uint8_t options = data[3];
  const std::uint32_t split = le(data + 4, 2);
  const std::uint32_t seed = le(data + 6, 2) + 1;
  const std::uint8_t* rest = data + kHead;
  const std::size_t restSize = size - kHead;

  std::vector<Member> members;
  const bool two = (options & 0x02) != 0;
  const std::size_t firstSize = two ? std::min<std::size_t>(split, restSize) : restSize;
  members.push_back({rest, firstSize, 0, unpackedSize, 0, (options & 0x01) != 0 || !two});
  if (two) {
    members.push_back({rest + firstSize, restSize - firstSize, 0, unpackedSize / 2 + 1,
                       static_cast<std::uint16_t>((options & 0x04) ? 0x0010 : 0), true});
  }
  for (Member& m : members) {
    const std::uint32_t available = static_cast<std::uint32_t>(m.available);
    switch ((options >> 4) & 3) {
      case 1:  // the archive ends before the member's data do
        m.packedSize = available + 1 + split;
        break;
      case 2:  // the packed size ends before the data do
        m.packedSize = available / 2;
        break;
      default:
        m.packedSize = available;
    }
  }

  RarUnpacker whole;
  whole.window.assign(kRarWindowSize, 0);
  RarUnpacker pieces = whole;
  for (const Member& m : members) {
    const Result a = decode(whole, m, 0);
    const Result b = decode(pieces, m, seed);
    check(a.delivered == b.delivered);
    check(a.output == b.output);
    check(whole == pieces);
  }
  return 0;
}
