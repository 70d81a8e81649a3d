/*
 * Answers --help and --version for a converter edition: the first such argument decides, the
 * version line is the edition's name and kVersion, and help joins usage, description, piped-input
 * hint, options, the edition's exit-status text and a pointer to further reading, with the
 * edition's name put in wherever a template has %s.
 */
#include "app/usage.h"

#include "cls/edition.h"
#include "platform/console.h"
#include "text/cp866.h"
#include "text/format.h"
#include "text/version.h"

namespace ranvek {
namespace {

constexpr std::string_view kUsage = "Использование: %s [--help | --version]\n"_cp866;
constexpr std::string_view kAbout =
    "Декодировщик управляющей программы ЧПУ (НЕЙРОН, NS-720, INDRAMAT) в CLS-файл.\n\n"
    "Программа спрашивает имя файла УП, номер стойки ЧПУ, точку подхода\n"
    "к заготовке и параметры каждого инструмента, пишет ИМЯ.cls рядом с УП\n"
    "и ждёт нажатия клавиши.\n"_cp866;
constexpr std::string_view kPiped = "Ответы можно подать через входной поток:  %s < DET.answers\n\n"_cp866;
constexpr std::string_view kOptions =
    "  --help     эта справка\n"
    "  --version  версия программы\n"
    "Прочие аргументы не учитываются.\n\n"_cp866;
constexpr std::string_view kMore = "Подробнее: man %s, README.md.\n"_cp866;

enum class InfoRequest { None, Help, Version };

// The first --help or --version among the arguments (the program name not included).
InfoRequest findInfoRequest(std::span<char* const> arguments) {
  // The scan goes left to right, so the earlier flag wins: with "--version --help" only the
  // version line is written.
  for (const char* argument : arguments) {
    if (std::string_view(argument) == "--help") return InfoRequest::Help;
    if (std::string_view(argument) == "--version") return InfoRequest::Version;
  }
  return InfoRequest::None;
}

// "NAME VERSION" and a line end.
void writeVersion(Console& console, std::string_view program) {
  print(console, "%s %s\n", {program, kVersion});
}

}  // namespace

bool answerInfoRequest(const Edition& edition, std::span<char* const> arguments, Console& console) {
  switch (findInfoRequest(arguments)) {
    // Nothing is written or flushed here, and the caller goes on to the session.
    case InfoRequest::None: return false;
    case InfoRequest::Version: writeVersion(console, edition.name); break;
    case InfoRequest::Help:
      print(console, kUsage, {edition.name});
      console.write(kAbout);
      print(console, kPiped, {edition.name});
      console.write(kOptions);
      console.write(edition.exitStatusHelp);
      print(console, kMore, {edition.name});
      break;
  }
  // Flushed before returning true, so the text is out before the caller ends with status 0.
  console.flush();
  return true;
}

}  // namespace ranvek
