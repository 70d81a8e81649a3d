/*
 * Packs the Reader's statements into fixed blocks of 64-bit words that a slot ring fills ahead of
 * the caller, and next unpacks them one at a time. fill and pack write records and next reads them
 * back in the same layout, so the two must change together. A plain three-number move takes four
 * words. Any other statement takes a full record holding its word, counts, offset, values, problem
 * view and the bytes of each present text. Unpacked texts point into the block's words, except the
 * problem, which points at the reader's own text.
 */
#include "view/read/statement_stream.h"

#include <bit>
#include <cstring>

namespace ranvek::view {
namespace {

// A record's first word: the statement's line, and whether it is a move of
// three numbers alone.
constexpr std::uint64_t kFull = 1;
constexpr std::size_t kTexts = 4;

// Rounds bytes up to whole words: 0 bytes give 0 words, 8 give 1, 9 give 2.
std::size_t wordsFor(std::size_t bytes) { return (bytes + 7) / 8; }

}  // namespace

// A text in memory of a block or less (the tests' and the fuzzer's) is read
// as it is taken: a thread would cost more than it gives.
StatementStream::StatementStream(TextInput& input, bool keepWritten)
    : reader_(input),
      keepWritten_(keepWritten),
      memory_(kBlocks * sizeof(Block)),
      blocks_(memory_.as<Block>()),
      ring_(kBlocks, &StatementStream::fill, this, !input.textOfAtMost(kBlockWords * sizeof(std::uint64_t))) {}

bool StatementStream::fill(void* self, std::size_t slot) {
  auto& stream = *static_cast<StatementStream*>(self);
  Block& block = stream.blocks_[slot];
  block.used = 0;
  Statement statement;
  // Stops while a full kLongestRecord still fits, so no pack can write past the block's words.
  while (block.used + kLongestRecord <= block.words.size()) {
    std::uint64_t line = 0;
    std::array<double, 3> move;
    // With written texts kept, every statement needs a full record, so the move fast path is
    // skipped.
    if (!stream.keepWritten_ && stream.reader_.nextMove(line, move)) {
      std::uint64_t* const out = block.words.data() + block.used;
      // A clear low bit marks the four-word move record.
      out[0] = line << 1;
      for (std::size_t i = 0; i < 3; ++i) out[1 + i] = std::bit_cast<std::uint64_t>(move[i]);
      block.used += 4;
      continue;
    }
    // At the end the reader's line count is saved and false ends the filling.
    if (!stream.reader_.next(statement)) {
      stream.lines_ = stream.reader_.lines();
      return false;
    }
    stream.pack(statement, block);
  }
  return true;
}

void StatementStream::pack(const Statement& statement, Block& block) const {
  std::uint64_t* const out = block.words.data() + block.used;
  // The same short record as fill's fast path; next rebuilds its major word as "GOTO" and its
  // offset as 0.
  if (statement.word == Word::Goto && statement.valueCount == 3 && !keepWritten_) {
    out[0] = statement.line << 1;
    for (std::size_t i = 0; i < 3; ++i) out[1 + i] = std::bit_cast<std::uint64_t>(statement.values[i]);
    block.used += 4;
    return;
  }
  const std::array<std::string_view, kTexts> texts = {statement.major, statement.text, statement.kind,
                                                      keepWritten_ ? statement.written : std::string_view{}};
  out[0] = statement.line << 1 | kFull;
  // For example, 2 values with only major and kind present give word | 2 << 8 | 1 << 16 | 1 << 18.
  out[1] = static_cast<std::uint64_t>(statement.word) | statement.valueCount << 8;
  for (std::size_t i = 0; i < kTexts; ++i) out[1] |= std::uint64_t{texts[i].size() > 0} << (16 + i);
  out[2] = statement.offset;
  std::size_t used = 3;
  for (std::size_t i = 0; i < statement.valueCount; ++i) out[used++] = std::bit_cast<std::uint64_t>(statement.values[i]);
  // The reader's reasons are texts of its own that last: only where they are.
  out[used++] = reinterpret_cast<std::uintptr_t>(statement.problem.data());
  out[used++] = statement.problem.size();
  for (const std::string_view text : texts) {
    if (text.empty()) continue;
    out[used++] = text.size();
    // Only size bytes are copied; next reads back exactly size bytes and skips the padding to the
    // word.
    std::memcpy(out + used, text.data(), text.size());
    used += wordsFor(text.size());
  }
  block.used += used;
}

bool StatementStream::next(Statement& statement) {
  // A block that holds no records is passed over, and another slot is taken.
  while (block_ == nullptr || at_ == block_->used) {
    std::size_t slot = 0;
    // When take yields no slot, the statements are over.
    if (!ring_.take(slot)) return false;
    block_ = &blocks_[slot];
    at_ = 0;
  }
  const std::uint64_t* const in = block_->words.data() + at_;
  statement.line = in[0] >> 1;
  if ((in[0] & kFull) == 0) {
    statement.word = Word::Goto;
    statement.offset = 0;  // wanted of no move
    statement.major = "GOTO";
    statement.text = statement.kind = statement.problem = statement.written = {};
    statement.valueCount = 3;
    for (std::size_t i = 0; i < 3; ++i) statement.values[i] = std::bit_cast<double>(in[1 + i]);
    at_ += 4;
    return true;
  }
  statement.word = static_cast<Word>(in[1] & 0xFF);
  statement.valueCount = (in[1] >> 8) & 0xFF;
  statement.offset = in[2];
  std::size_t used = 3;
  for (std::size_t i = 0; i < statement.valueCount; ++i) statement.values[i] = std::bit_cast<double>(in[used++]);
  // Rebuilt from the stored pointer, so it views the reader's text, not the block.
  statement.problem = {reinterpret_cast<const char*>(static_cast<std::uintptr_t>(in[used])), in[used + 1]};
  used += 2;
  const std::array<std::string_view*, kTexts> texts = {&statement.major, &statement.text, &statement.kind,
                                                      &statement.written};
  for (std::size_t i = 0; i < kTexts; ++i) {
    *texts[i] = {};
    // A text whose flag bit is clear stays empty.
    if ((in[1] >> (16 + i) & 1) == 0) continue;
    const std::size_t size = in[used++];
    *texts[i] = {reinterpret_cast<const char*>(in + used), size};
    used += wordsFor(size);
  }
  // Advances by the same word count that pack added for this record.
  at_ += used;
  return true;
}

}  // namespace ranvek::view
