#include "view/program/program.h"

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
#include "view/picture/picture.h"
#include "view/program/report.h"
#include "view/program/two_parts.h"

namespace ranvek::view {
namespace {

constexpr double kDefaultTolerance = 0.01;
constexpr std::string_view kProgram = "ranvek-view: ";
constexpr std::string_view kHelp =
    "Использование: ranvek-view [параметры] ФАЙЛ.cls\n"
    "Рисует CLS-файл в ФАЙЛ.svg рядом с ним и проверяет его; отчёт выводится на консоль.\n"
    "  -o ИМЯ.svg       рисунок в другой файл; -o - на стандартный вывод (отчёт тогда\n"
    "                   в поток ошибок)\n"
    "  --html           вместо рисунка страница ФАЙЛ.html для браузера: виды\n"
    "                   увеличиваются и сдвигаются, изометрия поворачивается,\n"
    "                   инструменты скрываются, у каждого движения видна его строка\n"
    "  --tolerance ММ   допуск проверок в миллиметрах (по умолчанию 0.01)\n"
    "  --cut            снять материал инструментами по их форме: объём, нижняя\n"
    "                   точка, держатель и хвостовик в материале, рисунок детали\n"
    "  --stock XMIN,YMIN,ZMIN,XMAX,YMAX,ZMAX\n"
    "                   заготовка, мм (по умолчанию по движению и инструментам)\n"
    "  --cell ММ        ячейка поля высот (по умолчанию 1000 ячеек по длинной стороне)\n"
    "  --holder ММ      диаметр держателя (по умолчанию больший из 2D и 20 мм)\n"
    "  --verbose        время и скорость снятия материала\n"
    "  --help           эта справка\n"
    "  --version        версия программы\n"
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
  std::array<double, 6> v{};
  for (std::size_t k = 0; k < v.size(); ++k) {
    const std::size_t comma = text.find(',');
    if ((comma == std::string_view::npos) != (k + 1 == v.size())) return false;
    if (!parseNumber(text.substr(0, comma), v[k]) || std::fabs(v[k]) > kFarthestStock) return false;
    if (comma != std::string_view::npos) text.remove_prefix(comma + 1);
  }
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
  std::size_t base = 0;
  for (std::size_t i = 0; i < cls.size(); ++i) {
    if (isPathSeparator(cls[i])) base = i + 1;
  }
  const std::size_t dot = cls.rfind('.');
  const std::size_t stem = dot != std::string::npos && dot > base ? dot : cls.size();
  return cls.substr(0, stem).append(extension);
}

// Reads the whole file once into the sink; false on a read error, which
// would make a part of the file look like all of it.
bool walk(std::FILE* file, PathSink& sink, double tolerance, std::uint64_t& lines, Resumable* middle = nullptr) {
  auto input = std::make_unique<TextInput>(file);
  lines = walkStatements(*input, sink, tolerance, middle, sizeOf(file) / 2);
  return !input->failed();
}

}  // namespace

