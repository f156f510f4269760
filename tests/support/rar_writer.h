// SPDX-License-Identifier: MIT
// Writes RAR archives with RAR 2.0 compression for the tests. A compressed
// member is described as a list of tokens, one per construct of the stream
// (literal, match, repeat of the last match, old-distance repeat, short
// match, table block, audio bytes), so a test can ask for exactly the
// constructs it wants; a greedy token compresses bulk data. The writer runs
// the decoder's own state alongside (window, distance ring, audio
// predictor, previous code lengths), so every member's unpacked bytes are
// known exactly. It aims at correctness, not at a good ratio.
//
// Self-contained (standard library only), so benchmarks can build it too.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace rar_writer {

using Bytes = std::vector<std::uint8_t>;

enum class TokenKind {
  Literal,      // bytes: each one a literal symbol (0..255)
  Match,        // symbols 270..297: length 3..260, distance 1..1048576
  RepeatLast,   // symbol 256: the last match again
  OldDistance,  // symbols 257..260: distance `back` (1..4) matches ago, new length
  ShortMatch,   // symbols 261..268: length 2, distance 1..256
  LzTables,     // table block for LZ mode (symbol 269 when not at a member's start)
  AudioTables,  // table block for audio mode with 1..4 channels
  Audio,        // bytes coded through the audio predictor (audio mode only)
  Greedy,       // bytes compressed by a simple greedy match finder (LZ mode only)
};

struct Token {
  TokenKind kind = TokenKind::Literal;
  std::uint32_t length = 0;    // Match, OldDistance: bytes copied, after the decoder's adjustments
  std::uint32_t distance = 0;  // Match, ShortMatch
  std::uint32_t back = 0;      // OldDistance: 1 = most recent distance
  std::uint32_t channels = 0;  // AudioTables
  bool keepOld = true;         // tables: code lengths coded as differences to the previous set
  Bytes bytes;                 // Literal, Audio, Greedy
};

Token literals(const Bytes& bytes);
Token literals(const std::string& text);
Token match(std::uint32_t length, std::uint32_t distance);
Token repeatLast();
Token oldDistance(std::uint32_t back, std::uint32_t length);
Token shortMatch(std::uint32_t distance);
Token lzTables(bool keepOld = true);
Token audioTables(std::uint32_t channels, bool keepOld = true);
Token audio(const Bytes& bytes);
Token greedy(const Bytes& bytes);

struct Member {
  std::string name;
  bool stored = false;
  Bytes data;                  // stored members: the bytes as they stand
  std::vector<Token> tokens;   // compressed members; a fresh stream that does not
                               // open with a table token gets an LZ table block
  // Solid archives: the table token that opens this member is written at the
  // end of the previous compressed member's stream instead (where the decoder
  // reads one last symbol after a member's bytes are complete).
  bool tablesInPrevious = false;
  std::uint8_t unpackVersion = 20;
  std::uint8_t method = 0;     // 0: 0x30 for stored, 0x33 for compressed
  std::uint16_t extraFlags = 0;  // or-ed into the file header flags
};

Member storedMember(const std::string& name, const Bytes& data);
Member compressedMember(const std::string& name, std::vector<Token> tokens);

enum class Marker { Rar, Unique };

struct ArchiveOptions {
  bool solid = false;
  Marker marker = Marker::Rar;
  bool endBlock = false;  // a closing end-of-archive block (type 0x7B)
  // Zero bytes after each compressed stream (0 to 3). A 16-bit window is
  // formed from three bytes, so two keep every read inside the member's data
  // (unar fails on some streams without them); four or more would make the
  // decoder read one more symbol at the end of the member.
  unsigned padding = 2;
};

// What the streams of an archive actually hold, so tests can prove that a
// construct they meant to cover was written.
struct Stats {
  std::uint32_t literals = 0;
  std::uint32_t matches = 0;             // 270..297
  std::uint32_t matchesPlus1 = 0;        // distance 0x2000 .. 0x3FFFF
  std::uint32_t matchesPlus2 = 0;        // distance 0x40000 and beyond
  std::uint32_t repeatLast = 0;          // 256 in LZ mode
  std::array<std::uint32_t, 4> oldDistance{};  // 257..260
  std::array<std::uint32_t, 4> oldDistanceAdjust{};  // by length added: 0, 1, 2, 3
  std::uint32_t shortMatches = 0;        // 261..268
  std::uint32_t tableBlocks = 0;         // every table block, the first ones included
  std::uint32_t tableSwitches = 0;       // 269 in LZ mode or 256 in audio mode
  std::uint32_t tablesKeptOld = 0;       // blocks coded as differences
  std::uint32_t trailingTables = 0;      // table blocks read after a member's last byte
  std::array<std::uint32_t, 4> audioBlocks{};  // by channel count
  std::uint32_t audioBytes = 0;
  std::array<std::uint32_t, 19> lengthSymbols{};  // code-length symbols written
  std::uint32_t maxCodeLength = 0;       // longest Huffman code in any table
  bool windowWrapped = false;            // a stream produced more than 1 MiB
};

struct Archive {
  Bytes bytes;
  std::vector<Bytes> contents;  // unpacked bytes of each member, in order
  Stats stats;
};

// Throws std::invalid_argument when the tokens cannot be written (a length
// or distance out of range, audio bytes in LZ mode, ...).
Archive writeArchive(const std::vector<Member>& members, const ArchiveOptions& options = {});

// Sample data: text-like bytes that compress (words from a small vocabulary),
// and interleaved waveforms of 1 to 4 channels that suit audio mode.
Bytes sampleText(std::size_t size, std::uint32_t seed = 1);
Bytes sampleAudio(std::size_t size, std::uint32_t channels, std::uint32_t seed = 1);

// --- Pieces exposed for their own tests ---

std::uint32_t crc32(const std::uint8_t* data, std::size_t size);

// Most significant bit first, as the decoder reads.
class BitWriter {
 public:
  void put(std::uint32_t value, unsigned bits);
  const Bytes& bytes() const { return bytes_; }
  std::uint64_t bitCount() const { return bitCount_; }

 private:
  Bytes bytes_;
  std::uint64_t bitCount_ = 0;
};

// Huffman code lengths of at most maxBits for the given symbol counts. The
// code is complete whenever two or more counts are non-zero.
std::vector<std::uint8_t> codeLengths(const std::vector<std::uint32_t>& counts, unsigned maxBits);

// Canonical codes: by length, and within a length by ascending symbol.
std::vector<std::uint16_t> canonicalCodes(const std::vector<std::uint8_t>& lengths);

// One audio channel's predictor, run exactly as the decoder runs it.
struct AudioChannel {
  std::int32_t k[5]{};
  std::int32_t d[4]{};
  std::int32_t lastDelta = 0;
  std::uint32_t dif[11]{};
  std::uint32_t byteCount = 0;
  std::int32_t lastChar = 0;
};

// Decodes one delta on a channel (updating it and channelDelta).
std::uint8_t audioDecode(AudioChannel& channel, std::int32_t& channelDelta, std::uint8_t delta);
// The delta that makes audioDecode produce `byte`, applied to the state.
std::uint8_t audioEncode(AudioChannel& channel, std::int32_t& channelDelta, std::uint8_t byte);

}  // namespace rar_writer
