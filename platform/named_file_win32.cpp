// The Windows file functions of the "A" family take a name in the same code
// page as fopen does.  (std::filesystem would widen the bytes another way, so
// that a name with letters beyond ASCII denoted another file than the one
// fopen opens, and a name it cannot widen would throw.)
#include <windows.h>

#include "platform/named_file.h"

namespace ranvek {
namespace {

// What the file system tells of the file a name denotes, links followed;
// false for a name that denotes nothing, or a device or a pipe.
bool describe(const char* name, BY_HANDLE_FILE_INFORMATION& info) {
  // No right to read or write is asked for, only the attributes; the file
  // stays open to everyone else.  Folders open only with backup semantics.
  const HANDLE file = CreateFileA(name, FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  const bool known = GetFileType(file) == FILE_TYPE_DISK && GetFileInformationByHandle(file, &info) != 0;
  CloseHandle(file);
  return known;
}

}  // namespace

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
