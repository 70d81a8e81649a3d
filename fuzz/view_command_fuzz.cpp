// Fuzz target: ranvek-view as a user starts it, through its command line.
//
// Input: two bytes of header, the command line's items, then the CLS file.
//   byte 0  bits 0-2  the CLS file's name (kFiles)
//           bit 3     older files (kOlder) stand at the names a picture or a
//                     page may take: each is replaced whole or kept as it was
//           bit 4     the CLS file named before the items (else after them)
//           bit 5     no CLS file named (an extra name may become it)
//           bits 6-7  the cells along the field's longer side when the target
//                     sets the cell (kAlong)
//   byte 1  bits 0-2  the number of items
//   then each item: a byte picking its kind (kItems), then its value's bytes
//   (see takeItem); the input's rest is the CLS file's content.
// An item past the input's end reads zeros.
//
// The run is runView itself, in a private folder made once and removed at
// exit: the CLS file is written there under its name, then the program is
// given the arguments, its messages and report going to /dev/null and its
// standard output to a buffer.  Every file name the arguments hold comes
// from a table or has no '/', so that no run reaches a file outside the
// folder.  The target reads the command line as the manual describes it
// (expect) for what the run must do, and checks what a user relies on: the
// status is 0, 1 or 2; a refused command line ends with 2, --help and
// --version with 0, and neither writes a file; a run that ends with 2 leaves
// the folder as it was, an older picture's bytes included; one that ends
// with 0 or 1 leaves one whole SVG document (or with --html one whole page)
// at the name it was to take, or on standard output with -o -, and nothing
// else changed: no temporary file left, the CLS file never touched.
//
// The stock is cut on a small field: the default of 1000 cells along the
// longer side, or a small fuzzed cell, would take a run seconds.  When the
// command line goes on to cut, the target plans the stock as the program
// will and, when the field would have more than kFuzzCells cells a side,
// sets the cell (the last --cell's value, or a --cell put first) to one that
// gives the longer side kAlong's count of cells, or to one the program
// refuses as too small where no cell it takes gives so few.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/check.h"
#include "platform/command_line.h"
#include "platform/console.h"
#include "platform/text_file.h"
#include "view/cut/simulation.h"
#include "view/path/survey.h"
#include "view/path/table.h"
#include "view/program/program.h"
#include "view/read/reader.h"

