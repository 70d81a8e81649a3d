/*
 * Writes a survey of a program to the console as a text report: a heading with the file's name,
 * statement counts by major word, each tool's path and time, the bounding box, total length and
 * time, the checks found, and the picture's name. Each row is built in one TextLine and handed to
 * put, which ends, writes and empties it. The tool and finding lists show only the records the
 * survey kept, followed by a count of those left out.
 */
#include "view/program/report.h"

#include <cmath>

#include "platform/console.h"
#include "text/cp866.h"
#include "text/version.h"

namespace ranvek::view {
namespace {

// Column that counts are padded to after a word name, so the counts line up under one another.
constexpr std::size_t kWordColumn = 16;

// Ends the row with a line feed, writes it, and empties the line so the next row starts fresh.
void put(Console& console, TextLine& line) {
  line.text("\n");
  console.write(line.view());
  line.clear();
}

// The line so far, then a name whole however long.
void putNamed(Console& console, TextLine& line, std::string_view name) {
  // The name goes straight to the console rather than into the line.
  console.write(line.view());
  line.clear();
  writeShown(console, name);
  put(console, line);
}

// Minutes as hours, minutes and seconds: 0:12:21.
void clock(TextLine& line, double minutes) {
  // Rounded to whole seconds, then split: 12.35 minutes is 741 seconds, giving 0, 741/60%60 = 12
  // and 741%60 = 21, shown as 0:12:21.
  const auto seconds = static_cast<std::uint64_t>(std::llround(minutes * 60));
  line.number(seconds / 3600).text(":");
  // Minutes and seconds are padded to two digits; hours are not.
  if (seconds / 60 % 60 < 10) line.text("0");
  line.number(seconds / 60 % 60).text(":");
  if (seconds % 60 < 10) line.text("0");
  line.number(seconds % 60);
}

}  // namespace

void writeReport(Console& console, const Survey& survey, const ReportFacts& facts) {
  TextLine line;
  putNamed(console, line.text("ranvek-view ").text(kVersion).text(": "), facts.clsName);
  put(console, line.text("Строк: "_cp866).number(facts.lines).text(", операторов: "_cp866).number(survey.statements));
  // Only major words that occurred get a row.
  for (std::size_t i = 0; i < kKnownWords; ++i) {
    if (survey.known[i] > 0) put(console, line.text("  ").text(kWordNames[i]).padTo(kWordColumn).number(survey.known[i]));
  }
  // Other words are listed as far as the survey kept them; any beyond that are summed in
  // otherUnlisted.
  for (std::size_t i = 0; i < survey.otherCount; ++i) {
    const OtherWord& other = survey.others[i];
    put(console, line.text("  ").text(other.word.view()).padTo(kWordColumn).number(other.count)
                     .text("  (пропущены)"_cp866));
  }
  if (survey.otherUnlisted > 0) {
    put(console, line.text("  прочие"_cp866).padTo(kWordColumn).number(survey.otherUnlisted).text("  (пропущены)"_cp866));
  }
  if (survey.unreadable > 0) {
    put(console, line.text("  не прочитаны"_cp866).padTo(kWordColumn).number(survey.unreadable));
  }

  put(console, line.text("Инструменты: "_cp866).number(survey.toolCount));
  // The survey can count more tools than it kept records for: with 40 counted and 32 kept, 32 are
  // listed and a last row gives 8.
  const std::size_t kept = std::min(survey.toolCount, survey.tools.size());
  for (std::size_t i = 0; i < kept; ++i) {
    const ToolRecord& tool = survey.tools[i];
    // Each tool takes three rows: its name, its data, then its length and time.
    line.text("  ").number(i + 1).text(". строка "_cp866).number(tool.line).text(": ");
    describeToolName(tool, line);
    put(console, line);
    line.text("     ");
    describeToolData(tool, line);
    put(console, line);
    line.text("     путь "_cp866).fixed(tool.length).text(" мм, время "_cp866).fixed(tool.minutes).text(" мин"_cp866);
    // Length moved without a feed is shown only when there is some.
    if (tool.unfedLength > 0) line.text(", без подачи "_cp866).fixed(tool.unfedLength).text(" мм"_cp866);
    put(console, line);
  }
  if (survey.toolCount > kept) {
    put(console, line.text("  ").text(kAndMore).number(survey.toolCount - kept).text(", не показаны"_cp866));
  }

  if (survey.box.empty) {
    put(console, line.text("Габарит: точек нет"_cp866));
  } else {
    put(console, line.text("Габарит, мм:"_cp866));
    const std::array<std::array<double, 2>, 3> ranges = {{{survey.box.low.x, survey.box.high.x},
                                                         {survey.box.low.y, survey.box.high.y},
                                                         {survey.box.low.z, survey.box.high.z}}};
    for (std::size_t k = 0; k < 3; ++k) {
      // The axis letter comes from "XYZ" by index; each row shows low .. high and the span in
      // parentheses.
      line.text("  ").text(std::string_view("XYZ").substr(k, 1)).text(" ").fixed(ranges[k][0]).text(" .. ");
      put(console, line.fixed(ranges[k][1]).text("  (").fixed(ranges[k][1] - ranges[k][0]).text(")"));
    }
  }
  put(console, line.text("Длина пути: "_cp866).fixed(survey.totalLength).text(" мм"_cp866));
  line.text("Время по подачам: "_cp866).fixed(survey.totalMinutes).text(" мин"_cp866);
  // A clock only for a time one can wait (a feed near zero makes it endless).
  constexpr double kLongestClock = 1e9;  // minutes
  // This also keeps minutes * 60 well within what llround can round.
  if (survey.totalMinutes < kLongestClock) {
    line.text(" (");
    clock(line, survey.totalMinutes);
    line.text(")");
  }
  put(console, line);
  if (survey.unfedMoves > 0) {
    put(console, line.text("Ходы без подачи: "_cp866).number(survey.unfedMoves).text(", ").fixed(survey.unfedLength)
                     .text(" мм, первый в строке "_cp866).number(survey.firstUnfedLine).text(": время их не учтено"_cp866));
  }

  // An optional extra section comes before the checks.
  if (facts.extra != nullptr) facts.extra->write(console);
  put(console, line.text("Проверки (допуск "_cp866).fixed(facts.tolerance).text(" мм):"_cp866));
  // Findings are capped the same way as tools.
  const std::size_t listed = std::min(survey.findingCount, survey.findings.size());
  for (std::size_t i = 0; i < listed; ++i) {
    const Finding& finding = survey.findings[i];
    line.text("  ").number(i + 1).text(". строка "_cp866).number(finding.line).text(": ");
    describeFinding(finding, line);
    put(console, line);
  }
  if (survey.findingCount > listed) {
    put(console, line.text("  ").text(kAndMore).number(survey.findingCount - listed).text(" замечаний"_cp866));
  }
  // With no findings a single row says so; otherwise the total follows the list.
  if (survey.findingCount == 0) {
    put(console, line.text("  замечаний нет"_cp866));
  } else {
    put(console, line.text("Замечаний: "_cp866).number(survey.findingCount));
  }
  if (!facts.pictureName.empty()) {
    // facts.page picks which label heads the name.
    putNamed(console, line.text(facts.page ? "Страница: "_cp866 : "Рисунок: "_cp866), facts.pictureName);
  }
}

}  // namespace ranvek::view
