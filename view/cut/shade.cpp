/*
 * Renders the simulated stock as two RGB pictures, a top view and an isometric view, and packs
 * each as a base64 PNG with numbered marks for the findings. A cell's colour is that of the slot
 * that last cut it, or grey if it was never cut. That colour is scaled by a light factor taken
 * from the slope of the heights around the cell. The top view samples every step-th cell and
 * repeats each sample zoom pixels. The isometric view projects each sampled cell's top and paints
 * its wall down to the stock's bottom, far cells first. makePanels renders both views on up to two
 * threads, then places the findings in the same pixel frames, scaled to page units.
 */
#include "view/cut/shade.h"

#include <algorithm>
#include <cmath>

#include "text/cp866.h"
#include "platform/parallel.h"
#include "png_writer.h"

namespace ranvek::view::cut {
namespace {

constexpr double kCos30 = 0.86602540378443864676;
// The light comes from the upper left of both views.
constexpr double kLightX = -0.40824829046386301637, kLightY = 0.40824829046386301637, kLightZ = 0.81649658092772603273;
// The least share of light any top face gets, so faces turned away from the light stay visible.
constexpr double kAmbient = 0.25;
// Isometric walls get this fixed share of the base colour instead of a light taken from the slope.
constexpr double kWallShade = 0.45;
constexpr std::array<std::uint8_t, 3> kUncut = {200, 200, 200};
constexpr std::array<std::uint8_t, 3> kPaper = {255, 255, 255};

std::string_view kTopTitle = "Заготовка после обработки: вид сверху"_cp866;
std::string_view kIsoTitle = "Заготовка после обработки: изометрия"_cp866;

using Colour = std::array<std::uint8_t, 3>;

// Reads the six hex digits that follow hex[0] as red, green and blue. The c | 0x20 makes upper-
// and lower-case letters both work. The string must be at least seven characters long. For
// example, the digits "1a" give 1*16 + 10 = 26.
Colour parseColour(std::string_view hex) {
  const auto digit = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
  Colour colour{};
  for (std::size_t k = 0; k < 3; ++k) {
    colour[k] = static_cast<std::uint8_t>(digit(hex[1 + 2 * k]) * 16 + digit(hex[2 + 2 * k]));
  }
  return colour;
}

// The colour of a cell's material: its last tool's, or the stock's own.
Colour baseColour(std::uint8_t cutBy) {
  // cutBy holds the slot plus one, with 0 meaning a cell that was never cut.
  if (cutBy == 0) return kUncut;
  const std::size_t slot = cutBy - 1u;
  // The paths: 0 before any tool, tool i as i + 1.
  return parseColour(toolColour(slot == Simulation::kNoTool ? 0 : slot + 1));
}

Colour shaded(Colour base, double light) {
  Colour c{};
  // Each channel is scaled and rounded. light is either in [kAmbient, 1] from lightAt or equal to
  // kWallShade, so channels stay within 0..255. For example, 200 * 0.45 gives 90.
  for (std::size_t k = 0; k < 3; ++k) c[k] = static_cast<std::uint8_t>(std::lround(base[k] * light));
  return c;
}

// Light on the top of cell (row, column), from the slope between the cells
// `step` away on either side.
double lightAt(const Simulation& s, std::size_t row, std::size_t column, std::size_t step) {
  const Grid& g = s.grid();
  const auto& h = s.heights();
  const auto at = [&](std::size_t r, std::size_t c) { return static_cast<double>(h[r * g.columns + c]); };
  // Neighbours are clamped to the field's edges, so edge cells use a shorter, one-sided
  // difference. A field one cell wide gets a slope of zero along that side.
  const std::size_t left = column >= step ? column - step : 0, right = std::min(column + step, g.columns - 1);
  const std::size_t down = row >= step ? row - step : 0, up = std::min(row + step, g.rows - 1);
  const double dx = right > left ? (at(row, right) - at(row, left)) / (static_cast<double>(right - left) * g.cell) : 0;
  const double dy = up > down ? (at(up, column) - at(down, column)) / (static_cast<double>(up - down) * g.cell) : 0;
  // The cosine between the surface normal (-dx, -dy, 1) and the light. A flat cell gets kLightZ,
  // so its light is 0.25 + 0.75 * 0.8165, about 0.862.
  const double lit = (-dx * kLightX - dy * kLightY + kLightZ) / std::sqrt(dx * dx + dy * dy + 1);
  return kAmbient + (1 - kAmbient) * std::max(0.0, lit);
}

void paint(ShadedImage& image, std::ptrdiff_t x, std::ptrdiff_t y, Colour c) {
  // Pixels outside the image are dropped, so the isometric blocks may overhang the edges.
  if (x < 0 || y < 0 || x >= image.width || y >= image.height) return;
  const auto at = (static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width) + static_cast<std::size_t>(x)) * 3;
  image.rgb[at] = c[0];
  image.rgb[at + 1] = c[1];
  image.rgb[at + 2] = c[2];
}

void blank(ShadedImage& image) {
  image.rgb.assign(static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 3, 0);
  for (std::size_t i = 0; i < image.rgb.size(); i += 3) std::copy(kPaper.begin(), kPaper.end(), image.rgb.begin() + static_cast<std::ptrdiff_t>(i));
}

// The isometric frame: page coordinates of a point in pixels.
struct IsoFrame {
  // lowH is the least horizontal coordinate and highV the highest elevation. This makes h and v
  // start at 0 at the left and top, with v growing downwards.
  double lowH = 0, highV = 0, perMm = 1;
  double h(double x, double y) const { return ((x - y) * kCos30 - lowH) * perMm; }
  double v(double x, double y, double z) const { return (highV - (z + (x + y) / 2)) * perMm; }
};

// The number of cells each sample stands for, so the longer side has at most size.most samples.
// For example, 5000 columns with most 2048 give ceil(5000/2048) = 3.
std::size_t topStep(const Grid& g, ImageSize size) {
  const std::size_t longer = std::max(g.columns, g.rows);
  const auto most = static_cast<std::size_t>(size.most);
  return (longer + most - 1) / most;
}

// Pixels a cell takes in the top view of a small field.
int topZoom(const Grid& g, ImageSize size) {
  // A field shorter than size.least is enlarged by a whole factor. For example, 100 cells with
  // least 512 give 5 pixels a cell.
  const std::size_t longer = std::max(g.columns, g.rows);
  const auto least = static_cast<std::size_t>(size.least);
  return longer >= least ? 1 : static_cast<int>(least / longer);
}

IsoFrame isoFrame(const Simulation& s, ImageSize size, int& width, int& height) {
  const StockPlan& p = s.plan();
  IsoFrame f;
  // The extremes come from the stock box's corners: h is least at (low.x, high.y) and greatest at
  // (high.x, low.y), and the elevation is greatest at the top corner of largest x and y.
  f.lowH = (p.low.x - p.high.y) * kCos30;
  const double highH = (p.high.x - p.low.y) * kCos30;
  f.highV = p.high.z + (p.high.x + p.high.y) / 2;
  const double lowV = p.low.z + (p.low.x + p.low.y) / 2;
  const double longer = std::max(highH - f.lowH, f.highV - lowV);
  // The 1e-9 floor keeps a flat stock from causing a division by zero.
  const double side = std::max(longer, 1e-9);
  // The scale is at least one pixel a cell and at least size.least across the longer side. It is
  // capped at size.most for that side, and the cap wins when these conflict.
  f.perMm = std::min(std::max(1 / p.cell, size.least / side), size.most / side);
  width = std::max(1, static_cast<int>(std::ceil((highH - f.lowH) * f.perMm)));
  height = std::max(1, static_cast<int>(std::ceil((f.highV - lowV) * f.perMm)));
  return f;
}

}  // namespace

