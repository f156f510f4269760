// SPDX-License-Identifier: MIT
#include "rar_writer.h"

#include <algorithm>
#include <cstdlib>
#include <queue>
#include <stdexcept>
#include <utility>

namespace rar_writer {

namespace {

// Builds RAR archives as byte vectors from stored data and token lists, in three passes, because a
// block's Huffman codes can be fitted only once its symbols have been counted. writeArchive first
// has StreamEncoder replay the tokens on its own window, filling a shared list of items and
// blocks. It then derives codes per block and writes the items as one bit stream per compressed
// member, and last it lays out headers and packed data. Members run in order, because a solid
// stream carries window, old distances, audio state and code lengths onward. Tokens that break the
// format's ranges throw through fail.
constexpr std::uint32_t kWindowSize = 1u << 20;
constexpr std::uint32_t kWindowMask = kWindowSize - 1;
constexpr unsigned kMainSize = 298;
constexpr unsigned kDistSize = 48;
constexpr unsigned kLenSize = 28;
constexpr unsigned kLzTableSize = kMainSize + kDistSize + kLenSize;  // 374
constexpr unsigned kAudioSize = 257;
// Four audio tables of 257 symbols make 1028, the largest set a block can hold. The 374 lengths of
// an LZ set fit within it.
constexpr unsigned kOldLengthsSize = 1028;
// Lengths of the length code itself go out in 4-bit fields, so 15 is the longest that can be
// written.
constexpr unsigned kMaxCodeBits = 15;
constexpr std::uint32_t kMaxGreedyLength = 257;  // valid for every match kind and distance

constexpr std::uint8_t kLengthBits[kLenSize] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2,
                                                2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5};
constexpr std::uint32_t kLengthBase[kLenSize] = {0,  1,  2,  3,  4,  5,  6,  7,  8,   10,  12,  14,  16,  20,
                                                 24, 28, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224};
// A slot's base and its extra bits together reach up to the next base: slot 6 starts at 8 and has
// 2 bits, so it covers 8 to 11. The last slot ends at 983040 + 65535 = 1048575, the largest value
// of distance - 1 in a 1 MiB window.
constexpr std::uint32_t kDistBase[kDistSize] = {
    0,      1,      2,      3,      4,      6,      8,      12,     16,     24,     32,     48,
    64,     96,     128,    192,    256,    384,    512,    768,    1024,   1536,   2048,   3072,
    4096,   6144,   8192,   12288,  16384,  24576,  32768,  49152,  65536,  98304,  131072, 196608,
    262144, 327680, 393216, 458752, 524288, 589824, 655360, 720896, 786432, 851968, 917504, 983040};
constexpr std::uint8_t kDistBits[kDistSize] = {0,  0,  0,  0,  1,  1,  2,  2,  3,  3,  4,  4,  5,  5,  6,  6,
                                               7,  7,  8,  8,  9,  9,  10, 10, 11, 11, 12, 12, 13, 13, 14, 14,
                                               15, 15, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16};
// The eight slots cover 0 to 255, the range of distance - 1 for a two-byte match; the last one
// runs from 192 to 192 + 63.
constexpr std::uint32_t kShortBase[8] = {0, 4, 8, 16, 32, 64, 128, 192};
constexpr std::uint8_t kShortBits[8] = {2, 2, 3, 4, 5, 6, 6, 6};

template <std::size_t N>
unsigned slotFor(const std::uint32_t (&bases)[N], std::uint32_t value) {
  // Finds the last slot whose base is not above the value, so bases must ascend and start at 0. In
  // kDistBase the value 9 gives slot 6 (base 8), and the caller sends the remaining 1 as extra
  // bits.
  unsigned slot = 0;
  while (slot + 1 < N && bases[slot + 1] <= value) ++slot;
  return slot;
}

// Serves both bad input and the encoder's own consistency checks, so a caller gets either a whole
// archive or an exception.
void fail(const std::string& what) { throw std::invalid_argument("rar_writer: " + what); }

// Table ids of coded symbols.
enum TableId : std::uint8_t { kMain = 0, kDist = 1, kLen = 2, kAudio0 = 3 };

// One unit of a member's bit stream, in stream order.
struct Item {
  enum Kind : std::uint8_t { Code, Raw, TableBlock } kind;
  std::uint8_t table;   // Code
  std::uint8_t bits;    // Raw
  std::uint32_t value;  // Code: symbol; Raw: the bits; TableBlock: block index
  // The member whose stream holds the item. Pass 3 cuts the list where this value changes, so a
  // member's items must be contiguous and in member order.
  std::uint32_t member;
};

// Filled in stages: startBlock sets the shape and zero counts, code() counts symbols while the
// block is current, and pass 2 adds lengths and codes. Audio blocks have one table per channel, LZ
// blocks have main, distance and length tables in that order.
struct Block {
  bool audio = false;
  std::uint32_t channels = 1;
  // What the stream will say, which can be false although the token asked for true; startBlock
  // decides.
  bool keepOld = false;
  std::vector<std::vector<std::uint32_t>> counts;  // per table of the block
  std::vector<std::vector<std::uint8_t>> lengths;
  std::vector<std::vector<std::uint16_t>> codes;
};

// Mirrors the decoder's state over one solid stream.
class StreamEncoder {
 public:
  StreamEncoder(std::vector<Item>& items, std::vector<Block>& blocks, Stats& stats)
      : items_(items), blocks_(blocks), stats_(stats), window_(kWindowSize, 0) {}

  // Starts a new stream. wrapped_ is left alone, so it reports whether any stream of the archive
  // went past the window.
  void reset() {
    std::fill(window_.begin(), window_.end(), std::uint8_t{0});
    unpPtr_ = 0;
    oldDist_ = {0, 0, 0, 0};
    oldDistPtr_ = 0;
    lastDist_ = 0;
    lastLength_ = 0;
    for (auto& c : audio_) c = AudioChannel{};
    channelDelta_ = 0;
    currentChannel_ = 0;
    channels_ = 1;
    audioMode_ = false;
    // A fresh stream starts with every old length at zero, which counts as known, so even the
    // largest table set may be coded as differences. Pass 3 clears its own oldLengths at the same
    // points.
    oldValid_ = kOldLengthsSize;
    produced_ = 0;
    text_.clear();
    head_.assign(kHashSize, -1);
    prev_.clear();
    hashed_ = 0;
    currentBlock_ = -1;
  }

