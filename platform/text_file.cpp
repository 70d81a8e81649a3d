#include "platform/text_file.h"

#include <cstring>

namespace ranvek {

std::FILE* openForReading(const char* name) {
  std::FILE* file = std::fopen(name, "rb");
  if (file != nullptr) std::setvbuf(file, nullptr, _IONBF, 0);
  return file;
}

std::FILE* openForWriting(const char* name) {
  std::FILE* file = std::fopen(name, "wb");
  if (file != nullptr) std::setvbuf(file, nullptr, _IONBF, 0);
  return file;
}

bool TextInput::refill() {
  if (file_ == nullptr) return false;
  const std::size_t got = std::fread(buffer_.data(), 1, buffer_.size(), file_);
  position_ = buffer_.data();
  end_ = buffer_.data() + got;
  return got > 0;
}

std::size_t TextInput::readLine(char* text, std::size_t limit) {
  std::size_t length = 0;
  while (length < limit) {
    if (position_ == end_ && !refill()) break;
    char c = *position_++;
    if (c == '\r') {
      if (position_ == end_) refill();
      if (position_ != end_ && *position_ == '\n') {
        ++position_;
        c = '\n';
      }
    }
    text[length++] = c;
    if (c == '\n') break;
  }
  text[length] = '\0';
  return length;
}

void TextOutput::write(std::string_view bytes) {
  if (bytes.size() > buffer_.size() - size_) {
    flush();
    if (bytes.size() > buffer_.size()) {
      if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) failed_ = true;
      return;
    }
  }
  std::memcpy(buffer_.data() + size_, bytes.data(), bytes.size());
  size_ += bytes.size();
}

bool TextOutput::flush() {
  if (size_ > 0 && std::fwrite(buffer_.data(), 1, size_, file_) != size_) failed_ = true;
  size_ = 0;
  if (std::fflush(file_) != 0 || std::ferror(file_)) failed_ = true;
  return !failed_;
}

bool TextOutput::close() {
  flush();
  if (std::fclose(file_) != 0) failed_ = true;
  file_ = nullptr;
  return !failed_;
}

}  // namespace ranvek
