// Fuzz target: ranvek-view over any bytes as a CLS file.
//
// Input: the whole CLS file.  The passes run as the program runs them with
// --cut: the reader and the checks into the survey, the stock cut by the
// tools (a small field: its cell and whether the stock is given follow the
// file's first byte), then the picture with the cut stock's panels and the
// page into a buffer, and the report to a sink.  After every run the target
// checks what a user relies on: a picture that is one whole SVG document with
// no coordinate lost to infinity or NaN, a page whose script elements are all
// its own (no text ends one early), a finding for every unreadable line, a
// survey the report can print, and a field whose every cell lies between the
// stock's bottom and top with the volume taken never below 0.  Where a tool's
// path starts after the first statement, the picture is drawn again in two
// parts split there (as a large file's is) and must be the same bytes, and
// the first pass in two parts split there must give the same survey: the
// same report, and the same sums to the last bit; the paths it keeps must
// draw the same bytes too.
#include <unistd.h>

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
#include "view/program/two_parts.h"

namespace {

constexpr double kTolerance = 0.01;
constexpr std::size_t kPictureRoom = 1 << 24;
std::array<char, kPictureRoom> pictureBuffer;
std::FILE* consoleSink = nullptr;
std::array<char, kPictureRoom> partsBuffer;
std::string clsName;  // the input written to a file, which the second part opens again

// The large objects live in static storage, made anew for every run: a heap
// block of this size costs the sanitizers' allocator a mapping each time.
std::optional<ranvek::TextInput> input;
std::optional<ranvek::view::Survey> survey;
std::optional<ranvek::view::Survey> twoParts;
std::optional<ranvek::view::KeptPaths> kept;
std::array<char, 1 << 16> reportBuffer, twoPartsReportBuffer;
std::optional<ranvek::TextOutput> output;
std::optional<ranvek::view::Picture> picture;
std::optional<ranvek::view::Page> page;
std::optional<ranvek::view::cut::StockSurvey> stock;
std::optional<ranvek::view::cut::Simulation> simulation;
std::optional<ranvek::view::cut::ShadedPanels> panels;
// At most this many cells along a side of the fuzzed field.
constexpr unsigned kFuzzCells = 48;

std::uint64_t walk(std::string_view cls, ranvek::view::PathSink& sink, ranvek::view::Resumable* middle = nullptr) {
  input.emplace(cls);
  return ranvek::view::walkStatements(*input, sink, kTolerance, middle, cls.size() / 2);
}

// The input written to clsName, for a pass to open again.
void writeInput(std::string_view cls) {
  std::FILE* written = std::fopen(clsName.c_str(), "wb");
  FUZZ_CHECK(written != nullptr && std::fwrite(cls.data(), 1, cls.size(), written) == cls.size());
  std::fclose(written);
}

// The picture drawn in two parts split at `at`, or from the paths `keptPaths`,
// into partsBuffer; its bytes, empty when it could not be written whole.
std::string_view drawnInTwoParts(std::string_view cls, const ranvek::view::Resumable& at,
                                 std::span<const ranvek::view::ExtraPanel> shown,
                                 const ranvek::view::KeptPaths* keptPaths = nullptr) {
  writeInput(cls);
  std::FILE* file = ranvek::openForReading(clsName.c_str());
  std::FILE* target = fmemopen(partsBuffer.data(), partsBuffer.size(), "w");
  FUZZ_CHECK(file != nullptr && target != nullptr);
  std::optional<ranvek::TextOutput> out(std::in_place, target);
  std::optional<ranvek::view::Picture> drawing(std::in_place, *out, *survey, "fuzz.cls");
  drawing->addPanels(shown);
  drawing->begin();
  // A room that a larger picture's second part overflows: it is then drawn
  // again after the first, which must give the same bytes too.
  constexpr std::size_t kSecondPartRoom = 1 << 16;
  if (keptPaths != nullptr) {
    ranvek::view::drawKept(*drawing, *out, *survey, "fuzz.cls", *keptPaths, kSecondPartRoom);
  } else {
    FUZZ_CHECK(ranvek::view::drawInTwoParts(file, clsName, *drawing, *out, *survey, "fuzz.cls", at, kTolerance,
                                            kSecondPartRoom));
  }
  drawing->end();
  std::fclose(file);
  const bool whole = out->flush();
  const long size = std::ftell(target);
  out->close();
  return whole && size > 0 ? std::string_view(partsBuffer.data(), static_cast<std::size_t>(size)) : std::string_view{};
}

// The report of `surveyed` in `buffer`.
std::string_view reportOf(const ranvek::view::Survey& surveyed, std::uint64_t lines, std::array<char, 1 << 16>& buffer) {
  std::FILE* sink = fmemopen(buffer.data(), buffer.size(), "w");
  FUZZ_CHECK(sink != nullptr);
  long size = 0;
  {
    ranvek::Console console(stdin, sink);
    ranvek::view::writeReport(console, surveyed, {"fuzz.cls", "fuzz.svg", lines, kTolerance, false, nullptr});
    std::fflush(sink);
    size = std::ftell(sink);
  }
  std::fclose(sink);
  return {buffer.data(), static_cast<std::size_t>(std::max(size, 0L))};
}

template <class T>
bool sameBits(const T& a, const T& b) {
  return std::memcmp(&a, &b, sizeof(T)) == 0;
}

// The first pass split at the tool's path starting at `at`, against the
// survey of one pass.
void surveyedInTwoPartsAsInOne(std::string_view cls, const ranvek::view::Survey& one, std::uint64_t lines,
                               const ranvek::view::Resumable& at) {
  writeInput(cls);
  std::FILE* file = ranvek::openForReading(clsName.c_str());
  FUZZ_CHECK(file != nullptr);
  twoParts.emplace();
  ranvek::view::Resumable middle;
  std::uint64_t twoLines = 0;
  bool apart = false;
  kept.emplace(std::size_t{1} << 18);
  FUZZ_CHECK(ranvek::view::surveyInTwoParts(file, clsName, *twoParts, kTolerance, at.offset, twoLines, middle, apart,
                                            ranvek::view::MoveLog::kMoves, &*kept));
  std::fclose(file);
  FUZZ_CHECK(twoLines == lines);
  FUZZ_CHECK(sameBits(twoParts->totalLength, one.totalLength) && sameBits(twoParts->totalMinutes, one.totalMinutes) &&
             sameBits(twoParts->unfedLength, one.unfedLength));
  FUZZ_CHECK(twoParts->box.empty == one.box.empty && (one.box.empty || (sameBits(twoParts->box.low, one.box.low) &&
                                                                         sameBits(twoParts->box.high, one.box.high))));
  FUZZ_CHECK(twoParts->findingCount == one.findingCount && twoParts->markCount == one.markCount);
  FUZZ_CHECK(reportOf(*twoParts, lines, twoPartsReportBuffer) == reportOf(one, lines, reportBuffer));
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
  std::array<char, 64> name{"/tmp/ranvek-view-fuzz-XXXXXX"};
  const int made = mkstemp(name.data());
  if (made < 0) {
    std::perror("ranvek fuzz: mkstemp");
    std::exit(1);
  }
  close(made);
  clsName = name.data();
  std::atexit([] { std::remove(clsName.c_str()); });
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
  survey.emplace();
  stock.emplace();
  ranvek::view::cut::Tee both(*survey, *stock);
  Resumable middle;
  const std::uint64_t lines = walk(cls, both, &middle);
  FUZZ_CHECK(survey->byCheck[static_cast<std::size_t>(Check::Unreadable)] == survey->unreadable);
  FUZZ_CHECK(std::isfinite(survey->totalLength) && survey->totalLength >= 0);
  FUZZ_CHECK(survey->box.empty || (finite(survey->box.low) && finite(survey->box.high)));
  if (middle.walker) surveyedInTwoPartsAsInOne(cls, *survey, lines, middle);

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
      FUZZ_CHECK(walk(cls, *simulation) == lines);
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
    const std::uint64_t again = walk(cls, *picture);
    picture->end();
    FUZZ_CHECK(again == lines);
    const bool whole = output->flush();
    const long written = std::ftell(file);
    output->close();
    if (whole && written > 0) {
      const std::string_view svg(pictureBuffer.data(), static_cast<std::size_t>(written));
      FUZZ_CHECK(svg.starts_with("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg "));
      FUZZ_CHECK(svg.ends_with("</svg>\n"));
      FUZZ_CHECK(numbersInTagsAreSane(svg));
      FUZZ_CHECK(svg.find('\0') == std::string_view::npos);
      if (middle.walker) {
        const auto shown = simulation ? std::span<const ExtraPanel>(panels->panels) : std::span<const ExtraPanel>{};
        FUZZ_CHECK(drawnInTwoParts(cls, middle, shown) == svg);
        if (kept->whole) FUZZ_CHECK(drawnInTwoParts(cls, middle, shown, &*kept) == svg);
      }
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
