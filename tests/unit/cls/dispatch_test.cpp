// What a block writes: each skip rule, each condition of a rule on its own,
// and every arc emitter with motion along each axis.
#include <gtest/gtest.h>

#include <string>

#include "cls/converter.h"
#include "tests/unit/conversion.h"

namespace ranvek {
namespace {

using test::convert;
using test::motionOf;

struct Row {
  int controller;
  std::string program;
  std::string motion;
};

template <std::size_t N>
void expectMotion(const Row (&rows)[N]) {
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << "controller " << row.controller << ", program "
                                    << testing::PrintToString(row.program));
    EXPECT_EQ(motionOf(convert(row.program, {.controller = row.controller})), row.motion);
  }
}

constexpr int kOtherController = 7;

TEST(Dispatcher, EachSkipRuleAndEachOfItsConditions) {
  const Row rows[] = {
      // No axis word: a tool word, a feed, a G and a centre word do not make a move.
      {Neuron, "T1 F100 G1 I5\nX1\n", "GOTO/1.0000,0.0000,100.0000\r\n"},
      {Neuron, "X1\n", "GOTO/1.0000,0.0000,100.0000\r\n"},
      {Neuron, "Y1\n", "GOTO/0.0000,1.0000,100.0000\r\n"},
      {Neuron, "Z1\n", "GOTO/0.0000,0.0000,1.0000\r\n"},
      // A dwell and a G58 block, under every controller; their Y and Z stay.
      {Neuron, "G4 X1 Y2 Z3\nX5\n", "GOTO/5.0000,2.0000,3.0000\r\n"},
      {NS720, "G4 X1 Y2 Z3\nX5\n", "GOTO/5.0000,2.0000,3.0000\r\n"},
      {Neuron, "G58 X1 Y2 Z3\nX5\n", "GOTO/5.0000,2.0000,3.0000\r\n"},
      {Indramat, "G58 X1 Y2 Z3\nX5\n", "GOTO/5.0000,2.0000,3.0000\r\n"},
      // НЕЙРОН at the origin with G0 or G90: zeros typed, modal or negative.
      {Neuron, "G0 X0 Y0 Z0\nX1\n", "GOTO/1.0000,0.0000,0.0000\r\n"},
      {Neuron, "G90 X0 Y0 Z0\nX1\n", "GOTO/1.0000,0.0000,0.0000\r\n"},
      {Neuron, "G0 X-0 Y-0 Z-0\nX1 Y1 Z1\n", "GOTO/1.0000,1.0000,1.0000\r\n"},
      {Neuron, "Z0\nG0 X0 Y0\n", "GOTO/0.0000,0.0000,0.0000\r\n"},
      // Each condition of the origin rule missing on its own lets the block through.
      {Neuron, "G1 X0 Y0 Z0\n", "GOTO/0.0000,0.0000,0.0000\r\n"},
      {Neuron, "G0 X1 Y0 Z0\n", "GOTO/1.0000,0.0000,0.0000\r\n"},
      {Neuron, "G0 X0 Y1 Z0\n", "GOTO/0.0000,1.0000,0.0000\r\n"},
      {Neuron, "G0 X0 Y0 Z1\n", "GOTO/0.0000,0.0000,1.0000\r\n"},
      {Neuron, "G90 X0 Y0 Z0.00001\n", "GOTO/0.0000,0.0000,0.0000\r\n"},
      {NS720, "G0 X0 Y0 Z0\n", "GOTO/0.0000,0.0000,0.0000\r\n"},
      {Indramat, "G0 X0 Y0 Z0\n", "GOTO/0.0000,0.0000,0.0000\r\n"},
      {kOtherController, "G90 X0 Y0 Z0\n", "GOTO/0.0000,0.0000,0.0000\r\n"},
  };
  expectMotion(rows);
}

