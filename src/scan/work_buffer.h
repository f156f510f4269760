// SPDX-License-Identifier: MIT
// The one buffer that holds the image under examination.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "base/console.h"

namespace nolt::scan {

struct WorkBuffer {
  static constexpr std::uint32_t kSlack = 65536;
  static constexpr std::uint32_t kInitialCapacity = 4 * 1024 * 1024 + 16;

  std::unique_ptr<std::uint8_t[]> data;  // absent, or capacity + kSlack bytes
  std::uint32_t capacity = 0;
  // Largest allocation the buffer will ask for; lets tests make an
  // allocation fail.
  std::size_t allocationLimit = SIZE_MAX;
};

// Makes data able to hold length bytes. Grows (dropping the contents) only
// when length is more than capacity; prints the out-of-memory line and
// leaves data absent when the storage cannot be had.
void ensureWorkBuffer(WorkBuffer& buffer, std::uint32_t length, const base::Console& console);

// Grows the buffer to hold length bytes while keeping its first keep bytes.
// Returns false (buffer unchanged) when the storage cannot be had.
bool growWorkBuffer(WorkBuffer& buffer, std::uint32_t length, std::uint32_t keep);

// Takes the initial storage at the start of a scan; false when it cannot.
bool reserveWorkBuffer(WorkBuffer& buffer, const base::Console& console);

void releaseWorkBuffer(WorkBuffer& buffer);

}  // namespace nolt::scan
