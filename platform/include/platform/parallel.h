// Work shared by the processors: the same task on several threads at once.
#pragma once

namespace ranvek {

inline constexpr unsigned kMostWorkers = 64;

// One thread's share, as a platform's thread starts it.
struct WorkerJob {
  void (*task)(void*, unsigned);
  void* context;
  unsigned worker;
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
