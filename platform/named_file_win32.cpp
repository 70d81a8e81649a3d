// Names go to the wide ("W") file functions in UTF-16, widened from code page
// 866: a Cyrillic name then denotes its file whatever the ANSI code page of
// the machine is.
#include <windows.h>

#include <cstdio>

#include "platform/named_file.h"
#include "platform/wide_name_win32.h"

namespace ranvek {
namespace {

// What the file system tells of the file a name denotes, links followed;
// false for a name that denotes nothing, or a device or a pipe.
bool describe(const char* name, BY_HANDLE_FILE_INFORMATION& info) {
  const WideName wide(name, kTypedCodePage);
  if (wide.get() == nullptr) return false;
  // No right to read or write is asked for, only the attributes; the file
  // stays open to everyone else.  Folders open only with backup semantics.
  const HANDLE file = CreateFileW(wide.get(), FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  const bool known = GetFileType(file) == FILE_TYPE_DISK && GetFileInformationByHandle(file, &info) != 0;
  CloseHandle(file);
  return known;
}

}  // namespace

std::FILE* openFile(const char* name, const char* mode) {
  const WideName wide(name, kTypedCodePage);
  const WideName wideMode(mode, kTypedCodePage);
  return wide.get() != nullptr ? _wfopen(wide.get(), wideMode.get()) : nullptr;
}

bool removeFile(const char* name) {
  const WideName wide(name, kTypedCodePage);
  return wide.get() != nullptr && DeleteFileW(wide.get()) != 0;
}

bool isRegularFile(const char* name) {
  BY_HANDLE_FILE_INFORMATION info{};
  return describe(name, info) && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool sameFile(const char* a, const char* b) {
  BY_HANDLE_FILE_INFORMATION first{};
  BY_HANDLE_FILE_INFORMATION second{};
  return describe(a, first) && describe(b, second) &&
         first.dwVolumeSerialNumber == second.dwVolumeSerialNumber &&
         first.nFileIndexHigh == second.nFileIndexHigh && first.nFileIndexLow == second.nFileIndexLow;
}

}  // namespace ranvek
