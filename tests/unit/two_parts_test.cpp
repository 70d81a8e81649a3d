// A picture drawn in two parts, each on a thread of its own, is the picture
// drawn in one pass, byte for byte: whatever the split leaves on either side
// of it (an arc's CIRCLE/ waiting for its end, a move after the tool change
// with no FROM/, approach moves cut at the frames in both parts, paths long
// enough to fill a view's buffer), and when the second part's room runs out
// and it is drawn again after the first.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "platform/text_file.h"
#include "tests/unit/memory_file.h"
#include "view/geometry.h"
#include "view/picture.h"
#include "view/survey.h"
#include "view/two_parts.h"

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

std::string draw(const std::string& name, const Survey& survey, const Resumable* at, std::size_t room) {
  std::FILE* file = openForReading(name.c_str());
  std::FILE* target = std::tmpfile();
  TextOutput output(target);
  Picture picture(output, survey, "PART.cls");
  picture.begin();
  bool read = false;
  if (at == nullptr) {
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

}  // namespace
}  // namespace ranvek::view
