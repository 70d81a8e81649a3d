// Fuzz target: ranvek-view over any bytes as a CLS file.
//
// Input: the whole CLS file.  The passes run as the program runs them with
// --cut: the reader and the checks into the path table, the survey from it, the stock cut by the
// tools (a small field: its cell and whether the stock is given follow the
// file's first byte), then the picture with the cut stock's panels and the
// page into a buffer, and the report to a sink.  After every run the target
// checks what a user relies on: a picture that is one whole SVG document with
// no coordinate lost to infinity or NaN, a page whose script elements are all
// its own (no text ends one early), a finding for every unreadable line, a
// survey the report can print, and a field whose every cell lies between the
// stock's bottom and top with the volume taken never below 0.  The picture
// is drawn from the path table, and again from the file's statements as they
// are read: the two must be the same bytes.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz/check.h"
#include "platform/console.h"
#include "platform/text_file.h"
#include "view/page/page.h"
#include "view/cut/shade.h"
#include "view/cut/simulation.h"
#include "view/picture/picture.h"
#include "view/read/reader.h"
#include "view/program/report.h"
#include "view/path/survey.h"
#include "view/path/table.h"

namespace {

constexpr double kTolerance = 0.01;
constexpr std::size_t kPictureRoom = 1 << 24;
std::array<char, kPictureRoom> pictureBuffer;
std::FILE* consoleSink = nullptr;
std::array<char, kPictureRoom> walkedBuffer;

// The large objects live in static storage, made anew for every run: a heap
// block of this size costs the sanitizers' allocator a mapping each time.
std::optional<ranvek::TextInput> input;
std::optional<ranvek::view::PathTable> table;
std::optional<ranvek::view::Survey> survey;
std::optional<ranvek::TextOutput> output;
std::optional<ranvek::view::Picture> picture;
std::optional<ranvek::view::Page> page;
std::optional<ranvek::view::cut::StockSurvey> stock;
std::optional<ranvek::view::cut::Simulation> simulation;
std::optional<ranvek::view::cut::ShadedPanels> panels;
// At most this many cells along a side of the fuzzed field.
constexpr unsigned kFuzzCells = 48;

std::uint64_t walk(std::string_view cls, ranvek::view::PathSink& sink) {
  input.emplace(cls);
  return ranvek::view::walkStatements(*input, sink, kTolerance);
}

// The picture drawn from the file's statements as they are read, into
// walkedBuffer: the table's replay must give the same bytes.  Empty when it
// could not be written whole.
std::string_view drawnFromTheFile(std::string_view cls, std::span<const ranvek::view::ExtraPanel> shown) {
  std::FILE* target = fmemopen(walkedBuffer.data(), walkedBuffer.size(), "w");
  FUZZ_CHECK(target != nullptr);
  std::optional<ranvek::TextOutput> out(std::in_place, target);
  std::optional<ranvek::view::Picture> drawing(std::in_place, *out, *survey, "fuzz.cls");
  drawing->addPanels(shown);
  drawing->begin();
  walk(cls, *drawing);
  drawing->end();
  const bool whole = out->flush();
  const long size = std::ftell(target);
  out->close();
  return whole && size > 0 ? std::string_view(walkedBuffer.data(), static_cast<std::size_t>(size)) : std::string_view{};
}

// Inside the tags every number is a page coordinate or a size, a few digits
// long: infinity or NaN would come out as "inf", "nan" or some 19 digits.
// (The texts between the tags may hold anything the CLS file holds, and an
// embedded picture's data anything base64 spells.)
bool numbersInTagsAreSane(std::string_view svg) {
  bool inTag = false;
  std::size_t digits = 0;
  for (std::size_t i = 0; i < svg.size(); ++i) {
    const char c = svg[i];
    if (c == '<' || c == '>') inTag = c == '<';
    if (!inTag) continue;
    // An embedded picture's data is letters and digits of base64, no number.
    if (svg.substr(i, 11) == "href=\"data:") {
      i = svg.find('"', i + 6);
      if (i == std::string_view::npos) return false;
      continue;
    }
    digits = c >= '0' && c <= '9' ? digits + 1 : 0;
    if (digits > 9) return false;
    const std::string_view next = svg.substr(i, 3);
    if (next == "nan" || next == "inf") return false;
  }
  return true;
}

std::size_t occurrences(std::string_view text, std::string_view part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string_view::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

bool finite(const ranvek::view::Point& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  consoleSink = std::fopen("/dev/null", "w");
  if (consoleSink == nullptr) {
    std::perror("ranvek fuzz: /dev/null");
    std::exit(1);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ranvek::view;
  const std::string_view cls(reinterpret_cast<const char*>(data), size);
  table.emplace();
  input.emplace(cls);
  readPath(*input, kTolerance, *table);
  const std::uint64_t lines = table->lines();
  survey.emplace(table->counts());
  table->replay(*survey);
  stock.emplace();
  table->replay(*stock);
  FUZZ_CHECK(survey->byCheck[static_cast<std::size_t>(Check::Unreadable)] == survey->unreadable);
  FUZZ_CHECK(std::isfinite(survey->totalLength) && survey->totalLength >= 0);
  FUZZ_CHECK(survey->box.empty || (finite(survey->box.low) && finite(survey->box.high)));

  // The stock: from the motion, or the motion's box given as --stock would
  // give it; cells enough for a few dozen along the longer side.
  namespace cut = ranvek::view::cut;
  cut::CutOptions options;
  const unsigned choice = size > 0 ? data[0] : 0;
  if ((choice & 1) != 0 && !survey->box.empty) {
    const auto keep = [](double v) { return std::clamp(v, -1e5, 1e5); };
    options.stockGiven = true;
    options.stockLow = {keep(survey->box.low.x), keep(survey->box.low.y), keep(survey->box.low.z)};
    options.stockHigh = {keep(survey->box.high.x) + 1, keep(survey->box.high.y) + 1, keep(survey->box.high.z) + 1};
  }
  simulation.reset();
  {
    cut::CutOptions first = options;
    first.cell = 0;
    const cut::StockPlan chosen = cut::planStock(*survey, *stock, first);
    const double longer = std::max(chosen.high.x - chosen.low.x, chosen.high.y - chosen.low.y);
    options.cell = std::max(longer / (8 + (choice >> 1) % (kFuzzCells - 8)), 1e-3);
    options.holder = (choice & 2) != 0 ? 5 : 0;
    const cut::StockPlan plan = cut::planStock(*survey, *stock, options);
    if (plan.problem.empty()) {
      FUZZ_CHECK(plan.columns <= 64 && plan.rows <= 64);
      simulation.emplace(plan, options);
      table->replay(*simulation);
      simulation->finish();
      for (const float h : simulation->heights()) {
        FUZZ_CHECK(h >= static_cast<float>(plan.low.z) && h <= static_cast<float>(plan.high.z));
      }
      FUZZ_CHECK(std::isfinite(simulation->removedTotal()) && simulation->removedTotal() >= 0);
      for (const cut::CutFinding& finding : simulation->findings()) {
        FUZZ_CHECK(finding.line > 0 && finding.moves > 0);
        survey->found(cut::asFinding(finding));
      }
      panels.emplace();
      cut::makePanels(*simulation, 1, *panels, {64, 16});
      FUZZ_CHECK(!panels->data[0].empty() && !panels->data[1].empty());
    }
  }

  std::FILE* file = fmemopen(pictureBuffer.data(), pictureBuffer.size(), "w");
  FUZZ_CHECK(file != nullptr);
  {
    output.emplace(file);
    picture.emplace(*output, *survey, "fuzz.cls");
    if (simulation) picture->addPanels(panels->panels);
    picture->begin();
    table->replay(*picture);
    picture->end();
    const bool whole = output->flush();
    const long written = std::ftell(file);
    output->close();
    if (whole && written > 0) {
      const std::string_view svg(pictureBuffer.data(), static_cast<std::size_t>(written));
      FUZZ_CHECK(svg.starts_with("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg "));
      FUZZ_CHECK(svg.ends_with("</svg>\n"));
      FUZZ_CHECK(numbersInTagsAreSane(svg));
      FUZZ_CHECK(svg.find('\0') == std::string_view::npos);
      const auto shown = simulation ? std::span<const ExtraPanel>(panels->panels) : std::span<const ExtraPanel>{};
      FUZZ_CHECK(drawnFromTheFile(cls, shown) == svg);
    }
  }

  file = fmemopen(pictureBuffer.data(), pictureBuffer.size(), "w");
  FUZZ_CHECK(file != nullptr);
  {
    output.emplace(file);
    const PageLayout layout = pictureLayout(*survey);
    page.emplace(*output, *survey, layout, "fuzz.cls");
    page->begin();
    FUZZ_CHECK(walk(cls, *page) == lines);
    page->end();
    const bool whole = output->flush();
    const long written = std::ftell(file);
    output->close();
    if (whole && written > 0) {
      const std::string_view html(pictureBuffer.data(), static_cast<std::size_t>(written));
      FUZZ_CHECK(html.starts_with("<!DOCTYPE html>\n"));
      FUZZ_CHECK(html.ends_with("</html>\n"));
      FUZZ_CHECK(occurrences(html, "<script") == occurrences(html, "</script"));
      FUZZ_CHECK(occurrences(html, "<!--") == 0);
      FUZZ_CHECK(html.find('\0') == std::string_view::npos);
    }
  }

  ranvek::Console console(stdin, consoleSink);
  std::optional<cut::CutReport> cutReport;
  if (simulation) cutReport.emplace(*simulation, false);
  writeReport(console, *survey, {"fuzz.cls", "fuzz.svg", lines, kTolerance, false, cutReport ? &*cutReport : nullptr});
  return 0;
}
