#include <windows.h>

#include "platform/parallel.h"

namespace ranvek {
namespace {

DWORD WINAPI begin(LPVOID job) {
  const WorkerJob& j = *static_cast<WorkerJob*>(job);
  j.task(j.context, j.worker);
  return 0;
}

}  // namespace

// No signals here: a console's control events come on a thread of the
// system's own (interrupt_win32.cpp).
bool Thread::start(WorkerJob& job) {
  const HANDLE thread = CreateThread(nullptr, 0, begin, &job, 0, nullptr);
  handle_ = reinterpret_cast<std::uintptr_t>(thread);
  return thread != nullptr;
}

void Thread::join() {
  const HANDLE thread = reinterpret_cast<HANDLE>(handle_);
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
}

unsigned processorCount() {
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  const DWORD count = info.dwNumberOfProcessors;
  return count < 1 ? 1 : count > kMostWorkers ? kMostWorkers : static_cast<unsigned>(count);
}

void yieldThread() { SwitchToThread(); }

}  // namespace ranvek