  // Runs the tokens of one member; returns its unpacked bytes. With
  // tablesInPrevious the opening table token goes into the stream of the
  // previous compressed member, after its last byte.
  Bytes encodeMember(const std::vector<Token>& tokens, std::uint32_t member, bool fresh, bool tablesInPrevious) {
    member_ = member;
    out_.clear();
    // Remembers the last token that put out a byte, since what may follow that point is restricted
    // below.
    std::size_t lastProducing = 0;
    bool any = false;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
      const Token& t = tokens[i];
      const bool isTables = t.kind == TokenKind::LzTables || t.kind == TokenKind::AudioTables;
      // A fresh stream has to open with tables. If the caller gave none, an LZ set is supplied
      // here, before any symbol needs a block to be counted in.
      if (i == 0 && fresh && !isTables) startBlock(lzTables(true), member);
      const std::size_t before = out_.size();
      if (isTables && i == 0 && fresh) {
        startBlock(t, member);
      } else if (isTables) {
        // With tablesInPrevious both the switch symbol and the table block are filed under the
        // earlier member. At i == 0 the current member has no items yet, so the list stays in
        // member order.
        const std::uint32_t owner = i == 0 && tablesInPrevious ? previousMember_ : member;
        // The switch symbol belongs to the outgoing tables, so it must be coded before startBlock
        // makes the new block current. An opening block of a fresh stream has no such symbol, as
        // there are no tables yet to code it with.
        addSwitch(owner);
        startBlock(t, owner);
      } else {
        apply(t);
      }
      if (out_.size() > before) {
        lastProducing = i;
        any = true;
      }
    }
    if (tokens.empty() && fresh) startBlock(lzTables(true), member);
    // After the member's last byte the decoder reads only one more symbol, and
    // only a table switch acts on it.
    std::size_t trailing = 0;
    // If no token produced a byte, the scan covers the whole list. For tokens literal, match,
    // table the scan starts at the table and finds one trailing block, which is accepted; a second
    // table after it would fail.
    for (std::size_t i = any ? lastProducing + 1 : 0; i < tokens.size(); ++i) {
      if (i == 0 && (fresh || tablesInPrevious)) continue;  // read before the loop, or by the previous member
      const TokenKind k = tokens[i].kind;
      if (k != TokenKind::LzTables && k != TokenKind::AudioTables) {
        fail("a token after the member's last byte would never be decoded");
      }
      ++trailing;
    }
    if (trailing > 1) fail("only one table block may follow a member's last byte");
    // The table moved into the earlier member takes the one trailing place there, so it clashes
    // with a table that member already ends with.
    if (tablesInPrevious) {
      if (previousTrailing_ > 0) fail("the previous member already ends with a table block");
      ++stats_.trailingTables;
    }
    stats_.trailingTables += static_cast<std::uint32_t>(trailing);
    // Kept for the next call, which may want to place its opening table behind this member.
    previousTrailing_ = trailing;
    previousMember_ = member;
    return out_;
  }

  bool wrapped() const { return wrapped_; }

 private:
  static constexpr std::size_t kHashSize = 1u << 18;

  // Queues the symbol and counts it in the current block; the bits wait until pass 2 has made the
  // codes. Audio table ids start at 3 but index the block's tables from 0, so id 4 is counts[1].
  void code(std::uint8_t table, std::uint32_t symbol) {
    items_.push_back(Item{Item::Code, table, 0, symbol, member_});
    const std::size_t index = table >= kAudio0 ? table - kAudio0 : table;
    ++blocks_[static_cast<std::size_t>(currentBlock_)].counts[index][symbol];
  }
  // Extra bits bypass the Huffman tables and are not counted. Slots without extra bits add no
  // item.
  void raw(std::uint32_t value, unsigned bits) {
    if (bits) items_.push_back(Item{Item::Raw, 0, static_cast<std::uint8_t>(bits), value, member_});
  }

  // The member is swapped for the duration of code(), which files items under member_, and then
  // restored. Audio mode signals the change with symbol 256 of the channel whose turn it is, LZ
  // mode with main symbol 269.
  void addSwitch(std::uint32_t member) {
    const std::uint32_t saved = member_;
    member_ = member;
    if (audioMode_) {
      code(static_cast<std::uint8_t>(kAudio0 + currentChannel_), 256);
    } else {
      code(kMain, 269);
    }
    member_ = saved;
    ++stats_.tableSwitches;
  }

  void startBlock(const Token& t, std::uint32_t owner) {
    Block b;
    b.audio = t.kind == TokenKind::AudioTables;
    if (b.audio && (t.channels < 1 || t.channels > 4)) fail("audio channels must be 1 to 4");
    b.channels = b.audio ? t.channels : 1;
    // The set's size decides whether differences are possible. After an LZ set of 374 lengths, one
    // audio channel (257) may keep the old ones, but two channels (514) may not, and keepOld is
    // dropped without an error.
    const unsigned size = b.audio ? kAudioSize * b.channels : kLzTableSize;
    // Lengths past the previous set's size are not defined for every decoder,
    // so differences are only coded where all old lengths are known.
    b.keepOld = t.keepOld && size <= oldValid_;
    if (b.audio) {
      b.counts.assign(b.channels, std::vector<std::uint32_t>(kAudioSize, 0));
    } else {
      b.counts = {std::vector<std::uint32_t>(kMainSize, 0), std::vector<std::uint32_t>(kDistSize, 0),
                  std::vector<std::uint32_t>(kLenSize, 0)};
    }
    blocks_.push_back(std::move(b));
    // An index rather than a pointer, because blocks_ grows and may move its elements.
    currentBlock_ = static_cast<long>(blocks_.size() - 1);
    items_.push_back(Item{Item::TableBlock, 0, 0, static_cast<std::uint32_t>(currentBlock_), owner});
    audioMode_ = blocks_.back().audio;
    if (audioMode_) {
      channels_ = blocks_.back().channels;
      // The channel turn carries over a table change unless the new set has too few channels: at
      // channel 3, a switch to two channels restarts at 0. The predictor state in audio_ is
      // untouched, as only reset clears it.
      if (currentChannel_ >= channels_) currentChannel_ = 0;
    }
    oldValid_ = size;
    ++stats_.tableBlocks;
    if (audioMode_) ++stats_.audioBlocks[channels_ - 1];
  }

