// rename(2) replaces the name in one step; the data are on the disk (fsync)
// before it, and the folder's entry after it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <span>

#include "platform/atomic_file.h"
#include "platform/interrupt.h"
#include "platform/parallel.h"
#include "native_name_posix.h"
#include "platform/text_file.h"

namespace ranvek {
namespace {

constexpr int kAttempts = 100;  // temporary names left by a crash are skipped

// Holding the replaced file needs no right to read it where O_PATH exists.
#ifdef O_PATH
constexpr int kHoldOnly = O_PATH;
#else
constexpr int kHoldOnly = O_RDONLY;
#endif

bool copyName(const char* name, std::span<char> to) {
  const std::size_t length = std::strlen(name);
  if (length >= to.size()) return false;
  std::memcpy(to.data(), name, length + 1);
  return true;
}

// Makes the folder's new entry durable; false when that cannot be known: the
// folder cannot be opened (no right to read it) or its sync fails.  A file
// system that has nothing to sync for a folder says EINVAL.
bool syncFolderOf(const char* path, std::span<char> scratch) {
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
  if (folder < 0) return false;
  const bool synced = fsync(folder) == 0 || errno == EINVAL;
  close(folder);
  return synced;
}

// Makes the bytes of the file being written reach the disk while the writing
// goes on, by fdatasync on a thread of its own: making a large file durable
// costs the disk time in proportion to its size, and this way the wait at
// the end is only for the last step.  One file at a time (the CLS file).
class DiskFollower {
 public:
  void start(int fd) {
    stop();
    fd_ = fd;
    handed_ = synced_ = 0;
    stopping_ = failed_ = false;
    running_ = thread_.start(job_);
  }

  // `bytes` of the file have been handed to the system.
  void handed(int fd, std::uint64_t bytes) {
    if (!running_ || fd != fd_) return;
    {
      const std::lock_guard lock(mutex_);
      handed_ = bytes;
    }
    wake_.notify_one();
  }

  // Waits for a step under way; the caller's fsync does the rest.  False
  // when a step failed: the system reports a failed write to one fdatasync
  // or fsync only, so the caller's would not see it.
  bool stop() {
    if (!running_) return true;
    {
      const std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
    running_ = false;
    fd_ = -1;
    return !failed_;
  }

 private:
  static void follow(void* self, unsigned) { static_cast<DiskFollower*>(self)->follow(); }

  void follow() {
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return stopping_ || handed_ > synced_; });
      if (stopping_) return;
      const std::uint64_t upTo = handed_;
      lock.unlock();
      const bool synced = fdatasync(fd_) == 0;
      lock.lock();
      failed_ = failed_ || !synced;
      synced_ = upTo;
    }
  }

  WorkerJob job_{&DiskFollower::follow, this, 0};
  Thread thread_;
  bool running_ = false;
  int fd_ = -1;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::uint64_t handed_ = 0;
  std::uint64_t synced_ = 0;
  bool stopping_ = false;
  bool failed_ = false;
};

DiskFollower& diskFollower() {
  static DiskFollower follower;
  return follower;
}

std::size_t nameStart(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return slash != nullptr ? static_cast<std::size_t>(slash - path) + 1 : 0;
}

}  // namespace

void startWritingOut(std::FILE* file, std::uint64_t handed) {
  const int fd = fileno(file);
  if (fd >= 0) diskFollower().handed(fd, handed);
}

std::FILE* AtomicFile::open(const char* typedName) {
  const NativeName native(typedName);
  return native.get() == nullptr ? nullptr : openNative(native.get(), 0);
}

std::FILE* AtomicFile::openPath(const char* name) { return openNative(name, 0); }

std::FILE* AtomicFile::openNative(const char* name, unsigned) {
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
    const int length = std::snprintf(temporary_.data(), temporary_.size(), "%.*s.%ld-%d.tmp",
                                     static_cast<int>(temporaryStem(target_.data(), nameStart(target_.data()))),
                                     target_.data(), static_cast<long>(getpid()), attempt);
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
  diskFollower().start(fd);
  return stream_;
}

bool AtomicFile::sync() {
  const bool followed = diskFollower().stop();
  return followed && stream_ != nullptr && std::fflush(stream_) == 0 && fsync(fileno(stream_)) == 0;
}

bool AtomicFile::commit() {
  if (stream_ == nullptr) return false;
  diskFollower().stop();
  const bool closed = std::fclose(stream_) == 0;
  stream_ = nullptr;
  // Held open, the previous file gives its space back only when let go of:
  // a large one takes the system a while, which the user need not wait for.
  letGoOfPrevious();
  previous_ = ::open(target_.data(), kHoldOnly | O_CLOEXEC);
  if (!closed || std::rename(temporary_.data(), target_.data()) != 0) {
    discard();
    return false;
  }
  removeOnInterrupt(nullptr);
  folderSynced_ = syncFolderOf(target_.data(), temporary_);
  temporary_[0] = '\0';
  return true;
}

void AtomicFile::letGoOfPrevious() {
  if (previous_ >= 0) close(previous_);
  previous_ = -1;
}

void AtomicFile::discard() {
  diskFollower().stop();
  letGoOfPrevious();
  if (stream_ != nullptr) std::fclose(stream_);
  stream_ = nullptr;
  if (temporary_[0] != '\0') unlink(temporary_.data());
  removeOnInterrupt(nullptr);
  temporary_[0] = '\0';
}

}  // namespace ranvek
