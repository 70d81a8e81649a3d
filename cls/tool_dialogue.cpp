// The tool dialogue on the console and the tool group of the CLS file.
#include <array>
#include <cstring>

#include "cls/converter.h"
#include "cls/edition.h"
#include "cls/statements.h"
#include "cls/tool_dialogue.h"
#include "platform/console.h"
#include "platform/text_file.h"
#include "text/format.h"
#include "text/numbers.h"

namespace ranvek {
namespace {

constexpr std::string_view kKindPrompt =
    "Выберите номер инструмента:\n      1 - цилиндрическая фреза\n      2 - бочкообразная фреза\n   -->"_cp866;

constexpr std::string_view kBarrelDiameter = "D инстр.  ="_cp866;
constexpr std::string_view kBarrelRadius = "R бочки   ="_cp866;
constexpr std::string_view kBarrelLowerRadius = "R1 н.рад. ="_cp866;
constexpr std::string_view kBarrelUpperRadius = "R2 в.рад. ="_cp866;
constexpr std::string_view kBarrelLength = "L общая   ="_cp866;
constexpr std::string_view kBarrelFluteLength = "FL реж.кр.="_cp866;
constexpr std::string_view kBarrelCentreY = "Y коорд.ц.="_cp866;
constexpr std::string_view kBarrelShank = "SD D хв.  ="_cp866;

constexpr std::string_view kMillDiameter = "D ИН.  ="_cp866;
constexpr std::string_view kMillCornerRadius = "CR СКР.="_cp866;
constexpr std::string_view kMillLength = "L ОБЩ. ="_cp866;
constexpr std::string_view kMillAngleB = "b уг.к.(гр.) ="_cp866;
constexpr std::string_view kMillAngleA = "a уг.з.(гр.) ="_cp866;

constexpr std::string_view kTooLong = "Не более %d символов, повторите ввод.\n"_cp866;

// What is written before a number question is asked again; empty when the
// answer stands (read, not a number, or the end of input).
std::string_view refusalOf(Answer answer) {
  switch (answer) {
    case Answer::OutOfRange: return kOutOfRange;
    case Answer::Comma: return kDecimalComma;
    default: return {};
  }
}

}  // namespace

// A tool text is kept as typed.  One longer than its field, one with a comma
// (a decimal comma, or one that would split the fields of the tool path
// statement), or one whose number no double can hold is refused and asked
// for again.
void Converter::askText(std::string_view prompt, std::span<char> field) {
  std::array<char, Tool::kRadiusChars + 2> answer{};
  const auto room = std::span<char>(answer).first(field.size() + 1);
  for (;;) {
    console->write(prompt);
    std::size_t length = 0;
    if (console->readWord(room, length) == Answer::End) return;
    double value = 0;
    if (length > field.size() - 1) {
      print(*console, kTooLong, {static_cast<int>(field.size() - 1)});
    } else if (std::memchr(answer.data(), ',', length) != nullptr) {
      console->write(kDecimalComma);
    } else if (leadingNumber({answer.data(), length}, value) == Leading::OutOfRange) {
      print(*console, kOutOfRange);
    } else {
      std::memcpy(field.data(), answer.data(), length + 1);
      return;
    }
  }
}

// A number answer that is not a number assigns nothing and stays for the
// next read; one too large for single precision, or with a decimal comma,
// is asked for again.
void Converter::askNumber(std::string_view prompt, float& field) {
  for (;;) {
    console->write(prompt);
    const std::string_view refusal = refusalOf(console->readFloat(field));
    if (refusal.empty()) return;
    console->write(refusal);
  }
}

void Converter::defineTool(const ToolHeading& heading) {
  print(*console, edition->headingFormat, {heading.title, modal.toolNumber});
  for (;;) {
    console->write(kKindPrompt);
    const std::string_view refusal = refusalOf(console->readInt(tool.kind));
    if (refusal.empty()) break;
    console->write(refusal);
  }
  console->write(heading.afterKind);
  if (tool.kind == BarrelMill) {
    askText(kBarrelDiameter, tool.diameterText);
    askText(kBarrelRadius, tool.radiusText);
    askNumber(kBarrelLowerRadius, tool.lowerRadius);
    askNumber(kBarrelUpperRadius, tool.upperRadius);
    askNumber(kBarrelLength, tool.length);
    askNumber(kBarrelFluteLength, tool.fluteLengthOrAngleB);
    askNumber(kBarrelCentreY, tool.centreYOrAngleA);
    askNumber(kBarrelShank, tool.shankDiameter);
  } else {
    askText(kMillDiameter, tool.diameterText);
    askText(kMillCornerRadius, tool.radiusText);
    askNumber(kMillLength, tool.length);
    askNumber(kMillAngleB, tool.fluteLengthOrAngleB);
    askNumber(kMillAngleA, tool.centreYOrAngleA);
  }
  writeToolGroup();
}

void Converter::writeToolGroup() {
  const Tool& t = tool;
  const double diameter = textToDouble(t.diameterText.data());
  const double radius = textToDouble(t.radiusText.data());
  writeStatement(*output, kToolPath, {toolPathName.data(), t.diameterText.data(), t.radiusText.data()});
  if (t.kind == BarrelMill) {
    writeStatement(*output, kBarrelData, {diameter, radius, t.lowerRadius, t.upperRadius, t.length,
                                          t.fluteLengthOrAngleB, t.centreYOrAngleA, t.shankDiameter});
  } else {
    writeStatement(*output, kMillData, {diameter, radius, t.length, t.fluteLengthOrAngleB, t.centreYOrAngleA});
  }
  writeStatement(*output, kMachineSystem);
  writeStatement(*output, kPaintPath);
  writeStatement(*output, kPaintTool);
  writeStatement(*output, kPaintColour);
  writeStatement(*output, kPointStatement, {kFrom, approachPoint.x, approachPoint.y, approachPoint.z});
  writeStatement(*output, kSpindleOn);
}

}  // namespace ranvek