  // The single place where output is made, which keeps window, member output and greedy history in
  // step. Greedy data has already been appended to text_ as a whole, so adding it again here would
  // shift later positions.
  void put(std::uint8_t b) {
    window_[unpPtr_] = b;
    unpPtr_ = (unpPtr_ + 1) & kWindowMask;
    out_.push_back(b);
    if (!inGreedy_) text_.push_back(b);
    if (++produced_ > kWindowSize) wrapped_ = true;
  }

  // Goes byte by byte because source and target may overlap: distance 1 with length 5 repeats the
  // last byte five times. At a distance of 1 MiB the source is the slot about to be overwritten,
  // which put() reads before it writes.
  void copy(std::uint32_t length, std::uint32_t distance) {
    for (std::uint32_t i = 0; i < length; ++i) put(window_[(unpPtr_ - distance) & kWindowMask]);
  }

  // Stores the distance before copying, in a ring of four where oldDistPtr_ points at the next
  // entry to replace. Full, old-distance and short matches all pass through here; a repeat updates
  // the ring itself and leaves the last length and distance as they are.
  void record(std::uint32_t length, std::uint32_t distance) {
    lastLength_ = length;
    oldDist_[oldDistPtr_ & 3] = distance;
    ++oldDistPtr_;
    lastDist_ = distance;
    copy(length, distance);
  }

  void requireLz(const char* what) {
    if (audioMode_) fail(std::string(what) + " needs LZ mode");
  }

  void apply(const Token& t) {
    switch (t.kind) {
      case TokenKind::Literal:
        requireLz("a literal");
        for (std::uint8_t b : t.bytes) {
          code(kMain, b);
          ++stats_.literals;
          put(b);
        }
        break;
      case TokenKind::Match:
        requireLz("a match");
        writeMatch(t.length, t.distance);
        break;
      case TokenKind::RepeatLast:
        requireLz("a repeat of the last match");
        code(kMain, 256);
        ++stats_.repeatLast;
        // A repeat also takes a place in the ring, so the same distance can fill several of the
        // four entries. Without this step later old-distance indexes would point at other
        // distances than the decoder's.
        oldDist_[oldDistPtr_ & 3] = lastDist_;
        ++oldDistPtr_;
        copy(lastLength_, lastDist_);
        break;
      case TokenKind::OldDistance:
        requireLz("an old-distance match");
        writeOldDistance(t.back, t.length);
        break;
      case TokenKind::ShortMatch:
        requireLz("a short match");
        writeShort(t.distance);
        break;
      case TokenKind::Audio:
        if (!audioMode_) fail("audio bytes need audio mode");
        for (std::uint8_t b : t.bytes) {
          // Predictor state is per channel, but channelDelta_ is shared, so each channel's
          // prediction also sees the change in the channel before it. Bytes are dealt to the
          // channels in turn, and the turn continues across tokens and solid members.
          const std::uint8_t delta = audioEncode(audio_[currentChannel_], channelDelta_, b);
          code(static_cast<std::uint8_t>(kAudio0 + currentChannel_), delta);
          put(b);
          ++stats_.audioBytes;
          if (++currentChannel_ == channels_) currentChannel_ = 0;
        }
        break;
      case TokenKind::Greedy:
        requireLz("greedy data");
        writeGreedy(t.bytes);
        break;
      default:
        fail("unexpected token");
    }
  }

  // Far matches must be longer, and the surplus is left out of the coded length. Length 10 at
  // distance 10000 has adjust 1, so l is 6 and main symbol 276 goes out without extra bits. Then d
  // is 9999, distance slot 26 (base 8192), with 1807 in 12 bits.
  void writeMatch(std::uint32_t length, std::uint32_t distance) {
    if (distance < 1 || distance > kWindowSize) fail("match distance out of range");
    const std::uint32_t adjust = (distance >= 0x2000 ? 1u : 0u) + (distance >= 0x40000 ? 1u : 0u);
    if (length < 3 + adjust || length > 258 + adjust) fail("match length out of range for its distance");
    const std::uint32_t l = length - adjust - 3;
    const unsigned slot = slotFor(kLengthBase, l);
    code(kMain, 270 + slot);
    raw(l - kLengthBase[slot], kLengthBits[slot]);
    const std::uint32_t d = distance - 1;
    const unsigned dslot = slotFor(kDistBase, d);
    code(kDist, dslot);
    raw(d - kDistBase[dslot], kDistBits[dslot]);
    ++stats_.matches;
    if (adjust == 1) ++stats_.matchesPlus1;
    if (adjust == 2) ++stats_.matchesPlus2;
    record(length, distance);
  }

  // Thresholds for reused distances: one more than a full match has, at 0x101. Distance 300 thus
  // has adjust 1 here and 0 in writeMatch.
  static std::uint32_t oldAdjust(std::uint32_t distance) {
    return (distance >= 0x101 ? 1u : 0u) + (distance >= 0x2000 ? 1u : 0u) + (distance >= 0x40000 ? 1u : 0u);
  }

  // back counts from the newest ring entry, 1 being the latest distance. The shortest length is 2
  // plus the adjustment: at distance 300 a length of 5 becomes l = 2, coded in the length table
  // rather than in the main one.
  void writeOldDistance(std::uint32_t back, std::uint32_t length) {
    if (back < 1 || back > 4) fail("old distance index must be 1 to 4");
    // Unsigned wraparound is harmless here: the mask keeps the low two bits, so oldDistPtr_ 0 with
    // back 1 gives entry 3.
    const std::uint32_t distance = oldDist_[(oldDistPtr_ - back) & 3];
    const std::uint32_t adjust = oldAdjust(distance);
    if (length < 2 + adjust || length > 257 + adjust) fail("old-distance length out of range for its distance");
    const std::uint32_t l = length - adjust - 2;
    const unsigned slot = slotFor(kLengthBase, l);
    code(kMain, 256 + back);
    code(kLen, slot);
    raw(l - kLengthBase[slot], kLengthBits[slot]);
    ++stats_.oldDistance[back - 1];
    ++stats_.oldDistanceAdjust[adjust];
    record(length, distance);
  }

