// Threads: the one way the programs start one, and work shared by the
// processors, the same task on several threads at once.
#pragma once

#include <cstdint>

namespace ranvek {

inline constexpr unsigned kMostWorkers = 64;

// One thread's share, as a platform's thread starts it.
struct WorkerJob {
  void (*task)(void*, unsigned);
  void* context;
  unsigned worker;
};

// A thread of its own.  Every thread the programs start is one of these,
// and starts with the signals held off it: they belong to the thread that
// started it, whose handlers clean up and whose holds (InterruptsHeld) are
// then the only ones that count.
class Thread {
 public:
  // Runs job.task(job.context, job.worker) on the thread; `job` must stay
  // until join().  False when no thread can be started: the caller then
  // does the work on its own thread, or goes without what the thread was
  // for.
  bool start(WorkerJob& job);
  // Waits for the thread started to return.
  void join();

 private:
  std::uintptr_t handle_ = 0;  // the platform's: a pthread_t, a HANDLE
};

// How many threads can run at once here; at least 1.
unsigned processorCount();

// Runs task(context, worker) for worker 0 .. workers - 1 at the same time,
// the calling thread being worker 0, and returns when every one has
// returned.  Where a thread cannot be started its share runs on the caller,
// after its own.
void runTogether(unsigned workers, void (*task)(void* context, unsigned worker), void* context);

// Lets another thread run on this processor, while this one waits for it.
void yieldThread();

}  // namespace ranvek