// A skipped block leaves the start point of the next arc where the last
// block that went through ended.
TEST(Dispatcher, SkippedBlockDoesNotMoveTheStartPoint) {
  const std::string arcAfter =
      "GOTO/10.0000,0.0000,0.0000\r\n"
      "CIRCLE/10.0000,10.0000,0.0000,0.000000,0.000000,1.000000,10.0000,0.0600,0.0500,10.0000,2.0000\r\n"
      "GOTO/10.0000,20.0000,0.0000\r\n";
  const Row rows[] = {
      {Neuron, "G1 X10 Y0 Z0\nG58 X50 Y50\nG2 X10 Y20 I10 J10\n", arcAfter},
      {Neuron, "G1 X10 Y0 Z0\nG4 X50 Y50\nG2 X10 Y20 I10 J10\n", arcAfter},
      {Neuron, "G1 X10 Y0 Z0\nF5 I3\nG2 X10 Y20 I10 J10\n", arcAfter},
      {Neuron, "G1 X10 Y0 Z0\nG0 X0 Y0\nG2 X10 Y20 I10 J10\n", arcAfter},
  };
  expectMotion(rows);
}

// The arc statement of a plane with the end point's coordinate on the
// plane's normal, the radius from the start point, and the tool's diameter 10
// and corner radius 2.
std::string circle(const std::string& centre, const std::string& axis, const std::string& radius) {
  return "CIRCLE/" + centre + "," + axis + "," + radius + ",0.0600,0.0500,10.0000,2.0000\r\n";
}

constexpr const char* kPlusZ = "0.000000,0.000000,1.000000";
constexpr const char* kMinusZ = "0.000000,0.000000,-1.000000";
constexpr const char* kPlusY = "0.000000,1.000000,0.000000";
constexpr const char* kMinusY = "0.000000,-1.000000,0.000000";
constexpr const char* kPlusX = "1.000000,0.000000,0.000000";
constexpr const char* kMinusX = "-1.000000,0.000000,0.000000";

// Every arc starts at 1, 2, 3 and ends at 5, 6, 7: it moves along all three
// axes, the normal of its plane included (a helix).
TEST(Dispatcher, ArcEmittersWithMotionAlongEachAxis) {
  const std::string start = "G1 X1 Y2 Z3\n";
  const std::string from = "GOTO/1.0000,2.0000,3.0000\r\n";
  const std::string feedAndEnd = "FEDRAT/100.0000\r\n";
  const std::string end = "GOTO/5.0000,6.0000,7.0000\r\n";
  const Row rows[] = {
      // Absolute centre in XY; plane words do not matter but under INDRAMAT.
      {Neuron, start + "G2 X5 Y6 Z7 I4 J-2 F100\n", from + feedAndEnd + circle("4.0000,-2.0000,7.0000", kPlusZ, "5.0000") + end},
      {Neuron, start + "G18 G3 X5 Y6 Z7 I4 J-2 K9 F100\n",
       from + feedAndEnd + circle("4.0000,-2.0000,7.0000", kMinusZ, "5.0000") + end},
      {kOtherController, start + "G19 G2 X5 Y6 Z7 I4 J-2 F100\n",
       from + feedAndEnd + circle("4.0000,-2.0000,7.0000", kPlusZ, "5.0000") + end},
      // NS-720: I and J from the start point, always in XY, K never used.
      {NS720, start + "G2 X5 Y6 Z7 I3 J-4 F100\n", from + feedAndEnd + circle("4.0000,-2.0000,7.0000", kPlusZ, "5.0000") + end},
      {NS720, start + "G19 G3 X5 Y6 Z7 I3 J-4 K9 F100\n",
       from + feedAndEnd + circle("4.0000,-2.0000,7.0000", kMinusZ, "5.0000") + end},
      // INDRAMAT, one emitter for each plane.
      {Indramat, start + "G17 G2 X5 Y6 Z7 I4 J-2 F100\n",
       from + feedAndEnd + circle("4.0000,-2.0000,7.0000", kPlusZ, "5.0000") + end},
      {Indramat, start + "G17 G3 X5 Y6 Z7 I4 J-2 F100\n",
       from + feedAndEnd + circle("4.0000,-2.0000,7.0000", kMinusZ, "5.0000") + end},
      {Indramat, start + "G18 G2 X5 Y6 Z7 I4 K-1 F100\n",
       from + feedAndEnd + circle("4.0000,6.0000,-1.0000", kPlusY, "5.0000") + end},
      {Indramat, start + "G18 G3 X5 Y6 Z7 I4 K-1 F100\n",
       from + feedAndEnd + circle("4.0000,6.0000,-1.0000", kMinusY, "5.0000") + end},
      {Indramat, start + "G19 G2 X5 Y6 Z7 J-2 K0 F100\n",
       from + feedAndEnd + circle("5.0000,-2.0000,0.0000", kPlusX, "5.0000") + end},
      {Indramat, start + "G19 G3 X5 Y6 Z7 J-2 K0 F100\n",
       from + feedAndEnd + circle("5.0000,-2.0000,0.0000", kMinusX, "5.0000") + end},
  };
  expectMotion(rows);
}

