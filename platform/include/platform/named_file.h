// Files named by a name the operator typed.  Every name here is code page 866,
// as the programs hold it; the platform hands it to the file system in the
// file system's own encoding: on Windows UTF-16, elsewhere the locale's
// character set (UTF-8 where the locale holds no Cyrillic, as Linux names are
// in practice).  A name that has no such form denotes no file.
#pragma once

#include <cstdint>
#include <cstdio>

namespace ranvek {

// fopen with a code page 866 name.
std::FILE* openFile(const char* name, const char* mode);

// Only a regular file is a control program: a folder cannot be read, and a
// device or a pipe may never end, or never open while nothing writes to it.
bool isRegularFile(const char* name);

// Moves a file opened for reading to `offset` bytes from its start, beyond
// what a long reaches; false when it cannot.
bool seekTo(std::FILE* file, std::uint64_t offset);
// The size of an open file in bytes; 0 when it cannot be told.
std::uint64_t sizeOf(std::FILE* file);

// Whether both names denote one existing file, however spelled (another case,
// a link).  False when either does not exist or cannot be asked.
bool sameFile(const char* a, const char* b);

}  // namespace ranvek
