// The control program and the CLS file, with the same bytes on every
// platform: a CR LF pair of the control program reads as one line feed (a lone
// CR stays), and the CLS writer passes its bytes through untouched (the
// statements carry their own CR LF).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string_view>

#include "text/format.h"

namespace ranvek {

// Tells the platform that `handed` bytes of the file have been handed to it
// so far, which may start putting them on the disk now, without waiting: a
// file that is made to reach the disk at its end then takes little waiting
// there.  Nothing is reported here; a failure shows when the file is synced.
void startWritingOut(std::FILE* file, std::uint64_t handed);

// Opens a file for binary reading or writing, unbuffered by the C library:
// the readers and writers below keep their own buffers.  The name is code
// page 866 (see named_file.h).
std::FILE* openForReading(const char* name);
std::FILE* openForWriting(const char* name);
// The file (null stays null), its C library buffering turned off.
std::FILE* unbuffered(std::FILE* file);

class TextInput {
 public:
  explicit TextInput(std::FILE* file) : file_(file) {}
  explicit TextInput(std::string_view text)
      : position_(text.data()), end_(text.data() + text.size()), filled_(text.size()) {}

  // Reads one piece of a line into text: at most `limit` characters, stopping
  // after a line feed (which stays in the text), then a terminator.  Returns
  // the number of characters, 0 at the end of the input or on a read error.
  std::size_t readLine(char* text, std::size_t limit);
  // The next line taken whole where it stands, when the buffer holds all of
  // it and it is shorter than `limit` with its line feed: `line` without its
  // line end (a line feed, or CR LF) and `readable` the end of the bytes that
  // may be read from there on (the buffer's, past what the file filled).
  // False, and nothing taken, otherwise: readLine then reads it.  The view
  // lasts until the next read.
  bool takeLine(std::string_view& line, const char*& readable, std::size_t limit);
  // Whether the input ended by a read error rather than at its end.
  bool failed() const { return failed_; }
  // The bytes taken so far, from where the input started.
  std::uint64_t offset() const { return filled_ - static_cast<std::uint64_t>(end_ - position_); }
  // Whether the input is a text in memory of at most `bytes` bytes.
  bool textOfAtMost(std::uint64_t bytes) const { return file_ == nullptr && filled_ <= bytes; }

  // Bytes after the buffer's fill that may be read and are never used.
  static constexpr std::size_t kSlack = 16;

 private:
  bool refill();
  // The rest of a piece of which `length` characters are in `text`.
  [[gnu::noinline]] std::size_t readPiece(char* text, std::size_t limit, std::size_t length);

  std::FILE* file_ = nullptr;
  const char* position_ = nullptr;
  const char* end_ = nullptr;
  std::uint64_t filled_ = 0;  // bytes put in the buffer so far
  bool failed_ = false;
  static constexpr std::size_t kBufferSize = 1 << 16;
  std::array<char, kBufferSize + kSlack> buffer_{};
};

class TextOutput {
 public:
  explicit TextOutput(std::FILE* file) : file_(file) {}
  // Output kept in `memory`; more than it holds fails (flush returns false).
  explicit TextOutput(std::span<char> memory) : memory_(memory) {}
  // What memory holds so far (flushed).
  std::string_view kept() const { return {memory_.data(), static_cast<std::size_t>(handed_)}; }

  void write(std::string_view bytes);
  // Writing in place: room() gives at least `bytes` free bytes (at most the
  // buffer's size) after what is written so far; commit() takes the first
  // `used` of them as written.
  std::span<char> room(std::size_t bytes) {
    if (bytes > buffer_.size() - size_) flush();
    return std::span<char>(buffer_).subspan(size_);
  }
  void commit(std::size_t used) { size_ += used; }
  // Hands everything written so far to the file; false once any write failed.
  bool flush();
  // Flushes and closes the file; false when a write or the close failed.
  bool close();

 private:
  std::FILE* file_ = nullptr;
  std::span<char> memory_;
  std::size_t size_ = 0;
  std::uint64_t handed_ = 0;   // bytes handed to the file so far
  std::uint64_t told_ = 0;     // as startWritingOut was last told
  bool failed_ = false;
  std::array<char, 1 << 16> buffer_;
};

// One statement of the CLS file: one template, one write.
inline void writeStatement(TextOutput& output, const Statement& statement, std::initializer_list<FormatArg> args = {}) {
  output.commit(formatStatement(output.room(kStatementRoom), statement, args));
}

}  // namespace ranvek
