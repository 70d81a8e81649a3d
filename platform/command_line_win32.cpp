// The arguments from the wide command line, kept as UTF-8 inside the program
// and widened again for the wide file functions: no name is lost to the ANSI
// code page.
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <string>

#include "platform/command_line.h"
#include "platform/text_file.h"
#include "wide_name_win32.h"

namespace ranvek {
namespace {

constexpr UINT kConsoleCodePage = 866;

// Measures first, then converts; a failed measure gives an empty string rather than an error.
std::string narrow(const std::wstring& wide, UINT codePage) {
  if (wide.empty()) return {};
  const int size = WideCharToMultiByte(codePage, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                       nullptr, nullptr);
  std::string out(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
  if (size > 0) {
    WideCharToMultiByte(codePage, 0, wide.data(), static_cast<int>(wide.size()), out.data(), size, nullptr, nullptr);
  }
  return out;
}

std::wstring widen(std::string_view utf8) {
  if (utf8.empty()) return {};
  const int size = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(size > 0 ? size : 0), L'\0');
  if (size > 0) MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), size);
  return out;
}

// UTF-8 for the file functions, code page 866 for showing on the console.
Argument fromWide(const std::wstring& wide) { return {narrow(wide, CP_UTF8), narrow(wide, kConsoleCodePage)}; }

bool describe(const std::string& name, BY_HANDLE_FILE_INFORMATION& info) {
  return describeFile(widen(name).c_str(), info);
}

}  // namespace

Argument argumentFromName(std::string_view name) { return fromWide(widen(name)); }

// argc and argv are ignored: the wide command line keeps names the ANSI code page would lose.
// Entry 0, the program, is skipped, and a failed parse gives no arguments.
std::vector<Argument> commandLineArguments(int, char**) {
  std::vector<Argument> arguments;
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return arguments;
  for (int i = 1; i < count; ++i) arguments.push_back(fromWide(wide[i]));
  LocalFree(wide);
  return arguments;
}

// A colon ends a drive prefix, as in C:name.
bool isPathSeparator(char c) { return c == '/' || c == '\\' || c == ':'; }

std::FILE* openNamedForReading(const std::string& name) { return unbuffered(_wfopen(widen(name).c_str(), L"rb")); }
std::FILE* openNamedForWriting(const std::string& name) { return unbuffered(_wfopen(widen(name).c_str(), L"wb")); }

// A file this user may not open fails describe() with ERROR_ACCESS_DENIED, yet its attributes may
// still be readable; it is then reported as NoAccess rather than Other. Folders always go on to
// the attribute check.
NamedKind namedFileKind(const std::string& name) {
  BY_HANDLE_FILE_INFORMATION info{};
  const bool described = describe(name, info);
  const bool denied = !described && GetLastError() == ERROR_ACCESS_DENIED;  // a file closed to this user
  if (described && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return NamedKind::Regular;
  const DWORD attributes = GetFileAttributesW(widen(name).c_str());
  // When even the attributes cannot be read, ERROR_ACCESS_DENIED means NoAccess and any other
  // failure Missing.
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    return GetLastError() == ERROR_ACCESS_DENIED ? NamedKind::NoAccess : NamedKind::Missing;
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return NamedKind::Folder;
  return denied ? NamedKind::NoAccess : NamedKind::Other;
}

bool sameNamedFile(const std::string& a, const std::string& b) {
  BY_HANDLE_FILE_INFORMATION first{};
  BY_HANDLE_FILE_INFORMATION second{};
  // A name that cannot be described makes the two count as different files.
  return describe(a, first) && describe(b, second) && sameIdentity(first, second);
}

}  // namespace ranvek
