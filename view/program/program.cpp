/*
 * Runs one check of a CLS file from its command line. The options are taken through a table of
 * handlers, then the file is checked, opened and read once into a path table while a survey
 * follows it; with cutting, the table is replayed to cut the stock. The picture is drawn from the
 * table, or the page from a second reading of the file, into an atomic file or standard output.
 * Only then is the report written, naming the picture only when it was written whole, and the exit
 * status comes from the first failure, else from the survey's findings.
 */
#include "view/program/program.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <memory>
#include <string>
#include <string_view>

#include "text/version.h"
#include "platform/atomic_file.h"
#include "platform/console.h"
#include "text/cp866.h"
#include "text/shared_texts.h"
#include "platform/interrupt.h"
#include "platform/named_file.h"
#include "platform/text_file.h"
#include "view/cut/shade.h"
#include "view/cut/simulation.h"
#include "view/page/page.h"
#include "view/picture/draw_table.h"
#include "view/picture/picture.h"
#include "view/program/report.h"
#include "view/path/table.h"

namespace ranvek::view {
namespace {

constexpr double kDefaultTolerance = 0.01;
constexpr std::string_view kProgram = "ranvek-view: ";
constexpr std::string_view kUsage =
    "Использование: ranvek-view [параметры] ФАЙЛ.cls\n"
    "Рисует CLS-файл в ФАЙЛ.svg рядом с ним и проверяет его; отчёт выводится на консоль.\n"_cp866;
constexpr std::string_view kChecksHelp =
    "Проверки: конец дуги не на окружности, дуга радиуса 0, радиус CIRCLE/ не равен\n"
    "расстоянию от начальной точки, движение до первого инструмента, файл без\n"
    "END-OF-PATH в конце или с продолжением после него, непрочитанные строки; с --cut\n"
    "ещё держатель или хвостовик в материале и съём инструментом без TLDATA/.\n"
    "Код завершения: 0 - замечаний нет, 1 - проверки нашли замечания,\n"
    "2 - ошибка в параметрах или файл не прочитан (рисунок не записан).\n"_cp866;
constexpr std::string_view kSeeHelp = "Справка: ranvek-view --help\n"_cp866;
constexpr std::string_view kUnknownOption = "неизвестный параметр "_cp866;
constexpr std::string_view kNoFile = "не указан CLS-файл"_cp866;
constexpr std::string_view kExtraFile = "лишний параметр "_cp866;
constexpr std::string_view kNeedsValue = "нет значения параметра "_cp866;
constexpr std::string_view kBadTolerance = "допуск должен быть числом мм не меньше 0: "_cp866;
constexpr std::string_view kCannotRead = "нельзя прочитать файл "_cp866;
constexpr std::string_view kNoSuchFile = ": нет такого файла"_cp866;
constexpr std::string_view kNoAccess = ": нет прав"_cp866;
constexpr std::string_view kFolder = ": это папка"_cp866;
constexpr std::string_view kNotAFile = ": это не файл (устройство или канал)"_cp866;
constexpr std::string_view kReadFailed = ": ошибка чтения"_cp866;
constexpr std::string_view kSameFile = "рисунок записался бы на место CLS-файла "_cp866;
constexpr std::string_view kCannotWrite = "нельзя записать рисунок "_cp866;
constexpr std::string_view kCannotReport = "нельзя вывести отчёт"_cp866;
constexpr std::string_view kPageSameFile = "страница записалась бы на место CLS-файла "_cp866;
constexpr std::string_view kCannotWritePage = "нельзя записать страницу "_cp866;
constexpr std::string_view kBadCell = "ячейка должна быть числом мм больше 0 и не больше 10000: "_cp866;
constexpr std::string_view kBadHolder = "диаметр держателя должен быть числом мм больше 0 и не больше 10000: "_cp866;
constexpr std::string_view kBadStock =
    "заготовка - шесть чисел мм через запятую, XMIN,YMIN,ZMIN,XMAX,YMAX,ZMAX, каждое меньшее\n"
    "меньше большего и не дальше 100000 от нуля: "_cp866;
constexpr double kLargestOption = 1e4;   // mm, a cell or a holder
constexpr double kFarthestStock = 1e5;  // mm

// cls and picture point into the arguments vector handed to runView, so that vector must outlive
// the run.
struct Options {
  const Argument* cls = nullptr;
  const Argument* picture = nullptr;  // nullptr: beside the CLS file
  bool page = false;                  // the page for a browser instead of the picture
  double tolerance = kDefaultTolerance;
  bool cut = false;
  cut::CutOptions cutting;
};

// A size in mm above 0 and at most `largest`.
bool parseSize(std::string_view text, double largest, double& value) {
  return parseNumber(text, value) && value > 0 && value <= largest;
}

// XMIN,YMIN,ZMIN,XMAX,YMAX,ZMAX.
bool parseStock(std::string_view text, cut::CutOptions& cutting) {
  // Each of the first five numbers must be followed by a comma and the sixth must not:
  // "0,0,0,10,10,5" is taken, while "0,0,0,10,10" and "0,0,0,10,10,5,1" are refused. `cutting`
  // changes only once all six pass.
  std::array<double, 6> v{};
  for (std::size_t k = 0; k < v.size(); ++k) {
    const std::size_t comma = text.find(',');
    if ((comma == std::string_view::npos) != (k + 1 == v.size())) return false;
    // For the last number comma is npos, so substr takes the rest of the text.
    if (!parseNumber(text.substr(0, comma), v[k]) || std::fabs(v[k]) > kFarthestStock) return false;
    if (comma != std::string_view::npos) text.remove_prefix(comma + 1);
  }
  // Strict, so the box has room along each axis.
  if (!(v[0] < v[3] && v[1] < v[4] && v[2] < v[5])) return false;
  cutting.stockGiven = true;
  cutting.stockLow = {v[0], v[1], v[2]};
  cutting.stockHigh = {v[3], v[4], v[5]};
  return true;
}

void say(Console& console, std::string_view what, std::string_view name = {}, std::string_view after = {}) {
  console.write(kProgram);
  console.write(what);
  writeShown(console, name);
  if (!after.empty()) console.write(after);  // an empty view may have no data to hand on
  console.write("\n");
}

// A number with a decimal comma: refused with the converters' words.
int decimalComma(Console& err) {
  // The shared text less its last character, since say() ends the line itself.
  say(err, kDecimalComma.substr(0, kDecimalComma.size() - 1));
  return kTrouble;
}

// A command line that cannot be followed: what is wrong, and where help is.
int usageError(Console& console, std::string_view what, std::string_view name = {}) {
  say(console, what, name);
  console.write(kSeeHelp);
  return kTrouble;
}

std::string_view whyNot(NamedKind kind) {
  // runView checks for Regular before asking, and both Regular and Other get the words for a
  // device or pipe.
  switch (kind) {
    case NamedKind::Missing: return kNoSuchFile;
    case NamedKind::NoAccess: return kNoAccess;
    case NamedKind::Folder: return kFolder;
    case NamedKind::Regular:
    case NamedKind::Other: break;
  }
  return kNotAFile;
}

// The picture's name: the CLS file's with its extension replaced, or the
// extension added.
std::string pictureName(const std::string& cls, std::string_view extension) {
  // base follows the last separator, so a dot in a folder's name is not taken for the extension:
  // "v1.2/part" gives "v1.2/part.svg", "a/b.cls" gives "a/b.svg".
  std::size_t base = 0;
  for (std::size_t i = 0; i < cls.size(); ++i) {
    if (isPathSeparator(cls[i])) base = i + 1;
  }
  const std::size_t dot = cls.rfind('.');
  // dot > base also leaves a name whose only dot is its first character whole: ".cls" gives
  // ".cls.svg".
  const std::size_t stem = dot != std::string::npos && dot > base ? dot : cls.size();
  return cls.substr(0, stem).append(extension);
}

// The command line as it is taken: the options so far, and where texts go.
struct CommandLine {
  Options options;
  Console& out;
  Console& err;
};

// Goes on with the next argument; any other value ends the program with it.
constexpr int kGoOn = -1;

int takeSize(CommandLine& c, const Argument& value, double& size, std::string_view bad) {
  // Set even when the value is then refused; the run ends in that case anyway.
  c.options.cut = true;  // a cell or a holder means cutting
  // Checked before parsing so that a value like "0,5" gets the shared words on decimal commas
  // rather than the size's.
  if (value.name.find(',') != std::string::npos) return decimalComma(c.err);
  if (parseSize(value.name, kLargestOption, size)) return kGoOn;
  say(c.err, bad, value.display);
  return kTrouble;
}

struct Option {
  std::string_view name;
  bool takesValue;
  int (*take)(CommandLine&, const Argument& value);  // value: the option itself when it takes none
  std::string_view help;  // its lines in --help, code page 866
};

int writeHelp(CommandLine& c, const Argument&);

// The order here is the order of --help's lines. Names are matched exactly, so no abbreviation or
// "=value" form is taken.
constexpr std::array kOptions = {
    Option{"-o", true, [](CommandLine& c, const Argument& value) {
             // Keeps a pointer into the arguments; with -o given twice the later one wins.
             c.options.picture = &value;
             return kGoOn;
           },
           "  -o ИМЯ.svg       рисунок в другой файл; -o - на стандартный вывод (отчёт тогда\n"
           "                   в поток ошибок)\n"_cp866},
    Option{"--html", false, [](CommandLine& c, const Argument&) {
             c.options.page = true;
             return kGoOn;
           },
           "  --html           вместо рисунка страница ФАЙЛ.html для браузера: виды\n"
           "                   увеличиваются и сдвигаются, изометрия поворачивается,\n"
           "                   инструменты скрываются, у каждого движения видна его строка\n"_cp866},
    Option{"--tolerance", true, [](CommandLine& c, const Argument& value) {
             if (value.name.find(',') != std::string::npos) return decimalComma(c.err);
             if (parseNumber(value.name, c.options.tolerance) && c.options.tolerance >= 0) return kGoOn;
             say(c.err, kBadTolerance, value.display);
             return kTrouble;
           },
           "  --tolerance ММ   допуск проверок в миллиметрах (по умолчанию 0.01)\n"_cp866},
    Option{"--cut", false, [](CommandLine& c, const Argument&) {
             c.options.cut = true;
             return kGoOn;
           },
           "  --cut            снять материал инструментами по их форме: объём, нижняя\n"
           "                   точка, держатель и хвостовик в материале, рисунок детали\n"_cp866},
    Option{"--stock", true, [](CommandLine& c, const Argument& value) {
             c.options.cut = true;
             if (parseStock(value.name, c.options.cutting)) return kGoOn;
             say(c.err, kBadStock, value.display);
             return kTrouble;
           },
           "  --stock XMIN,YMIN,ZMIN,XMAX,YMAX,ZMAX\n"
           "                   заготовка, мм (по умолчанию по движению и инструментам)\n"_cp866},
    Option{"--cell", true, [](CommandLine& c, const Argument& value) {
             return takeSize(c, value, c.options.cutting.cell, kBadCell);
           },
           "  --cell ММ        ячейка поля высот (по умолчанию 1000 ячеек по длинной стороне)\n"_cp866},
    Option{"--holder", true, [](CommandLine& c, const Argument& value) {
             return takeSize(c, value, c.options.cutting.holder, kBadHolder);
           },
           "  --holder ММ      диаметр держателя (по умолчанию больший из 2D и 20 мм)\n"_cp866},
    Option{"--verbose", false, [](CommandLine& c, const Argument&) {
             c.options.cutting.verbose = true;
             return kGoOn;
           },
           "  --verbose        время и скорость снятия материала\n"_cp866},
    Option{"--help", false, writeHelp, "  --help           эта справка\n"_cp866},
    Option{"--version", false, [](CommandLine& c, const Argument&) {
             // Ends the run with kClean, so later arguments are not read and no CLS file is
             // needed.
             c.out.write("ranvek-view ");
             c.out.write(kVersion);
             c.out.write("\n");
             return kClean;
           },
           "  --version        версия программы\n"_cp866},
};

// Like --version, ends the run before any CLS file is looked for.
int writeHelp(CommandLine& c, const Argument&) {
  c.out.write(kUsage);
  for (const Option& option : kOptions) c.out.write(option.help);
  c.out.write(kChecksHelp);
  return kClean;
}

// The command line into `c.options`; kGoOn when the run goes on.
int takeArguments(const std::vector<Argument>& arguments, CommandLine& c) {
  bool optionsEnd = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view argument = arguments[i].name;
    // A lone "-" is too short to be an option and is taken as the file's name; after "--" every
    // argument is.
    if (optionsEnd || argument.size() < 2 || argument[0] != '-') {
      if (c.options.cls != nullptr) return usageError(c.err, kExtraFile, arguments[i].display);
      c.options.cls = &arguments[i];
      continue;
    }
    if (argument == "--") {
      optionsEnd = true;
      continue;
    }
    const auto option = std::find_if(kOptions.begin(), kOptions.end(), [&](const Option& o) { return o.name == argument; });
    if (option == kOptions.end()) return usageError(c.err, kUnknownOption, arguments[i].display);
    // A value-taking option as the last argument has nothing to take.
    if (option->takesValue && i + 1 == arguments.size()) return usageError(c.err, kNeedsValue, arguments[i].display);
    // ++i consumes the value whatever it looks like, so "-o -" and "--tolerance -1" reach their
    // handler, which decides.
    const int outcome = option->take(c, option->takesValue ? arguments[++i] : arguments[i]);
    if (outcome != kGoOn) return outcome;
  }
  if (c.options.cls == nullptr) return usageError(c.err, kNoFile);
  return kGoOn;
}

// The CLS file read once into `table` and surveyed as it is read; false on
// a read error, which would make a part of the file look like all of it.
bool readTable(std::FILE* file, double tolerance, PathTable& table, Survey& survey) {
  auto input = std::make_unique<TextInput>(file);
  readPath(*input, tolerance, table, &survey);
  // The table's counts are taken only after readPath has filled the whole table.
  survey.takeCounts(table.counts());
  // On a read error the table holds only the part read, so the caller refuses it.
  return !input->failed();
}

// The page reads the file again for the texts of its statements; false on a
// read error.
bool walkForPage(std::FILE* file, Page& page, double tolerance) {
  // The first reading left the stream at its end; without rewinding, the page would see no
  // statements.
  if (std::fseek(file, 0, SEEK_SET) != 0) return false;
  auto input = std::make_unique<TextInput>(file);
  walkStatements(*input, page, tolerance);
  return !input->failed();
}

// The stock cut by the tools, its findings added to the survey's and its
// shaded pictures made; the problem with the stock, or empty.
std::string_view cutStock(const PathTable& table, const cut::CutOptions& cutting, Survey& survey,
                          std::unique_ptr<cut::Simulation>& simulation, cut::ShadedPanels& panels) {
  // The table is replayed twice: into a stock survey for the plan, then into the simulation built
  // from that plan.
  auto stock = std::make_unique<cut::StockSurvey>();
  table.replay(*stock);
  const cut::StockPlan plan = cut::planStock(survey, *stock, cutting);
  if (!plan.problem.empty()) return plan.problem;
  simulation = std::make_unique<cut::Simulation>(plan, cutting);
  table.replay(*simulation);
  simulation->finish();
  // Taken before the cut's findings are added, so the panels number them from just after the
  // survey's own.
  const std::size_t firstNumber = survey.findingCount + 1;
  for (const cut::CutFinding& finding : simulation->findings()) survey.found(cut::asFinding(finding));
  cut::makePanels(*simulation, firstNumber, panels);
  return {};
}

// What the drawing pass needs and gives.
struct Drawing {
  const Options& options;
  const PathTable& table;
  const Survey& survey;
  const cut::ShadedPanels* panels = nullptr;  // with --cut
  std::string_view title;
  bool readAgain = true;  // the page's second reading of the file went well
};

// The picture or the page into `output`.
void draw(Drawing& d, TextOutput& output, std::FILE* file) {
  // Only the page reads the file again and sets readAgain; the picture is drawn from the table
  // alone.
  if (d.options.page) {
    // The page puts the views where the picture would, and keeps them by
    // reference.
    const PageLayout layout = pictureLayout(d.survey);
    auto page = std::make_unique<Page>(output, d.survey, layout, d.title);
    page->begin();
    d.readAgain = walkForPage(file, *page, d.options.tolerance);
    page->end();
    return;
  }
  auto picture = std::make_unique<Picture>(output, d.survey, d.title);
  if (d.panels != nullptr) picture->addPanels(d.panels->panels);
  picture->begin();
  drawTable(d.table, *picture, output, d.survey, d.title);
  picture->end();
}

}  // namespace

