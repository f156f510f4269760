// SPDX-License-Identifier: MIT
// The hashes a DAT may give for a rom besides its CRC-32 (MD5, SHA-1,
// SHA-256), as values: parsed from a DAT's hexadecimal text, written back
// as lowercase hexadecimal, and computed over an image's bytes (nettle).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace nolt::base {

// In ascending order of strength: a greater kind is the stronger hash.
enum class HashKind : std::uint8_t { None, Md5, Sha1, Sha256 };

inline constexpr std::size_t kLargestDigest = 32;

constexpr std::size_t digestBytes(HashKind kind) {
  switch (kind) {
    case HashKind::Md5: return 16;
    case HashKind::Sha1: return 20;
    case HashKind::Sha256: return 32;
    case HashKind::None: break;
  }
  return 0;
}

// "MD5", "SHA-1", "SHA-256" for messages; empty for None.
std::string_view hashName(HashKind kind);
// "md5", "sha1", "sha256": the names DAT files give them.
std::string_view hashField(HashKind kind);

struct Digest {
  HashKind kind = HashKind::None;
  std::array<std::uint8_t, kLargestDigest> bytes{};  // the first digestBytes(kind) count

  bool given() const { return kind != HashKind::None; }
  std::span<const std::uint8_t> value() const { return {bytes.data(), digestBytes(kind)}; }
  friend bool operator==(const Digest& a, const Digest& b) {
    if (a.kind != b.kind) return false;
    const std::span<const std::uint8_t> x = a.value(), y = b.value();
    for (std::size_t i = 0; i < x.size(); ++i)
      if (x[i] != y[i]) return false;
    return true;
  }
};

// Exactly 2 * digestBytes(kind) hexadecimal digits of either case.
std::optional<Digest> parseDigest(HashKind kind, std::string_view text);

// Lowercase hexadecimal digits; empty for None.
std::string digestText(const Digest& digest);

// The hash of this kind over the bytes; None gives an empty digest.
Digest computeDigest(HashKind kind, std::span<const std::uint8_t> bytes);

}  // namespace nolt::base
