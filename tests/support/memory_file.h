// A platform::File over bytes in memory, for readers under test and fuzz
// targets: no file system, no test framework.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/file.h"

namespace testing_support {

class MemoryFile : public platform::File {
 public:
  explicit MemoryFile(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
  MemoryFile(const std::uint8_t* data, std::size_t size) : bytes_(data, data + size) {}

  std::size_t read(void* into, std::size_t size) override {
    if (position_ >= bytes_.size()) return 0;
    const std::size_t n = std::min<std::size_t>(size, bytes_.size() - std::size_t(position_));
    std::memcpy(into, bytes_.data() + position_, n);
    position_ += n;
    furthest_ = std::max(furthest_, position_);
    ++reads_;
    return n;
  }
  bool write(const void* data, std::size_t size) override {
    const auto* p = static_cast<const std::uint8_t*>(data);
    if (position_ > bytes_.size()) bytes_.resize(std::size_t(position_));
    const std::size_t at = std::size_t(position_);
    if (at + size > bytes_.size()) bytes_.resize(at + size);
    std::copy(p, p + size, bytes_.begin() + std::ptrdiff_t(at));
    position_ += size;
    return true;
  }
  bool seek(std::uint64_t offset) override {
    position_ = offset;
    return true;
  }
  std::uint64_t position() const override { return position_; }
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

 private:
  std::vector<std::uint8_t> bytes_;
  std::uint64_t position_ = 0;
  std::uint64_t furthest_ = 0;
  std::size_t reads_ = 0;
};

}  // namespace testing_support