  // The length is fixed at 2 and not coded. Distance 100 gives d = 99, slot 5 (base 64), main
  // symbol 266 and 35 in 6 bits.
  void writeShort(std::uint32_t distance) {
    if (distance < 1 || distance > 256) fail("short match distance must be 1 to 256");
    const std::uint32_t d = distance - 1;
    const unsigned slot = slotFor(kShortBase, d);
    code(kMain, 261 + slot);
    raw(d - kShortBase[slot], kShortBits[slot]);
    ++stats_.shortMatches;
    record(2, distance);
  }

  // --- greedy match finder over the stream's bytes ---

  std::uint32_t hashAt(std::size_t p) const {
    // Three bytes make the 24-bit key, so callers must make sure that p + 2 lies inside text_. The
    // shift by 14 leaves 18 bits, which matches kHashSize.
    const std::uint32_t v = (std::uint32_t{text_[p]} << 16) | (std::uint32_t{text_[p + 1]} << 8) | text_[p + 2];
    return (v * 2654435761u) >> 14;
  }

  // Enters positions below p only, so a candidate found for p lies at least one byte back. The
  // last two positions have no full key yet and wait in hashed_ until more text arrives.
  void insertUpTo(std::size_t p) {
    if (prev_.size() < text_.size()) prev_.resize(text_.size(), -1);
    for (; hashed_ < p && hashed_ + 2 < text_.size(); ++hashed_) {
      const std::uint32_t h = hashAt(hashed_);
      prev_[hashed_] = head_[h];
      head_[h] = static_cast<long>(hashed_);
    }
  }

  // The compared ranges may overlap, because text_ already holds the whole greedy input; a run of
  // equal bytes therefore matches at distance 1. The result stops at the input's end and at 257.
  std::uint32_t matchLength(std::size_t p, std::uint32_t distance, std::size_t end) const {
    const std::size_t q = p - distance;
    std::uint32_t n = 0;
    while (p + n < end && n < kMaxGreedyLength && text_[q + n] == text_[p + n]) ++n;
    return n;
  }

  void writeGreedy(const Bytes& data) {
    const std::size_t start = text_.size();
    // Appended before matching starts, so that matches can look ahead. Text before start, from
    // earlier tokens and solid members, can be matched as well.
    text_.insert(text_.end(), data.begin(), data.end());
    const std::size_t end = text_.size();
    const std::size_t outStart = out_.size();
    inGreedy_ = true;
    std::size_t p = start;
    while (p < end) {
      insertUpTo(p);
      std::uint32_t bestLen = 0, bestDist = 0;
      // Selects the form to write: 1 to 4 is an old-distance index, 0 a full match and -1 a short
      // match.
      int bestBack = 0;
      // Old distances first: they are cheaper at equal length.
      for (std::uint32_t back = 1; back <= 4; ++back) {
        const std::uint32_t d = oldDist_[(oldDistPtr_ - back) & 3];
        // Zero marks a ring entry not yet used, and a distance above p would reach back before the
        // stream's start.
        if (d == 0 || d > p) continue;
        const std::uint32_t n = matchLength(p, d, end);
        if (n >= 2 + oldAdjust(d) && n > bestLen) {
          bestLen = n;
          bestDist = d;
          bestBack = static_cast<int>(back);
        }
      }
      if (p + 2 < end) {
        long cand = head_[hashAt(p)];
        // Chains run from newest to oldest, so distances grow and the search can stop at the first
        // one beyond the window. Sixteen steps bound the time spent on repetitive data.
        for (int depth = 0; cand >= 0 && depth < 16 && bestLen < kMaxGreedyLength; ++depth, cand = prev_[static_cast<std::size_t>(cand)]) {
          const std::size_t d = p - static_cast<std::size_t>(cand);
          if (d > kWindowSize) break;
          const std::uint32_t n = matchLength(p, static_cast<std::uint32_t>(d), end);
          const std::uint32_t adjust = (d >= 0x2000 ? 1u : 0u) + (d >= 0x40000 ? 1u : 0u);
          // A candidate must beat the best so far by two bytes, since a full match also has to pay
          // for its distance. If an old distance gives 5 bytes, a full match of 6 is passed over
          // and one of 7 is taken.
          if (n >= 3 + adjust && n > bestLen + 1) {
            bestLen = n;
            bestDist = static_cast<std::uint32_t>(d);
            bestBack = 0;
          }
        }
      }
      if (bestLen == 0 && p >= 1) {
        // A last resort for two equal bytes, trying just the distances 1, 2, 4 and so on up to
        // 256.
        for (std::uint32_t d = 1; d <= 256 && d <= p; d *= 2) {
          if (matchLength(p, d, end) >= 2) {
            bestLen = 2;
            bestDist = d;
            bestBack = -1;
            break;
          }
        }
      }
      if (bestLen == 0) {
        code(kMain, text_[p]);
        ++stats_.literals;
        put(text_[p]);
        ++p;
        continue;
      }
      if (bestBack > 0) {
        // Same distance and same length as the last match fit in the single symbol 256, with
        // neither a length symbol nor extra bits.
        if (bestDist == lastDist_ && bestLen == lastLength_ && bestBack == 1) {
          apply(repeatLast());
        } else {
          writeOldDistance(static_cast<std::uint32_t>(bestBack), bestLen);
        }
      } else if (bestBack < 0) {
        writeShort(bestDist);
      } else {
        writeMatch(bestLen, bestDist);
      }
      p += bestLen;
    }
    inGreedy_ = false;
    // Compares what the replayed window put out with the input, so a wrong match choice is caught
    // here rather than in a decoder.
    if (!std::equal(data.begin(), data.end(), out_.begin() + static_cast<long>(outStart))) {
      fail("greedy encoding did not reproduce its input");
    }
  }

