#include <windows.h>

#include <new>

#include "platform/large_buffer.h"

namespace ranvek {

// Large pages on Windows need a privilege operators do not hold: committed
// memory, which the system zeroes page by page when first touched.
LargeBuffer::LargeBuffer(std::size_t bytes) : size_(bytes) {
  mapped_ = bytes == 0 ? 1 : bytes;
  mapping_ = VirtualAlloc(nullptr, mapped_, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
  if (mapping_ == nullptr) throw std::bad_alloc();
  data_ = mapping_;
}

LargeBuffer::~LargeBuffer() { VirtualFree(mapping_, 0, MEM_RELEASE); }

}  // namespace ranvek
