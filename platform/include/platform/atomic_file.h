// The CLS file appears under its name only when it is whole: its bytes go to
// a temporary file beside the file the name denotes, which takes the name in
// one step at the end.  Until then, and after any failure or interrupt, the
// name holds what it held: the previous file, or nothing.
//
// A name that is a symbolic link stays that link; the file it points at is
// replaced (the temporary file lies beside that file).  A file with other
// hard links is replaced under this name only: the other names keep the
// previous content, since writing into the shared file would leave them all
// half-written by a failure.  On Linux the new file keeps the previous
// file's permissions; on Windows it takes the folder's, as a new file does.
#pragma once

#include <array>
#include <cstddef>
#include <cstdio>
#include <cstring>

namespace ranvek {

// How much of a path its temporary name repeats before ".PID-N.tmp": all of
// it, or the folder and as much of the file's own name (from `nameStart`) as
// leaves room for the suffix within the longest name a folder takes (255),
// not cutting a UTF-8 letter.
inline std::size_t temporaryStem(const char* path, std::size_t nameStart) {
  constexpr std::size_t kKeptNameBytes = 255 - 32;
  const std::size_t length = std::strlen(path);
  if (length - nameStart <= kKeptNameBytes) return length;
  std::size_t kept = nameStart + kKeptNameBytes;
  while (kept > nameStart && (static_cast<unsigned char>(path[kept]) & 0xC0) == 0x80) --kept;
  return kept;
}

class AtomicFile {
 public:
  AtomicFile() = default;
  ~AtomicFile() { discard(); }
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  // Creates the temporary file for `name` (code page 866, as typed; see
  // named_file.h) and returns its stream, unbuffered
  // by the C library; an interrupt removes the file from then on.  nullptr
  // when the name cannot be written: an existing file that cannot be opened
  // for writing or is no regular file (a folder, a pipe, a device), a
  // dangling link, a folder that takes no new file; nothing is created then.
  std::FILE* open(const char* name);
  // The same for a name as the command line gives it (see command_line.h):
  // the bytes as they came, on Windows UTF-8.
  std::FILE* openPath(const char* name);
  // The bytes written so far reach the disk; false when they cannot.
  bool sync();
  // Closes the stream and gives the name the new file; false when that
  // fails, and the temporary file is removed.
  bool commit();
  // After commit(): whether the folder's entry for the name is known to be on
  // the disk.  When not, the name holds the new file now, but after a power
  // failure it may hold the previous one, or none.
  bool entrySynced() const { return folderSynced_; }
  // Closes and removes the temporary file, if there is one.
  void discard();
  // After commit(), the system gives the replaced file's space back only
  // from here on (or at discard()): freeing a large file takes it a while,
  // which the user need not wait for before being told.
  void letGoOfPrevious();

 private:
  static constexpr std::size_t kPathChars = 4096;

  // `name` as the file system takes it on POSIX; on Windows in `codePage`.
  std::FILE* openNative(const char* name, unsigned codePage);

  std::FILE* stream_ = nullptr;
  std::array<char, kPathChars> target_{};
  std::array<char, kPathChars + 32> temporary_{};
  int previous_ = -1;  // the replaced file, held open (where the system allows)
  bool folderSynced_ = false;
};

}  // namespace ranvek