namespace {

namespace cut = ranvek::view::cut;
using ranvek::Argument;

// The CLS file's name, and the file of the folder the input's content goes
// to (empty: none is written: a folder, a missing file).
struct ClsName {
  std::string_view given;
  std::string_view written;
};
constexpr std::array<ClsName, 8> kFiles = {{
    {"P.cls", "P.cls"},
    {"d/../P.cls", "P.cls"},  // through a folder, the picture beside the file
    {"P", "P"},               // no extension: the picture's is added
    {".cls", ".cls"},         // a dot before the name only
    {"./P.cls", "P.cls"},
    {"-P.cls", "-P.cls"},     // an option to the program unless after --
    {"d", ""},                // a folder
    {"none.cls", ""},         // no such file
}};

// The folder's own entries, there before every run: a folder, and a link to
// P.cls (which is missing when the CLS file has another name).
constexpr std::string_view kFolder = "d";
constexpr std::string_view kLink = "same.cls";

// Names given with -o and as extra names.
constexpr std::array<std::string_view, 16> kNames = {
    "out.svg", "out.html", "-", "P.cls",  // the CLS file itself
    "./P.cls", kLink,                     // the same, spelled otherwise
    kFolder, "none/p.svg",                // a folder; a folder that is not there
    "",      "P.svg",   "P.html", "-v.svg", "d/../out.svg", ".cls.svg", "P", "--html",
};

// Options no program knows, and near misses of those it does.
constexpr std::array<std::string_view, 12> kUnknown = {
    "-x", "-O", "--HTML", "--htm", "--cells", "--tolerance=0.1", "---", "--o", "-html", "-oout.svg", "--cut=1",
    "-\xE2\x80\x94" "cut",  // an em dash as a word processor types it
};

// Numbers as a user may type them: refused ones among them.
constexpr std::array<std::string_view, 32> kNumbers = {
    "0",     "-0",       "1",          "0.5",    "1,5",     "0,05",     "",        "-1",
    ".5",    "5.",       "+5",         "1e4",    "10000",   "10000.001", "1e5",    "100000",
    "-1e5",  "100001",   "1e12",       "1e13",   "1e-320",  "1e-400",   "1e308",   "1e999",
    "nan",   "inf",      "0x10",       "abc",    "1 ",      " 1",       "1e",      "0.0001",
};

// Units of a stock built from whole numbers.
constexpr std::array<double, 8> kUnits = {0.001, 0.1, 1, 5, 100, 1000, 20000, 1e5};
constexpr std::array<std::string_view, 8> kSeparators = {",", ",", ",", ",", ", ", ";", ",,", " "};
constexpr std::array<std::string_view, 5> kTakingValues = {"-o", "--tolerance", "--stock", "--cell", "--holder"};
constexpr std::array<double, 4> kAlong = {8, 16, 32, 64};
constexpr std::size_t kFuzzCells = 64;
// The least cell a run that cuts is given, mm: none, the program takes any
// cell above 0 (findings/tiny-cell-on-a-flat-field cuts with 1e-320).
constexpr double kLeastCell = 0;

enum class Item {
  Output, Html, Tolerance, Cut, Stock, Cell, Holder, Verbose, OptionsEnd, Unknown, Extra, Dangling, HelpOrVersion,
};
constexpr std::array<Item, 16> kItems = {
    Item::Output, Item::Output,  Item::Html,       Item::Tolerance, Item::Cut,     Item::Stock,
    Item::Stock,  Item::Cell,    Item::Cell,       Item::Holder,    Item::Verbose, Item::OptionsEnd,
    Item::Unknown, Item::Extra,  Item::Dangling,   Item::HelpOrVersion,
};

constexpr std::string_view kOlder = "an older file\n";
constexpr double kDefaultTolerance = 0.01;
constexpr double kLargestSize = 1e4;   // a cell or a holder, mm
constexpr double kFarthestStock = 1e5;

// The picture on standard output.
constexpr std::size_t kOutputRoom = 1 << 24;
std::array<char, kOutputRoom> standardBuffer;
std::FILE* consoleSink = nullptr;
std::array<char, 64> folder{};

// Of the stock's planning; in static storage, made anew for every run (see
// view_fuzz.cpp).
std::optional<ranvek::view::PathTable> table;
std::optional<ranvek::view::Survey> survey;
std::optional<cut::StockSurvey> stockSurvey;

// The input as the items take it.
struct Bytes {
  const std::uint8_t* at;
  std::size_t left;
  unsigned next() {
    if (left == 0) return 0;
    --left;
    return *at++;
  }
};

std::string printed(const char* format, double value) {
  std::array<char, 512> text;
  const int length = std::snprintf(text.data(), text.size(), format, value);
  return std::string(text.data(), static_cast<std::size_t>(std::clamp(length, 0, static_cast<int>(text.size()) - 1)));
}

// A number: one from kNumbers, or a signed byte times a power of ten in one
// of printf's forms.
std::string numberText(Bytes& in) {
  const unsigned form = in.next();
  if (form % 4 == 0) return std::string(kNumbers[(form >> 2) % kNumbers.size()]);
  const double mantissa = static_cast<std::int8_t>(in.next());
  const int exponent = static_cast<int>(in.next() % 17) - 8;
  constexpr std::array<const char*, 4> kForms = {"%g", "%.17g", "%.4f", "%e"};
  return printed(kForms[(form >> 2) % 4], mantissa * std::pow(10.0, exponent));
}

// The value of --stock: a box of whole units (its corner a signed byte, its
// sides a byte of them: a side 0 or a corner too far makes it refused), six
// numbers, or any count of numbers with any separator.
std::string stockText(Bytes& in) {
  const unsigned form = in.next();
  std::string text;
  if (form % 4 < 2) {
    const double unit = kUnits[(form >> 2) % kUnits.size()];
    std::array<double, 3> corner;
    for (double& c : corner) c = static_cast<std::int8_t>(in.next()) * unit;
    for (std::size_t k = 0; k < 6; ++k) {
      if (k > 0) text += ',';
      text += printed("%.17g", k < 3 ? corner[k] : corner[k - 3] + in.next() * unit);
    }
    return text;
  }
  const std::size_t count = form % 4 == 2 ? 6 : 1 + ((form >> 2) & 7);
  const std::string_view separator = form % 4 == 2 ? "," : kSeparators[(form >> 5) & 7];
  for (std::size_t k = 0; k < count; ++k) {
    if (k > 0) text += separator;
    text += numberText(in);
  }
  return text;
}

// An option no program knows: from kUnknown, or '-' and up to 15 bytes of
// the input, which may spell a known option after all, or leave '-' alone, a
// file's name ('/' and NUL made '_': the text may become a file's name).
std::string unknownText(Bytes& in) {
  const unsigned form = in.next();
  if (form % 2 == 0) return std::string(kUnknown[(form >> 1) % kUnknown.size()]);
  std::string text = "-";
  for (unsigned k = (form >> 1) % 16; k > 0; --k) {
    const char c = static_cast<char>(in.next());
    text += c == '/' || c == '\0' ? '_' : c;
  }
  return text;
}

struct CommandLine {
  std::vector<std::string> words;
  std::vector<std::string> dangling;  // after the CLS file's name, at the end
  std::vector<std::string> outputs;   // every -o value, for older files
};

void takeItem(Bytes& in, CommandLine& c) {
  auto& w = c.words;
  const Item item = kItems[in.next() % kItems.size()];
  switch (item) {
    case Item::Output:
      w.emplace_back("-o");
      w.emplace_back(kNames[in.next() % kNames.size()]);
      c.outputs.push_back(w.back());
      break;
    case Item::Html: w.emplace_back("--html"); break;
    case Item::Tolerance:
      w.emplace_back("--tolerance");
      w.push_back(numberText(in));
      break;
    case Item::Cut: w.emplace_back("--cut"); break;
    case Item::Stock:
      w.emplace_back("--stock");
      w.push_back(stockText(in));
      break;
    case Item::Cell:
    case Item::Holder:
      w.emplace_back(item == Item::Cell ? "--cell" : "--holder");
      w.push_back(numberText(in));
      break;
    case Item::Verbose: w.emplace_back("--verbose"); break;
    case Item::OptionsEnd: w.emplace_back("--"); break;
    case Item::Unknown: w.push_back(unknownText(in)); break;
    case Item::Extra: w.emplace_back(kNames[in.next() % kNames.size()]); break;
    case Item::Dangling: c.dangling.emplace_back(kTakingValues[in.next() % kTakingValues.size()]); break;
    case Item::HelpOrVersion: w.emplace_back(in.next() % 2 == 0 ? "--help" : "--version"); break;
  }
}

// The command line as the manual describes it: what the run is to do.
enum class Course { Refused, Stops, Runs };
struct Expected {
  Course course = Course::Refused;
  std::string cls;
  std::string picture;  // its name as given or made; "-": standard output
  bool page = false;
  double tolerance = kDefaultTolerance;
  bool cut = false;
  cut::CutOptions cutting;
  std::ptrdiff_t cellAt = -1;  // the argument that gives the cell
};

bool sizeTaken(std::string_view text, double& value) {
  return text.find(',') == std::string_view::npos && ranvek::view::parseNumber(text, value) && value > 0 &&
         value <= kLargestSize;
}

bool stockTaken(std::string_view text, cut::CutOptions& cutting) {
  std::array<double, 6> v{};
  for (std::size_t k = 0; k < v.size(); ++k) {
    const std::size_t comma = text.find(',');
    const std::string_view piece = text.substr(0, comma);
    if ((comma == std::string_view::npos) != (k + 1 == v.size())) return false;
    if (!ranvek::view::parseNumber(piece, v[k]) || !(std::fabs(v[k]) <= kFarthestStock)) return false;
    text.remove_prefix(comma == std::string_view::npos ? text.size() : comma + 1);
  }
  if (!(v[0] < v[3] && v[1] < v[4] && v[2] < v[5])) return false;
  cutting.stockGiven = true;
  cutting.stockLow = {v[0], v[1], v[2]};
  cutting.stockHigh = {v[3], v[4], v[5]};
  return true;
}

// The picture's name beside the CLS file: its extension replaced, or added.
std::string besideName(std::string_view cls, std::string_view extension) {
  const std::size_t slash = cls.rfind('/');
  const std::size_t base = slash == std::string_view::npos ? 0 : slash + 1;
  const std::size_t dot = cls.rfind('.');
  const std::size_t stem = dot != std::string_view::npos && dot > base ? dot : cls.size();
  return std::string(cls.substr(0, stem)).append(extension);
}

Expected expect(const std::vector<Argument>& arguments) {
  Expected e;
  bool optionsEnd = false, named = false, toFile = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view a = arguments[i].name;
    if (optionsEnd || a.size() < 2 || a[0] != '-') {
      if (named) return e;  // an extra name
      e.cls = a;
      named = true;
      continue;
    }
    if (a == "--") {
      optionsEnd = true;
      continue;
    }
    if (a == "--help" || a == "--version") {
      e.course = Course::Stops;
      return e;
    }
    if (a == "--html") {
      e.page = true;
    } else if (a == "--cut") {
      e.cut = true;
    } else if (a == "--verbose") {
      e.cutting.verbose = true;
    } else if (std::find(kTakingValues.begin(), kTakingValues.end(), a) != kTakingValues.end()) {
      if (i + 1 == arguments.size()) return e;  // no value
      const std::string_view value = arguments[++i].name;
      if (a == "-o") {
        e.picture = value;
        toFile = true;
      } else if (a == "--tolerance") {
        if (value.find(',') != std::string_view::npos || !ranvek::view::parseNumber(value, e.tolerance) ||
            !(e.tolerance >= 0)) {
          return e;
        }
      } else {
        e.cut = true;
        if (a == "--stock" && !stockTaken(value, e.cutting)) return e;
        if (a == "--cell" && !sizeTaken(value, e.cutting.cell)) return e;
        if (a == "--holder" && !sizeTaken(value, e.cutting.holder)) return e;
        if (a == "--cell") e.cellAt = static_cast<std::ptrdiff_t>(i);
      }
    } else {
      return e;  // unknown
    }
  }
  if (!named) return e;
  if (!toFile) e.picture = besideName(e.cls, e.page ? ".html" : ".svg");
  e.course = Course::Runs;
  return e;
}

