#include <iconv.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/locale_posix.h"
#include "platform/named_file.h"

namespace ranvek {
namespace {

// A name in the file system's encoding: a Cyrillic letter takes at most
// three bytes in UTF-8 and in any set a locale uses.
class NativeName {
 public:
  explicit NativeName(const char* name) {
    const char* codeset = localeCodeset();
    switch (cyrillicIn(codeset)) {
      case CyrillicIn::Cp866: codeset = nullptr; break;
      case CyrillicIn::None: codeset = "UTF-8"; break;
      case CyrillicIn::Other: break;
    }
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

}  // namespace

std::FILE* openFile(const char* name, const char* mode) {
  const NativeName native(name);
  return native.get() != nullptr ? std::fopen(native.get(), mode) : nullptr;
}

bool removeFile(const char* name) {
  const NativeName native(name);
  return native.get() != nullptr && std::remove(native.get()) == 0;
}

bool isRegularFile(const char* name) {
  const NativeName native(name);
  std::error_code error;
  return native.get() != nullptr && std::filesystem::is_regular_file(native.get(), error);
}

bool sameFile(const char* a, const char* b) {
  const NativeName first(a);
  const NativeName second(b);
  std::error_code error;
  return first.get() != nullptr && second.get() != nullptr &&
         std::filesystem::equivalent(first.get(), second.get(), error) && !error;
}

}  // namespace ranvek