  std::vector<Item>& items_;
  std::vector<Block>& blocks_;
  Stats& stats_;
  Bytes window_;
  std::uint32_t unpPtr_ = 0;
  std::array<std::uint32_t, 4> oldDist_{};
  std::uint32_t oldDistPtr_ = 0;
  std::uint32_t lastDist_ = 0;
  std::uint32_t lastLength_ = 0;
  std::array<AudioChannel, 4> audio_{};
  std::int32_t channelDelta_ = 0;
  std::uint32_t currentChannel_ = 0;
  std::uint32_t channels_ = 1;
  bool audioMode_ = false;
  unsigned oldValid_ = kOldLengthsSize;
  long currentBlock_ = -1;
  std::uint32_t member_ = 0;
  std::uint32_t previousMember_ = 0;
  std::size_t previousTrailing_ = 0;
  Bytes out_;
  std::uint64_t produced_ = 0;
  bool wrapped_ = false;
  // Greedy: every byte of the stream so far, with hash chains over it.
  Bytes text_;
  std::vector<long> head_;
  std::vector<long> prev_;
  std::size_t hashed_ = 0;
  bool inGreedy_ = false;
};

// Gives every used table at least two codes, so the code is complete.
void ensureTwoSymbols(std::vector<std::uint32_t>& counts) {
  std::size_t used = 0;
  for (std::uint32_t c : counts) used += c ? 1 : 0;
  // Fills up with the lowest unused symbols: counts 0, 0, 5 become 1, 0, 5, and an empty table
  // gets symbols 0 and 1. The added symbols receive codes but do not appear in the stream.
  for (std::size_t s = 0; used < 2 && s < counts.size(); ++s) {
    if (!counts[s]) {
      counts[s] = 1;
      ++used;
    }
  }
}

// One code-length symbol with its extra bits.
struct LengthSymbol {
  std::uint32_t symbol;
  std::uint32_t extra;
  unsigned bits;
};

// Run-codes the joined lengths of a block's tables, so a run may cross from one table into the
// next. Symbols 0 to 15 are differences from the old length modulo 16: length 5 over an old 7 is
// sent as 14. The old vector must be at least as long as the new one.
std::vector<LengthSymbol> lengthSymbols(const std::vector<std::uint8_t>& lengths, const std::vector<std::uint8_t>& old) {
  std::vector<LengthSymbol> out;
  const std::size_t n = lengths.size();
  std::size_t i = 0;
  while (i < n) {
    if (lengths[i] == 0) {
      std::size_t run = 0;
      while (i + run < n && lengths[i + run] == 0) ++run;
      if (run >= 11) {
        // Seven extra bits reach 11 + 127 = 138. Of 140 zeros, 138 go out here and the last two as
        // plain differences, being too few for a run symbol.
        const std::size_t take = std::min<std::size_t>(run, 138);
        out.push_back({18, static_cast<std::uint32_t>(take - 11), 7});
        i += take;
        continue;
      }
      if (run >= 3) {
        const std::size_t take = std::min<std::size_t>(run, 10);
        out.push_back({17, static_cast<std::uint32_t>(take - 3), 3});
        i += take;
        continue;
      }
    } else if (i > 0 && lengths[i] == lengths[i - 1]) {
      std::size_t run = 0;
      while (i + run < n && lengths[i + run] == lengths[i - 1]) ++run;
      if (run >= 3) {
        // Repeats the previous length, so the first of a run is sent as a difference. Six 8s in a
        // row become one difference and one symbol 16 with extra 2, for five repeats.
        const std::size_t take = std::min<std::size_t>(run, 6);
        out.push_back({16, static_cast<std::uint32_t>(take - 3), 2});
        i += take;
        continue;
      }
    }
    out.push_back({static_cast<std::uint32_t>((lengths[i] - old[i]) & 15), 0, 0});
    ++i;
  }
  return out;
}

void putLE16(Bytes& b, std::uint32_t v) {
  b.push_back(static_cast<std::uint8_t>(v));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}
void putLE32(Bytes& b, std::uint32_t v) {
  putLE16(b, v & 0xFFFF);
  putLE16(b, v >> 16);
}

// A header's CRC field: the low 16 bits of the CRC-32 of all its bytes after the field.
void sealHeader(Bytes& archive, std::size_t start) {
  // The sum runs to the end of the archive, so this must be called when the header is complete and
  // before any data follows it.
  const std::uint32_t crc = crc32(archive.data() + start + 2, archive.size() - start - 2) & 0xFFFF;
  archive[start] = static_cast<std::uint8_t>(crc);
  archive[start + 1] = static_cast<std::uint8_t>(crc >> 8);
}

}  // namespace

// The token builders check nothing. Ranges and modes are tested when writeArchive replays the
// tokens, since they depend on the state reached by then.
Token literals(const Bytes& bytes) {
  Token t;
  t.kind = TokenKind::Literal;
  t.bytes = bytes;
  return t;
}
Token literals(const std::string& text) { return literals(Bytes(text.begin(), text.end())); }
Token match(std::uint32_t length, std::uint32_t distance) {
  Token t;
  t.kind = TokenKind::Match;
  t.length = length;
  t.distance = distance;
  return t;
}
Token repeatLast() {
  Token t;
  t.kind = TokenKind::RepeatLast;
  return t;
}
Token oldDistance(std::uint32_t back, std::uint32_t length) {
  Token t;
  t.kind = TokenKind::OldDistance;
  t.back = back;
  t.length = length;
  return t;
}
Token shortMatch(std::uint32_t distance) {
  Token t;
  t.kind = TokenKind::ShortMatch;
  t.distance = distance;
  return t;
}
Token lzTables(bool keepOld) {
  Token t;
  t.kind = TokenKind::LzTables;
  t.keepOld = keepOld;
  return t;
}
Token audioTables(std::uint32_t channels, bool keepOld) {
  Token t;
  t.kind = TokenKind::AudioTables;
  t.channels = channels;
  t.keepOld = keepOld;
  return t;
}
Token audio(const Bytes& bytes) {
  Token t;
  t.kind = TokenKind::Audio;
  t.bytes = bytes;
  return t;
}
Token greedy(const Bytes& bytes) {
  Token t;
  t.kind = TokenKind::Greedy;
  t.bytes = bytes;
  return t;
}

Member storedMember(const std::string& name, const Bytes& data) {
  Member m;
  m.name = name;
  m.stored = true;
  m.data = data;
  return m;
}

