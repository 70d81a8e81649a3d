// The picture drawn from the path table: a large path in two parts on two
// threads, split where a tool's path starts nearest its middle, the first
// part drawn straight into the output, the second into memory and put after
// it; the same bytes as one pass gives.
#pragma once

#include <cstddef>
#include <string_view>

#include "view/path/survey.h"
#include "view/path/table.h"
#include "view/picture/picture.h"

namespace ranvek::view {

// Below this many entries a path is drawn in a few hundredths of a second
// either way.
inline constexpr std::size_t kSmallestSplit = 200'000;
// The second part's picture, at most; beyond, it is drawn again after the
// first.
inline constexpr std::size_t kSecondPartRoom = 16 << 20;

// Draws the table into `picture` (begun, not yet ended), whose bytes go to
// `output`.
void drawTable(const PathTable& table, Picture& picture, TextOutput& output, const Survey& survey,
               std::string_view title, std::size_t smallestSplit = kSmallestSplit, std::size_t room = kSecondPartRoom);

}  // namespace ranvek::view
