// The processors' shared work on the platform's threads (parallel_posix.cpp,
// parallel_win32.cpp).
#include <array>

#include "platform/parallel.h"

namespace ranvek {

// Each worker number from 0 to workers - 1, capped at kMostWorkers, runs once: 0 on this thread,
// even when workers is 0, the rest on threads, or here after 0 where a thread failed to start.
void runTogether(unsigned workers, void (*task)(void*, unsigned), void* context) {
  if (workers > kMostWorkers) workers = kMostWorkers;
  std::array<WorkerJob, kMostWorkers> jobs{};
  std::array<Thread, kMostWorkers> threads{};
  std::array<bool, kMostWorkers> started{};
  for (unsigned w = 1; w < workers; ++w) {
    jobs[w] = {task, context, w};
    started[w] = threads[w].start(jobs[w]);
  }
  task(context, 0);
  for (unsigned w = 1; w < workers; ++w) {
    if (started[w]) {
      threads[w].join();
    } else {
      task(context, w);
    }
  }
}

}  // namespace ranvek
