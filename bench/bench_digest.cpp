// SPDX-License-Identifier: MIT
// The hashes a DAT gives (MD5, SHA-1, SHA-256) over an image-sized buffer
// and a large one, through the entry point identification uses (nettle),
// beside the peers it was chosen from: OpenSSL's libcrypto and libmd,
// where the build found them. Prints the throughput of each and its ratio
// to nettle's (above 1: the peer is slower).
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "base/digest.h"

#if NOLTSV_BENCH_OPENSSL
#include <openssl/evp.h>
#endif
#if NOLTSV_BENCH_LIBMD
#include <md5.h>
#include <sha1.h>
#include <sha2.h>
#endif

using nolt::base::HashKind;

namespace {

using Hash = std::function<void(const std::uint8_t*, std::size_t, std::uint8_t*)>;

std::vector<std::uint8_t> buffer(std::size_t n) {
  std::vector<std::uint8_t> b(n);
  std::uint32_t x = 12345;
  for (auto& c : b) c = std::uint8_t((x = x * 1103515245u + 12345u) >> 24);
  return b;
}

// Seconds per call: the best of several rounds of enough calls for a
// tenth of a second each.
double secondsPerCall(const Hash& hash, const std::vector<std::uint8_t>& data) {
  std::uint8_t out[64];
  double best = 1e9;
  for (int round = 0; round < 7; ++round) {
    std::size_t calls = 0;
    const auto start = std::chrono::steady_clock::now();
    double elapsed = 0;
    do {
      for (int i = 0; i < 16; ++i) hash(data.data(), data.size(), out);
      calls += 16;
      elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    } while (elapsed < 0.1);
    best = std::min(best, elapsed / double(calls));
  }
  return best;
}

Hash nettle(HashKind kind) {
  return [kind](const std::uint8_t* p, std::size_t n, std::uint8_t* out) {
    const nolt::base::Digest d = nolt::base::computeDigest(kind, {p, n});
    std::memcpy(out, d.bytes.data(), nolt::base::digestBytes(kind));
  };
}

#if NOLTSV_BENCH_OPENSSL
Hash openssl(HashKind kind) {
  const EVP_MD* md = kind == HashKind::Md5 ? EVP_md5() : kind == HashKind::Sha1 ? EVP_sha1() : EVP_sha256();
  return [md](const std::uint8_t* p, std::size_t n, std::uint8_t* out) { EVP_Digest(p, n, out, nullptr, md, nullptr); };
}
#endif

#if NOLTSV_BENCH_LIBMD
Hash libmd(HashKind kind) {
  switch (kind) {
    case HashKind::Md5:
      return [](const std::uint8_t* p, std::size_t n, std::uint8_t* out) {
        MD5_CTX c;
        MD5Init(&c);
        MD5Update(&c, p, n);
        MD5Final(out, &c);
      };
    case HashKind::Sha1:
      return [](const std::uint8_t* p, std::size_t n, std::uint8_t* out) {
        SHA1_CTX c;
        SHA1Init(&c);
        SHA1Update(&c, p, n);
        SHA1Final(out, &c);
      };
    default:
      return [](const std::uint8_t* p, std::size_t n, std::uint8_t* out) {
        SHA2_CTX c;
        SHA256Init(&c);
        SHA256Update(&c, p, n);
        SHA256Final(out, &c);
      };
  }
}
#endif

// The peers agree with nettle, or the timing means nothing.
bool agrees(const Hash& a, const Hash& b, HashKind kind, const std::vector<std::uint8_t>& data) {
  std::uint8_t x[64] = {}, y[64] = {};
  a(data.data(), data.size(), x);
  b(data.data(), data.size(), y);
  return std::memcmp(x, y, nolt::base::digestBytes(kind)) == 0;
}

}  // namespace

int main() {
  struct Peer {
    const char* name;
    std::function<Hash(HashKind)> make;
  };
  std::vector<Peer> peers = {{"nettle", nettle}};
#if NOLTSV_BENCH_OPENSSL
  peers.push_back({"OpenSSL libcrypto", openssl});
#endif
#if NOLTSV_BENCH_LIBMD
  peers.push_back({"libmd", libmd});
#endif
  std::printf("| Hash | Buffer | Library | MB/s | Time ratio to nettle |\n|---|---|---|---|---|\n");
  for (const HashKind kind : {HashKind::Sha1, HashKind::Md5, HashKind::Sha256}) {
    for (const std::size_t size : {std::size_t(65536), std::size_t(524288)}) {
      const std::vector<std::uint8_t> data = buffer(size);
      double base = 0;
      for (const Peer& p : peers) {
        const Hash h = p.make(kind);
        if (!agrees(h, nettle(kind), kind, data)) {
          std::fprintf(stderr, "%s gives another %s\n", p.name, std::string(nolt::base::hashName(kind)).c_str());
          return 1;
        }
        const double s = secondsPerCall(h, data);
        if (base == 0) base = s;
        std::printf("| %s | %zu KiB | %s | %.0f | %.2f |\n", std::string(nolt::base::hashName(kind)).c_str(), size / 1024,
                    p.name, double(size) / s / 1e6, s / base);
      }
    }
  }
  return 0;
}
