/*
 * Handles interrupts on POSIX. InterruptGuard installs onInterrupt for the six signals. On a
 * signal it runs the restore callback, unlinks the registered file, puts back that signal's
 * previous disposition and re-raises it. InterruptsHeld blocks the same signals in the thread's
 * mask, and settle() takes any that are pending with sigwait. The handler reads shared atomics
 * that removeOnInterrupt and restoreOnInterrupt set.
 */
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>

#include "platform/interrupt.h"

namespace ranvek {
namespace {

// Every signal whose default action ends the program and that a user, a
// terminal, a pipe or a limit sends during a run.
constexpr std::array kSignals = {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE, SIGXFSZ};

// The guard fills these; exchange(false) on installed lets only one of the handler or the
// destructor restore a disposition.
std::array<struct sigaction, kSignals.size()> previous{};
std::array<std::atomic<bool>, kSignals.size()> installed{};
std::atomic<const char*> fileToRemove{nullptr};
std::atomic<void (*)()> restoreFirst{nullptr};
sigset_t heldBefore;
// Lock-free atomics keep the handler's loads async-signal-safe.
static_assert(std::atomic<const char*>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

void onInterrupt(int signal) {
  // unlink and sigaction may change errno under the interrupted code.
  const int savedErrno = errno;
  if (void (*restore)() = restoreFirst.load(); restore != nullptr) restore();
  if (const char* path = fileToRemove.load(); path != nullptr) unlink(path);
  for (std::size_t i = 0; i < kSignals.size(); ++i) {
    if (kSignals[i] == signal && installed[i].exchange(false)) sigaction(signal, &previous[i], nullptr);
  }
  // Blocked while this handler runs: delivered under the previous disposition
  // as soon as it returns.
  raise(signal);
  errno = savedErrno;
}

}  // namespace

InterruptGuard::InterruptGuard() {
  struct sigaction ours {};
  ours.sa_handler = onInterrupt;
  ours.sa_flags = SA_RESTART;
  sigemptyset(&ours.sa_mask);
  // All six are blocked during the handler, so a second signal cannot rerun the cleanup midway.
  for (const int signal : kSignals) sigaddset(&ours.sa_mask, signal);
  for (std::size_t i = 0; i < kSignals.size(); ++i) {
    // A signal that cannot be queried, or was ignored, is left as it was.
    if (sigaction(kSignals[i], nullptr, &previous[i]) != 0 || previous[i].sa_handler == SIG_IGN) continue;
    installed[i] = true;
    sigaction(kSignals[i], &ours, nullptr);
  }
}

InterruptGuard::~InterruptGuard() {
  for (std::size_t i = 0; i < kSignals.size(); ++i) {
    if (installed[i].exchange(false)) sigaction(kSignals[i], &previous[i], nullptr);
  }
}

InterruptsHeld::InterruptsHeld() {
  sigset_t held;
  sigemptyset(&held);
  for (const int signal : kSignals) sigaddset(&held, signal);
  pthread_sigmask(SIG_BLOCK, &held, &heldBefore);
}

InterruptsHeld::~InterruptsHeld() { pthread_sigmask(SIG_SETMASK, &heldBefore, nullptr); }

bool InterruptsHeld::settle() {
  sigset_t pending;
  if (sigpending(&pending) != 0) return false;
  bool came = false;
  for (const int signal : kSignals) {
    if (sigismember(&pending, signal) != 1) continue;
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, signal);
    int taken = 0;
    // sigwait comes before `|| came`, so each pending signal is taken even once one has been
    // found.
    came = sigwait(&one, &taken) == 0 || came;  // pending: returns at once
  }
  return came;
}

void writesFailOnClosedPipe() { std::signal(SIGPIPE, SIG_IGN); }

void removeOnInterrupt(const char* path) { fileToRemove = path; }

void restoreOnInterrupt(void (*restore)()) { restoreFirst = restore; }

}  // namespace ranvek
