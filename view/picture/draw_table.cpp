#include "view/picture/draw_table.h"

#include <memory>

#include "platform/large_buffer.h"
#include "platform/parallel.h"
#include "platform/text_file.h"

namespace ranvek::view {
namespace {

// The second part of a picture drawn in two parts: a picture of its own
// standing where the first part leaves off, drawn into memory (touched only
// as far as the paths fill it).
struct SecondPart {
  std::unique_ptr<LargeBuffer> memory;
  std::unique_ptr<TextOutput> output;
  std::unique_ptr<Picture> picture;
  bool drawn = false;  // whole, and within the room
};

struct Parts {
  const PathTable& table;
  Picture& first;
  const Survey& survey;
  std::string_view title;
  std::size_t split, room;
  SecondPart second;
};

void drawPart(void* context, unsigned worker) {
  Parts& parts = *static_cast<Parts*>(context);
  if (worker == 0) {
    parts.table.replay(parts.first, {}, parts.split);
    parts.first.closeTracks();
    return;
  }
  const PathTable::Place place = parts.table.placeBefore(parts.split);
  SecondPart& second = parts.second;
  second.memory = std::make_unique<LargeBuffer>(parts.room);
  second.output = std::make_unique<TextOutput>(std::span<char>(second.memory->as<char>(), parts.room));
  second.picture = std::make_unique<Picture>(*second.output, parts.survey, parts.title);
  second.picture->resume(place.toolsStarted, place.start);
  parts.table.replay(*second.picture, place, parts.table.entries());
  second.picture->closeTracks();
  second.drawn = second.output->flush();
}

// Whether a split at `split` pays: two processors, and both parts at least
// a quarter of the path.
bool worthSplitting(std::size_t split, std::size_t entries, std::size_t smallest) {
  return entries >= smallest && split >= entries / 4 && entries - split >= entries / 4 && processorCount() > 1;
}

}  // namespace

void drawTable(const PathTable& table, Picture& picture, TextOutput& output, const Survey& survey,
               std::string_view title, std::size_t smallestSplit, std::size_t room) {
  const std::size_t entries = table.entries();
  const std::size_t split = entries >= smallestSplit ? table.toolStartNear(entries / 2) : entries;
  if (!worthSplitting(split, entries, smallestSplit)) {
    table.replay(picture);
    return;
  }
  Parts parts{table, picture, survey, title, split, room, {}};
  runTogether(2, &drawPart, &parts);
  if (!parts.second.drawn) {
    table.replay(picture, table.placeBefore(split), entries);
    return;
  }
  output.write(parts.second.output->kept());
  picture.takeCutsOf(*parts.second.picture);
}

}  // namespace ranvek::view
