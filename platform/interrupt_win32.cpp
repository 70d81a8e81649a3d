// Windows runs a console control handler on a thread of its own while the
// program goes on; the temporary file is opened with FILE_SHARE_DELETE, so it
// can be removed here while it is still open (it goes when the process ends).
#include <windows.h>

#include <atomic>

#include "platform/interrupt.h"

namespace ranvek {
namespace {

std::atomic<const char*> fileToRemove{nullptr};
std::atomic<void (*)()> restoreFirst{nullptr};

// Ctrl+C, Ctrl+Break, the console closed, logoff, shutdown: after the cleanup
// the next handler runs (in the end the one that ends the process).  A
// process started with Ctrl+C disabled never sees Ctrl+C here.
BOOL WINAPI onInterrupt(DWORD) {
  if (void (*restore)() = restoreFirst.load(); restore != nullptr) restore();
  if (const char* path = fileToRemove.load(); path != nullptr) DeleteFileA(path);
  return FALSE;
}

}  // namespace

InterruptGuard::InterruptGuard() { SetConsoleCtrlHandler(onInterrupt, TRUE); }

InterruptGuard::~InterruptGuard() { SetConsoleCtrlHandler(onInterrupt, FALSE); }

void removeOnInterrupt(const char* path) { fileToRemove = path; }

void restoreOnInterrupt(void (*restore)()) { restoreFirst = restore; }

}  // namespace ranvek
