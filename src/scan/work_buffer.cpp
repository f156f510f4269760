// SPDX-License-Identifier: MIT
#include "scan/work_buffer.h"

#include <cstring>
#include <new>

namespace nolt::scan {

namespace {

// Replaces the storage of a WorkBuffer as a whole instead of resizing it in place. Allocations go
// through allocate, which adds the slack and gives null over the limit or when memory runs out.
// Absent data goes with a capacity of 0, so a later ensureWorkBuffer call with a nonzero length
// tries again.
std::unique_ptr<std::uint8_t[]> allocate(const WorkBuffer& buffer, std::uint32_t length) {
  // Widened before adding: with a 64-bit size_t, 4294967295 + 65536 does not wrap to 65535.
  const std::size_t bytes = std::size_t(length) + WorkBuffer::kSlack;
  if (bytes > buffer.allocationLimit) return nullptr;
  return std::unique_ptr<std::uint8_t[]>(new (std::nothrow) std::uint8_t[bytes]);
}

}  // namespace

void ensureWorkBuffer(WorkBuffer& buffer, std::uint32_t length, const base::Console& console) {
  if (length <= buffer.capacity) return;
  buffer.data.reset();
  buffer.data = allocate(buffer, length);
  // Only storage actually had counts as capacity.
  buffer.capacity = buffer.data ? length : 0;
  if (!buffer.data) std::fprintf(console.out, "Oops. No memory! Trying to shutdown\n");
}

bool growWorkBuffer(WorkBuffer& buffer, std::uint32_t length, std::uint32_t keep) {
  if (buffer.data && length <= buffer.capacity) return true;
  auto grown = allocate(buffer, length);
  if (!grown) return false;
  // memcpy checks no bounds: keep must fit both the old block and the new one.
  if (buffer.data && keep > 0) std::memcpy(grown.get(), buffer.data.get(), keep);
  buffer.data = std::move(grown);
  buffer.capacity = length;
  return true;
}

bool reserveWorkBuffer(WorkBuffer& buffer, const base::Console& console) {
  // Storage already grown past the initial capacity is kept as it is.
  if (buffer.capacity <= WorkBuffer::kInitialCapacity) {
    buffer.data.reset();
    buffer.data = allocate(buffer, WorkBuffer::kInitialCapacity);
    buffer.capacity = buffer.data ? WorkBuffer::kInitialCapacity : 0;
    if (!buffer.data) std::fprintf(console.out, "Oops. No memory! Trying to shutdown\n");
  }
  return buffer.data != nullptr;
}

void releaseWorkBuffer(WorkBuffer& buffer) {
  buffer.data.reset();
  buffer.capacity = 0;
}

}  // namespace nolt::scan
