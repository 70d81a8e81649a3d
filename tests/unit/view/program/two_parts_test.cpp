// A picture drawn in two parts, each on a thread of its own, is the picture
// drawn in one pass, byte for byte: whatever the split leaves on either side
// of it (an arc's CIRCLE/ waiting for its end, a move after the tool change
// with no FROM/, approach moves cut at the frames in both parts, paths long
// enough to fill a view's buffer), and when the second part's room runs out
// and it is drawn again after the first.  The first pass in two parts gives
// the survey of one pass, to the last bit of every sum, wherever the split
// falls, or goes on in one where the second part needs what the first left;
// the paths it keeps draw the picture of one pass, or are not used when
// they ran out of room.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <tuple>

#include "platform/command_line.h"
#include "platform/console.h"
#include "platform/text_file.h"
#include "tests/unit/memory_file.h"
#include "view/path/geometry.h"
#include "view/picture/picture.h"
#include "view/program/program.h"
#include "view/path/survey.h"
#include "view/program/two_parts.h"

namespace ranvek::view {
namespace {

std::string number(double value) {
  std::array<char, 32> text;
  return {text.data(), static_cast<std::size_t>(std::snprintf(text.data(), text.size(), "%.4f", value))};
}

std::string point(double x, double y, double z) { return number(x) + "," + number(y) + "," + number(z); }

// Several tools' paths: a start point far from the work (the moves to and
// from it cut at the frames), moves wandering
// about, arcs and helices, feeds, a comment, an unreadable line, a statement
// continued on the next line; a tool change that leaves an arc's CIRCLE/
// without its GOTO/, or moves on with no FROM/.
std::string program(std::uint64_t seed, std::size_t tools, std::size_t moves) {
  std::mt19937_64 random(seed);
  std::uniform_real_distribution<double> place(-60, 60);
  std::string cls;
  double x = 0, y = 0, z = 0;
  for (std::size_t tool = 0; tool < tools; ++tool) {
    cls += "TOOL PATH/PART,TOOL,T" + std::to_string(tool) + "\r\n";
    if (random() % 4 != 0) cls += "TLDATA/MILL,10.0000,2.0000,50.0000,0.0000,0.0000\r\n";
    // Every second tool may go on from where the one before returned.
    if (tool % 2 == 0 || random() % 2 == 0) {
      cls += "FROM/" + point(300, 200, 500 + static_cast<double>(tool)) + "\r\n";
      cls += "GOTO/" + point(x, y, 5) + "\r\n";
    }
    cls += "FEDRAT/" + number(100 + static_cast<double>(random() % 900)) + "\r\n";
    for (std::size_t i = 0; i < moves; ++i) {
      switch (random() % 64) {
        case 0: {
          // An arc about a centre beside the point, half or part of a turn.
          const double r = 1 + static_cast<double>(random() % 20);
          cls += "CIRCLE/" + point(x - r, y, z) + ",0.000000,0.000000,1.000000," + number(r) +
                 ",0.0600,0.0500,10.0000,2.0000\r\n";
          x = std::max(x - 2 * r, -60.0);
          cls += "GOTO/" + point(x, y, z + (random() % 2 ? 0 : 1)) + "\r\n";
          break;
        }
        case 1: cls += "$$ a comment\r\n"; break;
        case 2: cls += "GOTO/" + number(x) + ",$\r\n  " + number(y) + "," + number(z) + "\r\n"; break;
        case 3: cls += "GOTO/1.0,,2\r\n"; break;
        default:
          x = std::clamp(x + place(random) / 20, -60.0, 60.0);
          y = std::clamp(y + place(random) / 20, -60.0, 60.0);
          z = -static_cast<double>(random() % 5);
          cls += "GOTO/" + point(x, y, z) + "\r\n";
      }
    }
    if (tool % 2 == 0 || random() % 2 == 0) cls += "GOTO/" + point(300, 200, 500 + static_cast<double>(tool)) + "\r\n";
    if (random() % 3 == 0) {
      cls += "CIRCLE/" + point(x - 1, y, z) + ",0.000000,0.000000,1.000000,1.0000,0.0600,0.0500,10.0000,2.0000\r\n";
    }
  }
  return cls + "END-OF-PATH\r\n";
}

// The picture of the file `name`: in one pass, in two parts split at `at`,
// or from the paths `kept` by the first pass.
std::string draw(const std::string& name, const Survey& survey, const Resumable* at, std::size_t room,
                 const KeptPaths* kept = nullptr) {
  std::FILE* file = openForReading(name.c_str());
  std::FILE* target = std::tmpfile();
  TextOutput output(target);
  Picture picture(output, survey, "PART.cls");
  picture.begin();
  bool read = false;
  if (kept != nullptr) {
    drawKept(picture, output, survey, "PART.cls", *kept, room);
    read = true;
  } else if (at == nullptr) {
    TextInput input(file);
    walkStatements(input, picture, 0.01);
    read = !input.failed();
  } else {
    read = drawInTwoParts(file, name, picture, output, survey, "PART.cls", *at, 0.01, room);
  }
  picture.end();
  EXPECT_TRUE(read);
  EXPECT_TRUE(output.flush());
  std::fclose(file);
  std::string svg = test::contentsOf(target);
  std::fclose(target);
  return svg;
}

TEST(ViewTwoParts, TheSameBytesAsOnePass) {
  const std::filesystem::path name = std::filesystem::temp_directory_path() / ("ranvek-two-parts-" + std::to_string(std::random_device{}()) + ".cls");
  struct Row {
    std::uint64_t seed;
    std::size_t tools, moves;
  };
  int approaches = 0;
  for (const Row& row : {Row{1, 2, 50}, Row{2, 6, 3000}, Row{3, 9, 1500}, Row{4, 4, 8000}, Row{5, 12, 400}, Row{6, 3, 200},
                         Row{7, 3, 200}, Row{8, 5, 100}, Row{9, 5, 100}, Row{10, 7, 60}, Row{11, 2, 300}}) {
    SCOPED_TRACE("seed " + std::to_string(row.seed));
    const std::string cls = program(row.seed, row.tools, row.moves);
    std::ofstream(name, std::ios::binary) << cls;
    Survey survey;
    Resumable at;
    {
      TextInput input(cls);
      walkStatements(input, survey, 0.01, &at, cls.size() / 2);
    }
    ASSERT_TRUE(at.walker.has_value());
    ASSERT_GT(at.line, 1u);
    const std::string whole = draw(name.string(), survey, nullptr, 0);
    approaches += whole.find("class=\"a t") != std::string::npos ? 1 : 0;
    for (const std::size_t room : {std::size_t{16} << 20, std::size_t{4096}}) {
      SCOPED_TRACE("room " + std::to_string(room));
      EXPECT_EQ(draw(name.string(), survey, &at, room), whole);
    }
  }
  EXPECT_GE(approaches, 3);  // drawn dashed, cut at the frames
  std::filesystem::remove(name);
}


// Doubles compared bit for bit: the sums must be added in the same order.
template <class T>
bool sameBits(const T& a, const T& b) {
  return std::memcmp(&a, &b, sizeof(T)) == 0;
}

void expectSameBox(const Box& a, const Box& b) {
  EXPECT_EQ(a.empty, b.empty);
  if (!a.empty && !b.empty) {
    EXPECT_TRUE(sameBits(a.low, b.low) && sameBits(a.high, b.high));
  }
}

void expectSameTool(const ToolRecord& x, const ToolRecord& y) {
  EXPECT_EQ(x.line, y.line);
  EXPECT_EQ(x.named, y.named);
  EXPECT_EQ(x.name.view(), y.name.view());
  EXPECT_EQ(x.kind.view(), y.kind.view());
  EXPECT_EQ(x.valueCount, y.valueCount);
  for (std::size_t k = 0; k < std::min(x.valueCount, x.values.size()); ++k) EXPECT_TRUE(sameBits(x.values[k], y.values[k]));
  EXPECT_TRUE(sameBits(x.length, y.length) && sameBits(x.minutes, y.minutes) && sameBits(x.unfedLength, y.unfedLength));
}

void expectSameFinding(const Finding& x, const Finding& y) {
  EXPECT_EQ(x.check, y.check);
  EXPECT_EQ(x.line, y.line);
  EXPECT_EQ(x.placed, y.placed);
  EXPECT_TRUE(sameBits(x.where, y.where) && sameBits(x.measured, y.measured) && sameBits(x.expected, y.expected));
  EXPECT_EQ(x.problem, y.problem);
}

// The first `count` of the things kept (as far as their room goes), each
// compared.
template <class T, std::size_t N, class Compare>
void expectSameKept(std::string_view what, std::size_t count, const std::array<T, N>& a, const std::array<T, N>& b,
                    Compare compare) {
  for (std::size_t i = 0; i < std::min(count, N); ++i) {
    SCOPED_TRACE(std::string(what) + " " + std::to_string(i + 1));
    compare(a[i], b[i]);
  }
}

void expectSameSurvey(const Survey& a, const Survey& b) {
  EXPECT_EQ(a.statements, b.statements);
  EXPECT_EQ(a.known, b.known);
  ASSERT_EQ(a.otherCount, b.otherCount);
  expectSameKept("word", a.otherCount, a.others, b.others, [](const OtherWord& x, const OtherWord& y) {
    EXPECT_EQ(x.word.view(), y.word.view());
    EXPECT_EQ(x.count, y.count);
  });
  EXPECT_EQ(std::tuple(a.otherUnlisted, a.unreadable, a.unfedMoves, a.firstUnfedLine, a.byCheck),
            std::tuple(b.otherUnlisted, b.unreadable, b.unfedMoves, b.firstUnfedLine, b.byCheck));
  // The sums, added up in the same order.
  EXPECT_TRUE(sameBits(std::array{a.totalLength, a.totalMinutes, a.unfedLength},
                       std::array{b.totalLength, b.totalMinutes, b.unfedLength}));
  expectSameBox(a.box, b.box);
  expectSameBox(a.workBox, b.workBox);
  ASSERT_EQ(a.toolCount, b.toolCount);
  expectSameKept("tool", a.toolCount, a.tools, b.tools, expectSameTool);
  ASSERT_EQ(a.findingCount, b.findingCount);
  expectSameKept("finding", a.findingCount, a.findings, b.findings, expectSameFinding);
  ASSERT_EQ(a.markCount, b.markCount);
  expectSameKept("mark", a.markCount, a.marks, b.marks, [](const Marked& x, const Marked& y) {
    EXPECT_EQ(x.mark, y.mark);
    EXPECT_TRUE(sameBits(x.where, y.where));
  });
}

// Many tools, words, findings and marks, more than the survey has room for,
// and feeds of 0 now and then: whatever room the first part left, the
// second's are taken on as one pass takes them.
std::string crowdedProgram(std::size_t tools) {
  std::string cls;
  for (std::size_t tool = 0; tool < tools; ++tool) {
    cls += "TOOL PATH/PART,TOOL,T" + std::to_string(tool) + "\n";
    cls += "TLDATA/MILL," + number(2 + static_cast<double>(tool)) + ",1.0000,50.0000,0.0000,0.0000\n";
    cls += "WORD" + std::to_string(tool % 40) + "/1\n";
    cls += "FROM/" + point(0, 0, 100) + "\n";
    cls += "GOTO/" + point(static_cast<double>(tool), 1, 5) + "\n";
    if (tool % 5 != 3) cls += "FEDRAT/" + number(tool % 7 == 2 ? 0 : 100 + static_cast<double>(tool)) + "\n";
    for (int i = 0; i < 6; ++i) cls += "GOTO/" + point(static_cast<double>(tool) + 0.1 * i, 2 + i, -1) + "\n";
    cls += "GOTO/1.0,,2\n";
    cls += "CIRCLE/" + point(0, 0, 0) + ",0.000000,0.000000,1.000000,0.0000,0.0600,0.0500,10.0000,2.0000\n";
    cls += "GOTO/" + point(1, 1, -1) + "\n";
  }
  return cls + "END-OF-PATH\n";
}

// Tools of straight moves only, every one with its feed before its moves;
// every `fromEvery`-th with a FROM/, the others going on from where the one
// before stopped; the tool `unfed` at a feed of 0.
std::string plainProgram(std::size_t tools, std::size_t fromEvery, std::size_t unfed) {
  std::string cls;
  for (std::size_t tool = 0; tool < tools; ++tool) {
    const auto along = static_cast<double>(tool);
    cls += "TOOL PATH/PART,TOOL,T" + std::to_string(tool) + "\n";
    if (tool % fromEvery == 0) cls += "FROM/" + point(along, 0, 100) + "\n";
    cls += "FEDRAT/" + number(tool == unfed ? 0 : 200 + along) + "\n";
    for (int i = 0; i < 5; ++i) cls += "GOTO/" + point(along + 0.25 * i, 3 + i, -along) + "\n";
  }
  return cls + "END-OF-PATH\n";
}

// The split's TOOL PATH/ is found from the middle outwards, the nearer one
// on either side, across the ends of the windows it is read in, only at a
// line's start and only inside the bounds.
TEST(ViewTwoParts, ToolStartNearTheMiddle) {
  const std::filesystem::path name = std::filesystem::temp_directory_path() / ("ranvek-tool-start-" + std::to_string(std::random_device{}()) + ".cls");
  constexpr std::string_view kMove = "GOTO/1.0000,2.0000,3.0000\n";
  constexpr std::size_t kMiddle = 200000;
  constexpr std::size_t kWindow = 1 << 16;
  struct Row {
    std::string what;
    std::vector<std::size_t> near;  // where each TOOL PATH/ line starts
    std::size_t low, high;
    std::size_t expected;  // the index in `near` of the one found; npos: none
    std::string line = "TOOL PATH/PART,TOOL,T1\n";
  };
  constexpr std::size_t kNone = std::string::npos;
  const std::vector<Row> rows = {
      {"one after", {kMiddle + 5000}, 100000, 300000, 0},
      {"one before", {kMiddle - 5000}, 100000, 300000, 0},
      {"the nearer before", {kMiddle - 3000, kMiddle + 9000}, 100000, 300000, 0},
      {"the nearer after", {kMiddle - 9000, kMiddle + 3000}, 100000, 300000, 1},
      {"windows away", {kMiddle - 3 * kWindow - 100, kMiddle + 2 * kWindow + 100}, 1000, 399000, 1},
      {"across a window's end", {kMiddle + kWindow - 4}, 100000, 300000, 0},
      {"across a window's end before", {kMiddle - kWindow - 4}, 100000, 300000, 0},
      {"at a window's end", {kMiddle + kWindow}, 100000, 300000, 0},
      {"at the bounds", {150000, 250000}, 150000, 250000, 0},
      {"outside the bounds", {kMiddle - 90000, kMiddle + 90000}, 150000, 250000, kNone},
      {"not at a line's start", {kMiddle + 100}, 100000, 300000, kNone, "PPRINT/TOOL PATH/X\n"},
      {"none", {}, 100000, 300000, kNone},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    std::string text;
    std::vector<std::size_t> starts;
    std::size_t next = 0;
    while (text.size() < 2 * kMiddle) {
      if (next < row.near.size() && text.size() + kMove.size() + 3 > row.near[next]) {
        // A comment line as long as it takes to start the line there.
        text += "$$" + std::string(row.near[next] - text.size() - 3, ' ') + "\n";
        starts.push_back(text.size() + row.line.find("TOOL PATH/"));
        text += row.line;
        ++next;
      }
      text += kMove;
    }
    std::ofstream(name, std::ios::binary) << text;
    std::FILE* file = openForReading(name.string().c_str());
    ASSERT_NE(file, nullptr);
    const std::uint64_t found = toolStartNear(file, kMiddle, row.low, row.high);
    std::fclose(file);
    EXPECT_EQ(found, row.expected == kNone ? 0 : starts[row.expected]);
  }
  std::filesystem::remove(name);
}

TEST(ViewTwoParts, SurveyedInTwoPartsAsInOne) {
  const std::filesystem::path name = std::filesystem::temp_directory_path() / ("ranvek-survey-parts-" + std::to_string(std::random_device{}()) + ".cls");
  struct Row {
    std::string what;
    std::string cls;
    std::size_t logRoom = MoveLog::kMoves;
    std::size_t pathRoom = PathLog::kRoom;
  };
  std::vector<Row> rows;
  for (const std::uint64_t seed : {1, 2, 3, 5, 6, 8, 10}) rows.push_back({"seed " + std::to_string(seed), program(seed, 3 + seed % 5, 300)});
  rows.push_back({"crowded", crowdedProgram(90)});
  rows.push_back({"tools going on with no FROM/", plainProgram(8, 2, 99)});
  rows.push_back({"the first moves with no feed in the second half", plainProgram(8, 1, 5)});
  rows.push_back({"moves beyond the room", program(4, 4, 300), 100});
  rows.push_back({"paths beyond the room", program(4, 4, 300), MoveLog::kMoves, 512});
  // Statements after an end in the middle; a TOOL PATH/ that continues the
  // line before it, which no statement starts at.
  std::string ended = program(11, 4, 100);
  ended.insert(ended.find("TOOL PATH/PART,TOOL,T2"), "END-OF-PATH\r\n");
  rows.push_back({"an end in the middle", ended});
  std::string continued = program(12, 4, 100);
  continued.insert(continued.find("TOOL PATH/PART,TOOL,T2"), "PPRINT/A TEXT GOING ON $\r\n");
  rows.push_back({"a continued line", continued});
  // Moves before any tool, an unreadable line right after a tool's start.
  std::string early = "FROM/" + point(1, 2, 3) + "\nGOTO/" + point(1, 2, 0) + "\n" + program(13, 4, 100);
  early.insert(early.find("TOOL PATH/PART,TOOL,T3"), "TOOL PATH/PART,TOOL,SPOILT\nGOTO/1,\n");
  rows.push_back({"moves before a tool", early});
  std::size_t apartCount = 0, togetherCount = 0, drawnFromKept = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    std::ofstream(name, std::ios::binary) << row.cls;
    Survey one;
    Resumable oneAt;
    std::uint64_t oneLines = 0;
    {
      TextInput input(row.cls);
      oneLines = walkStatements(input, one, 0.01, &oneAt, row.cls.size() / 2);
    }
    const std::string picture = draw(name.string(), one, nullptr, 0);
    for (std::size_t split = row.cls.find("TOOL PATH/"); split != std::string::npos; split = row.cls.find("TOOL PATH/", split + 1)) {
      SCOPED_TRACE("split at byte " + std::to_string(split));
      std::FILE* file = openForReading(name.string().c_str());
      ASSERT_NE(file, nullptr);
      Survey two;
      Resumable twoAt;
      std::uint64_t lines = 0;
      bool apart = false;
      const auto kept = std::make_unique<KeptPaths>(row.pathRoom);
      EXPECT_TRUE(surveyInTwoParts(file, name.string(), two, 0.01, split, lines, twoAt, apart, row.logRoom, kept.get()));
      std::fclose(file);
      (apart ? apartCount : togetherCount) += 1;
      // The picture drawn from the paths kept, the second part beside the
      // first or, out of room, after it.
      EXPECT_EQ(kept->whole, apart && row.pathRoom == PathLog::kRoom);
      if (kept->whole) {
        ++drawnFromKept;
        EXPECT_EQ(draw(name.string(), two, nullptr, std::size_t{16} << 20, kept.get()), picture);
        EXPECT_EQ(draw(name.string(), two, nullptr, 4096, kept.get()), picture);
      }
      EXPECT_EQ(lines, oneLines);
      expectSameSurvey(two, one);
      // Where the picture's pass may split: a tool's start, as one pass keeps
      // it or one nearer the middle from the first part.
      ASSERT_TRUE(twoAt.walker.has_value());
      EXPECT_EQ(row.cls.compare(twoAt.offset, 10, "TOOL PATH/"), 0);
      EXPECT_EQ(twoAt.line, 1 + static_cast<std::uint64_t>(std::count(row.cls.begin(), row.cls.begin() + static_cast<std::ptrdiff_t>(twoAt.offset), '\n')));
    }
  }
  // Most splits of the generated programs and the crowded one's later half
  // are taken apart; the rest go on in one.
  EXPECT_GE(apartCount, 50u);
  EXPECT_GE(togetherCount, 50u);
  EXPECT_GE(drawnFromKept, apartCount - 4);
  std::filesystem::remove(name);
}

// The program itself takes the kept route for a large file with tools in
// its middle half, and writes the picture one pass draws.
TEST(ViewTwoParts, TheProgramDrawsALargeFileFromItsKeptPaths) {
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / ("ranvek-kept-" + std::to_string(std::random_device{}()));
  std::filesystem::create_directory(folder);
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(folder);
  const std::string cls = program(22, 6, 25000);
  ASSERT_GT(cls.size(), std::size_t{4} << 20);
  std::ofstream("PART.cls", std::ios::binary) << cls;
  // The first pass splits the file and keeps its paths whole.
  {
    std::FILE* file = openForReading("PART.cls");
    ASSERT_NE(file, nullptr);
    Survey survey;
    Resumable middle;
    std::uint64_t lines = 0;
    const auto kept = std::make_unique<KeptPaths>();
    EXPECT_TRUE(surveyFile(file, "PART.cls", survey, 0.01, lines, middle, kept.get()));
    std::fclose(file);
    EXPECT_TRUE(kept->whole);
  }
  std::FILE* report = std::tmpfile();
  {
    Console out(stdin, report), err(stdin, report);
    const int status = runView({argumentFromName("PART.cls")}, out, err, stdout);
    EXPECT_TRUE(status == kClean || status == kFound) << status;
  }
  std::fclose(report);
  Survey one;
  {
    TextInput input(cls);
    walkStatements(input, one, 0.01);
  }
  std::ifstream written("PART.svg", std::ios::binary);
  const std::string svg((std::istreambuf_iterator<char>(written)), std::istreambuf_iterator<char>());
  EXPECT_EQ(svg, draw("PART.cls", one, nullptr, 0));
  std::filesystem::current_path(before);
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace ranvek::view
