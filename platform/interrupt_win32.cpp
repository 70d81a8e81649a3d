// Windows runs a console control handler on a thread of its own while the
// program goes on; the temporary file is opened with FILE_SHARE_DELETE, so it
// can be removed here while it is still open (it goes when the process ends).
#include <windows.h>

#include <atomic>

#include "platform/interrupt.h"
#include "wide_name_win32.h"

namespace ranvek {
namespace {

std::atomic<const char*> fileToRemove{nullptr};
std::atomic<void (*)()> restoreFirst{nullptr};
SRWLOCK held = SRWLOCK_INIT;
std::atomic<int> arrived{0};           // interrupts that came, handled or waiting
std::atomic<bool> settled{false};      // those waiting end nothing

// Ctrl+C, Ctrl+Break, the console closed, logoff, shutdown: after the cleanup
// the next handler runs (in the end the one that ends the process).  A
// process started with Ctrl+C disabled never sees Ctrl+C here.
BOOL WINAPI onInterrupt(DWORD) {
  ++arrived;
  AcquireSRWLockExclusive(&held);
  if (settled.load()) {
    ReleaseSRWLockExclusive(&held);
    return TRUE;
  }
  if (void (*restore)() = restoreFirst.load(); restore != nullptr) restore();
  if (const char* path = fileToRemove.load(); path != nullptr) removeUtf8(path);
  ReleaseSRWLockExclusive(&held);
  return FALSE;
}

}  // namespace

InterruptGuard::InterruptGuard() { SetConsoleCtrlHandler(onInterrupt, TRUE); }

InterruptGuard::~InterruptGuard() { SetConsoleCtrlHandler(onInterrupt, FALSE); }

InterruptsHeld::InterruptsHeld() { AcquireSRWLockExclusive(&held); }

InterruptsHeld::~InterruptsHeld() { ReleaseSRWLockExclusive(&held); }

bool InterruptsHeld::settle() {
  const bool came = arrived.load() > 0;
  if (came) settled = true;
  return came;
}

void writesFailOnClosedPipe() {}

void removeOnInterrupt(const char* path) { fileToRemove = path; }

void restoreOnInterrupt(void (*restore)()) { restoreFirst = restore; }

}  // namespace ranvek
