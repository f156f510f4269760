// SPDX-License-Identifier: MIT
// A file held in memory, for readers under test and fuzz targets: reads,
// seeks and sizes as a file on disk would, with nothing on disk. Writes go
// to the position and grow the file; a gap left by a seek past the end
// reads as zeros.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "platform/file.h"

namespace testing_support {

class MemoryFile final : public nolt::platform::File {
 public:
  MemoryFile() = default;
  explicit MemoryFile(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
  MemoryFile(const std::uint8_t* data, std::size_t size) : bytes_(data, data + size) {}

  std::size_t read(void* into, std::size_t size) override {
    if (pos_ >= bytes_.size()) return 0;
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(size, bytes_.size() - pos_));
    if (n > 0) std::memcpy(into, bytes_.data() + pos_, n);
    pos_ += n;
    furthest_ = std::max(furthest_, pos_);
    ++reads_;
    bytesRead_ += n;
    return n;
  }
  bool write(const void* data, std::size_t size) override {
    if (size == 0) return true;
    const std::uint64_t end = pos_ + size;
    if (end > bytes_.size()) bytes_.resize(static_cast<std::size_t>(end));
    std::memcpy(bytes_.data() + pos_, data, size);
    pos_ = end;
    return true;
  }
  bool seek(std::uint64_t offset) override {
    pos_ = offset;
    return true;
  }
  std::uint64_t position() const override { return pos_; }
  std::optional<std::uint64_t> size() override { return bytes_.size(); }
  bool sync() override { return true; }
  bool close() override { return true; }
  int error() const override { return 0; }

  const std::vector<std::uint8_t>& bytes() const { return bytes_; }
  // One past the last byte any read delivered: a test sees how far a
  // reader went.
  std::uint64_t furthest() const { return furthest_; }
  // How many reads delivered bytes.
  std::size_t reads() const { return reads_; }
  // How many bytes all reads delivered together.
  std::uint64_t bytesRead() const { return bytesRead_; }

 private:
  std::vector<std::uint8_t> bytes_;
  std::uint64_t pos_ = 0;
  std::uint64_t furthest_ = 0;
  std::size_t reads_ = 0;
  std::uint64_t bytesRead_ = 0;
};

}  // namespace testing_support
