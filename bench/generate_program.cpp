// Writes a large control program of the kind a CAM system posts for 3D
// surfacing, and the operator's answers that convert it, the same for a seed:
//
//   ranvek_generate --blocks N [--seed S] [--crlf] --out NAME.UP --answers FILE
//
// The program: a header, then six tools, each finishing its share of a wavy
// surface in raster passes: G1 moves with X Y Z of three or four decimals,
// block numbers, a feed word now and then, G2/G3 turn-arounds with I J (the
// centres absolute, as НЕЙРОН reads them) and a tool change with a T word
// every sixth of the program.  The answers pick НЕЙРОН and describe the tools.
#include <charconv>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

constexpr int kTools = 6;
constexpr double kPartLength = 240.0;  // X extent of a pass, mm
constexpr double kPartWidth = 160.0;   // Y extent of the surface, mm
constexpr double kStep = 0.35;         // distance between points along a pass
constexpr double kStepOver = 0.4;      // distance between passes
constexpr double kSafeZ = 50.0;
constexpr int kBlockNumberStep = 2;
constexpr int kFeedEvery = 97;         // a feed word on about one block in this many
constexpr int kArcEvery = 41;          // an arc inside a pass on about one block in this many

// splitmix64: the same numbers on every platform and library.
struct Random {
  std::uint64_t state;
  std::uint64_t next() {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  double unit() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }
  int below(int n) { return static_cast<int>(next() % static_cast<std::uint64_t>(n)); }
};

double surface(double x, double y, int tool) {
  const double depth = 1.5 + 0.5 * tool;
  return -depth + 3.0 * std::sin(x / 23.0) * std::cos(y / 17.0) + 0.8 * std::sin((x + y) / 7.0);
}

class Writer {
 public:
  Writer(std::FILE* file, bool crlf) : file_(file), crlf_(crlf) {}

  void begin() { size_ = 0; }
  void text(std::string_view t) {
    std::memcpy(line_ + size_, t.data(), t.size());
    size_ += t.size();
  }
  void blockNumber(long long n) {
    text("N");
    integer(n);
  }
  void integer(long long n) {
    size_ = static_cast<std::size_t>(std::to_chars(line_ + size_, line_ + sizeof line_, n).ptr - line_);
  }
  // A coordinate word with three or four decimals, trailing zeros dropped as
  // many posts do, but always with a full stop.
  void word(char letter, double value, int decimals) {
    line_[size_++] = ' ';
    line_[size_++] = letter;
    const double scale = decimals == 3 ? 1000.0 : 10000.0;
    long long fixed = std::llround(value * scale);
    if (fixed < 0) {
      line_[size_++] = '-';
      fixed = -fixed;
    }
    const long long unit = static_cast<long long>(scale);
    integer(fixed / unit);
    long long fraction = fixed % unit;
    line_[size_++] = '.';
    int digits = decimals;
    while (digits > 0 && fraction % 10 == 0) {
      fraction /= 10;
      --digits;
    }
    for (int d = digits - 1; d >= 0; --d) {
      line_[size_ + static_cast<std::size_t>(d)] = static_cast<char>('0' + fraction % 10);
      fraction /= 10;
    }
    size_ += static_cast<std::size_t>(digits);
  }
  void end() {
    if (crlf_) line_[size_++] = '\r';
    line_[size_++] = '\n';
    std::fwrite(line_, 1, size_, file_);
    ++blocks_;
  }
  long long blocks() const { return blocks_; }

 private:
  std::FILE* file_;
  bool crlf_;
  char line_[256];
  std::size_t size_ = 0;
  long long blocks_ = 0;
};

struct Options {
  long long blocks = 1000;
  std::uint64_t seed = 1;
  bool crlf = false;
  const char* out = nullptr;
  const char* answers = nullptr;
};

[[noreturn]] void usage() {
  std::fprintf(stderr, "usage: ranvek_generate --blocks N [--seed S] [--crlf] --out NAME.UP --answers FILE\n");
  std::exit(2);
}

Options parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    const auto value = [&]() -> const char* {
      if (i + 1 >= argc) usage();
      return argv[++i];
    };
    if (a == "--blocks") {
      o.blocks = std::atoll(value());
    } else if (a == "--seed") {
      o.seed = std::strtoull(value(), nullptr, 10);
    } else if (a == "--crlf") {
      o.crlf = true;
    } else if (a == "--out") {
      o.out = value();
    } else if (a == "--answers") {
      o.answers = value();
    } else {
      usage();
    }
  }
  if (o.out == nullptr || o.answers == nullptr || o.blocks < 1) usage();
  return o;
}

