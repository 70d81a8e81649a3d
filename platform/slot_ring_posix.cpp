/*
 * Fills the ring's slots ahead of the caller on a producer thread when asked to, else on the
 * caller's thread. The counts filled, taken and givenBack run from the start under one mutex and
 * condition variable: the producer fills slot number next only while fewer than `slots` numbers
 * are not yet given back, and take gives back what it took before, then waits for a filled slot.
 */
#include <condition_variable>
#include <mutex>

#include "platform/parallel.h"
#include "platform/slot_ring.h"

namespace ranvek {

struct SlotRing::State {
  State(std::size_t slotCount, Fill filler, void* fillContext) : slots(slotCount), fill(filler), context(fillContext) {}

  std::size_t slots;
  Fill fill;
  void* context;
  std::mutex mutex;
  std::condition_variable changed;
  std::size_t filled = 0;    // slots filled so far, counted from the start
  std::size_t taken = 0;     // by the caller
  std::size_t givenBack = 0;
  bool ended = false;        // the last slot is filled
  bool stopping = false;
  bool producerWaits = false;  // so that a hand-over wakes only who waits
  bool callerWaits = false;
  // The producer runs as worker 0 of its thread, with this State as context.
  WorkerJob job{&State::produce, this, 0};
  Thread thread;
  bool running = false;

  static void produce(void* self, unsigned) { static_cast<State*>(self)->produce(); }

  void produce() {
    for (std::size_t next = 0;; ++next) {
      {
        std::unique_lock lock(mutex);
        producerWaits = true;
        // With 4 slots and givenBack 2, numbers 2 to 5 may be filled; 6 would reuse slot 2, still
        // the caller's, so the producer waits.
        changed.wait(lock, [&] { return stopping || next - givenBack < slots; });
        producerWaits = false;
        if (stopping) return;
      }
      // The fill runs unlocked, so the caller can take slots already filled meanwhile.
      const bool more = fill(context, next % slots);
      const std::lock_guard lock(mutex);
      filled = next + 1;
      ended = !more;
      if (callerWaits) changed.notify_all();
      if (!more) return;
    }
  }
};

SlotRing::SlotRing(std::size_t slots, Fill fill, void* context, bool ahead)
    : state_(std::make_unique<State>(slots, fill, context)) {
  if (ahead) state_->running = state_->thread.start(state_->job);
}

SlotRing::~SlotRing() {
  // Without a thread there is nothing to stop.
  if (!state_->running) return;
  {
    const std::lock_guard lock(state_->mutex);
    // Set under the lock so the producer's wait sees it; join then waits for a fill in progress.
    state_->stopping = true;
  }
  state_->changed.notify_all();
  state_->thread.join();
}

bool SlotRing::take(std::size_t& slot) {
  State& s = *state_;
  if (!s.running) {
    // No thread could be started: the slots are filled here, one by one.
    if (s.ended) return false;
    slot = s.taken++ % s.slots;
    s.ended = !s.fill(s.context, slot);
    return true;
  }
  std::unique_lock lock(s.mutex);
  // The first call has nothing to give back; later ones give back every slot taken so far.
  if (s.taken > s.givenBack) {
    s.givenBack = s.taken;
    if (s.producerWaits) s.changed.notify_all();
  }
  s.callerWaits = true;
  s.changed.wait(lock, [&] { return s.filled > s.taken || s.ended; });
  s.callerWaits = false;
  // Here the last slot was filled and every filled slot is taken.
  if (s.filled == s.taken) return false;
  slot = s.taken++ % s.slots;
  return true;
}

}  // namespace ranvek