ShadedImage shadeTop(const Simulation& s, ImageSize size) {
  const Grid& g = s.grid();
  const std::size_t step = topStep(g, size);
  const int zoom = topZoom(g, size);
  ShadedImage image;
  image.width = static_cast<int>((g.columns + step - 1) / step) * zoom;
  image.height = static_cast<int>((g.rows + step - 1) / step) * zoom;
  blank(image);
  for (int y = 0; y < image.height; ++y) {
    // Image row 0 is the field's highest row. y / zoom repeats each sample zoom times.
    const std::size_t row = g.rows - 1 - static_cast<std::size_t>(y / zoom) * step;
    for (int x = 0; x < image.width; ++x) {
      const std::size_t column = static_cast<std::size_t>(x / zoom) * step;
      paint(image, x, y, shaded(baseColour(s.cutBy()[row * g.columns + column]), lightAt(s, row, column, step)));
    }
  }
  return image;
}

ShadedImage shadeIsometric(const Simulation& s, ImageSize size) {
  const Grid& g = s.grid();
  ShadedImage image;
  const IsoFrame f = isoFrame(s, size, image.width, image.height);
  blank(image);
  // Cells smaller than a pixel are taken a square of them at a time, at most
  // the whole field: a cell of 1e-25 mm would make the share past what a
  // size_t holds, or infinite.
  const double largest = static_cast<double>(std::max(g.rows, g.columns));
  const auto step = static_cast<std::size_t>(std::fmax(1.0, std::fmin(std::floor(1 / (g.cell * f.perMm)), largest)));
  const double across = g.cell * static_cast<double>(step) * f.perMm;  // pixels
  // The half-extents of a sampled block's projected diamond. Each is at least half a pixel, so
  // every sampled cell paints at least one pixel.
  const double halfWide = std::max(0.5, kCos30 * across), halfTall = std::max(0.5, across / 2);
  const double bottom = s.plan().low.z;
  // From the far corner (largest X and Y) to the near one: nearer cells
  // paint over farther ones.
  for (std::size_t r = (g.rows - 1) / step + 1; r-- > 0;) {
    const std::size_t row = r * step;
    const double y = g.originY + (static_cast<double>(row) + 0.5) * g.cell;
    for (std::size_t c = (g.columns - 1) / step + 1; c-- > 0;) {
      const std::size_t column = c * step;
      const double x = g.originX + (static_cast<double>(column) + 0.5) * g.cell;
      const double z = s.heights()[row * g.columns + column];
      const Colour base = baseColour(s.cutBy()[row * g.columns + column]);
      const Colour top = shaded(base, lightAt(s, row, column, step));
      const Colour wall = shaded(base, kWallShade);
      // floor is where the stock's bottom projects under the cell. The wall runs from the lower
      // edge of the top face down to it.
      const double h = f.h(x, y), v = f.v(x, y, z), floor = f.v(x, y, bottom);
      const auto firstX = static_cast<std::ptrdiff_t>(std::floor(h - halfWide + 0.5));
      const auto lastX = static_cast<std::ptrdiff_t>(std::floor(h + halfWide - 0.5));
      const auto topY = static_cast<std::ptrdiff_t>(std::floor(v - halfTall + 0.5));
      const auto faceY = static_cast<std::ptrdiff_t>(std::floor(v + halfTall - 0.5));
      const auto floorY = static_cast<std::ptrdiff_t>(std::floor(floor + halfTall - 0.5));
      for (std::ptrdiff_t px = firstX; px <= lastX; ++px) {
        for (std::ptrdiff_t py = topY; py <= faceY; ++py) paint(image, px, py, top);
        for (std::ptrdiff_t py = faceY + 1; py <= floorY; ++py) paint(image, px, py, wall);
      }
    }
  }
  return image;
}

