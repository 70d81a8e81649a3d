// Names go to the wide ("W") file functions in UTF-16, widened from code page
// 866: a Cyrillic name then denotes its file whatever the ANSI code page of
// the machine is.
#include <windows.h>
#include <io.h>

#include <cstdio>
#include <limits>

#include "platform/named_file.h"
#include "wide_name_win32.h"

namespace ranvek {
namespace {

bool describe(const char* name, BY_HANDLE_FILE_INFORMATION& info) {
  const WideName wide(name, kTypedCodePage);
  return wide.get() != nullptr && describeFile(wide.get(), info);
}

}  // namespace

std::FILE* openFile(const char* name, const char* mode) {
  const WideName wide(name, kTypedCodePage);
  const WideName wideMode(mode, kTypedCodePage);
  return wide.get() != nullptr ? _wfopen(wide.get(), wideMode.get()) : nullptr;
}

bool seekTo(std::FILE* file, std::uint64_t offset) {
  return offset <= static_cast<std::uint64_t>(std::numeric_limits<__int64>::max()) &&
         _fseeki64(file, static_cast<__int64>(offset), SEEK_SET) == 0;
}

std::uint64_t sizeOf(std::FILE* file) {
  const __int64 size = _filelengthi64(_fileno(file));
  return size > 0 ? static_cast<std::uint64_t>(size) : 0;
}

bool isRegularFile(const char* name) {
  BY_HANDLE_FILE_INFORMATION info{};
  return describe(name, info) && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool sameFile(const char* a, const char* b) {
  BY_HANDLE_FILE_INFORMATION first{};
  BY_HANDLE_FILE_INFORMATION second{};
  return describe(a, first) && describe(b, second) && sameIdentity(first, second);
}

}  // namespace ranvek
