// Memory for the large buffers a run fills once (a file's statements handed
// between threads, a part of a picture, the moves of a part of a file),
// zeroed and touched only as far as it is used.  Where the system has them,
// a buffer of a large page (2 MB) or more is backed by large pages: filling
// megabytes then takes a few page faults, not one per 4 KB, and in a
// virtual machine each costs about 10 microseconds.
#pragma once

#include <cstddef>
#include <new>

namespace ranvek {

// `bytes` of such memory, aligned to a large page; throws std::bad_alloc
// when there is none.  Given back with the same size.
void* allocateLarge(std::size_t bytes);
void freeLarge(void* data, std::size_t bytes) noexcept;

class LargeBuffer {
 public:
  explicit LargeBuffer(std::size_t bytes) : data_(allocateLarge(bytes)), size_(bytes) {}
  ~LargeBuffer() { freeLarge(data_, size_); }
  LargeBuffer(const LargeBuffer&) = delete;
  LargeBuffer& operator=(const LargeBuffer&) = delete;

  // The buffer as an array of a type that zero bytes make a value of.
  template <class T>
  T* as() const {
    return static_cast<T*>(data_);
  }

 private:
  void* data_;
  std::size_t size_;
};

}  // namespace ranvek