// A name as the folder's entry it denotes ("./P.cls" is "P.cls").
std::string entryOf(std::string_view name) {
  return std::filesystem::path(name).lexically_normal().string();
}

bool readWhole(const char* name, std::string& content) {
  content.clear();
  std::FILE* file = std::fopen(name, "rb");
  if (file == nullptr) return false;
  std::array<char, 1 << 16> piece;
  for (std::size_t got; (got = std::fread(piece.data(), 1, piece.size(), file)) > 0;) content.append(piece.data(), got);
  const bool whole = std::ferror(file) == 0;
  std::fclose(file);
  return whole;
}

void writeWhole(const std::string& name, std::string_view content) {
  std::FILE* file = std::fopen(name.c_str(), "wb");
  FUZZ_CHECK(file != nullptr);
  FUZZ_CHECK(std::fwrite(content.data(), 1, content.size(), file) == content.size());
  FUZZ_CHECK(std::fclose(file) == 0);
}

// The stock as the program will plan it for `e`.
cut::StockPlan planned(const Expected& e, std::string_view cls) {
  table.emplace();
  survey.emplace();
  ranvek::TextInput input(cls);
  ranvek::view::readPath(input, e.tolerance, *table, &*survey);
  survey->takeCounts(table->counts());
  stockSurvey.emplace();
  table->replay(*stockSurvey);
  return cut::planStock(*survey, *stockSurvey, e.cutting);
}

