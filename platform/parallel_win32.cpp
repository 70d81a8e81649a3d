#include <windows.h>

#include <array>

#include "platform/parallel.h"

namespace ranvek {
namespace {

DWORD WINAPI start(LPVOID job) {
  const WorkerJob& j = *static_cast<WorkerJob*>(job);
  j.task(j.context, j.worker);
  return 0;
}

}  // namespace

unsigned processorCount() {
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  const DWORD count = info.dwNumberOfProcessors;
  return count < 1 ? 1 : count > kMostWorkers ? kMostWorkers : static_cast<unsigned>(count);
}

void runTogether(unsigned workers, void (*task)(void*, unsigned), void* context) {
  if (workers > kMostWorkers) workers = kMostWorkers;
  std::array<WorkerJob, kMostWorkers> jobs{};
  std::array<HANDLE, kMostWorkers> threads{};
  for (unsigned w = 1; w < workers; ++w) {
    jobs[w] = {task, context, w};
    threads[w] = CreateThread(nullptr, 0, start, &jobs[w], 0, nullptr);
  }
  task(context, 0);
  for (unsigned w = 1; w < workers; ++w) {
    if (threads[w] != nullptr) {
      WaitForSingleObject(threads[w], INFINITE);
      CloseHandle(threads[w]);
    } else {
      task(context, w);
    }
  }
}

void yieldThread() { SwitchToThread(); }

}  // namespace ranvek
