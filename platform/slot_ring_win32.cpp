// The slots are filled on the caller's thread, each when it is taken.
#include "platform/slot_ring.h"

namespace ranvek {

struct SlotRing::State {
  std::size_t slots;
  Fill fill;
  void* context;
  std::size_t taken = 0;
  bool ended = false;
};

SlotRing::SlotRing(std::size_t slots, Fill fill, void* context, bool) : state_(new State{slots, fill, context}) {}

SlotRing::~SlotRing() = default;

bool SlotRing::take(std::size_t& slot) {
  State& s = *state_;
  if (s.ended) return false;
  slot = s.taken++ % s.slots;
  s.ended = !s.fill(s.context, slot);
  return true;
}

}  // namespace ranvek
