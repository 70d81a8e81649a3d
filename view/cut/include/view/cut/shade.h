// The cut stock as pictures: the height field shaded under a light from a
// fixed direction, each cell in the colour of the tool that cut it last and
// the uncut top in grey, seen from above and in the isometric view of the
// path views; PNG, base64 for the SVG page.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "view/cut/simulation.h"
#include "view/layout/drawing.h"

namespace ranvek::view::cut {

// Along an image's longer side: no more than `most`, a small field drawn
// larger up to `least`.
struct ImageSize {
  int most = 1024;
  int least = 480;
};
inline constexpr double kPanelSize = 480;   // page units, the longer side

struct ShadedImage {
  int width = 0, height = 0;      // pixels
  std::vector<std::uint8_t> rgb;  // rows from the top
};

// The top view: a pixel for a cell or for a square of cells; row 0 at the
// stock's largest Y.
ShadedImage shadeTop(const Simulation& simulation, ImageSize size = {});
// The isometric view, as the path's isometric view turns it.
ShadedImage shadeIsometric(const Simulation& simulation, ImageSize size = {});

struct ShadedPanels {
  std::array<std::string, 2> data;  // base64 PNG
  std::array<std::vector<PanelMark>, 2> marks;
  std::array<ExtraPanel, 2> panels;
};

// Both views with the findings marked; `firstNumber` is the number of the
// simulation's first finding in the report.
void makePanels(const Simulation& simulation, std::size_t firstNumber, ShadedPanels& out, ImageSize size = {});

std::string base64(const std::vector<std::uint8_t>& bytes);

}  // namespace ranvek::view::cut
