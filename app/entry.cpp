#include "app/entry.h"

#include <cstdio>
#include <cstring>

#include "cls/converter.h"
#include "cls/edition.h"
#include "cls/tool_dialogue.h"
#include "platform/atomic_file.h"
#include "platform/console.h"
#include "platform/interrupt.h"
#include "platform/named_file.h"
#include "platform/text_file.h"
#include "text/cp866.h"
#include "text/format.h"

namespace ranvek {
namespace {

constexpr std::string_view kBanner =
    "\tПрограмма - декодировщик (все права защищены)\n\n"
    "\t -предназначена для формирования CLS-файла из файла UP\n \t\t (для системы ЧПУ типа НЕЙРОН, NS-720 ) \n\n"
    " Замечание: программа KESTA.EXE - предназначена для перевода CLS-файла\n"
    "\t с персоналочного варианта VERICUT для станции UNIGRAPHICS.\n\n"_cp866;
constexpr std::string_view kInputNotFound = " Входной файл не найден!\n"_cp866;
constexpr std::string_view kCannotWrite = "Не может записать выходной файл !\n"_cp866;
constexpr std::string_view kReadError = "Ошибка чтения входного файла! Файл %s не записан.\n"_cp866;
constexpr std::string_view kNameTooLong = "Имя входного файла длиннее 15 символов!\n"_cp866;
constexpr std::string_view kSameFile = "Выходной файл %s совпадает с входным!\n"_cp866;
constexpr std::string_view kControllerMenu =
    "Выберите номер стойки ЧПУ:\n\t\tНЕЙРОН -       1\n\t\tNS-720 -       2\n\t\tINDRAMAT-      3\n"_cp866;
constexpr std::string_view kControllerNumber = "\t\tНомер станка = "_cp866;
constexpr std::string_view kApproachPoint = "Введите координаты точки подхода к заготовке:\n"_cp866;
constexpr std::string_view kNotANumber = "Нужно ввести число.\n"_cp866;
constexpr std::string_view kWritten = "Файл  %s  записан на диск!\n"_cp866;
constexpr std::string_view kAbandoned = "\nВвод прерван: файл %s не записан.\n"_cp866;
constexpr std::string_view kNotConfirmed =
    "Файл %s записан, но диск не подтвердил его запись в папке:\n"
    "после сбоя питания под этим именем может оказаться прежний файл.\n"_cp866;

constexpr std::size_t kSearchedChars = 14;  // the 15th character is never searched for "."
constexpr std::size_t kStemChars = 8;

// Asks until the answer is a number or the input ends (the value then stays).
template <typename Number, typename Read>
void askNumber(Console& console, std::string_view prompt, Number& value, Read read) {
  for (;;) {
    console.write(prompt);
    switch ((console.*read)(value)) {
      case Answer::Read:
      case Answer::End: return;
      case Answer::NotANumber:
        console.skipWord();
        console.write(kNotANumber);
        break;
      case Answer::OutOfRange: console.write(kOutOfRange); break;
      case Answer::Comma: console.write(kDecimalComma); break;
    }
  }
}

}  // namespace

void deriveOutputName(std::string_view inputName, OutputName& outputName) {
  const std::size_t dot = inputName.substr(0, kSearchedChars).find('.');
  std::string_view stem = dot != std::string_view::npos ? inputName.substr(0, dot) : inputName.substr(0, kStemChars);
  std::memcpy(outputName.data(), stem.data(), stem.size());
  std::memcpy(outputName.data() + stem.size(), ".cls", 5);
}

int runProgram(const Edition& edition, Console& console) {
  const InterruptGuard interruptGuard;
  if (edition.banner) console.write(kBanner);
  console.write(edition.namePrompt);
  std::array<char, kNameChars + 1> inputName{};
  std::size_t nameLength = 0;
  if (console.readWord(inputName, nameLength) == Answer::Read && nameLength > kNameChars) {
    console.write(kNameTooLong);
    return edition.inputFailedStatus;
  }

  std::FILE* inputFile = isRegularFile(inputName.data()) ? openForReading(inputName.data()) : nullptr;
  if (inputFile == nullptr) {
    console.write(kInputNotFound);
    return edition.inputFailedStatus;
  }
  OutputName outputName{};
  deriveOutputName(inputName.data(), outputName);
  if (sameFile(inputName.data(), outputName.data())) {
    print(console, kSameFile, {outputName.data()});
    std::fclose(inputFile);
    return edition.outputFailedStatus;
  }
  AtomicFile clsFile;
  std::FILE* outputFile = clsFile.open(outputName.data());
  if (outputFile == nullptr) {
    console.write(kCannotWrite);
    std::fclose(inputFile);
    return edition.outputFailedStatus;
  }

  console.endAbandons(isTerminal(console.inputStream()));
  int controller = 0;
  console.write(kControllerMenu);
  askNumber(console, kControllerNumber, controller, &Console::readInt);
  SinglePoint approach;
  console.write(kApproachPoint);
  askNumber(console, "x=", approach.x, &Console::readFloat);
  askNumber(console, "y=", approach.y, &Console::readFloat);
  askNumber(console, "z=", approach.z, &Console::readFloat);

  TextInput input(inputFile);
  TextOutput output(outputFile);
  Converter converter(edition);
  converter.approachPoint = approach;
  converter.controller = controller;
  std::memcpy(converter.toolPathName.data(), inputName.data(), std::min(nameLength, edition.toolPathChars));
  converter.output = &output;
  converter.input = &input;
  converter.console = &console;
  if (!console.abandoned()) converter.run();
  if (console.abandoned()) {
    // As an interrupt leaves it: the name keeps what it held.
    clsFile.discard();
    std::fclose(inputFile);
    console.resumeOutput();
    print(console, kAbandoned, {outputName.data()});
    console.flush();
    return edition.inputFailedStatus;
  }

  // The name takes the new CLS file only when the control program was read to
  // its end and every byte reached the disk; otherwise it keeps what it held.
  bool written = !input.failed() && output.flush() && clsFile.sync();
  if (edition.reportBeforeClose && written) print(console, kWritten, {outputName.data()});
  std::fclose(inputFile);
  bool known = false;
  bool interrupted = false;
  {
    // From the rename until the user is told, an interrupt waits: once the
    // name holds the new file, the run says so before anything ends it.
    InterruptsHeld held;
    written = written && clsFile.commit();
    known = written && clsFile.entrySynced();
    if (!edition.reportBeforeClose && known) print(console, kWritten, {outputName.data()});
    if (written && !known) print(console, kNotConfirmed, {outputName.data()});
    // The user is told first; the replaced file's space is given back after.
    console.flush();
    // An interrupt that came once the name held the new file ends the run as
    // finished: a status other than success always means the earlier file.
    interrupted = written && held.settle();
  }
  clsFile.letGoOfPrevious();
  if (written && !known) return edition.outputFailedStatus;
  if (!written) {
    clsFile.discard();
    if (input.failed()) {
      print(console, kReadError, {outputName.data()});
      return edition.inputFailedStatus;
    }
    console.write(kCannotWrite);
    return edition.outputFailedStatus;
  }

  if (interrupted) return 0;
  const int key = waitKey(console);
  return edition.keyIsExitStatus ? key : 0;
}

}  // namespace ranvek