int runView(const std::vector<Argument>& arguments, Console& out, Console& err, std::FILE* standardOutput) {
  writesFailOnClosedPipe();
  const InterruptGuard interruptGuard;
  Options options;
  bool optionsEnd = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view argument = arguments[i].name;
    if (!optionsEnd && argument.size() > 1 && argument[0] == '-') {
      if (argument == "--") {
        optionsEnd = true;
      } else if (argument == "--help") {
        out.write(kHelp);
        return kClean;
      } else if (argument == "--version") {
        out.write("ranvek-view ");
        out.write(kVersion);
        out.write("\n");
        return kClean;
      } else if (argument == "--html") {
        options.page = true;
      } else if (argument == "--cut") {
        options.cut = true;
      } else if (argument == "--verbose") {
        options.cutting.verbose = true;
      } else if (argument == "--cell" || argument == "--holder") {
        if (i + 1 == arguments.size()) return usageError(err, kNeedsValue, arguments[i].display);
        const Argument& value = arguments[++i];
        const bool cell = argument == "--cell";
        options.cut = true;  // a cell or a holder means cutting
        if (value.name.find(',') != std::string::npos) return decimalComma(err);
        if (!parseSize(value.name, kLargestOption, cell ? options.cutting.cell : options.cutting.holder)) {
          say(err, cell ? kBadCell : kBadHolder, value.display);
          return kTrouble;
        }
      } else if (argument == "--stock") {
        if (i + 1 == arguments.size()) return usageError(err, kNeedsValue, arguments[i].display);
        const Argument& value = arguments[++i];
        options.cut = true;
        if (!parseStock(value.name, options.cutting)) {
          say(err, kBadStock, value.display);
          return kTrouble;
        }
      } else if (argument == "-o" || argument == "--tolerance") {
        if (i + 1 == arguments.size()) return usageError(err, kNeedsValue, arguments[i].display);
        const Argument& value = arguments[++i];
        if (argument == "-o") {
          options.picture = &value;
        } else if (value.name.find(',') != std::string::npos) {
          return decimalComma(err);
        } else if (!parseNumber(value.name, options.tolerance) || options.tolerance < 0) {
          say(err, kBadTolerance, value.display);
          return kTrouble;
        }
      } else {
        return usageError(err, kUnknownOption, arguments[i].display);
      }
    } else if (options.cls == nullptr) {
      options.cls = &arguments[i];
    } else {
      return usageError(err, kExtraFile, arguments[i].display);
    }
  }
  if (options.cls == nullptr) return usageError(err, kNoFile);

  const Argument& cls = *options.cls;
  const bool toStandardOutput = options.picture != nullptr && options.picture->name == "-";
  const Argument picture = options.picture != nullptr ? *options.picture : argumentFromName(pictureName(cls.name, options.page ? ".html" : ".svg"));
  const NamedKind kind = namedFileKind(cls.name);
  if (kind != NamedKind::Regular) {
    say(err, kCannotRead, cls.display, whyNot(kind));
    return kTrouble;
  }
  if (!toStandardOutput && (picture.name == cls.name || sameNamedFile(picture.name, cls.name))) {
    say(err, options.page ? kPageSameFile : kSameFile, cls.display);
    return kTrouble;
  }
  std::FILE* file = openNamedForReading(cls.name);
  if (file == nullptr) {
    say(err, kCannotRead, cls.display, errno == EACCES ? kNoAccess : kReadFailed);
    return kTrouble;
  }

  auto survey = std::make_unique<Survey>();
  auto stock = std::make_unique<cut::StockSurvey>();
  cut::Tee both(*survey, *stock);
  std::uint64_t lines = 0;
  // Where the picture's pass may be split over two threads.
  auto middle = std::make_unique<Resumable>();
  // The picture is drawn from the paths the first pass keeps, where it
  // surveys a large file in two parts.
  const auto kept = options.cut || options.page || !worthKeeping(sizeOf(file)) ? nullptr : std::make_unique<KeptPaths>();
  const bool surveyed = options.cut ? walk(file, both, options.tolerance, lines, middle.get())
                                    : surveyFile(file, cls.name, *survey, options.tolerance, lines, *middle, kept.get());
  if (!surveyed) {
    std::fclose(file);
    say(err, kCannotRead, cls.display, kReadFailed);
    return kTrouble;
  }

  // The stock cut by the tools: a pass of its own before the picture, which
  // shows it and marks what it found.
  std::unique_ptr<cut::Simulation> simulation;
  auto panels = std::make_unique<cut::ShadedPanels>();
  if (options.cut) {
    const cut::StockPlan plan = cut::planStock(*survey, *stock, options.cutting);
    if (!plan.problem.empty()) {
      std::fclose(file);
      say(err, plan.problem);
      return kTrouble;
    }
    simulation = std::make_unique<cut::Simulation>(plan, options.cutting);
    std::uint64_t again = 0;
    if (std::fseek(file, 0, SEEK_SET) != 0 || !walk(file, *simulation, options.tolerance, again)) {
      std::fclose(file);
      say(err, kCannotRead, cls.display, kReadFailed);
      return kTrouble;
    }
    simulation->finish();
    const std::size_t firstNumber = survey->findingCount + 1;
    for (const cut::CutFinding& finding : simulation->findings()) survey->found(cut::asFinding(finding));
    cut::makePanels(*simulation, firstNumber, *panels);
  }

  // The picture goes to a file beside its name, which takes the name only
  // when the picture is whole; until then the name keeps what it held.
  bool drawn = false;
  bool readAgain = true;
  AtomicFile pictureFile;
  std::FILE* target = toStandardOutput ? standardOutput : pictureFile.openPath(picture.name.c_str());
  if (target != nullptr && std::fseek(file, 0, SEEK_SET) == 0) {
    auto output = std::make_unique<TextOutput>(target);
    auto drawing = std::make_unique<Picture>(*output, *survey, cls.display);
    if (simulation) drawing->addPanels(panels->panels);
    std::uint64_t again = 0;
    if (options.page) {
      // The picture is not drawn: the page puts the views where it would,
      // and keeps them by reference.
      const PageLayout layout = pictureLayout(*survey);
      auto page = std::make_unique<Page>(*output, *survey, layout, cls.display);
      page->begin();
      readAgain = walk(file, *page, options.tolerance, again);
      page->end();
    } else {
      drawing->begin();
      if (kept && kept->whole) {
        drawKept(*drawing, *output, *survey, cls.display, *kept);
      } else if (worthSplitting(*middle, sizeOf(file))) {
        readAgain = drawInTwoParts(file, cls.name, *drawing, *output, *survey, cls.display, *middle,
                                   options.tolerance);
      } else {
        readAgain = walk(file, *drawing, options.tolerance, again);
      }
      drawing->end();
    }
    drawn = output->flush() && readAgain && (toStandardOutput || (pictureFile.sync() && pictureFile.commit()));
  }
  std::fclose(file);
  if (!drawn) pictureFile.discard();
  if (!readAgain) {
    say(err, kCannotRead, cls.display, kReadFailed);
    return kTrouble;
  }

  Console& report = toStandardOutput ? err : out;
  std::unique_ptr<cut::CutReport> cutReport;
  if (simulation) cutReport = std::make_unique<cut::CutReport>(*simulation, options.cutting.verbose);
  writeReport(report, *survey, {cls.display, toStandardOutput || !drawn ? std::string_view{} : picture.display,
                                lines, options.tolerance, options.page, cutReport.get()});
  const bool reported = report.flush();
  pictureFile.letGoOfPrevious();
  if (!drawn) {
    say(err, options.page ? kCannotWritePage : kCannotWrite, toStandardOutput ? std::string_view("-") : std::string_view(picture.display));
    return kTrouble;
  }
  if (!reported) {
    if (&report != &err) say(err, kCannotReport);
    return kTrouble;
  }
  return survey->findingCount > 0 ? kFound : kClean;
}

}  // namespace ranvek::view
