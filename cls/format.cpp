#include "cls/format.h"

#include <array>
#include <charconv>
#include <cstring>

#include "platform/console.h"
#include "platform/text_file.h"

namespace ranvek {
namespace {

// Room for the longest statement: two tool values of up to 309 digits each
// and six single-precision values of up to 39 digits, with their decimals.
constexpr std::size_t kStatementRoom = 2048;

struct Sink {
  std::span<char> out;
  std::size_t size = 0;
  void put(std::string_view text) {
    const std::size_t n = std::min(text.size(), out.size() - size);
    std::memcpy(out.data() + size, text.data(), n);
    size += n;
  }
  std::span<char> rest() { return out.subspan(size); }
};

}  // namespace

std::size_t formatFixed4(std::span<char> out, double value) {
  const auto [end, error] = std::to_chars(out.data(), out.data() + out.size(), value, std::chars_format::fixed, 4);
  return error == std::errc{} ? static_cast<std::size_t>(end - out.data()) : 0;
}

std::size_t formatTo(std::span<char> out, std::string_view format, std::initializer_list<FormatArg> args,
                     LineEnd lineEnd) {
  Sink sink{out};
  const FormatArg* arg = args.begin();
  std::size_t i = 0;
  while (i < format.size()) {
    const char c = format[i];
    if (c == '\n' && lineEnd == LineEnd::CrLf) {
      sink.put("\r\n");
      ++i;
    } else if (c != '%') {
      const std::size_t next = std::min(format.find_first_of(lineEnd == LineEnd::CrLf ? "%\n" : "%", i), format.size());
      sink.put(format.substr(i, next - i));
      i = next;
    } else if (arg == args.end()) {
      break;  // a template with more conversions than values: stop
    } else if (format.substr(i, 4) == "%.4f") {
      sink.size += formatFixed4(sink.rest(), arg++->real);
      i += 4;
    } else if (format.substr(i, 2) == "%s") {
      sink.put(arg++->text);
      i += 2;
    } else {  // "%d" and "%i" write alike
      const auto [end, error] = std::to_chars(sink.rest().data(), sink.rest().data() + sink.rest().size(), arg++->integer);
      if (error == std::errc{}) sink.size = static_cast<std::size_t>(end - out.data());
      i += 2;
    }
  }
  return sink.size;
}

void writeStatement(TextOutput& output, std::string_view format, std::initializer_list<FormatArg> args) {
  std::array<char, kStatementRoom> line;
  output.write({line.data(), formatTo(line, format, args, LineEnd::CrLf)});
}

void print(Console& console, std::string_view format, std::initializer_list<FormatArg> args) {
  std::array<char, kStatementRoom> text;
  console.write({text.data(), formatTo(text, format, args, LineEnd::AsIs)});
}

}  // namespace ranvek
