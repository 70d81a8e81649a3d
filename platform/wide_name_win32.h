// Names for the wide ("W") file functions of Windows: a typed name is code
// page 866, a path the platform keeps for itself UTF-8.  Either way every
// name denotes its file whatever the ANSI code page of the machine is.
#pragma once

#include <windows.h>

#include <array>
#include <span>

namespace ranvek {

inline constexpr unsigned kTypedCodePage = 866;

class WideName {
 public:
  WideName(const char* name, unsigned codePage) {
    valid_ = MultiByteToWideChar(codePage, 0, name, -1, text_.data(), static_cast<int>(text_.size())) > 0;
  }
  // Null where the name does not fit.
  const wchar_t* get() const { return valid_ ? text_.data() : nullptr; }

 private:
  std::array<wchar_t, 4096> text_{};
  bool valid_ = false;
};

// A wide path as UTF-8 in `to`; false where it does not fit.
inline bool toUtf8(const wchar_t* path, std::span<char> to) {
  return WideCharToMultiByte(CP_UTF8, 0, path, -1, to.data(), static_cast<int>(to.size()), nullptr, nullptr) > 0;
}

// What the file system tells of the file a wide name denotes, links
// followed; false for a name that denotes nothing, or a device or a pipe.
inline bool describeFile(const wchar_t* name, BY_HANDLE_FILE_INFORMATION& info) {
  // No right to read or write is asked for, only the attributes; the file
  // stays open to everyone else.  Folders open only with backup semantics.
  const HANDLE file = CreateFileW(name, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  const bool known = GetFileType(file) == FILE_TYPE_DISK && GetFileInformationByHandle(file, &info) != 0;
  CloseHandle(file);
  return known;
}

// Whether two descriptions are of one file.
inline bool sameIdentity(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b) {
  return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
         a.nFileIndexLow == b.nFileIndexLow;
}

// Removes a file named by a UTF-8 path.
inline void removeUtf8(const char* path) {
  const WideName wide(path, CP_UTF8);
  if (wide.get() != nullptr) DeleteFileW(wide.get());
}

}  // namespace ranvek
