// SPDX-License-Identifier: MIT
#include "base/digest.h"

#include <nettle/md5.h>
#include <nettle/sha1.h>
#include <nettle/sha2.h>

#include "base/text.h"

namespace nolt::base {

// Turns hashes between hexadecimal text and Digest values and computes them over bytes with
// nettle. The HashKind passed in picks the name, the expected length and the algorithm, and the
// kind stored in a Digest later tells how many of its bytes count. Parsing goes through a digit
// table built at compile time; no state is shared between calls.
std::string_view hashName(HashKind kind) {
  switch (kind) {
    case HashKind::Md5: return "MD5";
    case HashKind::Sha1: return "SHA-1";
    case HashKind::Sha256: return "SHA-256";
    case HashKind::None: break;
  }
  return {};
}

std::string_view hashField(HashKind kind) {
  switch (kind) {
    case HashKind::Md5: return "md5";
    case HashKind::Sha1: return "sha1";
    case HashKind::Sha256: return "sha256";
    case HashKind::None: break;
  }
  return {};
}

namespace {

// The value of each byte as a hexadecimal digit, 0xFF for the others: a
// DAT gives hundreds of thousands of digits.
constexpr std::array<std::uint8_t, 256> kDigitValue = [] {
  std::array<std::uint8_t, 256> t{};
  for (int c = 0; c < 256; ++c) {
    const int v = hexDigit(static_cast<char>(c));
    // 0xFF has its upper four bits set, which no digit value (0 to 15) has; parseDigest relies on
    // that.
    t[static_cast<std::size_t>(c)] = v < 0 ? 0xFF : static_cast<std::uint8_t>(v);
  }
  return t;
}();

}  // namespace

std::optional<Digest> parseDigest(HashKind kind, std::string_view text) {
  const std::size_t n = digestBytes(kind);
  // The n == 0 test refuses None even with empty text, whose length would otherwise match.
  if (n == 0 || text.size() != 2 * n) return std::nullopt;
  Digest d;
  d.kind = kind;
  std::uint8_t bad = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint8_t high = kDigitValue[static_cast<unsigned char>(text[2 * i])];
    const std::uint8_t low = kDigitValue[static_cast<unsigned char>(text[2 * i + 1])];
    bad |= high | low;
    // "aF" gives 10 << 4 | 15 = 0xAF.
    d.bytes[i] = static_cast<std::uint8_t>(high << 4 | (low & 15));
  }
  // One check after the loop covers all digits: a single 0xFF anywhere leaves upper bits set in
  // bad.
  if (bad & 0xF0) return std::nullopt;
  return d;
}

std::string digestText(const Digest& digest) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  // value() spans only the kind's own bytes, so SHA-1 gives 40 digits.
  for (const std::uint8_t b : digest.value()) {
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
  return out;
}

Digest computeDigest(HashKind kind, std::span<const std::uint8_t> bytes) {
  // Bytes past the kind's digest size stay zero.
  Digest d;
  d.kind = kind;
  switch (kind) {
    case HashKind::Md5: {
      md5_ctx ctx;
      md5_init(&ctx);
      md5_update(&ctx, bytes.size(), bytes.data());
      md5_digest(&ctx, MD5_DIGEST_SIZE, d.bytes.data());
      break;
    }
    case HashKind::Sha1: {
      sha1_ctx ctx;
      sha1_init(&ctx);
      sha1_update(&ctx, bytes.size(), bytes.data());
      sha1_digest(&ctx, SHA1_DIGEST_SIZE, d.bytes.data());
      break;
    }
    case HashKind::Sha256: {
      sha256_ctx ctx;
      sha256_init(&ctx);
      sha256_update(&ctx, bytes.size(), bytes.data());
      sha256_digest(&ctx, SHA256_DIGEST_SIZE, d.bytes.data());
      break;
    }
    case HashKind::None:
      break;
  }
  return d;
}

}  // namespace nolt::base
