// SPDX-License-Identifier: MIT
// Writes RAR 5 archives of stored members, field by field as the format is
// published: a vint-coded header per block, each behind the CRC-32 of its
// fields. Only what the tests need: stored data, the CRC or not, the
// dictionary size field, encryption records, volume flags, directories and
// an archive encryption header.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace rar5_writer {

using Bytes = std::vector<std::uint8_t>;

struct Member {
  std::string name;
  Bytes data;
  bool storeCrc = true;
  unsigned dictionaryBits = 0;  // the dictionary is 128 KiB << this
  bool encrypted = false;       // an encryption record; the data as given
  bool splitBefore = false;
  bool splitAfter = false;
  bool directory = false;
};

struct Options {
  bool solid = false;
  bool volume = false;
  bool encryptedHeaders = false;  // an archive encryption header, then nothing readable
};

Member stored(std::string name, Bytes data);

Bytes writeArchive(const std::vector<Member>& members, const Options& options = {});

}  // namespace rar5_writer
