// What every drawing of a path shares besides the views' places: the tools'
// colours, the pictures made elsewhere (the cut stock) shown below the
// views, and code page 866 text written as UTF-8 into a document.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string_view>

namespace ranvek {
class TextOutput;
}

namespace ranvek::view {

// The colours of the paths: the first draws moves before any tool, the tools
// take the others in turn.  No red: red marks the findings.
inline constexpr std::array<std::string_view, 10> kColours = {"#7f7f7f", "#1f77b4", "#2ca02c", "#9467bd", "#8c564b",
                                                              "#e377c2", "#17becf", "#bcbd22", "#393b79", "#637939"};
constexpr std::size_t colourOf(std::size_t tool) { return tool == 0 ? 0 : 1 + (tool - 1) % (kColours.size() - 1); }

// The colour a tool's path is drawn in: 0 before any tool, then 1, 2, ...
std::string_view toolColour(std::size_t tool);

// A picture made elsewhere (the cut stock) placed below the views: an image
// given as base64 PNG data, its size in page units, and numbered marks at
// places on it (page units from its top left corner).
struct PanelMark {
  double x = 0, y = 0;
  std::size_t number = 0;
};
struct ExtraPanel {
  std::string_view title;  // code page 866
  std::string_view base64Png;
  double width = 0, height = 0;
  std::span<const PanelMark> marks;
};

// Code page 866 text as UTF-8 for a document, with the characters XML
// reserves escaped; a control character or one the table lacks becomes '?'.
void writeXmlText(TextOutput& output, std::string_view cp866);
// The UTF-8 of one code page 866 byte beyond ASCII; '?' for one the table lacks.
std::string_view cp866Utf8(unsigned char c);

}  // namespace ranvek::view