Member compressedMember(const std::string& name, std::vector<Token> tokens) {
  Member m;
  m.name = name;
  m.tokens = std::move(tokens);
  return m;
}

Bytes sampleText(std::size_t size, std::uint32_t seed) {
  static const char* const kWords[] = {"cartridge ", "Supervision ", "image ", "alpha ", "beta ", "gamma ",
                                       "the ", "of ", "and ", "0x1F ", "CRC ", "window\n", "match ", "table "};
  Bytes out;
  out.reserve(size);
  // The sequence depends on the seed alone, so equal arguments give equal bytes and a test can
  // rebuild its input.
  std::uint32_t x = seed * 2654435761u + 1u;
  while (out.size() < size) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    // Now and then a stray byte, so literals of every kind turn up.
    if ((x & 0x3F) == 0) {
      out.push_back(static_cast<std::uint8_t>(x >> 24));
      continue;
    }
    const char* w = kWords[(x >> 8) % (sizeof(kWords) / sizeof(kWords[0]))];
    for (; *w && out.size() < size; ++w) out.push_back(static_cast<std::uint8_t>(*w));
  }
  return out;
}

Bytes sampleAudio(std::size_t size, std::uint32_t channels, std::uint32_t seed) {
  Bytes out(size);
  std::uint32_t x = seed * 2654435761u + 7u;
  // Room for four channels, so channels must be 1 to 4. The steps differ per channel: seed 4 gives
  // 2, 4, 6 and 8.
  std::array<std::int32_t, 4> level{}, step{};
  for (std::uint32_t c = 0; c < 4; ++c) step[c] = static_cast<std::int32_t>(1 + c * 2 + seed % 3);
  for (std::size_t i = 0; i < size; ++i) {
    const std::size_t c = i % channels;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    // A triangle wave per channel with a little noise.
    level[c] += step[c];
    // Turns after the limit is passed: with step 8 the level goes 96, 104, 96. It strays at most
    // 109 from the middle and the noise is -3 to 4, so the sum fits in a byte.
    if (level[c] > 100 || level[c] < -100) step[c] = -step[c];
    const std::int32_t noise = static_cast<std::int32_t>(x >> 29) - 3;
    out[i] = static_cast<std::uint8_t>(128 + level[c] + noise);
  }
  return out;
}

std::uint32_t crc32(const std::uint8_t* data, std::size_t size) {
  // The table is built on the first call and shared by later ones. Empty input returns 0, as the
  // starting value and the final inversion cancel out.
  static const auto table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  std::uint32_t crc = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < size; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFu;
}

// Writes the highest bit first, filling bytes from the top: value 5 in 3 bits on an empty writer
// gives 0xA0. Unused low bits of the last byte stay zero, and a width of 0 writes nothing.
void BitWriter::put(std::uint32_t value, unsigned bits) {
  for (unsigned i = bits; i-- > 0;) {
    const unsigned bitInByte = static_cast<unsigned>(bitCount_ % 8);
    if (bitInByte == 0) bytes_.push_back(0);
    if ((value >> i) & 1) bytes_.back() = static_cast<std::uint8_t>(bytes_.back() | (0x80u >> bitInByte));
    ++bitCount_;
  }
}

// Builds a Huffman tree and takes each leaf's depth as its length. Unused symbols keep length 0,
// and a lone used symbol gets length 1 because its tree would have depth 0.
std::vector<std::uint8_t> codeLengths(const std::vector<std::uint32_t>& counts, unsigned maxBits) {
  std::vector<std::uint64_t> weights(counts.begin(), counts.end());
  std::vector<std::uint8_t> lengths(counts.size(), 0);
  std::size_t used = 0;
  for (auto w : weights) used += w ? 1 : 0;
  if (used == 0) return lengths;
  if (used == 1) {
    for (std::size_t s = 0; s < counts.size(); ++s)
      if (counts[s]) lengths[s] = 1;
    return lengths;
  }
  for (;;) {
    // Nodes: leaves first, then inner nodes; parent links give the depths.
    std::vector<std::size_t> parent;
    std::vector<std::size_t> leafNode(counts.size(), 0);
    using Entry = std::pair<std::uint64_t, std::size_t>;
    // Smallest weight on top. Equal weights are ordered by node number, which makes the lengths
    // reproducible for the same counts.
    std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> heap;
    for (std::size_t s = 0; s < weights.size(); ++s) {
      if (!weights[s]) continue;
      leafNode[s] = parent.size();
      heap.push({weights[s], parent.size()});
      parent.push_back(0);
    }
    while (heap.size() > 1) {
      const Entry a = heap.top();
      heap.pop();
      const Entry b = heap.top();
      heap.pop();
      const std::size_t node = parent.size();
      parent.push_back(node);  // the root points at itself
      parent[a.second] = node;
      parent[b.second] = node;
      heap.push({a.first + b.first, node});
    }
    unsigned longest = 0;
    for (std::size_t s = 0; s < weights.size(); ++s) {
      if (!weights[s]) continue;
      unsigned depth = 0;
      // Climbs to the root, the one node that is its own parent. The zeros pushed for leaves are
      // placeholders, overwritten when the leaf is merged.
      for (std::size_t n = leafNode[s]; parent[n] != n; n = parent[n]) ++depth;
      lengths[s] = static_cast<std::uint8_t>(std::min(depth, 255u));
      longest = std::max(longest, depth);
    }
    if (longest <= maxBits) return lengths;
    // Too deep: flatten the counts and build again.
    for (auto& w : weights)
      if (w) w = (w + 1) / 2;
  }
}

// Codes of equal length are consecutive in symbol order, and shorter ones come first. Lengths 1,
// 2, 2 give the codes 0, 10 and 11 in binary. Lengths must not exceed 16, the last index of the
// count array.
std::vector<std::uint16_t> canonicalCodes(const std::vector<std::uint8_t>& lengths) {
  std::array<std::uint32_t, 17> count{};
  for (std::uint8_t l : lengths) ++count[l];
  // Unused symbols must not shift the first code, so their count is dropped.
  count[0] = 0;
  std::array<std::uint32_t, 17> next{};
  std::uint32_t code = 0;
  for (unsigned len = 1; len <= 16; ++len) {
    code = (code + count[len - 1]) << 1;
    next[len] = code;
  }
  std::vector<std::uint16_t> codes(lengths.size(), 0);
  for (std::size_t s = 0; s < lengths.size(); ++s) {
    if (lengths[s]) codes[s] = static_cast<std::uint16_t>(next[lengths[s]]++);
  }
  return codes;
}

