// The statements of a CLS file read a batch at a time ahead of the walk that
// takes them, their texts kept in the batch.  The statements come as the
// Reader gives them, in the same order; memory stays a few fixed batches.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>

#include "platform/slot_ring.h"
#include "view/reader.h"

namespace ranvek::view {

class ReadAhead {
 public:
  // `keepWritten`: the statements keep their texts as written too.
  ReadAhead(TextInput& input, bool keepWritten);

  // The next statement, valid until the next call; nullptr at the end.
  const Statement* next();
  // The lines read, at the end.
  std::uint64_t lines() const { return lines_; }

 private:
  static constexpr std::size_t kBatches = 4;
  static constexpr std::size_t kBatchStatements = 1024;
  // Room for the texts of a batch's statements; a batch ends early rather
  // than run out of it.
  static constexpr std::size_t kTextRoom = 1 << 15;
  static constexpr std::size_t kLongestTexts = 4 * kStatementChars;

  // The statements are made in their room as the batch first needs them: a
  // short file touches little of it.
  struct Batch {
    alignas(Statement) std::array<std::byte, kBatchStatements * sizeof(Statement)> room;
    std::size_t count = 0;
    std::size_t made = 0;
    std::array<char, kTextRoom> texts;

    Statement& at(std::size_t i) { return *std::launder(reinterpret_cast<Statement*>(room.data() + i * sizeof(Statement))); }
  };
  static_assert(std::is_trivially_destructible_v<Statement>);  // left in the room

  // The next batch into batches_[slot].
  static bool fill(void* self, std::size_t slot);

  Reader reader_;
  bool keepWritten_ = false;
  std::array<Batch, kBatches> batches_;
  std::uint64_t lines_ = 0;     // set with the last batch
  Batch* batch_ = nullptr;      // the batch being walked
  std::size_t index_ = 0;       // the next statement of batch_
  SlotRing ring_;               // last: it fills batches_ through fill()
};

}  // namespace ranvek::view
