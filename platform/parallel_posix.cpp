#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <array>

#include "platform/parallel.h"

namespace ranvek {
namespace {

void* start(void* job) {
  const WorkerJob& j = *static_cast<WorkerJob*>(job);
  j.task(j.context, j.worker);
  return nullptr;
}

}  // namespace

unsigned processorCount() {
  const long online = sysconf(_SC_NPROCESSORS_ONLN);
  return online < 1 ? 1 : online > kMostWorkers ? kMostWorkers : static_cast<unsigned>(online);
}

void runTogether(unsigned workers, void (*task)(void*, unsigned), void* context) {
  if (workers > kMostWorkers) workers = kMostWorkers;
  std::array<WorkerJob, kMostWorkers> jobs{};
  std::array<pthread_t, kMostWorkers> threads{};
  std::array<bool, kMostWorkers> started{};
  for (unsigned w = 1; w < workers; ++w) {
    jobs[w] = {task, context, w};
    started[w] = pthread_create(&threads[w], nullptr, start, &jobs[w]) == 0;
  }
  task(context, 0);
  for (unsigned w = 1; w < workers; ++w) {
    if (started[w]) {
      pthread_join(threads[w], nullptr);
    } else {
      task(context, w);
    }
  }
}

void yieldThread() { sched_yield(); }

}  // namespace ranvek