// Under INDRAMAT an arc clears the two centre words of its own plane and
// keeps the third; НЕЙРОН and NS-720 keep all of them.
TEST(Dispatcher, CentreWordsAfterAnArc) {
  const std::string start = "G1 X1 Y2 Z3\n";
  const std::string from = "GOTO/1.0000,2.0000,3.0000\r\n";
  const Row rows[] = {
      {Indramat, start + "K7\nG17 G2 X5 Y6 Z7 I4 J-2\nG18 G2 X5 Y6 Z7\n",
       from + circle("4.0000,-2.0000,7.0000", kPlusZ, "5.0000") + "GOTO/5.0000,6.0000,7.0000\r\n" +
           circle("0.0000,6.0000,7.0000", kPlusY, "5.0000") + "GOTO/5.0000,6.0000,7.0000\r\n"},
      {Indramat, start + "J9\nG18 G2 X5 Y6 Z4 I4 K7\nG19 G3 X8 Y6 Z4\n",
       from + circle("4.0000,6.0000,7.0000", kPlusY, "5.0000") + "GOTO/5.0000,6.0000,4.0000\r\n" +
           circle("8.0000,9.0000,0.0000", kMinusX, "5.0000") + "GOTO/8.0000,6.0000,4.0000\r\n"},
      {Indramat, start + "I25\nG19 G2 X1 Y6 Z7 J6 K6\nG18 G2 X1 Y6 Z3\n",
       from + circle("1.0000,6.0000,6.0000", kPlusX, "5.0000") + "GOTO/1.0000,6.0000,7.0000\r\n" +
           circle("25.0000,6.0000,0.0000", kPlusY, "25.0000") + "GOTO/1.0000,6.0000,3.0000\r\n"},
      {Neuron, start + "G2 X5 Y6 Z7 I4 J-2\nG2 X9 Y6 Z7\n",
       from + circle("4.0000,-2.0000,7.0000", kPlusZ, "5.0000") + "GOTO/5.0000,6.0000,7.0000\r\n" +
           circle("4.0000,-2.0000,7.0000", kPlusZ, "8.0623") + "GOTO/9.0000,6.0000,7.0000\r\n"},
      {NS720, start + "G2 X5 Y6 Z7 I3 J-4\nG2 X9 Y6 Z7\n",
       from + circle("4.0000,-2.0000,7.0000", kPlusZ, "5.0000") + "GOTO/5.0000,6.0000,7.0000\r\n" +
           circle("8.0000,2.0000,7.0000", kPlusZ, "5.0000") + "GOTO/9.0000,6.0000,7.0000\r\n"},
  };
  expectMotion(rows);
}

}  // namespace
}  // namespace ranvek
