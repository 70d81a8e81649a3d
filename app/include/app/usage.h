// What the converters read from their command line: --help and --version.
// Every other argument is ignored, so that scripts that pass some keep working.
#pragma once

#include <span>
#include <string_view>

namespace ranvek {

class Console;
struct Edition;

// Answers --help or --version for a converter; true when one was asked for,
// and the program then ends with status 0.
bool answerInfoRequest(const Edition& edition, std::span<char* const> arguments, Console& console);

}  // namespace ranvek
