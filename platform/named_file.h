// What a typed file name denotes, asked before a file is opened.  The name is
// read exactly as openForReading and openForWriting read it: on Windows in
// the ANSI code page of the file functions, elsewhere as bytes.
#pragma once

namespace ranvek {

// Only a regular file is a control program: a folder cannot be read, and a
// device or a pipe may never end, or never open while nothing writes to it.
bool isRegularFile(const char* name);

// Whether both names denote one existing file, however spelled (another case,
// a link).  False when either does not exist or cannot be asked.
bool sameFile(const char* a, const char* b);

}  // namespace ranvek
