// Names go to the wide ("W") file functions in UTF-16, widened from code page
// 866: a Cyrillic name then denotes its file whatever the ANSI code page of
// the machine is.
#include <windows.h>

#include <cstdio>

#include "platform/named_file.h"
#include "platform/wide_name_win32.h"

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
