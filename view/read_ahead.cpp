#include "view/read_ahead.h"

namespace ranvek::view {
namespace {

// A view copied into the batch's room, which it then denotes.
std::string_view keep(std::string_view text, char* room, std::size_t& used) {
  if (text.empty()) return {};
  text.copy(room + used, text.size());
  const std::string_view kept(room + used, text.size());
  used += text.size();
  return kept;
}

}  // namespace

ReadAhead::ReadAhead(TextInput& input, bool keepWritten)
    : reader_(input), keepWritten_(keepWritten), ring_(kBatches, &ReadAhead::fill, this) {}

bool ReadAhead::fill(void* self, std::size_t slot) {
  auto& ahead = *static_cast<ReadAhead*>(self);
  Batch& batch = ahead.batches_[slot];
  batch.count = 0;
  std::size_t used = 0;
  while (batch.count < kBatchStatements && used + kLongestTexts <= batch.texts.size()) {
    if (batch.made == batch.count) new (batch.room.data() + batch.made++ * sizeof(Statement)) Statement;
    Statement& statement = batch.at(batch.count);
    if (!ahead.reader_.next(statement)) {
      ahead.lines_ = ahead.reader_.lines();
      return false;
    }
    ++batch.count;
    statement.written = ahead.keepWritten_ ? keep(statement.written, batch.texts.data(), used) : std::string_view{};
    // The texts point into the reader's buffers, which the next statement
    // overwrites.  A move's major word is all of most files.
    if (statement.word == Word::Goto) {
      statement.major = "GOTO";
      continue;
    }
    statement.major = keep(statement.major, batch.texts.data(), used);
    statement.text = keep(statement.text, batch.texts.data(), used);
    statement.kind = keep(statement.kind, batch.texts.data(), used);
  }
  return true;
}

const Statement* ReadAhead::next() {
  while (batch_ == nullptr || index_ == batch_->count) {
    std::size_t slot = 0;
    if (!ring_.take(slot)) return nullptr;
    batch_ = &batches_[slot];
    index_ = 0;
  }
  return &batch_->at(index_++);
}

}  // namespace ranvek::view
