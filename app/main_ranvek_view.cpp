/*
 * Hands the command-line arguments to the viewer with consoles on standard output and standard
 * error; its result is the exit status.
 */
#include <cstdio>

#include "platform/command_line.h"
#include "platform/console.h"
#include "view/program/program.h"

int main(int argc, char** argv) {
  ranvek::ConsoleSession session;
  ranvek::Console out(stdin, stdout, nullptr, session.readerTerminal());
  ranvek::Console err(stdin, stderr, nullptr, session.readerTerminal());
  return ranvek::view::runView(ranvek::commandLineArguments(argc, argv), out, err, stdout);
}
