#include <filesystem>
#include <system_error>

#include "platform/named_file.h"
#include "platform/native_name_posix.h"

namespace ranvek {

std::FILE* openFile(const char* name, const char* mode) {
  const NativeName native(name);
  return native.get() != nullptr ? std::fopen(native.get(), mode) : nullptr;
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
