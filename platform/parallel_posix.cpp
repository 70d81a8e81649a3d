/*
 * Threads for runTogether on POSIX: each Thread runs its WorkerJob on a pthread, its pthread_t
 * copied byte for byte into the integer handle, so the job must outlive it until join.
 */
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <unistd.h>

#include <cstring>

#include "platform/parallel.h"

namespace ranvek {
namespace {

static_assert(sizeof(pthread_t) <= sizeof(std::uintptr_t), "a thread's handle is kept in a std::uintptr_t");

void* begin(void* job) {
  const WorkerJob& j = *static_cast<WorkerJob*>(job);
  j.task(j.context, j.worker);
  return nullptr;
}

}  // namespace

bool Thread::start(WorkerJob& job) {
  sigset_t all, previous;
  sigfillset(&all);
  // Every signal is blocked while the thread is made, so it starts with them all blocked and
  // signals reach the threads that already existed; the caller's own mask is restored at once.
  pthread_sigmask(SIG_SETMASK, &all, &previous);
  pthread_t thread{};
  const bool started = pthread_create(&thread, nullptr, begin, &job) == 0;
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  if (started) std::memcpy(&handle_, &thread, sizeof thread);
  return started;
}

void Thread::join() {
  pthread_t thread{};
  std::memcpy(&thread, &handle_, sizeof thread);
  pthread_join(thread, nullptr);
}

unsigned processorCount() {
  const long online = sysconf(_SC_NPROCESSORS_ONLN);
  // sysconf gives -1 when it cannot tell; that, like 0, counts as one processor.
  return online < 1 ? 1 : online > kMostWorkers ? kMostWorkers : static_cast<unsigned>(online);
}

void yieldThread() { sched_yield(); }

}  // namespace ranvek
