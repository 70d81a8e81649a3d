// The texts of the path that the report, the picture and the page share:
// a line put together in fixed room, a finding and a tool described, a text
// from outside shown with its control characters as "?".
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "text/cp866.h"
#include "view/path/survey.h"

namespace ranvek {
class Console;
}

namespace ranvek::view {

// One line of text put together in fixed room; what does not fit is dropped.
class TextLine {
 public:
  TextLine& text(std::string_view text);
  // A text from outside (the CLS file): its control characters as "?".
  TextLine& shown(std::string_view text);
  TextLine& number(std::uint64_t value);
  TextLine& fixed(double value);  // "%.4f"
  TextLine& padTo(std::size_t column);
  std::string_view view() const { return {bytes_.data(), size_}; }
  void clear() { size_ = 0; }

 private:
  std::array<char, 512> bytes_{};
  std::size_t size_ = 0;
};

// Lines another part of the viewer adds to the report, before the checks.
class ReportSection {
 public:
  virtual ~ReportSection() = default;
  virtual void write(Console& console) const = 0;
};

// A text from outside, of any length (a file's name), with its control
// characters (C0 and DEL) as "?", as the picture shows them.
void writeShown(Console& console, std::string_view text);

// What a finding says after its line number (code page 866), for the report
// and the picture's list alike.
void describeFinding(const Finding& finding, TextLine& line);

// A tool's name from TOOL PATH/, and its TLDATA/ with the values, each or
// that it is missing (code page 866), for the report and the picture's legend.
void describeToolName(const ToolRecord& tool, TextLine& line);
void describeToolData(const ToolRecord& tool, TextLine& line);

// Before the count of what a list leaves out.
inline constexpr std::string_view kAndMore = "и ещё "_cp866;

}  // namespace ranvek::view