// Kind 1 (mill: diameter, corner radius, L, b, a) for most tools, kind 2
// (barrel: D, R, R1, R2, L, FL, Y, SD) for every third.
void writeAnswers(const Options& o, Random& random) {
  std::FILE* file = std::fopen(o.answers, "wb");
  if (file == nullptr) {
    std::perror(o.answers);
    std::exit(1);
  }
  const char* slash = std::strrchr(o.out, '/');
  std::fprintf(file, "%s\n1\n0 0 100\n", slash != nullptr ? slash + 1 : o.out);
  for (int tool = 1; tool <= kTools; ++tool) {
    const int diameter = 4 + 2 * random.below(8);
    if (tool % 3 == 0) {
      std::fprintf(file, "2 %d %d %d %d %d %d %d %d\n", diameter, 5 * diameter, diameter / 4, diameter / 4,
                   60 + 5 * tool, 2 * diameter, diameter, diameter);
    } else {
      std::fprintf(file, "1 %d %d.5 %d 0 0\n", diameter, diameter / 4, 50 + 5 * tool);
    }
  }
  std::fclose(file);
}

void writeProgram(const Options& o, Random& random) {
  std::FILE* file = std::fopen(o.out, "wb");
  if (file == nullptr) {
    std::perror(o.out);
    std::exit(1);
  }
  static char buffer[1 << 16];
  std::setvbuf(file, buffer, _IOFBF, sizeof buffer);
  Writer w(file, o.crlf);
  long long n = 0;
  const auto number = [&] {
    n += kBlockNumberStep;
    w.begin();
    w.blockNumber(n);
  };

  w.begin();
  w.text("%");
  w.end();
  w.begin();
  w.text("(SURFACE FINISHING, SEED ");
  w.integer(static_cast<long long>(o.seed % 1000000));
  w.text(")");
  w.end();
  number();
  w.text(" G90 G54 G17 G40");
  w.end();

  const long long perTool = o.blocks / kTools;
  for (int tool = 1; tool <= kTools; ++tool) {
    const long long last = tool == kTools ? o.blocks - 1 : tool * perTool;
    // The tool first: a move before the first T word would load a tool of
    // its own, one more tool dialogue than the answers describe.
    number();
    w.text(" T");
    w.integer(tool);
    w.text(" M6");
    w.end();
    number();
    w.text(" S");
    w.integer(6000 + 1000 * tool);
    w.text(" M3");
    w.end();
    number();
    w.text(" G0 Z");
    w.integer(static_cast<long long>(kSafeZ));
    w.text(".");
    w.end();

    const int decimals = 3 + random.below(2);
    double y = random.unit() * kStepOver;
    double x = 0.0;
    int direction = 1;
    number();
    w.text(" G0");
    w.word('X', x, decimals);
    w.word('Y', y, decimals);
    w.end();
    number();
    w.text(" G1");
    w.word('Z', surface(x, y, tool) + 1.0, decimals);
    w.text(" F400.");
    w.end();

    while (w.blocks() < last) {
      const double nextX = x + direction * kStep * (0.8 + 0.4 * random.unit());
      if (nextX < 0.0 || nextX > kPartLength) {
        // Turn around at the end of a pass: a half circle to the next pass.
        const double nextY = y + kStepOver > kPartWidth ? kStepOver * random.unit() : y + kStepOver;
        number();
        w.text(direction > 0 ? " G3" : " G2");
        w.word('X', x, decimals);
        w.word('Y', nextY, decimals);
        w.word('I', x, decimals);
        w.word('J', (y + nextY) / 2.0, decimals);
        w.end();
        y = nextY;
        direction = -direction;
        continue;
      }
      number();
      if (random.below(kArcEvery) == 0) {
        // A short arc along the pass, centre beside it.
        const double midX = (x + nextX) / 2.0;
        w.text(random.below(2) == 0 ? " G2" : " G3");
        w.word('X', nextX, decimals);
        w.word('Y', y, decimals);
        w.word('Z', surface(nextX, y, tool), decimals);
        w.word('I', midX, decimals);
        w.word('J', y + 0.05 + random.unit(), decimals);
      } else {
        w.text(" G1");
        w.word('X', nextX, decimals);
        w.word('Y', y + 0.01 * (random.unit() - 0.5), decimals);
        w.word('Z', surface(nextX, y, tool), decimals);
      }
      if (random.below(kFeedEvery) == 0) {
        w.text(" F");
        w.integer(800 + 100 * random.below(12));
        w.text(".");
      }
      w.end();
      x = nextX;
    }
  }
  number();
  w.text(" G0 Z");
  w.integer(static_cast<long long>(kSafeZ));
  w.text(". M30");
  w.end();
  if (std::fclose(file) != 0) {
    std::perror(o.out);
    std::exit(1);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const Options o = parse(argc, argv);
  Random random{o.seed};
  writeAnswers(o, random);
  writeProgram(o, random);
  return 0;
}
