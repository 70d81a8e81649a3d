// A typed name, code page 866, in the file system's encoding: the locale's
// character set where it holds Cyrillic, UTF-8 where it cannot (the C
// locale; Linux names are UTF-8 in practice), the bytes themselves where the
// locale is code page 866.
#pragma once

#include <iconv.h>

#include <array>
#include <cstring>

#include "locale_posix.h"

namespace ranvek {

class NativeName {
 public:
  explicit NativeName(const char* name) {
    const char* const codeset = fileNameCodeset();
    const std::size_t length = std::strlen(name);
    if (codeset == nullptr) {
      valid_ = length < text_.size();
      if (valid_) std::memcpy(text_.data(), name, length + 1);
      return;
    }
    const iconv_t converter = iconv_open(codeset, "CP866");
    if (converter == reinterpret_cast<iconv_t>(-1)) return;
    char* in = const_cast<char*>(name);
    std::size_t inLeft = length;
    char* out = text_.data();
    std::size_t outLeft = text_.size() - 1;
    valid_ = iconv(converter, &in, &inLeft, &out, &outLeft) != static_cast<std::size_t>(-1) && inLeft == 0;
    *out = '\0';
    iconv_close(converter);
  }

  // Null where the name cannot be spelled in the file system's encoding.
  const char* get() const { return valid_ ? text_.data() : nullptr; }

 private:
  std::array<char, 4096> text_{};
  bool valid_ = false;
};

}  // namespace ranvek
