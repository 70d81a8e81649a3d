// The block reader: what one line of the control program says, and the modal
// state that each block leaves to the next.
#pragma once

#include <cstddef>

#include "text/short_numbers.h"

namespace ranvek {

// A line of the control program is read in pieces of at most this many
// characters; a longer line is the blocks of its pieces.
inline constexpr std::size_t kLineChars = 98;
// A piece, its line feed and terminator, and the bytes the number reader may
// read past the terminator (kNumberReadAhead).
inline constexpr std::size_t kLineBuffer = kLineChars + 2 + kNumberReadAhead;

enum MotionMode : int {
  Linear = 1,               // G1
  ClockwiseArc = 2,         // G2
  CounterClockwiseArc = 3,  // G3
};

enum Plane : int {
  XYPlane = 17,  // G17
  XZPlane = 18,  // G18
  YZPlane = 19,  // G19
};

// Values of the per-block flags that the block reader raises.
inline constexpr int kRapidOrAbsolute = 2;  // `rapidOrAbsolute`: G0 or G90 in the block
inline constexpr int kDwell = 4;            // `dwellCode`: G4 in the block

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

inline Point widen(const SinglePoint& p) { return {p.x, p.y, p.z}; }

// What a block leaves to the blocks after it.
struct Modal {
  Point position;
  double centreI = 0;
  double centreJ = 0;
  double centreK = 0;
  int motionMode = Linear;
  int plane = XYPlane;
  int toolWord = 0;  // the last block's: one other than 0 starts the next block from the approach point
  int toolNumber = 0;
  // The last block's centre words, 0 where it had none: a word whose number
  // cannot be read keeps the one before.
  float iWord = 0;
  float jWord = 0;
  float kWord = 0;
};

// What a block says of itself; cleared before every block.
struct Block {
  int missingX = 0;
  int missingY = 0;
  int missingZ = 0;
  float xWord = 0;
  float yWord = 0;
  float zWord = 0;
  float feedRate = 0;
  int feedPending = 0;
  int dwellCode = 0;
  int g58Seen = 0;
  int rapidOrAbsolute = 0;
  int lastGCode = 0;  // a G whose number cannot be read acts as the one before it in the block
  double savedX = 0;  // the X the block started from, back in place of a dwell's time
};

// Reads the NUL-terminated `line` (at most kLineChars characters, in a
// buffer of kLineBuffer bytes) into `block` and the modal state.
void readBlock(const char* line, const SinglePoint& approachPoint, Modal& modal, Block& block);

}  // namespace ranvek
