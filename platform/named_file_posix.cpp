#include <filesystem>
#include <system_error>

#include "platform/named_file.h"

namespace ranvek {

bool isRegularFile(const char* name) {
  std::error_code error;
  return std::filesystem::is_regular_file(name, error);
}

bool sameFile(const char* a, const char* b) {
  std::error_code error;
  return std::filesystem::equivalent(a, b, error) && !error;
}

}  // namespace ranvek