// A cell for a field of at most kFuzzCells a side where the run would cut
// on a larger one (see the top), or with a cell under kLeastCell.
void keepFieldSmall(std::vector<Argument>& arguments, Expected& e, double along) {
  std::string cls;
  struct stat status {};
  if (e.course != Course::Runs || !e.cut || stat(e.cls.c_str(), &status) != 0 || !S_ISREG(status.st_mode) ||
      !readWhole(e.cls.c_str(), cls)) {
    return;
  }
  const cut::StockPlan plan = planned(e, cls);
  const auto small = [](const cut::StockPlan& p) {
    return !p.problem.empty() || (p.columns <= kFuzzCells && p.rows <= kFuzzCells && p.cell >= kLeastCell);
  };
  if (small(plan)) return;
  Expected chosen = e;
  chosen.cutting.cell = 0;
  const cut::StockPlan whole = planned(chosen, cls);
  const double longer = std::max(whole.high.x - whole.low.x, whole.high.y - whole.low.y);
  const double cell = std::clamp(longer / along, kLeastCell, kLargestSize);
  const std::string text = longer / cell <= static_cast<double>(kFuzzCells) ? printed("%.17g", cell) : "1";
  if (e.cellAt >= 0) {
    arguments[static_cast<std::size_t>(e.cellAt)] = ranvek::argumentFromName(text);
  } else {
    arguments.insert(arguments.begin(), {ranvek::argumentFromName("--cell"), ranvek::argumentFromName(text)});
  }
  e = expect(arguments);
  FUZZ_CHECK(e.course == Course::Runs);
  FUZZ_CHECK(small(planned(e, cls)));
}

