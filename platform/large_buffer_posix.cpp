#include <sys/mman.h>

#include <cstdint>
#include <new>

#include "platform/large_buffer.h"

namespace ranvek {
namespace {

// A large page on the processors the programs run on.
constexpr std::size_t kLargePage = std::size_t{2} << 20;

}  // namespace

LargeBuffer::LargeBuffer(std::size_t bytes) : size_(bytes) {
  // Aligned to a large page, so that the first one lies wholly inside.
  mapped_ = bytes + kLargePage;
  mapping_ = mmap(nullptr, mapped_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapping_ == MAP_FAILED) throw std::bad_alloc();
  const auto start = reinterpret_cast<std::uintptr_t>(mapping_);
  data_ = reinterpret_cast<void*>((start + kLargePage - 1) / kLargePage * kLargePage);
#ifdef MADV_HUGEPAGE
  // Only advice: where the system has no large pages to give, small ones.
  // A buffer smaller than a large page, of which a short file touches a
  // few small pages, would have a whole large one cleared for it.
  if (bytes >= kLargePage) madvise(data_, (bytes + kLargePage - 1) / kLargePage * kLargePage, MADV_HUGEPAGE);
#endif
}

LargeBuffer::~LargeBuffer() { munmap(mapping_, mapped_); }

}  // namespace ranvek
