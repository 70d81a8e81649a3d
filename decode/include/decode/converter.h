// The converter: all state of one conversion of a control program into a
// CLS file, and the operations that read blocks and write statements.
#pragma once

#include <array>
#include <span>
#include <string_view>

#include "text/numbers.h"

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

enum MotionMode : int {
  Linear = 1,               // G1
  ClockwiseArc = 2,         // G2
  CounterClockwiseArc = 3,  // G3
};

enum ToolKind : int {
  CylindricalMill = 1,
  BarrelMill = 2,
};

enum Plane : int {
  XYPlane = 17,  // G17
  XZPlane = 18,  // G18
  YZPlane = 19,  // G19
};

// Values of the per-block flags that the block reader raises.
inline constexpr int kRapidOrAbsolute = 2;  // `rapidOrAbsolute`: G0 or G90 in the block
inline constexpr int kDwell = 4;            // `dwellCode`: G4 in the block

enum SkipReason : int {
  NoAxisWords = -1,
  Dwell = -2,
  G58Block = -3,
  NeuronOriginBlock = -4,
};

struct Point {
  double x = 0;
  double y = 0;
  double z = 0;
};

struct SinglePoint {
  float x = 0;
  float y = 0;
  float z = 0;
};

class Converter {
 public:
  static constexpr std::size_t kLineChars = 98;
  // A line, its line feed and terminator, and the bytes the number reader
  // may read past the terminator (kNumberReadAhead).
  static constexpr std::size_t kLineBuffer = kLineChars + 2 + kNumberReadAhead;
  static constexpr std::size_t kDiameterChars = 9;
  static constexpr std::size_t kRadiusChars = 27;

  explicit Converter(const Edition& edition);
  virtual ~Converter();
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  int run();
  void readBlock(char* line);
  int dispatchBlock();
  void defineTool(const ToolHeading& heading);
  void emitLinear();
  void emitArcNs720();
  void emitArcXY();
  void emitArcXZ();
  void emitArcYZ();

  // Set by the entry before run().
  TextInput* input = nullptr;
  TextOutput* output = nullptr;
  Console* console = nullptr;
  const Edition* edition;

  std::array<char, 16> toolPathName{};
  std::array<char, kDiameterChars + 1> cutterDiameterText{};
  std::array<char, kRadiusChars + 1> cutterRadiusText{};
  char* currentLine = nullptr;
  char* nextLine = nullptr;
  std::array<char, kLineBuffer> currentLineBuffer{};
  std::array<char, kLineBuffer> nextLineBuffer{};
  int controller = 0;
  int toolLoadPending = 0;
  int toolKind = CylindricalMill;
  float toolLength = 0;
  float lowerRadius = 0;
  float upperRadius = 0;
  float centreYOrAngleA = 0;
  float fluteLengthOrAngleB = 0;
  float shankDiameter = 0;
  Point position;
  Point previousPosition;
  double centreI = 0;
  double centreJ = 0;
  double centreK = 0;
  double savedX = 0;
  int lastGCode = 0;
  int missingX = 0;
  int missingY = 0;
  int missingZ = 0;
  int dwellCode = 0;
  int motionMode = Linear;
  int feedPending = 0;
  int g58Seen = 0;
  int toolWord = 0;
  int toolNumber = 0;
  int activeTool = 0;
  int plane;
  int rapidOrAbsolute = 0;
  float xWord = 0;
  float yWord = 0;
  float zWord = 0;
  float iWord = 0;
  float jWord = 0;
  float kWord = 0;
  SinglePoint approachPoint;
  float feedRate = 0;

 private:
  bool readLine(char* buffer);
  void clearBlockFields();
  void applyGCode();
  void writeTrailer();
  void feedStep();
  void writeArc(const Statement& clockwise, const Statement& counterClockwise, double cx, double cy, double cz,
                double radius);
  void askText(std::string_view prompt, std::span<char> field);
  void askNumber(std::string_view prompt, float& field);
};

Point widen(const SinglePoint& p);

}  // namespace ranvek
