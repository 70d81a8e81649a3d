// Pictures as PNG files in memory.
#pragma once

#include <cstdint>
#include <vector>

namespace ranvek::view::cut {

// The PNG of an image of 8-bit red, green and blue, rows from the top; empty
// when it cannot be made.
std::vector<std::uint8_t> encodePng(const std::uint8_t* rgb, int width, int height);

}  // namespace ranvek::view::cut
