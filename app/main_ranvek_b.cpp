/*
 * Runs the kRanvekB edition, which reads no arguments, and exits with the session's status.
 */
#include <cstdio>

#include "app/entry.h"
#include "editions/edition.h"
#include "platform/console.h"

int main() {
  ranvek::ConsoleSession session;
  ranvek::Console console(stdin, stdout, session.inputTerminal(), session.outputTerminal());
  return ranvek::runProgram(ranvek::kRanvekB, console);
}
