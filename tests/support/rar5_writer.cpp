// SPDX-License-Identifier: MIT
#include "support/rar5_writer.h"

#include "base/crc32.h"

using namespace nolt;
using namespace nolt::base;

namespace rar5_writer {

namespace {

void vint(Bytes& out, std::uint64_t v) {
  do {
    std::uint8_t b = v & 0x7F;
    v >>= 7;
    if (v) b |= 0x80;
    out.push_back(b);
  } while (v);
}

void u32(Bytes& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(std::uint8_t(v >> (8 * i)));
}

// A block: the CRC-32 of the size field and the fields, the size, the
// fields (type first), then the data area.
void block(Bytes& out, const Bytes& fields, const Bytes& data = {}) {
  Bytes sized;
  vint(sized, fields.size());
  sized.insert(sized.end(), fields.begin(), fields.end());
  u32(out, computeCrc32(0, sized.data(), sized.size()));
  out.insert(out.end(), sized.begin(), sized.end());
  out.insert(out.end(), data.begin(), data.end());
}

constexpr std::uint64_t kHasExtra = 0x0001, kHasData = 0x0002, kSplitBefore = 0x0008, kSplitAfter = 0x0010;

}  // namespace

Member stored(std::string name, Bytes data) {
  Member m;
  m.name = std::move(name);
  m.data = std::move(data);
  return m;
}

Bytes writeArchive(const std::vector<Member>& members, const Options& options) {
  Bytes out = {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x01, 0x00};
  if (options.encryptedHeaders) {
    Bytes crypt;
    vint(crypt, 4);  // archive encryption header
    vint(crypt, 0);  // header flags
    vint(crypt, 0);  // encryption version: AES-256
    vint(crypt, 0);  // no password check value
    crypt.push_back(15);  // KDF count
    crypt.insert(crypt.end(), 16, 0x5A);  // salt
    block(out, crypt);
    // What follows is encrypted; any bytes stand for it.
    out.insert(out.end(), 48, 0xA5);
    return out;
  }
  Bytes main;
  vint(main, 1);  // main archive header
  vint(main, 0);
  vint(main, (options.volume ? 0x0001 : 0) | (options.solid ? 0x0004 : 0));
  block(out, main);

  for (const Member& m : members) {
    Bytes extra;
    if (m.encrypted) {
      Bytes record;
      vint(record, 0x01);  // file encryption
      vint(record, 0);     // version: AES-256
      vint(record, 0);     // flags
      record.push_back(15);
      record.insert(record.end(), 32, 0x3C);  // salt and IV
      vint(extra, record.size());
      extra.insert(extra.end(), record.begin(), record.end());
    }
    Bytes f;
    vint(f, 2);  // file header
    std::uint64_t flags = kHasData | (extra.empty() ? 0 : kHasExtra);
    if (m.splitBefore) flags |= kSplitBefore;
    if (m.splitAfter) flags |= kSplitAfter;
    vint(f, flags);
    if (!extra.empty()) vint(f, extra.size());
    vint(f, m.data.size());
    vint(f, (m.directory ? 0x0001 : 0) | (m.storeCrc ? 0x0004 : 0));
    vint(f, m.data.size());
    vint(f, m.directory ? 0x10 : 0x20);  // Windows attributes
    if (m.storeCrc) u32(f, computeCrc32(0, m.data.data(), m.data.size()));
    vint(f, std::uint64_t{m.dictionaryBits} << 10);  // version 0, stored
    vint(f, 0);  // Windows
    vint(f, m.name.size());
    f.insert(f.end(), m.name.begin(), m.name.end());
    f.insert(f.end(), extra.begin(), extra.end());
    block(out, f, m.data);
  }

  Bytes end;
  vint(end, 5);  // end of archive
  vint(end, 0);
  vint(end, 0);
  block(out, end);
  return out;
}

}  // namespace rar5_writer
