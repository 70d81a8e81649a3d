// The program's arguments and the files they name.  On Windows the arguments
// come from the wide command line, so that any name the file system holds
// (Cyrillic included) reaches the wide file functions whole; elsewhere they
// are the bytes as they came.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace ranvek {

struct Argument {
  std::string name;     // for the file functions below: the bytes (Windows: UTF-8)
  std::string display;  // for the console and the picture: code page 866 ('?' for what it cannot hold)
};

// The arguments after the program's own name.
std::vector<Argument> commandLineArguments(int argc, char** argv);

// A name of the file functions for a name the program made itself from a
// given one (an extension replaced): both forms of Argument.
Argument argumentFromName(std::string_view name);

bool isPathSeparator(char c);

std::FILE* openNamedForReading(const std::string& name);
std::FILE* openNamedForWriting(const std::string& name);
// Only a regular file is read: a folder cannot be, a device may never end.
enum class NamedKind {
  Missing,   // no such file (or its folder)
  Regular,
  Folder,
  NoAccess,  // the file, or a folder on its way, is closed to this user
  Other,     // a device, a pipe, a socket
};
NamedKind namedFileKind(const std::string& name);
// Whether both names denote one existing file, however spelled.
bool sameNamedFile(const std::string& a, const std::string& b);

}  // namespace ranvek
