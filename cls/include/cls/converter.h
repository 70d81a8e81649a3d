// The converter: one conversion of a control program into a CLS file.  It
// has the block reader read the program a line at a time and writes what
// each block means, asking the operator for every tool.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string_view>

#include "decode/block_reader.h"

namespace ranvek {

class Console;
class TextInput;
class TextOutput;
struct Edition;
struct Statement;
struct ToolHeading;

enum ControllerKind : int {
  Neuron = 1,    // НЕЙРОН
  NS720 = 2,     // NS-720
  Indramat = 3,  // INDRAMAT
};

enum ToolKind : int {
  CylindricalMill = 1,
  BarrelMill = 2,
};

// The tool as the operator's answers left it: an answer that assigns
// nothing keeps what the tool before had.
struct Tool {
  static constexpr std::size_t kDiameterChars = 9;
  static constexpr std::size_t kRadiusChars = 27;

  std::array<char, kDiameterChars + 1> diameterText{};
  std::array<char, kRadiusChars + 1> radiusText{};
  int kind = CylindricalMill;
  float length = 0;
  float lowerRadius = 0;
  float upperRadius = 0;
  float centreYOrAngleA = 0;
  float fluteLengthOrAngleB = 0;
  float shankDiameter = 0;
};

// What the statements written so far leave to the next block.
struct Path {
  Point previous;           // where the last block written ended: an arc's start
  int toolLoadPending = 1;  // no tool group written yet
  int activeTool = 0;       // the tool number of the last tool group
};

class Converter {
 public:
  explicit Converter(const Edition& ed) : edition(&ed) {}
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  void run();

  // Set by the entry before run().
  TextInput* input = nullptr;
  TextOutput* output = nullptr;
  Console* console = nullptr;
  const Edition* edition;
  std::array<char, 16> toolPathName{};
  int controller = 0;
  SinglePoint approachPoint;

  // Set by run(), block by block.
  Modal modal;
  Block block;
  Path path;
  Tool tool;
  std::array<std::array<char, kLineBuffer>, 2> lines{};

 private:
  void dispatchBlock();
  void changeTool();
  void writeMotion();
  void defineTool(const ToolHeading& heading);
  void writeToolGroup();
  void writeTrailer();
  void feedStep();
  void emitLinear();
  void emitArcNs720();
  void emitArcXY();
  void emitArcXZ();
  void emitArcYZ();
  void writeArc(const Statement& clockwise, const Statement& counterClockwise, double cx, double cy, double cz,
                double radius);
  void askText(std::string_view prompt, std::span<char> field);
  void askNumber(std::string_view prompt, float& field);
};

}  // namespace ranvek
