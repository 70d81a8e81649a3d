#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/slot_ring.h"

namespace ranvek {
namespace {

// A side that finds nothing to do looks again for this long before it
// sleeps: waking a sleeping thread takes the system longer than most waits
// for the other side to hand over a slot.
constexpr auto kLookingAgain = std::chrono::microseconds(200);

// Waits until `ready()` holds: looking again for a while, then asleep on the
// state's lock until woken.
template <class State, class Ready>
void waitFor(State& s, std::atomic<bool>& sleeping, Ready ready) {
  const auto until = std::chrono::steady_clock::now() + kLookingAgain;
  for (unsigned turn = 0; !ready(); ++turn) {
    if (turn % 64 == 0 && std::chrono::steady_clock::now() > until) {
      std::unique_lock lock(s.mutex);
      sleeping.store(true);
      s.changed.wait(lock, ready);
      sleeping.store(false);
      return;
    }
  }
}

}  // namespace

struct SlotRing::State {
  State(std::size_t slotCount, Fill filler, void* fillContext) : slots(slotCount), fill(filler), context(fillContext) {}

  std::size_t slots;
  Fill fill;
  void* context;
  std::mutex mutex;
  std::condition_variable changed;
  std::atomic<std::size_t> filled{0};     // slots filled so far, counted from the start
  std::size_t taken = 0;                  // by the caller
  std::atomic<std::size_t> givenBack{0};
  std::atomic<bool> ended{false};         // the last slot is filled
  std::atomic<bool> stopping{false};
  std::atomic<bool> producerSleeps{false};  // so that a hand-over wakes only who sleeps
  std::atomic<bool> callerSleeps{false};
  pthread_t thread{};
  bool running = false;

  static void* produce(void* self) {
    static_cast<State*>(self)->produce();
    return nullptr;
  }

  void produce() {
    for (std::size_t next = 0;; ++next) {
      waitFor(*this, producerSleeps, [&] { return stopping.load() || next - givenBack.load() < slots; });
      if (stopping.load()) return;
      const bool more = fill(context, next % slots);
      {
        // The count first: a caller that sees the end sees every slot.
        const std::lock_guard lock(mutex);
        filled.store(next + 1);
        ended.store(!more);
      }
      if (callerSleeps.load()) changed.notify_all();
      if (!more) return;
    }
  }
};

SlotRing::SlotRing(std::size_t slots, Fill fill, void* context) : state_(std::make_unique<State>(slots, fill, context)) {
  // Signals belong to the caller's thread: its handlers clean up.
  sigset_t all, previous;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &previous);
  state_->running = pthread_create(&state_->thread, nullptr, &State::produce, state_.get()) == 0;
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

SlotRing::~SlotRing() {
  if (!state_->running) return;
  {
    const std::lock_guard lock(state_->mutex);
    state_->stopping.store(true);
  }
  state_->changed.notify_all();
  pthread_join(state_->thread, nullptr);
}

bool SlotRing::take(std::size_t& slot) {
  State& s = *state_;
  if (!s.running) {
    // No thread could be started: the slots are filled here, one by one.
    if (s.ended.load()) return false;
    slot = s.taken++ % s.slots;
    s.ended.store(!s.fill(s.context, slot));
    return true;
  }
  if (s.taken > s.givenBack.load()) {
    {
      const std::lock_guard lock(s.mutex);
      s.givenBack.store(s.taken);
    }
    if (s.producerSleeps.load()) s.changed.notify_all();
  }
  waitFor(s, s.callerSleeps, [&] { return s.filled.load() > s.taken || s.ended.load(); });
  if (s.filled.load() == s.taken) return false;
  slot = s.taken++ % s.slots;
  return true;
}

}  // namespace ranvek
