/*
 * Opens, seeks, sizes and compares files named by typed code page 866 names, each first spelled in
 * the file system's encoding by NativeName; a name that cannot be spelled opens nothing, is no
 * regular file and matches no other.
 */
#include <sys/stat.h>

#include <filesystem>
#include <limits>
#include <system_error>

#include "platform/named_file.h"
#include "native_name_posix.h"

namespace ranvek {

std::FILE* openFile(const char* name, const char* mode) {
  const NativeName native(name);
  return native.get() != nullptr ? std::fopen(native.get(), mode) : nullptr;
}

// An offset beyond the largest off_t fails here instead of turning negative in the cast.
bool seekTo(std::FILE* file, std::uint64_t offset) {
  return offset <= static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()) &&
         fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0;
}

// Zero stands both for an empty file and for one fstat cannot describe.
std::uint64_t sizeOf(std::FILE* file) {
  struct stat about {};
  return fstat(fileno(file), &about) == 0 && about.st_size > 0 ? static_cast<std::uint64_t>(about.st_size) : 0;
}

bool isRegularFile(const char* name) {
  const NativeName native(name);
  std::error_code error;
  // The error_code form makes a missing or unreadable name give false instead of throwing.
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
