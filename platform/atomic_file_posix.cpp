// rename(2) replaces the name in one step; the data are on the disk (fsync)
// before it, and the folder's entry after it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <span>

#include "platform/atomic_file.h"
#include "platform/interrupt.h"
#include "platform/native_name_posix.h"
#include "platform/text_file.h"

namespace ranvek {
namespace {

constexpr int kAttempts = 100;  // temporary names left by a crash are skipped

bool copyName(const char* name, std::span<char> to) {
  const std::size_t length = std::strlen(name);
  if (length >= to.size()) return false;
  std::memcpy(to.data(), name, length + 1);
  return true;
}

// Makes the folder's new entry durable; a folder that cannot be asked keeps
// it as the file system pleases.
void syncFolderOf(const char* path, std::span<char> scratch) {
  const char* slash = std::strrchr(path, '/');
  std::size_t length = 1;
  if (slash == nullptr) {
    scratch[0] = '.';
  } else {
    length = std::max<std::size_t>(static_cast<std::size_t>(slash - path), 1);  // "/" for the root
    std::memcpy(scratch.data(), path, length);
  }
  scratch[length] = '\0';
  const int folder = ::open(scratch.data(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) return;
  fsync(folder);
  close(folder);
}

}  // namespace

void startWritingOut(std::FILE* file, std::uint64_t offset, std::uint64_t length) {
#ifdef __linux__
  const int fd = fileno(file);
  if (fd >= 0) {
    sync_file_range(fd, static_cast<off_t>(offset), static_cast<off_t>(length), SYNC_FILE_RANGE_WRITE);
  }
#else
  static_cast<void>(file), static_cast<void>(offset), static_cast<void>(length);
#endif
}

std::FILE* AtomicFile::open(const char* typedName) {
  const NativeName native(typedName);
  const char* name = native.get();
  if (name == nullptr) return nullptr;
  struct stat own {};
  if (lstat(name, &own) != 0) {
    if (errno != ENOENT || !copyName(name, target_)) return nullptr;
  } else if (S_ISLNK(own.st_mode)) {
    static_assert(PATH_MAX <= 4096);
    if (realpath(name, target_.data()) == nullptr) return nullptr;  // dangling, or a loop
  } else if (!copyName(name, target_)) {
    return nullptr;
  }

  struct stat previous {};
  const bool exists = stat(target_.data(), &previous) == 0;
  if (exists) {
    if (!S_ISREG(previous.st_mode)) return nullptr;
    const int check = ::open(target_.data(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (check < 0) return nullptr;
    close(check);
  }

  const InterruptsHeld held;
  int fd = -1;
  for (int attempt = 0; fd < 0 && attempt < kAttempts; ++attempt) {
    const int length = std::snprintf(temporary_.data(), temporary_.size(), "%s.%ld-%d.tmp", target_.data(),
                                     static_cast<long>(getpid()), attempt);
    if (length < 0 || static_cast<std::size_t>(length) >= temporary_.size()) return nullptr;
    fd = ::open(temporary_.data(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) return nullptr;
  }
  if (fd < 0) return nullptr;
  removeOnInterrupt(temporary_.data());
  if (exists) {
    // Owner and group where the user may set them (root), then the mode.
    [[maybe_unused]] const int owned = fchown(fd, previous.st_uid, previous.st_gid);
    fchmod(fd, previous.st_mode & 07777);
  }
  stream_ = fdopen(fd, "wb");
  if (stream_ == nullptr) {
    close(fd);
    discard();
    return nullptr;
  }
  std::setvbuf(stream_, nullptr, _IONBF, 0);
  return stream_;
}

bool AtomicFile::sync() {
  return stream_ != nullptr && std::fflush(stream_) == 0 && fsync(fileno(stream_)) == 0;
}

bool AtomicFile::commit() {
  if (stream_ == nullptr) return false;
  const bool closed = std::fclose(stream_) == 0;
  stream_ = nullptr;
  if (!closed || std::rename(temporary_.data(), target_.data()) != 0) {
    discard();
    return false;
  }
  removeOnInterrupt(nullptr);
  syncFolderOf(target_.data(), temporary_);
  temporary_[0] = '\0';
  return true;
}

void AtomicFile::discard() {
  if (stream_ != nullptr) std::fclose(stream_);
  stream_ = nullptr;
  if (temporary_[0] != '\0') unlink(temporary_.data());
  removeOnInterrupt(nullptr);
  temporary_[0] = '\0';
}

}  // namespace ranvek