// An entry of the folder: a file 'f' and its bytes, a folder 'd', a link
// 'l' and where it points.
struct Entry {
  char kind = '?';
  std::string bytes;
  bool operator==(const Entry&) const = default;
};
using Entries = std::map<std::string, Entry>;

void look(const std::string& under, Entries& entries) {
  DIR* here = opendir(under.empty() ? "." : under.c_str());
  FUZZ_CHECK(here != nullptr);
  while (const dirent* entry = readdir(here)) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    const std::string path = under.empty() ? std::string(name) : under + "/" + std::string(name);
    struct stat status {};
    FUZZ_CHECK(lstat(path.c_str(), &status) == 0);
    Entry& kept = entries[path];
    if (S_ISDIR(status.st_mode)) {
      kept.kind = 'd';
      look(path, entries);
    } else if (S_ISLNK(status.st_mode)) {
      std::array<char, 256> target{};
      const ssize_t length = readlink(path.c_str(), target.data(), target.size());
      FUZZ_CHECK(length > 0);
      kept.kind = 'l';
      kept.bytes.assign(target.data(), static_cast<std::size_t>(length));
    } else if (S_ISREG(status.st_mode)) {
      kept.kind = 'f';
      FUZZ_CHECK(readWhole(path.c_str(), kept.bytes));
    }
  }
  closedir(here);
}

Entries folderNow() {
  Entries entries;
  look({}, entries);
  return entries;
}

// Everything but the folder's own entries.
void clearFolder() {
  for (const auto& [name, entry] : folderNow()) {
    if (name != kFolder && name != kLink && entry.kind != 'd') FUZZ_CHECK(unlink(name.c_str()) == 0);
  }
  for (const auto& [name, entry] : folderNow()) {
    if (name != kFolder && entry.kind == 'd') FUZZ_CHECK(rmdir(name.c_str()) == 0);
  }
}

bool wholeDocument(std::string_view text, bool page) {
  if (page) return text.starts_with("<!DOCTYPE html>\n") && text.ends_with("</html>\n");
  return text.starts_with("<?xml") && text.ends_with("</svg>\n");
}

