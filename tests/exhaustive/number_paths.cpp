// The short number paths against the full conversions, over whole ranges:
//
//   number_paths_check format [LIMIT]   every float in -LIMIT..LIMIT (default
//                                       100000), widened: formatFixed4 against
//                                       std::to_chars "%.4f"
//   number_paths_check sums [COUNT]     COUNT random sums of two such floats
//                                       (default 10^8), the same comparison
//   number_paths_check parse [LIMIT]    every decimal text of 0 to 4 decimals
//                                       in -LIMIT..LIMIT: shortFloat against
//                                       std::from_chars to float
//
// Each prints how many values it compared and how many differed, and ends
// with status 1 on a difference.  Too slow for the test suite (minutes); the
// unit tests check slices of the same ranges.
#include <array>
#include <atomic>
#include <bit>
#include <charconv>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "text/format.h"
#include "text/numbers.h"

namespace {

struct Tally {
  std::atomic<std::uint64_t> compared{0};
  std::atomic<std::uint64_t> differed{0};
};

void report(std::string_view what, double value, std::string_view got, std::string_view want) {
  std::printf("DIFFERENCE %.*s %.17g: got \"%.*s\", want \"%.*s\"\n", static_cast<int>(what.size()), what.data(), value,
              static_cast<int>(got.size()), got.data(), static_cast<int>(want.size()), want.data());
}

bool sameFixed4(double value) {
  std::array<char, 400> got;
  std::array<char, 400> want;
  const std::size_t n = ranvek::formatFixed4(got, value);
  const auto [end, error] = std::to_chars(want.data(), want.data() + want.size(), value, std::chars_format::fixed, 4);
  const std::string_view expected(want.data(), error == std::errc{} ? static_cast<std::size_t>(end - want.data()) : 0);
  if (std::string_view(got.data(), n) == expected) return true;
  report("format", value, {got.data(), n}, expected);
  return false;
}

// Splits [0, count) among the threads of the machine.
template <typename Work>
void inParallel(std::uint64_t count, Work work) {
  const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
  std::vector<std::thread> running;
  for (unsigned t = 0; t < threads; ++t) {
    running.emplace_back([=] { work(count * t / threads, count * (t + 1) / threads); });
  }
  for (auto& thread : running) thread.join();
}

// Every float from +0 up to `limit` by its bits, and its negative.
void checkFormat(float limit, Tally& tally) {
  const std::uint64_t last = std::bit_cast<std::uint32_t>(limit);
  inParallel(last + 1, [&](std::uint64_t from, std::uint64_t to) {
    std::uint64_t compared = 0;
    std::uint64_t differed = 0;
    for (std::uint64_t bits = from; bits < to; ++bits) {
      const float value = std::bit_cast<float>(static_cast<std::uint32_t>(bits));
      differed += sameFixed4(value) ? 0 : 1;
      differed += sameFixed4(-value) ? 0 : 1;
      compared += 2;
    }
    tally.compared += compared;
    tally.differed += differed;
  });
}

// Sums of two floats of the range, as the centre of an arc is computed.
void checkSums(std::uint64_t count, float limit, Tally& tally) {
  const std::uint32_t last = std::bit_cast<std::uint32_t>(limit);
  inParallel(count, [&](std::uint64_t from, std::uint64_t to) {
    std::mt19937_64 random(from);
    std::uniform_int_distribution<std::uint32_t> bits(0, last);
    const auto pick = [&] {
      const float value = std::bit_cast<float>(bits(random));
      return random() % 2 == 0 ? value : -value;
    };
    std::uint64_t differed = 0;
    for (std::uint64_t i = from; i < to; ++i) {
      differed += sameFixed4(static_cast<double>(pick()) + static_cast<double>(pick())) ? 0 : 1;
    }
    tally.compared += to - from;
    tally.differed += differed;
  });
}

// Every text of `units` (in 10^-decimals) with that many decimals, both
// signs: "0.0005", "-12.5", "7" (no point when there are no decimals).
void checkParse(std::uint64_t limit, Tally& tally) {
  constexpr std::uint64_t kPowers[] = {1, 10, 100, 1000, 10000};
  for (int decimals = 0; decimals <= 4; ++decimals) {
    const std::uint64_t scale = kPowers[decimals];
    inParallel(limit * scale + 1, [&](std::uint64_t from, std::uint64_t to) {
      std::uint64_t differed = 0;
      std::array<char, 32 + ranvek::kNumberReadAhead> text{};
      for (std::uint64_t units = from; units < to; ++units) {
        // A place for the sign, the whole digits, the point and the decimals.
        char* p = std::to_chars(text.data() + 1, text.data() + 24, units / scale).ptr;
        if (decimals > 0) {
          *p++ = '.';
          std::uint64_t fraction = units % scale;
          for (int d = decimals - 1; d >= 0; --d, fraction /= 10) p[d] = static_cast<char>('0' + fraction % 10);
          p += decimals;
        }
        *p = '\0';
        for (const char sign : {'+', '-'}) {
          const char* start = sign == '+' ? text.data() + 1 : text.data();
          text[0] = '-';
          const auto length = static_cast<std::size_t>(p - start);
          float want = 0;
          std::from_chars(start[0] == '-' ? start + 1 : start, p, want);
          if (start[0] == '-') want = -want;
          float got = 42.0f;
          const std::size_t taken = ranvek::shortFloat(start, 19, got);
          // The short path may decline (the full conversion then decides);
          // where it takes the number it must take all of it, exactly.
          if (taken != 0 && (taken != length || std::bit_cast<std::uint32_t>(got) != std::bit_cast<std::uint32_t>(want))) {
            ++differed;
            std::printf("DIFFERENCE parse \"%s\": got %.9g (%zu bytes), want %.9g\n", start, static_cast<double>(got),
                        taken, static_cast<double>(want));
          }
          float full = 42.0f;
          if (!ranvek::convertFloat({start, length}, full) ||
              std::bit_cast<std::uint32_t>(full) != std::bit_cast<std::uint32_t>(want)) {
            ++differed;
            std::printf("DIFFERENCE convertFloat \"%s\"\n", start);
          }
        }
      }
      tally.compared += 2 * (to - from);
      tally.differed += differed;
    });
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view mode = argc > 1 ? argv[1] : "";
  Tally tally;
  if (mode == "format") {
    checkFormat(argc > 2 ? std::strtof(argv[2], nullptr) : 100000.0f, tally);
  } else if (mode == "sums") {
    checkSums(argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 100000000, 100000.0f, tally);
  } else if (mode == "parse") {
    checkParse(argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 100000, tally);
  } else {
    std::fprintf(stderr, "usage: number_paths_check format|sums|parse [LIMIT or COUNT]\n");
    return 2;
  }
  std::printf("%.*s: %" PRIu64 " values compared, %" PRIu64 " differed\n", static_cast<int>(mode.size()), mode.data(),
              tally.compared.load(), tally.differed.load());
  return tally.differed == 0 ? 0 : 1;
}
