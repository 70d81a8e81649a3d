// MoveFileEx with MOVEFILE_REPLACE_EXISTING replaces the name in one step;
// FlushFileBuffers puts the data on the disk before it.  The typed name is
// code page 866; the paths kept here are UTF-8, both widened for the "W"
// functions.
#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <cstring>
#include <span>

#include "platform/atomic_file.h"
#include "platform/interrupt.h"
#include "platform/named_file.h"
#include "platform/text_file.h"
#include "wide_name_win32.h"

namespace ranvek {
namespace {

constexpr int kAttempts = 100;  // temporary names left by a crash are skipped
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The file an existing name denotes, links followed, as its final path: so a
// link stays a link and its target is replaced.  (Wine shows a Unix link as
// the file it points at, and its final path is that file's.)
bool finalPath(const wchar_t* name, std::span<char> to) {
  const HANDLE file = CreateFileW(name, FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  std::array<wchar_t, 4096> path{};
  const DWORD length = GetFinalPathNameByHandleW(file, path.data(), static_cast<DWORD>(path.size()),
                                                 FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  CloseHandle(file);
  return length > 0 && length < path.size() && toUtf8(path.data(), to);
}

HANDLE createFile(const char* utf8Path, DWORD access, DWORD share, DWORD disposition) {
  const WideName wide(utf8Path, CP_UTF8);
  if (wide.get() == nullptr) return INVALID_HANDLE_VALUE;
  return CreateFileW(wide.get(), access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

std::size_t nameStart(const char* path) {
  std::size_t start = 0;
  for (std::size_t i = 0; path[i] != '\0'; ++i) {
    if (path[i] == '\\' || path[i] == '/') start = i + 1;
  }
  return start;
}

}  // namespace

// Windows starts writing a file's cached bytes by itself soon enough.
void startWritingOut(std::FILE*, std::uint64_t) {}

std::FILE* AtomicFile::open(const char* name) { return openNative(name, kTypedCodePage); }

std::FILE* AtomicFile::openPath(const char* name) { return openNative(name, CP_UTF8); }

std::FILE* AtomicFile::openNative(const char* name, unsigned codePage) {
  const WideName wide(name, codePage);
  if (wide.get() == nullptr) return nullptr;
  const DWORD own = GetFileAttributesW(wide.get());
  const bool exists = own != INVALID_FILE_ATTRIBUTES;
  if (!exists) {
    if (GetLastError() != ERROR_FILE_NOT_FOUND || !toUtf8(wide.get(), target_)) return nullptr;
  } else {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!describeFile(wide.get(), info) || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      return nullptr;  // a folder, a device, a pipe, a dangling link
    }
    // A file system that cannot tell the final path (some shares) keeps the
    // name, unless the name is a link.
    const bool link = (own & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    if (!finalPath(wide.get(), target_) && (link || !toUtf8(wide.get(), target_))) return nullptr;
    // A read-only file, or one closed to this user, is refused as it would be written.
    const HANDLE check = createFile(target_.data(), GENERIC_WRITE, kShareAll, OPEN_EXISTING);
    if (check == INVALID_HANDLE_VALUE) return nullptr;
    CloseHandle(check);
  }

  const InterruptsHeld held;
  HANDLE file = INVALID_HANDLE_VALUE;
  for (int attempt = 0; file == INVALID_HANDLE_VALUE && attempt < kAttempts; ++attempt) {
    const int length = std::snprintf(temporary_.data(), temporary_.size(), "%.*s.%lu-%d.tmp",
                                     static_cast<int>(temporaryStem(target_.data(), nameStart(target_.data()))),
                                     target_.data(), GetCurrentProcessId(), attempt);
    if (length < 0 || static_cast<std::size_t>(length) >= temporary_.size()) return nullptr;
    // Shared for removal: an interrupt removes it while it is open.
    file = createFile(temporary_.data(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, CREATE_NEW);
    if (file == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) return nullptr;
  }
  if (file == INVALID_HANDLE_VALUE) return nullptr;
  removeOnInterrupt(temporary_.data());
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_WRONLY | _O_BINARY);
  stream_ = fd < 0 ? nullptr : _fdopen(fd, "wb");
  if (stream_ == nullptr) {
    if (fd < 0) {
      CloseHandle(file);
    } else {
      _close(fd);
    }
    discard();
    return nullptr;
  }
  std::setvbuf(stream_, nullptr, _IONBF, 0);
  return stream_;
}

bool AtomicFile::sync() {
  return stream_ != nullptr && std::fflush(stream_) == 0 &&
         FlushFileBuffers(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream_)))) != 0;
}

bool AtomicFile::commit() {
  if (stream_ == nullptr) return false;
  const bool closed = std::fclose(stream_) == 0;
  stream_ = nullptr;
  const WideName from(temporary_.data(), CP_UTF8);
  const WideName to(target_.data(), CP_UTF8);
  if (!closed || from.get() == nullptr || to.get() == nullptr ||
      MoveFileExW(from.get(), to.get(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) == 0) {
    discard();
    return false;
  }
  removeOnInterrupt(nullptr);
  temporary_[0] = '\0';
  folderSynced_ = true;  // MOVEFILE_WRITE_THROUGH returns once the move is on the disk
  return true;
}

void AtomicFile::letGoOfPrevious() {}

void AtomicFile::discard() {
  if (stream_ != nullptr) std::fclose(stream_);
  stream_ = nullptr;
  if (temporary_[0] != '\0') removeUtf8(temporary_.data());
  removeOnInterrupt(nullptr);
  temporary_[0] = '\0';
}

}  // namespace ranvek
