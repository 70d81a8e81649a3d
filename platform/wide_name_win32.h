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

// Removes a file named by a UTF-8 path.
inline void removeUtf8(const char* path) {
  const WideName wide(path, CP_UTF8);
  if (wide.get() != nullptr) DeleteFileW(wide.get());
}

}  // namespace ranvek
