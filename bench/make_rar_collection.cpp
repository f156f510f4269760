// SPDX-License-Identifier: MIT
// Writes the RAR 2.0 archives bench/compare.sh times, through the tests' RAR
// writer, into a directory:
//   solid/images.rar     64 images of 64 KiB in one solid stream
//   nonsolid/images.rar  the same 64 images, each member a fresh stream
//   audio/audio.rar      16 audio-mode members of 64 KiB, 2 channels
// The contents depend on nothing but this file, so every run times the same
// bytes. usage: make_rar_collection DIR
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "../tests/support/rar_writer.h"

namespace {

namespace fs = std::filesystem;
using namespace rar_writer;

constexpr std::size_t kImageSize = 64 * 1024;

struct Random {
  std::uint32_t x;
  std::uint32_t next() {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
  }
  std::uint32_t below(std::uint32_t n) { return next() % n; }
};

// Like a cartridge image: runs of filler, stretches repeated from earlier in
// the image, and bytes from a skewed alphabet, so the coder has matches and
// literals of every kind to write.
Bytes image(std::uint32_t seed) {
  Random r{seed * 2654435761u + 99u};
  std::uint8_t alphabet[32];
  for (auto& a : alphabet) a = static_cast<std::uint8_t>(r.next() >> 24);
  Bytes out;
  out.reserve(kImageSize);
  while (out.size() < kImageSize) {
    const std::uint32_t kind = r.below(100);
    const std::size_t n = 16 + r.below(496);
    if (kind < 12) {
      out.insert(out.end(), n, 0xFF);
    } else if (kind < 45 && out.size() > 1024) {
      const std::size_t from = r.below(static_cast<std::uint32_t>(out.size() - n / 2));
      for (std::size_t i = 0; i < n; ++i) out.push_back(out[from + i]);
    } else {
      for (std::size_t i = 0; i < n; ++i) {
        const std::uint32_t v = r.next();
        // Low entropy, with an occasional byte from anywhere.
        out.push_back((v & 0xF00) == 0 ? static_cast<std::uint8_t>(v >> 24) : alphabet[(v & 31) & ((v >> 5) & 31)]);
      }
    }
  }
  out.resize(kImageSize);
  // Every image differs from the others.
  for (int i = 0; i < 4; ++i) out[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(seed >> (8 * i));
  return out;
}

bool save(const fs::path& p, const Archive& a) {
  fs::create_directories(p.parent_path());
  std::FILE* f = std::fopen(p.string().c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(a.bytes.data(), 1, a.bytes.size(), f) == a.bytes.size();
  return std::fclose(f) == 0 && ok;
}

std::string name(const char* stem, unsigned i) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%s%02u.bin", stem, i);
  return buf;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_rar_collection DIR\n");
    return 2;
  }
  const fs::path dir = argv[1];
  try {
    std::vector<Member> images;
    for (unsigned i = 0; i < 64; ++i) images.push_back(compressedMember(name("game", i), {greedy(image(i + 1))}));
    std::vector<Member> audios;
    for (unsigned i = 0; i < 16; ++i)
      audios.push_back(compressedMember(name("tune", i), {audioTables(2), audio(sampleAudio(kImageSize, 2, i + 1))}));
    if (!save(dir / "solid" / "images.rar", writeArchive(images, {.solid = true})) ||
        !save(dir / "nonsolid" / "images.rar", writeArchive(images)) ||
        !save(dir / "audio" / "audio.rar", writeArchive(audios))) {
      std::fprintf(stderr, "make_rar_collection: cannot write into %s\n", dir.string().c_str());
      return 1;
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make_rar_collection: %s\n", e.what());
    return 1;
  }
  return 0;
}
