// Fuzz target: ranvek-view over any bytes as a CLS file.
//
// Input: the whole CLS file.  Both passes run as the program runs them: the
// reader and the checks into the survey, then the picture and the page into
// a buffer, and the report to a sink.  After every run the target checks what
// a user relies on: a picture that is one whole SVG document with no
// coordinate lost to infinity or NaN, a page whose script elements are all
// its own (no text ends one early), a finding for every unreadable line, and
// a survey the report can print.
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "fuzz/check.h"
#include "platform/console.h"
#include "platform/text_file.h"
#include "view/page/page.h"
#include "view/picture.h"
#include "view/reader.h"
#include "view/report.h"
#include "view/survey.h"

namespace {

constexpr double kTolerance = 0.01;
constexpr std::size_t kPictureRoom = 1 << 24;
std::array<char, kPictureRoom> pictureBuffer;
std::FILE* consoleSink = nullptr;

// The large objects live in static storage, made anew for every run: a heap
// block of this size costs the sanitizers' allocator a mapping each time.
std::optional<ranvek::TextInput> input;
std::optional<ranvek::view::Survey> survey;
std::optional<ranvek::TextOutput> output;
std::optional<ranvek::view::Picture> picture;
std::optional<ranvek::view::Page> page;

std::uint64_t walk(std::string_view cls, ranvek::view::PathSink& sink) {
  input.emplace(cls);
  return ranvek::view::walkStatements(*input, sink, kTolerance);
}

// Inside the tags every number is a page coordinate or a size, a few digits
// long: infinity or NaN would come out as "inf", "nan" or some 19 digits.
// (The texts between the tags may hold anything the CLS file holds.)
bool numbersInTagsAreSane(std::string_view svg) {
  bool inTag = false;
  std::size_t digits = 0;
  for (std::size_t i = 0; i < svg.size(); ++i) {
    const char c = svg[i];
    if (c == '<' || c == '>') inTag = c == '<';
    if (!inTag) continue;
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
  survey.emplace();
  const std::uint64_t lines = walk(cls, *survey);
  FUZZ_CHECK(survey->byCheck[static_cast<std::size_t>(Check::Unreadable)] == survey->unreadable);
  FUZZ_CHECK(std::isfinite(survey->totalLength) && survey->totalLength >= 0);
  FUZZ_CHECK(survey->box.empty || (finite(survey->box.low) && finite(survey->box.high)));

  std::FILE* file = fmemopen(pictureBuffer.data(), pictureBuffer.size(), "w");
  FUZZ_CHECK(file != nullptr);
  {
    output.emplace(file);
    picture.emplace(*output, *survey, "fuzz.cls");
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
    }
  }

  file = fmemopen(pictureBuffer.data(), pictureBuffer.size(), "w");
  FUZZ_CHECK(file != nullptr);
  {
    output.emplace(file);
    const PageLayout layout = pictureLayout(*picture);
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
  writeReport(console, *survey, {"fuzz.cls", "fuzz.svg", lines, kTolerance});
  return 0;
}
