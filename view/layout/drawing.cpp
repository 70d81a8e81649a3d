/*
 * Maps tool numbers to path colours and writes code page 866 text into XML documents as UTF-8,
 * escaping the characters XML reserves.
 */
#include "view/layout/drawing.h"

#include "platform/text_file.h"

namespace ranvek::view {

// colourOf keeps the index below kColours.size(), so any tool number has a colour: tool 10 gives 1
// + 9 % 9 = 1.
std::string_view toolColour(std::size_t tool) { return kColours[colourOf(tool)]; }

// The UTF-8 of the code page 866 letters beyond ASCII; other bytes give '?'.
std::string_view cp866Utf8(unsigned char c) {
  static constexpr std::array<std::string_view, 64> kLower = {
      "А", "Б", "В", "Г", "Д", "Е", "Ж", "З", "И", "Й", "К", "Л", "М", "Н", "О", "П",
      "Р", "С", "Т", "У", "Ф", "Х", "Ц", "Ч", "Ш", "Щ", "Ъ", "Ы", "Ь", "Э", "Ю", "Я",
      "а", "б", "в", "г", "д", "е", "ж", "з", "и", "й", "к", "л", "м", "н", "о", "п",
      "р", "с", "т", "у", "ф", "х", "ц", "ч", "ш", "щ", "ъ", "ы", "ь", "э", "ю", "я"};
  if (c >= 0x80 && c < 0xB0) return kLower[c - 0x80];
  // Bytes 0xE0 to 0xEF take the table's last 16 entries: 0xE0 gives entry 48, 0xEF entry 63.
  if (c >= 0xE0 && c < 0xF0) return kLower[c - 0xE0 + 48];
  if (c == 0xF0) return "Ё";
  if (c == 0xF1) return "ё";
  if (c == 0xFC) return "№";
  return "?";
}

void writeXmlText(TextOutput& output, std::string_view cp866) {
  for (const char ch : cp866) {
    const auto c = static_cast<unsigned char>(ch);
    // A byte the table lacks, such as 0xB0, is written as '?'.
    if (c >= 0x80) {
      output.write(cp866Utf8(c));
    } else if (c == '&') {
      output.write("&amp;");
    } else if (c == '<') {
      output.write("&lt;");
    } else if (c == '>') {
      output.write("&gt;");
    } else if (c < 0x20 || c == 0x7F) {
      output.write("?");
    } else {
      output.write({&ch, 1});
    }
  }
}

}  // namespace ranvek::view