std::uint8_t audioDecode(AudioChannel& v, std::int32_t& channelDelta, std::uint8_t delta) {
  ++v.byteCount;
  // Shifts the history from the oldest entry on; d[1] needs the former d[0], so it is set before
  // d[0] is replaced.
  v.d[3] = v.d[2];
  v.d[2] = v.d[1];
  v.d[1] = v.lastDelta - v.d[0];
  v.d[0] = v.lastDelta;
  const std::int32_t p = 8 * v.lastChar + v.k[0] * v.d[0] + v.k[1] * v.d[1] + v.k[2] * v.d[2] + v.k[3] * v.d[3] +
                         v.k[4] * channelDelta;
  const std::int32_t predicted = (p >> 3) & 0xFF;
  // May fall below zero: predicted 5 with delta 11 gives -6, returned as 250. The next prediction
  // is the same for either value, since 256 more in lastChar adds 2048 to p, and the shift and
  // mask remove that.
  const std::int32_t ch = predicted - delta;
  const std::int32_t i = static_cast<std::int8_t>(delta) * 8;
  // Eleven running error sums: the first for the weights as they are, then a pair for each of the
  // five inputs, with that input subtracted or added.
  v.dif[0] += static_cast<std::uint32_t>(std::abs(i));
  v.dif[1] += static_cast<std::uint32_t>(std::abs(i - v.d[0]));
  v.dif[2] += static_cast<std::uint32_t>(std::abs(i + v.d[0]));
  v.dif[3] += static_cast<std::uint32_t>(std::abs(i - v.d[1]));
  v.dif[4] += static_cast<std::uint32_t>(std::abs(i + v.d[1]));
  v.dif[5] += static_cast<std::uint32_t>(std::abs(i - v.d[2]));
  v.dif[6] += static_cast<std::uint32_t>(std::abs(i + v.d[2]));
  v.dif[7] += static_cast<std::uint32_t>(std::abs(i - v.d[3]));
  v.dif[8] += static_cast<std::uint32_t>(std::abs(i + v.d[3]));
  v.dif[9] += static_cast<std::uint32_t>(std::abs(i - channelDelta));
  v.dif[10] += static_cast<std::uint32_t>(std::abs(i + channelDelta));
  v.lastDelta = static_cast<std::int8_t>(static_cast<std::uint8_t>(ch - v.lastChar));
  channelDelta = v.lastDelta;
  v.lastChar = ch;
  // Once in 32 bytes the weight with the best alternative moves by one step, and ties go to the
  // lower index. If dif[3] is smallest, k[1] goes down by one; if dif[4] is, it goes up. The tests
  // keep weights between -17 and 16.
  if ((v.byteCount & 0x1F) == 0) {
    std::uint32_t smallest = v.dif[0];
    unsigned index = 0;
    for (unsigned k = 1; k < 11; ++k) {
      if (v.dif[k] < smallest) {
        smallest = v.dif[k];
        index = k;
      }
    }
    for (auto& d : v.dif) d = 0;
    if (index > 0) {
      std::int32_t& weight = v.k[(index - 1) / 2];
      if (index % 2 == 1) {
        if (weight >= -16) --weight;
      } else {
        if (weight < 16) ++weight;
      }
    }
  }
  return static_cast<std::uint8_t>(ch);
}

std::uint8_t audioEncode(AudioChannel& channel, std::int32_t& channelDelta, std::uint8_t byte) {
  // A trial run on copies with delta 0 yields the bare prediction without disturbing the channel.
  // The second call, on the real state, then advances it just as a decoder would.
  AudioChannel probe = channel;
  std::int32_t probeDelta = channelDelta;
  const std::uint8_t predicted = audioDecode(probe, probeDelta, 0);
  const auto delta = static_cast<std::uint8_t>(predicted - byte);
  if (audioDecode(channel, channelDelta, delta) != byte) fail("audio predictor mirror disagrees");
  return delta;
}