// Standard base64 with '=' padding: every three bytes become four digits. For example, five bytes
// give eight characters ending in one '='.
std::string base64(const std::vector<std::uint8_t>& bytes) {
  static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::uint32_t a = bytes[i];
    const std::uint32_t b = i + 1 < bytes.size() ? bytes[i + 1] : 0;
    const std::uint32_t c = i + 2 < bytes.size() ? bytes[i + 2] : 0;
    const std::uint32_t n = a << 16 | b << 8 | c;
    out += kDigits[n >> 18 & 63];
    out += kDigits[n >> 12 & 63];
    out += i + 1 < bytes.size() ? kDigits[n >> 6 & 63] : '=';
    out += i + 2 < bytes.size() ? kDigits[n & 63] : '=';
  }
  return out;
}

namespace {

// A panel's picture as PNG in base64, one panel a thread.
struct PanelWork {
  const Simulation& simulation;
  ImageSize size;
  std::array<ShadedImage, 2> images;
  std::array<std::string, 2>& data;

  static void run(void* self, unsigned worker) {
    auto& w = *static_cast<PanelWork*>(self);
    // Worker w renders panels w, w+2 and so on. With one worker it makes both panels; with two,
    // each makes one.
    for (unsigned k = worker; k < 2; k += 2) {
      ShadedImage& image = w.images[k];
      image = k == 0 ? shadeTop(w.simulation, w.size) : shadeIsometric(w.simulation, w.size);
      w.data[k] = base64(encodePng(image.rgb.data(), image.width, image.height));
    }
  }
};

}  // namespace

void makePanels(const Simulation& s, std::size_t firstNumber, ShadedPanels& out, ImageSize size) {
  PanelWork work{s, size, {}, out.data};
  runTogether(std::min(2u, processorCount()), PanelWork::run, &work);
  const Grid& g = s.grid();
  const StockPlan& p = s.plan();
  int isoWidth = 0, isoHeight = 0;
  const IsoFrame f = isoFrame(s, size, isoWidth, isoHeight);
  const std::array<std::string_view, 2> titles = {kTopTitle, kIsoTitle};
  // Pixels a millimetre in the top view: zoom pixels cover step cells. For example, cell 0.5, step
  // 3 and zoom 1 give 1/1.5, about 0.667.
  const double topPerMm = topZoom(g, size) / (g.cell * static_cast<double>(topStep(g, size)));
  for (std::size_t k = 0; k < 2; ++k) {
    const ShadedImage& image = work.images[k];
    // Scales each picture so that its longer side spans kPanelSize page units.
    const double unit = kPanelSize / std::max(image.width, image.height);  // page units a pixel
    out.marks[k].clear();
    for (std::size_t i = 0; i < s.findings().size(); ++i) {
      const Point w = s.findings()[i].where;
      const double x = k == 0 ? (w.x - p.low.x) * topPerMm : f.h(w.x, w.y);
      // Findings use the same pixel frames as the images. For the isometric view, z is clamped
      // into the stock's height range before projecting.
      const double y = k == 0 ? (p.high.y - w.y) * topPerMm : f.v(w.x, w.y, std::clamp(w.z, p.low.z, p.high.z));
      out.marks[k].push_back({x * unit, y * unit, firstNumber + i});
    }
    // The panel takes its picture and marks from out.data and out.marks, which makePanels has just
    // filled.
    out.panels[k] = {titles[k], out.data[k], image.width * unit, image.height * unit, out.marks[k]};
  }
}

}  // namespace ranvek::view::cut
