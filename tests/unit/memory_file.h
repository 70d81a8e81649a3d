// Streams over memory for the console and file tests.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace ranvek::test {

// A read-only stream over a copy of `text`.
class MemoryInput {
 public:
  explicit MemoryInput(std::string_view text) : text_(text) {
    file_ = fmemopen(text_.data(), text_.size(), "r");
  }
  ~MemoryInput() {
    if (file_ != nullptr) std::fclose(file_);
  }
  MemoryInput(const MemoryInput&) = delete;
  MemoryInput& operator=(const MemoryInput&) = delete;

  std::FILE* file() const { return file_; }

 private:
  std::string text_;
  std::FILE* file_ = nullptr;
};

// Everything written to `file` so far, from its start.
inline std::string contentsOf(std::FILE* file) {
  std::fflush(file);
  std::rewind(file);
  std::string text;
  char chunk[4096];
  for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, file)) > 0;) text.append(chunk, n);
  return text;
}

}  // namespace ranvek::test
