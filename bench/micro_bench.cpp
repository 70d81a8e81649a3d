// Micro-benchmarks of the per-block work: the word scanner, the block reader
// and the "%.4f" number format, on blocks of the kind a CAM system posts.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "cls/statements.h"
#include "decode/block_reader.h"
#include "decode/scan_word.h"
#include "platform/text_file.h"
#include "text/format.h"

namespace ranvek {
namespace {

// Sample lines of a posted program: moves with and without a G word, a feed, an arc with centres,
// a setup block, a tool change and a comment.
constexpr std::string_view kBlocks[] = {
    "N14 G1 X0.299 Y0.127 Z-1.912\n",
    "N16 G1 X0.707 Y0.135 Z-1.812\n",
    "N24 G1 X2.298 Y0.136 Z-1.429 F800.\n",
    "N28 G3 X3.028 Y0.131 Z-1.257 I2.823 J0.825\n",
    "N30 X123.3615 Y87.1275 Z-0.18\n",
    "N2 G90 G54 G17 G40\n",
    "N6 T1 M6\n",
    "(SURFACE FINISHING, SEED 7)\n",
};

constexpr std::size_t kBlockCount = std::size(kBlocks);

std::size_t totalBytes() {
  std::size_t bytes = 0;
  for (const std::string_view block : kBlocks) bytes += block.size();
  return bytes;
}

void BM_ScanWord(benchmark::State& state) {
  // K occurs in no sample line, so its scans time a miss over the whole line.
  constexpr char kLetters[] = {'X', 'Y', 'Z', 'I', 'J', 'K', kCyrillicTe, 'T', 'F', 'G'};
  // Zero-filled buffers leave a NUL after each copied line, since scanWord is given no length.
  std::array<std::array<char, kLineChars + 2>, kBlockCount> lines{};
  for (std::size_t i = 0; i < kBlockCount; ++i) std::memcpy(lines[i].data(), kBlocks[i].data(), kBlocks[i].size());
  std::array<char, 20> text{};
  // Every line is scanned for every letter: 8 lines by 10 letters gives 80 scans per iteration,
  // the item count reported below.
  for (auto _ : state) {
    for (const auto& line : lines) {
      for (const char letter : kLetters) benchmark::DoNotOptimize(scanWord(line.data(), letter, text));
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(totalBytes()));
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(kBlockCount * std::size(kLetters)));
}
BENCHMARK(BM_ScanWord);

void BM_ReadBlock(benchmark::State& state) {
  constexpr SinglePoint kApproach{0.0f, 0.0f, 100.0f};
  std::array<char, kLineBuffer> line{};
  // The modal state starts at the widened approach point and carries over between blocks and
  // iterations, as in a real conversion.
  Modal modal{.position = widen(kApproach)};
  Block words;
  for (auto _ : state) {
    for (const std::string_view block : kBlocks) {
      std::memcpy(line.data(), block.data(), block.size());
      // The buffer is reused, so the NUL cuts off what a longer earlier line left behind.
      line[block.size()] = '\0';
      readBlock(line.data(), kApproach, modal, words);
      benchmark::DoNotOptimize(modal.position);
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(totalBytes()));
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(kBlockCount));
}
BENCHMARK(BM_ReadBlock);

// Coordinates as the block reader stores them: single precision, widened.
constexpr double kValues[] = {
    0.299f, -1.912f, 123.3615f, 87.1275f, -0.18f, 2.823f, 0.0f, 1200.0f, 239.9996f, -0.00004f, 10.0, 5.830951894845301,
};

void BM_FormatFixed4(benchmark::State& state) {
  std::array<char, 64> text{};
  for (auto _ : state) {
    // 0.0 takes the zero shortcut, while whole values such as 10.0 and 1200.0 have a non-negative
    // exponent and take the 128-bit path.
    for (const double value : kValues) benchmark::DoNotOptimize(formatFixed4(text, value));
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(std::size(kValues)));
}
BENCHMARK(BM_FormatFixed4);

// The most frequent statement, a move with three values, written as the
// converter writes it: into the CLS file's buffer, here drained to /dev/null.
void BM_WriteMove(benchmark::State& state) {
  // A failed open skips the benchmark with an error instead of timing nothing.
  std::FILE* sink = openForWriting("/dev/null");
  if (sink == nullptr) {
    state.SkipWithError("cannot open /dev/null");
    return;
  }
  TextOutput output(sink);
  for (auto _ : state) {
    // Three consecutive values make one move: 12 values give 10 moves per iteration.
    for (std::size_t i = 0; i + 2 < std::size(kValues); ++i) {
      // Each move reserves room in the output buffer and commits it, as the converter's statements
      // do.
      writeStatement(output, kPointStatement, {kGoto, kValues[i], kValues[i + 1], kValues[i + 2]});
    }
  }
  output.close();
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(std::size(kValues) - 2));
}
BENCHMARK(BM_WriteMove);

}  // namespace
}  // namespace ranvek

BENCHMARK_MAIN();
