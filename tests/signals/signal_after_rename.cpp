// Loaded before the C library into a program under test: rename(2) does its
// work, then SIGTERM reaches the program at once, as if sent from outside in
// the very moment the name took the new file.
#include <dlfcn.h>

#include <csignal>

extern "C" int rename(const char* from, const char* to) noexcept {
  using Rename = int (*)(const char*, const char*);
  static const auto real = reinterpret_cast<Rename>(dlsym(RTLD_NEXT, "rename"));
  const int result = real(from, to);
  std::raise(SIGTERM);
  return result;
}
