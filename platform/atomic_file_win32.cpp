// MoveFileEx with MOVEFILE_REPLACE_EXISTING replaces the name in one step;
// FlushFileBuffers puts the data on the disk before it.  Names take the code
// page of the "A" functions, as fopen does.
#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <cstring>
#include <span>

#include "platform/atomic_file.h"
#include "platform/interrupt.h"
#include "platform/named_file.h"

namespace ranvek {
namespace {

constexpr int kAttempts = 100;  // temporary names left by a crash are skipped
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

bool copyName(const char* name, std::span<char> to) {
  const std::size_t length = std::strlen(name);
  if (length >= to.size()) return false;
  std::memcpy(to.data(), name, length + 1);
  return true;
}

// The file an existing name denotes, links followed, as its final path: so a
// link stays a link and its target is replaced.  (Wine shows a Unix link as
// the file it points at, and its final path is that file's.)
bool finalPath(const char* name, std::span<char> to) {
  const HANDLE file = CreateFileA(name, FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  const DWORD length = GetFinalPathNameByHandleA(file, to.data(), static_cast<DWORD>(to.size()),
                                                 FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  CloseHandle(file);
  return length > 0 && length < to.size();
}

}  // namespace

std::FILE* AtomicFile::open(const char* name) {
  const DWORD own = GetFileAttributesA(name);
  const bool exists = own != INVALID_FILE_ATTRIBUTES;
  if (!exists) {
    if (GetLastError() != ERROR_FILE_NOT_FOUND || !copyName(name, target_)) return nullptr;
  } else {
    if (!isRegularFile(name)) return nullptr;  // a folder, a device, a pipe, a dangling link
    // A file system that cannot tell the final path (some shares) keeps the
    // name, unless the name is a link.
    const bool link = (own & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    if (!finalPath(name, target_) && (link || !copyName(name, target_))) return nullptr;
    // A read-only file, or one closed to this user, is refused as it would be written.
    const HANDLE check = CreateFileA(target_.data(), GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING,
                                     FILE_ATTRIBUTE_NORMAL, nullptr);
    if (check == INVALID_HANDLE_VALUE) return nullptr;
    CloseHandle(check);
  }

  const InterruptsHeld held;
  HANDLE file = INVALID_HANDLE_VALUE;
  for (int attempt = 0; file == INVALID_HANDLE_VALUE && attempt < kAttempts; ++attempt) {
    const int length = std::snprintf(temporary_.data(), temporary_.size(), "%s.%lu-%d.tmp", target_.data(),
                                     GetCurrentProcessId(), attempt);
    if (length < 0 || static_cast<std::size_t>(length) >= temporary_.size()) return nullptr;
    // Shared for removal: an interrupt removes it while it is open.
    file = CreateFileA(temporary_.data(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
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
  if (!closed || MoveFileExA(temporary_.data(), target_.data(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) == 0) {
    discard();
    return false;
  }
  removeOnInterrupt(nullptr);
  temporary_[0] = '\0';
  return true;
}

void AtomicFile::discard() {
  if (stream_ != nullptr) std::fclose(stream_);
  stream_ = nullptr;
  if (temporary_[0] != '\0') DeleteFileA(temporary_.data());
  removeOnInterrupt(nullptr);
  temporary_[0] = '\0';
}

}  // namespace ranvek
