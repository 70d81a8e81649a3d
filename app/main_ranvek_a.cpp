/*
 * Runs the kRanvekA edition: a --help or --version argument is answered and the program ends with
 * status 0; otherwise the session's own status becomes the exit status.
 */
#include <cstdio>

#include "app/entry.h"
#include "app/usage.h"
#include "editions/editions.h"
#include "platform/console.h"

int main(int argc, char** argv) {
  ranvek::ConsoleSession session;
  ranvek::Console console(stdin, stdout, session.inputTerminal(), session.outputTerminal());
  ranvek::Console info(stdin, stdout, nullptr, session.readerTerminal());
  if (ranvek::answerInfoRequest(ranvek::kRanvekA, {argv + 1, argv + argc}, info)) return 0;
  return ranvek::runProgram(ranvek::kRanvekA, console);
}