void removeFolder() {
  if (chdir("/") != 0) return;
  std::error_code error;
  std::filesystem::remove_all(folder.data(), error);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  consoleSink = std::fopen("/dev/null", "w");
  const char* tmp = std::getenv("TMPDIR");
  std::snprintf(folder.data(), folder.size(), "%s/ranvek-fuzz-XXXXXX", tmp != nullptr && *tmp ? tmp : "/tmp");
  if (consoleSink == nullptr || mkdtemp(folder.data()) == nullptr || chdir(folder.data()) != 0 ||
      mkdir(std::string(kFolder).c_str(), 0777) != 0 || symlink("P.cls", std::string(kLink).c_str()) != 0) {
    std::perror("ranvek fuzz: private folder");
    std::exit(1);
  }
  std::atexit(removeFolder);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Bytes in{data, size};
  const unsigned flags = in.next();
  const unsigned itemCount = in.next() % 8;
  const ClsName& file = kFiles[flags & 7];
  CommandLine c;
  if ((flags & 32) == 0 && (flags & 16) != 0) c.words.emplace_back(file.given);
  for (unsigned k = 0; k < itemCount; ++k) takeItem(in, c);
  if ((flags & 32) == 0 && (flags & 16) == 0) c.words.emplace_back(file.given);
  c.words.insert(c.words.end(), c.dangling.begin(), c.dangling.end());
  const std::string_view content(reinterpret_cast<const char*>(in.at), in.left);

  if (!file.written.empty()) writeWhole(std::string(file.written), content);
  if ((flags & 8) != 0) {
    // Where a picture or a page may go; a name that stands already (the
    // CLS file, the folder, the link) or cannot be made is left as it is.
    std::vector<std::string> older = c.outputs;
    older.push_back(besideName(file.given, ".svg"));
    older.push_back(besideName(file.given, ".html"));
    for (const std::string& name : older) {
      struct stat status {};
      if (name == "-" || name.empty() || lstat(name.c_str(), &status) == 0) continue;
      if (std::FILE* f = std::fopen(name.c_str(), "wb")) {
        FUZZ_CHECK(std::fwrite(kOlder.data(), 1, kOlder.size(), f) == kOlder.size());
        FUZZ_CHECK(std::fclose(f) == 0);
      }
    }
  }
  std::vector<Argument> arguments;
  for (const std::string& word : c.words) arguments.push_back(ranvek::argumentFromName(word));
  Expected e = expect(arguments);
  keepFieldSmall(arguments, e, kAlong[flags >> 6]);

  const Entries before = folderNow();
  std::FILE* standardOutput = fmemopen(standardBuffer.data(), standardBuffer.size(), "w");
  FUZZ_CHECK(standardOutput != nullptr);
  int status = 0;
  {
    ranvek::Console out(stdin, consoleSink);
    ranvek::Console err(stdin, consoleSink);
    status = ranvek::view::runView(arguments, out, err, standardOutput);
  }
  const bool flushed = std::fflush(standardOutput) == 0;
  const long written = std::ftell(standardOutput);
  std::fclose(standardOutput);
  const Entries after = folderNow();

  FUZZ_CHECK(status == 0 || status == 1 || status == 2);
  if (!file.written.empty()) {
    const std::string cls(file.written);
    FUZZ_CHECK(after.contains(cls) && after.at(cls) == before.at(cls));  // the CLS file never changes
  }
  if (e.course == Course::Refused) FUZZ_CHECK(status == 2);
  if (e.course == Course::Stops) FUZZ_CHECK(status == 0);
  if (status == 2 || e.course == Course::Stops) {
    FUZZ_CHECK(after == before);  // no new file, no temporary one, the older ones as they were
  } else if (e.picture == "-") {
    FUZZ_CHECK(after == before);
    FUZZ_CHECK(flushed && written > 0 && static_cast<std::size_t>(written) < standardBuffer.size());
    FUZZ_CHECK(wholeDocument({standardBuffer.data(), static_cast<std::size_t>(written)}, e.page));
  } else {
    // Only the picture's entry changed, and it holds the whole document; a
    // link keeps pointing where it did, at the file replaced.
    std::string picture = entryOf(e.picture);
    if (before.contains(picture) && before.at(picture).kind == 'l') picture = entryOf(before.at(picture).bytes);
    FUZZ_CHECK(after.contains(picture) && after.at(picture).kind == 'f');
    FUZZ_CHECK(wholeDocument(after.at(picture).bytes, e.page));
    FUZZ_CHECK(file.written.empty() || picture != file.written);
    Entries expected = before;
    expected[picture] = after.at(picture);
    FUZZ_CHECK(after == expected);
  }
  clearFolder();
  return 0;
}
