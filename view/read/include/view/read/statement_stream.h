// The statements of a CLS file read on a thread of their own, a block at a
// time, while the walk takes the ones read before; they come as the Reader
// gives them, in the same order.  A block holds each statement packed: a move
// in four words (its line and its three numbers), any other statement with
// its numbers and texts, so that little passes from the reading processor to
// the walking one.  Memory stays a few fixed blocks.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/large_buffer.h"
#include "platform/slot_ring.h"
#include "view/read/reader.h"

namespace ranvek::view {

class StatementStream {
 public:
  // `keepWritten`: the statements keep their texts as written too.
  StatementStream(TextInput& input, bool keepWritten);

  // The next statement into `statement`, its texts valid until the next
  // call; false at the end.
  bool next(Statement& statement);
  // The lines read, at the end.
  std::uint64_t lines() const { return lines_; }

 private:
  static constexpr std::size_t kBlocks = 8;
  static constexpr std::size_t kBlockWords = 1 << 14;
  // A statement with its longest texts: a block ends rather than run short.
  static constexpr std::size_t kLongestRecord = 5 + kMaxValues + 4 * (1 + (kStatementChars + 8) / 8);

  struct Block {
    std::array<std::uint64_t, kBlockWords> words;
    std::size_t used = 0;
  };

  // The next block into blocks_[slot], on the reading thread.
  static bool fill(void* self, std::size_t slot);
  void pack(const Statement& statement, Block& block) const;

  Reader reader_;
  bool keepWritten_ = false;
  LargeBuffer memory_;
  Block* blocks_;  // kBlocks of them, in memory_
  std::uint64_t lines_ = 0;      // set with the last block
  const Block* block_ = nullptr;  // the block being walked
  std::size_t at_ = 0;           // its next word
  SlotRing ring_;                // last: it fills blocks_ through fill()
};

}  // namespace ranvek::view
