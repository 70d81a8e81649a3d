// Large buffers: zeroed, starting on a large page, writable to their end.
#include <gtest/gtest.h>

#include <cstdint>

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

}  // namespace
}  // namespace ranvek
