// The picture's pass over a large file on two threads: the file split where a
// tool's path starts nearest its middle, the first part drawn on this thread
// straight into the output, the second on a thread of its own into memory
// and put after it.  The picture's bytes are those of one pass: each part
// ends its paths as the tool change between them does, and the second goes on
// from the walk as the first pass left it there (Resumable).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "view/geometry.h"
#include "view/picture.h"

namespace ranvek::view {

// Whether splitting a file of `size` bytes at `at` pays: two processors, a
// large file, and both parts at least a quarter of it.
bool worthSplitting(const Resumable& at, std::uint64_t size);

// Draws the statements of `file` (open at its start; `name` opens it again)
// into `picture`, begun and not yet ended, in two parts split at `at`; false
// on a read error.  `room` holds the second part's paths while the first is
// drawn; when they need more, the second part is drawn again after the first.
inline constexpr std::size_t kSecondPartRoom = 16 << 20;
bool drawInTwoParts(std::FILE* file, const std::string& name, Picture& picture, TextOutput& output, const Survey& survey,
                    std::string_view title, const Resumable& at, double tolerance, std::size_t room = kSecondPartRoom);

}  // namespace ranvek::view
