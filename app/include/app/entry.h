// The program entry: opening dialogue, files, conversion, report, key wait.
#pragma once

#include <array>
#include <string_view>

namespace ranvek {

class Console;
struct Edition;

inline constexpr std::size_t kNameChars = 15;
using OutputName = std::array<char, 18>;  // a derived name has at most 17 characters

// The CLS file name for a typed control-program name: the name up to its
// first "." among the first 14 characters, or its first 8 characters and a
// ".", then "cls".
void deriveOutputName(std::string_view inputName, OutputName& outputName);

// Runs one whole session of a program on the console; returns the exit status.
int runProgram(const Edition& edition, Console& console);

}  // namespace ranvek
