#include "view/two_parts.h"

#include <memory>

#include "platform/command_line.h"
#include "platform/named_file.h"
#include "platform/parallel.h"
#include "platform/text_file.h"
#include "view/reader.h"

namespace ranvek::view {
namespace {

// Below this a file is read in a few hundredths of a second either way.
constexpr std::uint64_t kSmallestSplit = 4 << 20;

struct Parts {
  std::FILE* file;
  const std::string& name;
  Picture& first;
  Picture& second;
  TextOutput& secondOutput;
  const Resumable& at;
  double tolerance;
  bool firstRead = false;
  bool secondDrawn = false;  // read whole and kept whole
};

// The statements from `at` to the end of `file` into `picture`; false on a
// read error.
bool walkSecondPart(std::FILE* file, Picture& picture, const Resumable& at, double tolerance) {
  if (!seekTo(file, at.offset)) return false;
  const auto input = std::make_unique<TextInput>(file);
  Reader reader(*input);
  reader.startAfter(at.line - 1, at.offset);
  Walker walker(picture, tolerance);
  walker.resumeFrom(*at.walker);
  Statement statement;
  while (reader.next(statement)) walker.take(statement);
  walker.finish(reader.lines());
  picture.closeTracks();
  return !input->failed();
}

void drawPart(void* context, unsigned worker) {
  Parts& parts = *static_cast<Parts*>(context);
  if (worker == 0) {
    const auto input = std::make_unique<TextInput>(parts.file);
    Reader reader(*input);
    Walker walker(parts.first, parts.tolerance);
    Statement statement;
    while (reader.next(statement) && statement.line < parts.at.line) walker.take(statement);
    parts.first.closeTracks();
    parts.firstRead = !input->failed();
    return;
  }
  std::FILE* file = openNamedForReading(parts.name);
  if (file == nullptr) return;
  parts.second.resume(parts.at.walker->toolsStarted(), parts.at.walker->startPoint());
  parts.secondDrawn = walkSecondPart(file, parts.second, parts.at, parts.tolerance) && parts.secondOutput.flush();
  std::fclose(file);
}

}  // namespace

bool worthSplitting(const Resumable& at, std::uint64_t size) {
  return at.walker && size >= kSmallestSplit && at.offset >= size / 4 && at.offset <= size - size / 4 &&
         processorCount() >= 2;
}

bool drawInTwoParts(std::FILE* file, const std::string& name, Picture& picture, TextOutput& output, const Survey& survey,
                    std::string_view title, const Resumable& at, double tolerance, std::size_t room) {
  // A picture is a few megabytes whatever the file's size: the room is
  // touched only as far as the paths fill it.
  const auto memory = std::make_unique_for_overwrite<char[]>(room);
  auto secondOutput = std::make_unique<TextOutput>(std::span<char>(memory.get(), room));
  const auto second = std::make_unique<Picture>(*secondOutput, survey, title);
  Parts parts{file, name, picture, *second, *secondOutput, at, tolerance};
  runTogether(2, &drawPart, &parts);
  if (!parts.firstRead) return false;
  if (!parts.secondDrawn) return walkSecondPart(file, picture, at, tolerance);
  output.write(secondOutput->kept());
  picture.takeCutsOf(*second);
  return true;
}

}  // namespace ranvek::view
