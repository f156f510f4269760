// SPDX-License-Identifier: MIT
#include "archive/rar/rar_bits.h"

#include <algorithm>
#include <cstring>

namespace nolt::archive {

namespace {

// Copies up to want bytes from the feed, held ones first; the count copied.
std::size_t takeInput(RarFeed& feed, std::uint8_t* into, std::size_t want) {
  const std::size_t fromHeld = std::min(want, feed.heldCount);
  if (fromHeld > 0) {
    std::memcpy(into, feed.held.data(), fromHeld);
    feed.heldCount -= fromHeld;
    std::memmove(feed.held.data(), feed.held.data() + fromHeld, feed.heldCount);
  }
  const std::size_t fromNext = std::min(want - fromHeld, feed.availIn);
  if (fromNext > 0) {
    std::memcpy(into + fromHeld, feed.nextIn, fromNext);
    feed.nextIn += fromNext;
    feed.availIn -= fromNext;
  }
  const std::size_t got = fromHeld + fromNext;
  if (got < want && !feed.inputEnd) feed.starved = true;
  return got;
}

}  // namespace

void rarHoldInput(RarFeed& feed) {
  // Callers hold only when a load could not be served, so held stays below
  // one load; anything beyond would be a broken rule, and is not taken.
  const std::size_t take = std::min(feed.availIn, feed.held.size() - feed.heldCount);
  if (take > 0) std::memcpy(feed.held.data() + feed.heldCount, feed.nextIn, take);
  feed.heldCount += take;
  feed.nextIn += take;
  feed.availIn -= take;
}

void rarFillInput(RarBitInput& in, RarFeed& feed) {
  in.inAddr = 0;
  in.inBit = 0;
  const std::size_t want = std::min<std::uint32_t>(in.packedLeft, kRarInBufSize);
  const std::size_t got = takeInput(feed, in.inBuf.data(), want);
  in.packedLeft -= static_cast<std::uint32_t>(got);
  in.readTop = static_cast<std::uint32_t>(got);
  in.loaded = got;
  in.shifted = 0;
}

void rarRefillInput(RarBitInput& in, RarFeed& feed) {
  std::memmove(in.inBuf.data(), in.inBuf.data() + kRarRefillLoad, kRarRefillKeep);
  in.inAddr -= kRarRefillLoad;
  const std::size_t want = std::min<std::uint32_t>(in.packedLeft, kRarRefillLoad);
  const std::size_t got = takeInput(feed, in.inBuf.data() + kRarRefillKeep, want);
  in.packedLeft -= static_cast<std::uint32_t>(got);
  in.readTop = got > 0 ? kRarRefillKeep + static_cast<std::uint32_t>(got) : in.inAddr;
  in.loaded += got;
  in.shifted += kRarRefillLoad;
}

namespace {

// Smallest length 1..14 from lo whose limit lies above b, else 15; the
// limits never decrease, so a binary search finds it in four comparisons.
std::uint32_t codeLength(const RarDecodeTable& table, std::uint32_t b, std::uint32_t lo) {
  std::uint32_t hi = 15;
  while (lo < hi) {
    const std::uint32_t mid = (lo + hi) / 2;
    if (b < table.decodeLen[mid]) {
      hi = mid;
    } else {
      lo = mid + 1;
    }
  }
  return lo;
}

std::uint32_t symbolOf(const RarDecodeTable& table, std::uint32_t b, std::uint32_t len) {
  std::uint32_t index = table.decodePos[len] + ((b - table.decodeLen[len - 1]) >> (16 - len));
  if (index >= table.maxNum) index = 0;
  return table.decodeNum[index];
}

// Every limit up to length kRarQuickBits is a multiple of 2^(16 - length),
// so all 16-bit values with the same first kRarQuickBits bits get the same
// length, and the same symbol, when that length is at most kRarQuickBits.
// The limits never decrease, so the first bits q whose search ends at
// length len run from the last limit to this one.
void makeQuickTable(RarDecodeTable& table) {
  constexpr std::uint32_t shift = 16 - kRarQuickBits;
  const auto firstAbove = [&](std::uint32_t limit) { return (limit + (1u << shift) - 1) >> shift; };
  std::uint32_t q = 0;
  for (std::uint32_t len = 1; len <= kRarQuickBits; ++len) {
    for (const std::uint32_t end = firstAbove(table.decodeLen[len]); q < end; ++q) {
      table.quickLen[q] = static_cast<std::uint8_t>(len);
      table.quickNum[q] = static_cast<std::uint16_t>(symbolOf(table, q << shift, len));
    }
  }
  for (; q < (1u << kRarQuickBits); ++q) {
    table.quickLen[q] = 0;
    table.quickNum[q] = 0;
  }
}

}  // namespace

void rarMakeDecodeTable(const std::uint8_t* lengths, RarDecodeTable& table, std::uint32_t size) {
  std::array<std::uint32_t, 16> count{};
  for (std::uint32_t i = 0; i < size; ++i) ++count[lengths[i] & 15];
  count[0] = 0;

  table.decodeLen[0] = 0;
  table.decodePos[0] = 0;
  std::array<std::uint32_t, 16> nextSlot{};
  std::uint32_t n = 0;
  for (std::uint32_t i = 1; i < 16; ++i) {
    n = 2 * (n + count[i]);
    table.decodeLen[i] = std::min<std::uint32_t>(n << (15 - i), 0xFFFF);
    table.decodePos[i] = table.decodePos[i - 1] + count[i - 1];
    nextSlot[i] = table.decodePos[i];
  }
  // The slots of one length run up to the count of shorter symbols plus its
  // own, so they never pass size.
  for (std::uint32_t s = 0; s < size; ++s) {
    const std::uint32_t len = lengths[s] & 15;
    if (len != 0) table.decodeNum[nextSlot[len]++] = s;
  }
  table.maxNum = size;
  makeQuickTable(table);
}

std::uint32_t rarDecodeLongSymbol(RarBitInput& in, const RarDecodeTable& table, std::uint32_t b) {
  const std::uint32_t len = codeLength(table, b, kRarQuickBits + 1);
  rarAddBits(in, len);
  return symbolOf(table, b, len);
}

void rarReadTables(RarBitInput& in, RarTables& t, RarFeed& feed) {
  if (in.inAddr > kRarTablesRefillMark) rarRefillInput(in, feed);
  const std::uint32_t head = rarGetBits(in);
  t.audioBlock = (head & 0x8000) != 0;
  if ((head & 0x4000) == 0) t.oldLengths.fill(0);
  rarAddBits(in, 2);

  std::uint32_t tableSize = kRarLzTableSize;
  if (t.audioBlock) {
    t.channels = ((head >> 12) & 3) + 1;
    if (t.currentChannel >= t.channels) t.currentChannel = 0;
    rarAddBits(in, 2);
    tableSize = kRarAudioSymbols * t.channels;
  }

  std::array<std::uint8_t, kRarBitLenSymbols> bitLengths{};
  for (auto& l : bitLengths) l = static_cast<std::uint8_t>(rarReadBits(in, 4));
  rarMakeDecodeTable(bitLengths.data(), t.bitLen, kRarBitLenSymbols);

  // Cleared so a repeat at position 0 repeats 0 and the positions past the
  // table size hand 0 on to the next block.
  std::array<std::uint8_t, kRarMaxTableSize> lengths{};
  std::uint32_t i = 0;
  while (i < tableSize) {
    if (in.inAddr > kRarLengthRefillMark) rarRefillInput(in, feed);
    const std::uint32_t c = rarDecodeSymbol(in, t.bitLen);
    if (c < 16) {
      lengths[i] = static_cast<std::uint8_t>((c + t.oldLengths[i]) & 15);
      ++i;
    } else if (c == 16) {
      std::uint32_t n = 3 + rarReadBits(in, 2);
      const std::uint8_t prev = i > 0 ? lengths[i - 1] : 0;
      for (; n > 0 && i < tableSize; --n) lengths[i++] = prev;
    } else {
      std::uint32_t n = c == 17 ? 3 + rarReadBits(in, 3) : 11 + rarReadBits(in, 7);
      for (; n > 0 && i < tableSize; --n) lengths[i++] = 0;
    }
  }

  if (t.audioBlock) {
    for (std::uint32_t k = 0; k < t.channels; ++k) {
      rarMakeDecodeTable(lengths.data() + kRarAudioSymbols * k, t.audio[k], kRarAudioSymbols);
    }
  } else {
    rarMakeDecodeTable(lengths.data(), t.main, kRarMainSymbols);
    rarMakeDecodeTable(lengths.data() + kRarMainSymbols, t.dist, kRarDistSymbols);
    rarMakeDecodeTable(lengths.data() + kRarMainSymbols + kRarDistSymbols, t.len, kRarLenSymbols);
  }
  t.oldLengths = lengths;
}

}  // namespace nolt::archive
