// The report of a checked CLS file on the console, in code page 866.
#pragma once

#include <cstdint>
#include <string_view>

#include "view/path/describe.h"
#include "view/path/survey.h"

namespace ranvek::view {

struct ReportFacts {
  std::string_view clsName;      // as given, for the console
  std::string_view pictureName;  // empty: the picture went to standard output
  std::uint64_t lines = 0;
  double tolerance = 0;
  bool page = false;             // the page for a browser was written, not the picture
  const ReportSection* extra = nullptr;
};

void writeReport(Console& console, const Survey& survey, const ReportFacts& facts);

}  // namespace ranvek::view
