// Work taken through a ring of slots: the caller takes the slots in turn,
// each filled when it is taken, and gives each back by taking the next.
// Filling them ahead on a thread of their own was measured slower on a
// two-core machine (the viewer's CLS file of a million blocks: 117 MB/s
// against 166 MB/s filled as taken): the filler's stores to the slots the
// caller had just read cost more than the work they took off it.
#pragma once

#include <cstddef>
#include <memory>

namespace ranvek {

class SlotRing {
 public:
  // Fills slot `slot` (0 to slots - 1); false when it is the last one.
  using Fill = bool (*)(void* context, std::size_t slot);

  SlotRing(std::size_t slots, Fill fill, void* context);
  ~SlotRing();
  SlotRing(const SlotRing&) = delete;
  SlotRing& operator=(const SlotRing&) = delete;

  // The next slot, filled; false after the last one.  The slot taken before
  // is given back.
  bool take(std::size_t& slot);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace ranvek
