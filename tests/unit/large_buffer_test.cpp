// Large buffers: zeroed, starting on a large page, and a vector on them keeps
// its values as it grows from the heap's memory onto them and back.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/large_buffer.h"

namespace ranvek {
namespace {

TEST(LargeBuffer, ZeroedAndOnALargePage) {
  for (const std::size_t bytes : {std::size_t{1}, std::size_t{4096}, std::size_t{3} << 20, (std::size_t{2} << 20) + 1}) {
    SCOPED_TRACE(bytes);
    const LargeBuffer buffer(bytes);
    auto* const data = buffer.as<unsigned char>();
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(data) % (std::size_t{2} << 20), 0u);
    for (std::size_t i = 0; i < bytes; i += 997) EXPECT_EQ(data[i], 0);
    EXPECT_EQ(data[bytes - 1], 0);
    data[0] = data[bytes - 1] = 7;  // writable to its last byte
  }
}

TEST(LargeBuffer, VectorGrowsOntoLargePagesAndBack) {
  std::vector<std::uint32_t, LargePageAllocator<std::uint32_t>> values;
  constexpr std::uint32_t kCount = 3 << 20;  // 12 MB
  for (std::uint32_t i = 0; i < kCount; ++i) values.push_back(i * 2654435761u);
  for (std::uint32_t i = 0; i < kCount; i += 4099) ASSERT_EQ(values[i], i * 2654435761u);
  values.resize(1000);
  values.shrink_to_fit();  // back to the heap's memory
  for (std::uint32_t i = 0; i < 1000; ++i) ASSERT_EQ(values[i], i * 2654435761u);
}

}  // namespace
}  // namespace ranvek
