#include <sys/mman.h>

#include <cstdint>
#include <new>

#include "platform/large_buffer.h"

namespace ranvek {
namespace {

// A large page on the processors the programs run on.
constexpr std::size_t kLargePage = std::size_t{2} << 20;
constexpr std::size_t kPage = 4096;

std::size_t roundedUp(std::size_t bytes, std::size_t unit) { return (bytes + unit - 1) / unit * unit; }

}  // namespace

void* allocateLarge(std::size_t bytes) {
  const std::size_t size = roundedUp(bytes == 0 ? 1 : bytes, kPage);
  // Mapped with a large page to spare, then trimmed to start on one.
  void* const mapping = mmap(nullptr, size + kLargePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapping == MAP_FAILED) throw std::bad_alloc();
  const auto start = reinterpret_cast<std::uintptr_t>(mapping);
  const std::uintptr_t aligned = roundedUp(start, kLargePage);
  if (aligned > start) munmap(mapping, aligned - start);
  munmap(reinterpret_cast<void*>(aligned + size), start + kLargePage - aligned);
  void* const data = reinterpret_cast<void*>(aligned);
#ifdef MADV_HUGEPAGE
  // Only advice: where the system has no large pages to give, small ones.
  // A buffer smaller than a large page, of which a short file touches a
  // few small pages, would have a whole large one cleared for it.
  if (bytes >= kLargePage) madvise(data, size, MADV_HUGEPAGE);
#endif
  return data;
}

void freeLarge(void* data, std::size_t bytes) noexcept { munmap(data, roundedUp(bytes == 0 ? 1 : bytes, kPage)); }

}  // namespace ranvek
