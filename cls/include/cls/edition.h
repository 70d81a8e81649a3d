// What one program of the family does in its own way, read by the converter
// and the dialogue around it.  Everything else is the same code for all
// three.
#pragma once

#include <cstddef>
#include <string_view>

namespace ranvek {

struct ToolHeading {
  std::string_view title;      // "Загрузка инструмента! T=" or "Смена инструмента! T="
  std::string_view afterKind;  // the line written after the kind answer
};

struct Edition {
  std::string_view name;            // the program's name, as installed
  std::string_view exitStatusHelp;  // the exit statuses, as --help tells them
  bool banner;
  std::string_view namePrompt;
  std::string_view headingFormat;  // heading title and tool number
  ToolHeading firstTool;
  ToolHeading nextTool;
  std::size_t toolPathChars;       // characters of the typed name in "TOOL PATH/"
  int initialPlane;                // a Plane, or 0
  int inputFailedStatus;
  int outputFailedStatus;
  bool reportBeforeClose;          // completion message before the files are closed
  bool keyIsExitStatus;            // the closing key's value ends the program
};

}  // namespace ranvek
