#include "platform/text_file.h"

#include <algorithm>
#include <cstring>

#include "platform/named_file.h"

namespace ranvek {

std::FILE* openForReading(const char* name) {
  std::FILE* file = openFile(name, "rb");
  if (file != nullptr) std::setvbuf(file, nullptr, _IONBF, 0);
  return file;
}

std::FILE* openForWriting(const char* name) {
  std::FILE* file = openFile(name, "wb");
  if (file != nullptr) std::setvbuf(file, nullptr, _IONBF, 0);
  return file;
}

bool TextInput::refill() {
  if (file_ == nullptr) return false;
  const std::size_t got = std::fread(buffer_.data(), 1, buffer_.size(), file_);
  position_ = buffer_.data();
  end_ = buffer_.data() + got;
  if (got < buffer_.size() && std::ferror(file_) != 0) failed_ = true;
  return got > 0;
}

std::size_t TextInput::readLine(char* text, std::size_t limit) {
  std::size_t length = 0;
  while (length < limit) {
    if (position_ == end_ && !refill()) break;
    // Copy up to the next line feed at once; a CR LF pair is one character.
    const std::size_t window = std::min(static_cast<std::size_t>(end_ - position_), limit - length);
    const auto* lineFeed = static_cast<const char*>(std::memchr(position_, '\n', window));
    const std::size_t n = lineFeed != nullptr ? static_cast<std::size_t>(lineFeed - position_) + 1 : window;
    std::memcpy(text + length, position_, n);
    position_ += n;
    length += n;
    if (lineFeed != nullptr) {
      if (length >= 2 && text[length - 2] == '\r') text[--length - 1] = '\n';
      break;
    }
    // A CR in the last place takes a line feed that follows it, in whatever buffer fill.
    if (length == limit && text[length - 1] == '\r') {
      if (position_ == end_) refill();
      if (position_ != end_ && *position_ == '\n') {
        ++position_;
        text[length - 1] = '\n';
      }
    }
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
