// Windows runs a console control handler on a thread of its own while the
// program goes on; the temporary file is opened with FILE_SHARE_DELETE, so it
// can be removed here while it is still open (it goes when the process ends).
#include <windows.h>

#include <atomic>

#include "platform/interrupt.h"
#include "platform/wide_name_win32.h"

namespace ranvek {
namespace {

std::atomic<const char*> fileToRemove{nullptr};
std::atomic<void (*)()> restoreFirst{nullptr};
SRWLOCK held = SRWLOCK_INIT;

// Ctrl+C, Ctrl+Break, the console closed, logoff, shutdown: after the cleanup
// the next handler runs (in the end the one that ends the process).  A
// process started with Ctrl+C disabled never sees Ctrl+C here.
BOOL WINAPI onInterrupt(DWORD) {
  AcquireSRWLockExclusive(&held);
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

void writesFailOnClosedPipe() {}

void removeOnInterrupt(const char* path) { fileToRemove = path; }

void restoreOnInterrupt(void (*restore)()) { restoreFirst = restore; }

}  // namespace ranvek
