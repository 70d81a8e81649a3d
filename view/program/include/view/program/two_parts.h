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

#include "view/path/geometry.h"
#include "view/program/path_log.h"
#include "view/picture/picture.h"
#include "view/path/survey.h"

namespace ranvek::view {

// The first pass's paths, kept for the picture's pass where the file was
// surveyed in two parts: each part's, with the tools started before the
// second and the point the last of them started at.  `whole` when together
// they hold every move of the file.
struct KeptPaths {
  explicit KeptPaths(std::size_t room = PathLog::kRoom) : first(room), second(room) {}
  PathLog first, second;
  std::size_t toolsBefore = 0;
  StartPoint start;
  bool whole = false;

  // The walk stands just before the second part's TOOL PATH/.
  void splitAt(const Walker& walker);
};

// Whether the first pass over a file of `size` bytes keeps its paths: one
// surveyed in two parts whose paths will likely fit the logs' room.
bool worthKeeping(std::uint64_t size);

// The first pass over `file` (open at its start; `name` opens it again) into
// `survey`, with the TOOL PATH/ nearest the middle kept in `middle` for the
// picture's pass, and the number of lines read: a large file in two parts
// on two threads, split where a tool's path starts near its middle, the
// second part's survey then taken on by the first's; the same survey as one
// pass gives.  With `kept`, the paths are kept there too.  False on a read
// error.
bool surveyFile(std::FILE* file, const std::string& name, Survey& survey, double tolerance, std::uint64_t& lines,
                Resumable& middle, KeptPaths* kept = nullptr);

// surveyFile's two parts, split at the TOOL PATH/ line that starts at byte
// `split`; `apart` tells whether the second part was surveyed on its own
// and taken on, or the first went on through it (it needed what the first
// left, or its moves overflowed `logRoom`).
bool surveyInTwoParts(std::FILE* file, const std::string& name, Survey& survey, double tolerance, std::uint64_t split,
                      std::uint64_t& lines, Resumable& middle, bool& apart, std::size_t logRoom = MoveLog::kMoves,
                      KeptPaths* kept = nullptr);

// Where a line "TOOL PATH/" starts nearest the byte `middle` of `file`
// (looked for window by window outwards, so near enough), within [low, high);
// 0 when none there or on a read error.
std::uint64_t toolStartNear(std::FILE* file, std::uint64_t middle, std::uint64_t low, std::uint64_t high);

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

// Draws the paths `kept` whole into `picture`, begun and not yet ended, as
// drawInTwoParts draws the file: the first part on this thread, the second
// on a thread of its own into `room`, or after the first when it needs more.
void drawKept(Picture& picture, TextOutput& output, const Survey& survey, std::string_view title,
              const KeptPaths& kept, std::size_t room = kSecondPartRoom);

}  // namespace ranvek::view