int runView(const std::vector<Argument>& arguments, Console& out, Console& err, std::FILE* standardOutput) {
  writesFailOnClosedPipe();
  const InterruptGuard interruptGuard;
  CommandLine command{{}, out, err};
  if (const int outcome = takeArguments(arguments, command); outcome != kGoOn) return outcome;
  const Options& options = command.options;

  const Argument& cls = *options.cls;
  // "-o -" sends the picture to standardOutput; any other -o value is a file name.
  const bool toStandardOutput = options.picture != nullptr && options.picture->name == "-";
  const Argument picture = options.picture != nullptr ? *options.picture : argumentFromName(pictureName(cls.name, options.page ? ".html" : ".svg"));
  // Checked before opening, so a missing file, a folder or a device gets its own words rather than
  // a plain read failure.
  const NamedKind kind = namedFileKind(cls.name);
  if (kind != NamedKind::Regular) {
    say(err, kCannotRead, cls.display, whyNot(kind));
    return kTrouble;
  }
  // Both the spelling and sameNamedFile are checked, so a picture that would replace its own CLS
  // file is refused before anything is read.
  if (!toStandardOutput && (picture.name == cls.name || sameNamedFile(picture.name, cls.name))) {
    say(err, options.page ? kPageSameFile : kSameFile, cls.display);
    return kTrouble;
  }
  std::FILE* file = openNamedForReading(cls.name);
  if (file == nullptr) {
    // errno is read straight after the failed open; only a missing permission is told apart.
    say(err, kCannotRead, cls.display, errno == EACCES ? kNoAccess : kReadFailed);
    return kTrouble;
  }

  const auto table = std::make_unique<PathTable>();
  auto survey = std::make_unique<Survey>();
  // A read error ends the run before any picture or report is made.
  if (!readTable(file, options.tolerance, *table, *survey)) {
    std::fclose(file);
    say(err, kCannotRead, cls.display, kReadFailed);
    return kTrouble;
  }

  std::unique_ptr<cut::Simulation> simulation;
  auto panels = std::make_unique<cut::ShadedPanels>();
  if (options.cut) {
    const std::string_view problem = cutStock(*table, options.cutting, *survey, simulation, *panels);
    if (!problem.empty()) {
      std::fclose(file);
      say(err, problem);
      return kTrouble;
    }
  }

  // The picture goes to a file beside its name, which takes the name only
  // when the picture is whole; until then the name keeps what it held.
  Drawing drawing{options, *table, *survey, simulation ? panels.get() : nullptr, cls.display};
  bool drawn = false;
  AtomicFile pictureFile;
  // Standard output needs no atomic file; a null target means the picture file could not be
  // opened, and drawn stays false.
  std::FILE* target = toStandardOutput ? standardOutput : pictureFile.openPath(picture.name.c_str());
  if (target != nullptr) {
    auto output = std::make_unique<TextOutput>(target);
    draw(drawing, *output, file);
    // drawn needs every write flushed, the page's second reading whole and, for a file, a sync and
    // then a commit that gives it its name; commit runs only after sync succeeds.
    drawn = output->flush() && drawing.readAgain && (toStandardOutput || (pictureFile.sync() && pictureFile.commit()));
  }
  std::fclose(file);
  // A picture that is not whole is discarded, so its name keeps what it held.
  if (!drawn) pictureFile.discard();
  // A failed second reading returns kTrouble before any report is written.
  if (!drawing.readAgain) {
    say(err, kCannotRead, cls.display, kReadFailed);
    return kTrouble;
  }

  // With the picture on standard output, the report goes to err so the two do not mix.
  Console& report = toStandardOutput ? err : out;
  std::unique_ptr<cut::CutReport> cutReport;
  if (simulation) cutReport = std::make_unique<cut::CutReport>(*simulation, options.cutting.verbose);
  // The picture is named only when it is a file written whole.
  writeReport(report, *survey, {cls.display, toStandardOutput || !drawn ? std::string_view{} : picture.display,
                                table->lines(), options.tolerance, options.page, cutReport.get()});
  const bool reported = report.flush();
  pictureFile.letGoOfPrevious();
  // The report is written even when the picture was not; the picture's failure then decides the
  // status before the report's.
  if (!drawn) {
    say(err, options.page ? kCannotWritePage : kCannotWrite, toStandardOutput ? std::string_view("-") : std::string_view(picture.display));
    return kTrouble;
  }
  if (!reported) {
    // When the report went to err, that stream has already failed, so no message is written there.
    if (&report != &err) say(err, kCannotReport);
    return kTrouble;
  }
  // The findings include those of the cut, which cutStock added to the survey.
  return survey->findingCount > 0 ? kFound : kClean;
}

}  // namespace ranvek::view
