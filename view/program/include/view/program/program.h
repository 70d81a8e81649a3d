// ranvek-view as a whole: the command line, both passes over the CLS file,
// the picture, the report and the exit status.
#pragma once

#include <vector>

#include "platform/command_line.h"

namespace ranvek {
class Console;
}

namespace ranvek::view {

inline constexpr int kClean = 0;     // read, and no check found anything
inline constexpr int kFound = 1;     // a check found something
inline constexpr int kTrouble = 2;   // bad usage, or a file that cannot be read or written

// `out` takes the report (or the picture with "-o -", the report then going
// to `err`), `err` the messages.
int runView(const std::vector<Argument>& arguments, Console& out, Console& err, std::FILE* standardOutput);

}  // namespace ranvek::view
