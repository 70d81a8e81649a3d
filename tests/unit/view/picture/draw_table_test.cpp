// The picture drawn from the path table, in one part or two, against the
// picture drawn from the file's statements as they are read.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>

#include "platform/text_file.h"
#include "tests/unit/memory_file.h"
#include "view/path/survey.h"
#include "view/path/table.h"
#include "view/picture/draw_table.h"
#include "view/picture/picture.h"

namespace ranvek::view {
namespace {

// Tools of lines, arcs in every plane, helices, feeds and rapids back to the
// start point; a tool that starts moving with no FROM/, an unreadable line
// and an arc whose end is off its circle among them.
std::string manyTools(unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> step(-3, 3);
  std::string cls;
  char text[256];
  for (int tool = 1; tool <= 12; ++tool) {
    std::snprintf(text, sizeof text, "TOOL PATH/T%d,TOOL,F10R2\nTLDATA/MILL,%d,1,50,0,0\n", tool, 4 + tool % 5);
    cls += text;
    double x = 10.0 * tool, y = 0, z = 5;
    if (tool != 7) {
      std::snprintf(text, sizeof text, "FROM/%.4f,%.4f,%.4f\n", x, y - 20, z + 50);
      cls += text;
    }
    for (int move = 0; move < 40; ++move) {
      if (move % 9 == 0) cls += move % 2 == 0 ? "FEDRAT/300.0000\n" : "FEDRAT/0.0000\n";
      if (move % 7 == 3) {
        const char* axis = move % 3 == 0 ? "0.0000,0.0000,1.0000" : move % 3 == 1 ? "0.0000,1.0000,0.0000" : "1.0000,0.0000,0.0000";
        std::snprintf(text, sizeof text, "CIRCLE/%.4f,%.4f,%.4f,%s,2.0000,0.0600,0.0500,10.0000,2.0000\nGOTO/%.4f,%.4f,%.4f\n",
                      x + 2, y, z, axis, move % 3 == 0 ? x + 4 : x + 2, move % 3 == 0 ? y : y + 2,
                      move % 3 == 0 ? z + (tool % 2) : z + 2);
        cls += text;
        x = move % 3 == 0 ? x + 4 : x + 2;
        y = move % 3 == 0 ? y : y + 2;
        z = move % 3 == 0 ? z + (tool % 2) : z + 2;
        continue;
      }
      x += step(random), y += step(random), z += step(random) / 10;
      std::snprintf(text, sizeof text, "GOTO/%.4f,%.4f,%.4f\n", x, y, z);
      cls += text;
    }
    if (tool == 5) cls += "GOTO/1,2\n";
  }
  return cls + "END-OF-PATH\n";
}

// The survey as the program makes it: alongside the table's reading.
Survey surveyOf(const std::string& cls) {
  Survey survey;
  TextInput input(cls);
  PathTable table;
  readPath(input, 0.01, table, &survey);
  survey.takeCounts(table.counts());
  return survey;
}

// The picture's bytes: drawn by `draw` into a picture of `survey`.
template <class Draw>
std::string drawn(const Survey& survey, Draw draw) {
  std::FILE* file = std::tmpfile();
  if (file == nullptr) return {};
  TextOutput output(file);
  Picture picture(output, survey, "A.cls");
  picture.begin();
  draw(picture, output);
  picture.end();
  const std::string svg = output.flush() ? test::contentsOf(file) : std::string();
  std::fclose(file);
  return svg;
}

TEST(DrawTable, OneOrTwoPartsDrawWhatTheFileDraws) {
  for (unsigned seed = 1; seed <= 3; ++seed) {
    SCOPED_TRACE(seed);
    const std::string cls = manyTools(seed);
    TextInput input(cls);
    PathTable table;
    readPath(input, 0.01, table);
    const Survey survey = surveyOf(cls);
    ASSERT_GT(survey.findingCount, 0u);
    const std::string walked = drawn(survey, [&](Picture& picture, TextOutput&) {
      TextInput again(cls);
      walkStatements(again, picture, 0.01);
    });
    ASSERT_FALSE(walked.empty());
    const struct Row {
      const char* what;
      std::size_t smallestSplit, room;
    } rows[] = {
        {"one part", kSmallestSplit, kSecondPartRoom},
        {"two parts", 1, kSecondPartRoom},
        {"two parts, the second beyond its room", 1, 64},
    };
    for (const Row& row : rows) {
      SCOPED_TRACE(row.what);
      EXPECT_EQ(drawn(survey, [&](Picture& picture, TextOutput& output) {
                  drawTable(table, picture, output, survey, "A.cls", row.smallestSplit, row.room);
                }),
                walked);
    }
  }
}

// A place in the middle of the table hands on what a replay from the start
// would: the same events from there on.
TEST(PathTable, ReplayFromAPlaceGoesOnAsFromTheStart) {
  const std::string cls = manyTools(7);
  TextInput input(cls);
  PathTable table;
  readPath(input, 0.01, table);
  const std::size_t split = table.toolStartNear(table.entries() / 2);
  ASSERT_LT(split, table.entries());
  const PathTable::Place place = table.placeBefore(split);
  EXPECT_EQ(place.toolsStarted, 6u);
  Survey whole, first, second;
  table.replay(whole);
  table.replay(first, {}, split);
  table.replay(second, place, table.entries());
  EXPECT_NEAR(first.totalLength + second.totalLength, whole.totalLength, 1e-9);
  EXPECT_EQ(first.findingCount + second.findingCount, whole.findingCount);
  EXPECT_EQ(first.markCount + second.markCount, whole.markCount);
}

}  // namespace
}  // namespace ranvek::view
