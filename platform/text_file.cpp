#include "platform/text_file.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "platform/named_file.h"

namespace ranvek {
namespace {

__extension__ using Bytes16 [[gnu::vector_size(16)]] = unsigned char;
constexpr Bytes16 kLineFeeds = {'\n', '\n', '\n', '\n', '\n', '\n', '\n', '\n',
                                '\n', '\n', '\n', '\n', '\n', '\n', '\n', '\n'};

}  // namespace

std::FILE* unbuffered(std::FILE* file) {
  if (file != nullptr) std::setvbuf(file, nullptr, _IONBF, 0);
  return file;
}

std::FILE* openForReading(const char* name) { return unbuffered(openFile(name, "rb")); }

std::FILE* openForWriting(const char* name) { return unbuffered(openFile(name, "wb")); }

bool TextInput::refill() {
  if (file_ == nullptr) return false;
  const std::size_t got = std::fread(buffer_.data(), 1, kBufferSize, file_);
  position_ = buffer_.data();
  end_ = buffer_.data() + got;
  filled_ += got;
  if (got < kBufferSize && std::ferror(file_) != 0) failed_ = true;
  return got > 0;
}

bool TextInput::takeLine(std::string_view& line, const char*& readable, std::size_t limit) {
  const auto left = static_cast<std::size_t>(end_ - position_);
  if (left == 0) return false;
  const auto* lineFeed = static_cast<const char*>(std::memchr(position_, '\n', std::min(left, limit - 1)));
  if (lineFeed == nullptr) return false;
  const char* const first = position_;
  position_ = lineFeed + 1;
  const char* last = lineFeed;
  if (last != first && last[-1] == '\r') --last;
  line = {first, static_cast<std::size_t>(last - first)};
  readable = file_ != nullptr ? buffer_.data() + buffer_.size() : end_;
  return true;
}

std::size_t TextInput::readLine(char* text, std::size_t limit) {
  // The usual line, sixteen bytes at a time while the buffer has them and
  // the piece stays short of its limit (readPiece keeps the rule of a CR in
  // the last place).  Bytes past the line feed are copied as well, and then
  // overwritten or left beyond the terminator.
  std::size_t length = 0;
  if constexpr (std::endian::native == std::endian::little) {
    const char* from = position_;
    while (limit - length > sizeof(Bytes16) && static_cast<std::size_t>(end_ - from) >= sizeof(Bytes16)) {
      Bytes16 bytes;
      std::memcpy(&bytes, from, sizeof bytes);
      std::memcpy(text + length, &bytes, sizeof bytes);
      const auto lineFeeds = bytes == kLineFeeds;  // all ones where a line feed stands
      std::uint64_t low;
      std::uint64_t high;
      std::memcpy(&low, &lineFeeds, sizeof low);
      std::memcpy(&high, reinterpret_cast<const char*>(&lineFeeds) + sizeof low, sizeof high);
      if ((low | high) == 0) {
        from += sizeof(Bytes16);
        length += sizeof(Bytes16);
        continue;
      }
      const auto n = static_cast<std::size_t>(low != 0 ? std::countr_zero(low) : 64 + std::countr_zero(high)) / 8 + 1;
      position_ = from + n;
      length += n;
      if (length >= 2 && text[length - 2] == '\r') text[--length - 1] = '\n';
      text[length] = '\0';
      return length;
    }
    position_ = from;
  }
  return readPiece(text, limit, length);
}

std::size_t TextInput::readPiece(char* text, std::size_t limit, std::size_t length) {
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
  if (bytes.empty()) return;  // an empty view may have no data to copy from
  if (bytes.size() > buffer_.size() - size_) {
    flush();
    if (bytes.size() > buffer_.size() && file_ == nullptr) {
      failed_ = true;
      return;
    }
    if (bytes.size() > buffer_.size()) {
      if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) failed_ = true;
      handed_ += bytes.size();
      return;
    }
  }
  std::memcpy(buffer_.data() + size_, bytes.data(), bytes.size());
  size_ += bytes.size();
}

bool TextOutput::flush() {
  if (file_ == nullptr) {
    if (size_ > memory_.size() - handed_) failed_ = true;
    if (!failed_ && size_ > 0) std::memcpy(memory_.data() + handed_, buffer_.data(), size_);
    handed_ += failed_ ? 0 : size_;
    size_ = 0;
    return !failed_;
  }
  if (size_ > 0 && std::fwrite(buffer_.data(), 1, size_, file_) != size_) failed_ = true;
  handed_ += size_;
  size_ = 0;
  // A large CLS file goes out to the disk while the conversion runs, in steps.
  constexpr std::uint64_t kWritingStep = 1 << 20;
  if (handed_ - told_ >= kWritingStep) {
    startWritingOut(file_, handed_);
    told_ = handed_;
  }
  if (std::fflush(file_) != 0 || std::ferror(file_)) failed_ = true;
  return !failed_;
}

bool TextOutput::close() {
  flush();
  if (file_ == nullptr) return !failed_;
  if (std::fclose(file_) != 0) failed_ = true;
  file_ = nullptr;
  return !failed_;
}

}  // namespace ranvek
