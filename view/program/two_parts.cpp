#include "view/program/two_parts.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <optional>
#include <string_view>

#include "platform/command_line.h"
#include "platform/large_buffer.h"
#include "platform/named_file.h"
#include "platform/parallel.h"
#include "platform/text_file.h"
#include "view/read/reader.h"

namespace ranvek::view {
namespace {

// Below this a file is read in a few hundredths of a second either way.
constexpr std::uint64_t kSmallestSplit = 4 << 20;

// The second part of a picture drawn in two parts: drawn on a thread of its
// own into memory (a picture is a few megabytes whatever the file's size:
// the room is touched only as far as the paths fill it), then put after the
// first part's.
struct SecondPart {
  std::unique_ptr<LargeBuffer> memory;
  std::unique_ptr<TextOutput> output;
  std::unique_ptr<Picture> picture;
  bool drawn = false;  // whole, and within the room

  // A picture standing at the tools started and the start point given.
  Picture& begin(const Survey& survey, std::string_view title, std::size_t room, std::size_t tools,
                 const StartPoint& start) {
    memory = std::make_unique<LargeBuffer>(room);
    output = std::make_unique<TextOutput>(std::span<char>(memory->as<char>(), room));
    picture = std::make_unique<Picture>(*output, survey, title);
    picture->resume(tools, start);
    return *picture;
  }
  void putAfter(Picture& first, TextOutput& firstOutput) const {
    firstOutput.write(output->kept());
    first.takeCutsOf(*picture);
  }
};

struct Parts {
  std::FILE* file;
  const std::string& name;
  Picture& first;
  const Survey& survey;
  std::string_view title;
  std::size_t room;
  const Resumable& at;
  double tolerance;
  bool firstRead = false;
  SecondPart second;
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
  Picture& picture = parts.second.begin(parts.survey, parts.title, parts.room, parts.at.walker->toolsStarted(),
                                        parts.at.walker->startPoint());
  parts.second.drawn = walkSecondPart(file, picture, parts.at, parts.tolerance) && parts.second.output->flush();
  std::fclose(file);
}

// The byte where a line "TOOL PATH/" starts in [from, to), the first or the
// last there; 0 when none or on a read error.
std::uint64_t toolStartIn(std::FILE* file, std::uint64_t from, std::uint64_t to, bool last, char* window) {
  constexpr std::string_view kToolStart = "\nTOOL PATH/";
  const std::uint64_t begin = from - 1;  // the line feed before
  if (from == 0 || to <= from || !seekTo(file, begin)) return 0;
  const std::size_t wanted = static_cast<std::size_t>(to - begin) + kToolStart.size() - 1;
  const std::string_view bytes(window, std::fread(window, 1, wanted, file));
  const std::size_t at = last ? bytes.rfind(kToolStart) : bytes.find(kToolStart);
  // A match past `to` is found again in the next window.
  return at == std::string_view::npos || begin + at + 1 >= to ? 0 : begin + at + 1;
}

}  // namespace

std::uint64_t toolStartNear(std::FILE* file, std::uint64_t middle, std::uint64_t low, std::uint64_t high) {
  constexpr std::uint64_t kWindow = 1 << 16;
  const auto window = std::make_unique_for_overwrite<char[]>(kWindow + 16);
  for (std::uint64_t step = 0; middle + step < high || middle > low + step; step += kWindow) {
    const std::uint64_t afterFrom = middle + step;
    const std::uint64_t beforeTo = middle - std::min(middle, step);
    const std::uint64_t after =
        afterFrom < high ? toolStartIn(file, afterFrom, std::min(high, afterFrom + kWindow), false, window.get()) : 0;
    const std::uint64_t before =
        beforeTo > low ? toolStartIn(file, std::max(low, beforeTo - std::min(beforeTo, kWindow)), beforeTo, true, window.get())
                       : 0;
    if (after != 0 && (before == 0 || after - middle <= middle - before)) return after;
    if (before != 0) return before;
  }
  return 0;
}

namespace {

// The first pass's two parts: the first on this thread up to the TOOL PATH/
// at `split`, taken; the second on a thread of its own from the file opened
// again, after that statement.
struct Halves {
  const std::string& name;
  std::uint64_t split;
  double tolerance;
  Walker& walker;
  Reader& reader;
  Resumable& middle;
  std::uint64_t size;
  // The first part.
  bool stoppedAtSplit = false;
  std::uint64_t splitLine = 0;
  // The second part.
  Survey& second;
  MoveLog& log;
  bool secondTaken = false;  // read whole, and taken up as one pass would
  std::uint64_t secondLines = 0;
  KeptPaths* kept;  // or none
};

// `survey`, or a recording of it into `log` where there is one.
PathSink& recorded(Survey& survey, PathLog* log, std::optional<Recording>& recording) {
  if (log == nullptr) return survey;
  return recording.emplace(survey, *log);
}

// Takes statements until one at or past `stopAt`, that one taken too, or
// to the end; the TOOL PATH/ nearest the middle kept as walkStatements
// keeps it, and the paths kept split before the last.  Whether it stopped.
bool walkUpTo(Reader& reader, Walker& walker, Resumable& middle, std::uint64_t size, std::uint64_t stopAt,
              Statement& statement, KeptPaths* kept = nullptr) {
  while (reader.next(statement)) {
    middle.keepIfNearer(statement, walker, size / 2);
    const bool stop = statement.offset >= stopAt;
    if (stop && kept != nullptr) kept->splitAt(walker);
    walker.take(statement);
    if (stop) return true;
  }
  return false;
}

void surveyHalf(void* context, unsigned worker) {
  Halves& halves = *static_cast<Halves*>(context);
  if (worker == 0) {
    Statement statement;
    halves.stoppedAtSplit = walkUpTo(halves.reader, halves.walker, halves.middle, halves.size, halves.split, statement,
                                     halves.kept) &&
                            statement.offset == halves.split && statement.word == Word::ToolPath;
    halves.splitLine = statement.line;
    return;
  }
  std::FILE* file = openNamedForReading(halves.name);
  if (file == nullptr) return;
  if (seekTo(file, halves.split)) {
    const auto input = std::make_unique<TextInput>(file);
    Reader reader(*input);
    reader.startAfter(0, halves.split);
    halves.second.surveyAfterToolStart(halves.log);
    std::optional<Recording> recording;
    Walker walker(recorded(halves.second, halves.kept != nullptr ? &halves.kept->second : nullptr, recording),
                  halves.tolerance);
    walker.startInFreshTool();
    Statement statement;
    bool taken = reader.next(statement) && statement.offset == halves.split && statement.word == Word::ToolPath;
    // Until the first FROM/ the walk must not need the point the part
    // before left.
    bool from = false;
    while (taken && reader.next(statement)) {
      from = from || statement.word == Word::From;
      taken = from || Walker::keepsOffThePoint(statement.word);
      if (taken) walker.take(statement);
    }
    walker.finish(reader.lines());
    halves.secondTaken = taken && !input->failed();
    halves.secondLines = reader.lines();
  }
  std::fclose(file);
}

// Below this the first pass takes a few hundredths of a second on one thread.
constexpr std::uint64_t kSmallestSurveySplit = 4 << 20;

}  // namespace

bool worthKeeping(std::uint64_t size) {
  // The benchmark's program takes 0.35 (7/20) bytes of log a byte of the
  // file: a log overflowing would cost its memory for nothing.
  return size >= kSmallestSurveySplit && size / 2 * 7 <= 20 * std::uint64_t{PathLog::kRoom};
}

void KeptPaths::splitAt(const Walker& walker) {
  first.seal();
  toolsBefore = walker.toolsStarted();
  start = walker.startPoint();
}

bool surveyFile(std::FILE* file, const std::string& name, Survey& survey, double tolerance, std::uint64_t& lines,
                Resumable& middle, KeptPaths* kept) {
  const std::uint64_t size = sizeOf(file);
  const std::uint64_t split = size >= kSmallestSurveySplit && processorCount() >= 2
                                  ? toolStartNear(file, size / 2, size / 4, size - size / 4)
                                  : 0;
  if (split != 0) {
    bool apart = false;
    return surveyInTwoParts(file, name, survey, tolerance, split, lines, middle, apart, MoveLog::kMoves, kept);
  }
  if (!seekTo(file, 0)) return false;
  const auto input = std::make_unique<TextInput>(file);
  lines = walkStatements(*input, survey, tolerance, &middle, size / 2);
  return !input->failed();
}

bool surveyInTwoParts(std::FILE* file, const std::string& name, Survey& survey, double tolerance, std::uint64_t split,
                      std::uint64_t& lines, Resumable& middle, bool& apart, std::size_t logRoom, KeptPaths* kept) {
  const std::uint64_t size = sizeOf(file);
  if (!seekTo(file, 0)) return false;
  const auto input = std::make_unique<TextInput>(file);
  Reader reader(*input);
  std::optional<Recording> recording;
  Walker walker(recorded(survey, kept != nullptr ? &kept->first : nullptr, recording), tolerance);
  const auto second = std::make_unique<Survey>();
  const auto log = std::make_unique<MoveLog>(logRoom);
  Halves halves{name, split, tolerance, walker, reader, middle, size, false, 0, *second, *log, false, 0, kept};
  runTogether(2, &surveyHalf, &halves);
  apart = halves.stoppedAtSplit && halves.secondTaken && walker.inFreshTool() &&
          survey.takeOn(*second, *log, halves.splitLine);
  if (kept != nullptr) kept->whole = apart && !kept->first.overflowed() && !kept->second.overflowed();
  if (apart) {
    lines = halves.splitLine - 1 + halves.secondLines;
    return !input->failed();
  }
  // The second part could not be taken up on its own: the first goes on.
  Statement statement;
  walkUpTo(reader, walker, middle, size, std::numeric_limits<std::uint64_t>::max(), statement);
  walker.finish(reader.lines());
  lines = reader.lines();
  return !input->failed();
}

bool worthSplitting(const Resumable& at, std::uint64_t size) {
  return at.walker && size >= kSmallestSplit && at.offset >= size / 4 && at.offset <= size - size / 4 &&
         processorCount() >= 2;
}

bool drawInTwoParts(std::FILE* file, const std::string& name, Picture& picture, TextOutput& output, const Survey& survey,
                    std::string_view title, const Resumable& at, double tolerance, std::size_t room) {
  Parts parts{file, name, picture, survey, title, room, at, tolerance, false, {}};
  runTogether(2, &drawPart, &parts);
  if (!parts.firstRead) return false;
  if (!parts.second.drawn) return walkSecondPart(file, picture, at, tolerance);
  parts.second.putAfter(picture, output);
  return true;
}

namespace {

struct KeptParts {
  const KeptPaths& kept;
  Picture& first;
  const Survey& survey;
  std::string_view title;
  std::size_t room;
  SecondPart second;
};

// The second part's paths into `picture`, which stands where the first
// part left the walk.
void drawSecondKept(Picture& picture, const KeptPaths& kept) {
  picture.toolStarted(Statement{});  // the TOOL PATH/ the parts are split at
  kept.second.replay(picture);
  picture.closeTracks();
}

void drawKeptPart(void* context, unsigned worker) {
  KeptParts& parts = *static_cast<KeptParts*>(context);
  if (worker == 0) {
    parts.kept.first.replay(parts.first);
    parts.first.closeTracks();
    return;
  }
  drawSecondKept(parts.second.begin(parts.survey, parts.title, parts.room, parts.kept.toolsBefore, parts.kept.start),
                 parts.kept);
  parts.second.drawn = parts.second.output->flush();
}

}  // namespace

void drawKept(Picture& picture, TextOutput& output, const Survey& survey, std::string_view title,
              const KeptPaths& kept, std::size_t room) {
  KeptParts parts{kept, picture, survey, title, room, {}};
  runTogether(2, &drawKeptPart, &parts);
  if (!parts.second.drawn) {
    drawSecondKept(picture, kept);
    return;
  }
  parts.second.putAfter(picture, output);
}

}  // namespace ranvek::view
