#include <windows.h>

#include <new>

#include "platform/large_buffer.h"

namespace ranvek {

// Large pages on Windows need a privilege operators do not hold: committed
// memory, which the system zeroes page by page when first touched.
void* allocateLarge(std::size_t bytes) {
  void* const data = VirtualAlloc(nullptr, bytes == 0 ? 1 : bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
  if (data == nullptr) throw std::bad_alloc();
  return data;
}

void freeLarge(void* data, std::size_t) noexcept { VirtualFree(data, 0, MEM_RELEASE); }

}  // namespace ranvek
