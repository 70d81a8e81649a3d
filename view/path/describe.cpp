/*
 * Builds the texts that describe findings and tools into a TextLine, a fixed 512-byte buffer that
 * drops whatever does not fit. checkText gives each check's leading phrase, and describeFinding
 * appends the numbers or the reason that check carries. Text that comes from the file goes through
 * shown() or writeShown, which replace control bytes with '?'. writeShown streams text of any
 * length to a console in 256-byte pieces.
 */
#include "view/path/describe.h"

#include <algorithm>
#include <charconv>

#include "platform/console.h"
#include "text/cp866.h"
#include "text/format.h"

namespace ranvek::view {
namespace {

// Phrases ending in a space or colon are followed by what describeFinding appends; a check value
// not listed gives an empty text.
std::string_view checkText(Check check) {
  switch (check) {
    case Check::EndOffCircle: return "конец дуги не на её окружности, отклонение "_cp866;
    case Check::ZeroRadius: return "дуга радиуса 0"_cp866;
    case Check::RadiusDisagrees: return "радиус CIRCLE/ не равен расстоянию от начальной точки до центра: "_cp866;
    case Check::ArcWithoutEnd: return "за CIRCLE/ нет GOTO/ с концом дуги"_cp866;
    case Check::BadAxis: return "ось CIRCLE/ нулевой длины"_cp866;
    case Check::MotionBeforeTool: return "движение до первого инструмента (TOOL PATH/, TLDATA/)"_cp866;
    case Check::Incomplete: return "файл не кончается END-OF-PATH: он неполный"_cp866;
    case Check::AfterEnd: return "файл продолжается после END-OF-PATH"_cp866;
    case Check::Unreadable: return "строка не прочитана: "_cp866;
    case Check::HolderTouches: return "держатель касается материала"_cp866;
    case Check::ShankTouches: return "хвостовик касается материала"_cp866;
    case Check::CutsUndescribed: return "инструмент без TLDATA/ снимает материал"_cp866;
  }
  return {};
}

// The cast keeps bytes 0x80 and above, the code page 866 letters, from reading as negative and
// being replaced.
bool isControl(char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }

}  // namespace

TextLine& TextLine::text(std::string_view text) {
  // copy takes at most the room left, so size_ never passes bytes_.size(); with 510 bytes used,
  // appending "abcd" adds only "ab".
  size_ += text.copy(bytes_.data() + size_, bytes_.size() - size_);
  return *this;
}

TextLine& TextLine::shown(std::string_view text) {
  // Only the bytes this call appended are replaced, so earlier text keeps its bytes as they were.
  const std::size_t start = size_;
  this->text(text);
  std::replace_if(bytes_.begin() + static_cast<std::ptrdiff_t>(start), bytes_.begin() + static_cast<std::ptrdiff_t>(size_),
                  isControl, '?');
  return *this;
}

void writeShown(Console& console, std::string_view text) {
  while (!text.empty()) {
    std::array<char, 256> piece;
    // A 600-byte text goes out as pieces of 256, 256 and 88 bytes.
    const std::size_t size = text.copy(piece.data(), piece.size());
    std::replace_if(piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(size), isControl, '?');
    console.write({piece.data(), size});
    text.remove_prefix(size);
  }
}

TextLine& TextLine::number(std::uint64_t value) {
  // Twenty-four chars hold the 20 digits of the largest uint64, so to_chars has room for any
  // value.
  std::array<char, 24> digits;
  const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), value).ptr;
  return text({digits.data(), static_cast<std::size_t>(end - digits.data())});
}

void describeToolName(const ToolRecord& tool, TextLine& line) {
  line.shown(tool.named ? tool.name.view() : "без TOOL PATH/"_cp866);
}

void describeToolData(const ToolRecord& tool, TextLine& line) {
  if (tool.kind.size == 0) {
    line.text("без TLDATA/"_cp866);
    return;
  }
  line.text("TLDATA/").text(tool.kind.view());
  // Each TLDATA/ value follows a space, written with four decimals by fixed().
  for (std::size_t k = 0; k < tool.valueCount; ++k) line.text(" ").fixed(tool.values[k]);
}

TextLine& TextLine::fixed(double value) {
  // 340 chars leave room for the largest double in fixed notation: 309 integer digits, a sign, a
  // point and four decimals.
  std::array<char, 340> digits;
  return text({digits.data(), formatFixed4(digits, value)});
}

TextLine& TextLine::padTo(std::size_t column) {
  while (size_ < column && size_ < bytes_.size()) bytes_[size_++] = ' ';
  return *this;
}

void describeFinding(const Finding& finding, TextLine& line) {
  line.text(checkText(finding.check));
  switch (finding.check) {
    case Check::EndOffCircle:
      // measured holds the end's distance from the circle and expected holds the radius.
      line.fixed(finding.measured).text(" мм (радиус "_cp866).fixed(finding.expected).text(")");
      break;
    case Check::RadiusDisagrees:
      // The CIRCLE/ radius comes first, then the start's actual distance from the centre.
      line.fixed(finding.expected).text(" и "_cp866).fixed(finding.measured);
      break;
    case Check::Unreadable:
      line.text(finding.problem);
      break;
    case Check::HolderTouches:
    case Check::ShankTouches:
    case Check::CutsUndescribed:
      // The tool's number (0: before any tool, below 0: one not listed) and
      // the moves that do it.
      if (finding.expected > 0) line.text(", инструмент "_cp866).number(static_cast<std::uint64_t>(finding.expected));
      if (finding.expected == 0) line.text(", до первого инструмента"_cp866);
      line.text(", ходов: "_cp866).number(static_cast<std::uint64_t>(finding.measured));
      break;
    default:
      break;
  }
}

}  // namespace ranvek::view
