// Work handed from one thread to another through a ring of slots: the
// producer, on a thread of its own, fills the slots in turn while the caller
// takes the filled ones in the same order and gives each back when done with
// it.  Where the platform runs no such thread here (Windows), a slot is filled
// when it is taken.  Either way the caller sees the same slots filled the
// same way: only the time they take differs.
#pragma once

#include <cstddef>
#include <memory>

namespace ranvek {

class SlotRing {
 public:
  // Fills slot `slot` (0 to slots - 1); false when it is the last one.  It
  // runs on the producer's thread: it may share nothing with the caller but
  // the slot.
  using Fill = bool (*)(void* context, std::size_t slot);

  // `ahead`: on a thread of its own where the platform has one; otherwise
  // each slot is filled when it is taken.
  SlotRing(std::size_t slots, Fill fill, void* context, bool ahead = true);
  // Stops the producer (at its next slot) and waits for it.
  ~SlotRing();
  SlotRing(const SlotRing&) = delete;
  SlotRing& operator=(const SlotRing&) = delete;

  // The next filled slot, waiting for it; false after the last one.  The
  // slot taken before is given back.
  bool take(std::size_t& slot);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace ranvek