Archive writeArchive(const std::vector<Member>& members, const ArchiveOptions& options) {
  if (options.padding > 3) fail("padding must be 0 to 3 bytes");
  Archive result;
  std::vector<Item> items;
  std::vector<Block> blocks;
  StreamEncoder encoder(items, blocks, result.stats);

  // Pass 1: run every member through the mirrored decoder state, collecting
  // the coded symbols and each table block's symbol counts.
  bool streamStarted = false;
  std::vector<bool> continuing(members.size(), false);
  for (std::uint32_t m = 0; m < members.size(); ++m) {
    const Member& member = members[m];
    if (member.stored) {
      result.contents.push_back(member.data);
      continue;
    }
    // Stored members take no part in the solid stream: they neither start it nor reset it, so the
    // next compressed member carries on from the last compressed one.
    const bool fresh = !options.solid || !streamStarted;
    if (fresh) encoder.reset();
    if (member.tablesInPrevious) {
      if (fresh) fail("tables can only travel in the previous member of a solid stream");
      if (member.tokens.empty() || (member.tokens[0].kind != TokenKind::LzTables &&
                                    member.tokens[0].kind != TokenKind::AudioTables)) {
        fail("a member whose tables travel in the previous member must open with a table token");
      }
    }
    result.contents.push_back(encoder.encodeMember(member.tokens, m, fresh, member.tablesInPrevious));
    continuing[m] = !fresh;
    streamStarted = true;
  }
  result.stats.windowWrapped = encoder.wrapped();

  // Pass 2: codes for every table block.
  for (Block& b : blocks) {
    for (auto& counts : b.counts) {
      // Must come before codeLengths, so that the added symbols get lengths too and the code is
      // complete.
      ensureTwoSymbols(counts);
      b.lengths.push_back(codeLengths(counts, kMaxCodeBits));
      for (std::uint8_t l : b.lengths.back()) result.stats.maxCodeLength = std::max<std::uint32_t>(result.stats.maxCodeLength, l);
      b.codes.push_back(canonicalCodes(b.lengths.back()));
    }
  }

  // Pass 3: the bit streams, one per compressed member, in item order.
  std::vector<Bytes> streams(members.size());
  {
    std::vector<std::uint8_t> oldLengths(kOldLengthsSize, 0);
    // Lives outside the member loop, since a solid member may go on with the tables of an earlier
    // one. The pointer stays valid because blocks no longer grows in this pass.
    const Block* current = nullptr;
    std::size_t itemIndex = 0;
    bool started = false;
    for (std::uint32_t m = 0; m < members.size(); ++m) {
      if (members[m].stored) continue;
      if (!options.solid || !started) std::fill(oldLengths.begin(), oldLengths.end(), std::uint8_t{0});
      started = true;
      BitWriter w;
      // Takes the run of items filed under this member; a table block moved from the next member
      // is part of that run.
      for (; itemIndex < items.size() && items[itemIndex].member == m; ++itemIndex) {
        const Item& it = items[itemIndex];
        if (it.kind == Item::Raw) {
          w.put(it.value, it.bits);
        } else if (it.kind == Item::Code) {
          const std::size_t table = it.table >= kAudio0 ? it.table - kAudio0 : it.table;
          const std::uint8_t len = current->lengths[table][it.value];
          if (!len) fail("internal: symbol without a code");
          w.put(current->codes[table][it.value], len);
        } else {
          const Block& b = blocks[it.value];
          current = &b;
          if (b.keepOld) ++result.stats.tablesKeptOld;
          w.put(b.audio ? 1 : 0, 1);
          w.put(b.keepOld ? 1 : 0, 1);
          if (b.audio) w.put(b.channels - 1, 2);
          // Must happen before old is copied below: without kept lengths the differences are taken
          // against zero, so they equal the lengths themselves.
          if (!b.keepOld) std::fill(oldLengths.begin(), oldLengths.end(), std::uint8_t{0});
          std::vector<std::uint8_t> all;
          for (const auto& l : b.lengths) all.insert(all.end(), l.begin(), l.end());
          const std::vector<std::uint8_t> old(oldLengths.begin(), oldLengths.begin() + static_cast<long>(all.size()));
          const std::vector<LengthSymbol> syms = lengthSymbols(all, old);
          std::vector<std::uint32_t> counts(19, 0);
          for (const auto& s : syms) ++counts[s.symbol];
          // The 19-symbol length code is built like the other tables, and its own lengths go out
          // first, as a decoder needs them to read the rest.
          ensureTwoSymbols(counts);
          const std::vector<std::uint8_t> bl = codeLengths(counts, kMaxCodeBits);
          const std::vector<std::uint16_t> bc = canonicalCodes(bl);
          for (unsigned s = 0; s < 19; ++s) w.put(bl[s], 4);
          for (const auto& s : syms) {
            w.put(bc[s.symbol], bl[s.symbol]);
            w.put(s.extra, s.bits);
            ++result.stats.lengthSymbols[s.symbol];
          }
          // Places past the new set become zero, so a larger set written later finds nothing left
          // over from before.
          std::fill(oldLengths.begin(), oldLengths.end(), std::uint8_t{0});
          std::copy(all.begin(), all.end(), oldLengths.begin());
        }
      }
      streams[m] = w.bytes();
      streams[m].insert(streams[m].end(), options.padding, std::uint8_t{0});
    }
  }

  // Container.
  Bytes& a = result.bytes;
  if (options.marker == Marker::Rar) {
    a = {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x00};
  } else {
    a = {'U', 'n', 'i', 'q', 'u', 'E', '!'};
  }
  std::size_t start = a.size();
  // A placeholder for the header's CRC, filled in by sealHeader once the fields after it are in
  // place.
  putLE16(a, 0);
  a.push_back(0x73);
  putLE16(a, options.solid ? 0x0008 : 0x0000);
  // The header's size including the CRC field: 2 + 1 + 2 + 2 + 2 + 4 = 13.
  putLE16(a, 13);
  putLE16(a, 0);
  putLE32(a, 0);
  sealHeader(a, start);
  for (std::uint32_t m = 0; m < members.size(); ++m) {
    const Member& member = members[m];
    const Bytes& content = result.contents[m];
    const Bytes& packed = member.stored ? member.data : streams[m];
    // 0x8000: data follows; 0x0080: 1 MiB dictionary; 0x0010: continues the solid stream.
    std::uint32_t flags = 0x8000 | 0x0080 | member.extraFlags;
    if (continuing[m]) flags |= 0x0010;
    start = a.size();
    putLE16(a, 0);
    a.push_back(0x74);
    putLE16(a, flags);
    // The fixed fields come to 32 bytes and the name follows them, so a name of 5 bytes gives 37.
    // A field added below has to be counted here.
    putLE16(a, static_cast<std::uint32_t>(32 + member.name.size()));
    // The packed size includes the padding that pass 3 appended to a compressed stream.
    putLE32(a, static_cast<std::uint32_t>(packed.size()));
    putLE32(a, static_cast<std::uint32_t>(content.size()));
    a.push_back(0);  // MS-DOS host
    // Taken over the unpacked bytes, which for compressed members are the ones the encoder
    // replayed.
    putLE32(a, crc32(content.data(), content.size()));
    putLE32(a, (45u << 25) | (6u << 21) | (15u << 16) | (12u << 11));  // 2025-06-15 12:00
    a.push_back(member.unpackVersion);
    // A nonzero method from the member wins over the default, even where it disagrees with how the
    // data was made.
    a.push_back(member.method ? member.method : (member.stored ? 0x30 : 0x33));
    putLE16(a, static_cast<std::uint32_t>(member.name.size()));
    putLE32(a, 0x20);  // archive attribute
    a.insert(a.end(), member.name.begin(), member.name.end());
    sealHeader(a, start);
    a.insert(a.end(), packed.begin(), packed.end());
  }
  if (options.endBlock) {
    start = a.size();
    putLE16(a, 0);
    a.push_back(0x7B);
    putLE16(a, 0x4000);
    putLE16(a, 7);
    sealHeader(a, start);
  }
  return result;
}

}  // namespace rar_writer
