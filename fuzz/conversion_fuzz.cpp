// Fuzz target: a whole conversion from arbitrary bytes.
//
// Input: one selector byte, then the control program, then the two bytes
// FF FF, then the console answers (without the separator the whole rest is
// the control program and there are no answers).  The selector picks
//   bits 0-1  the program: ranvek, ranvek-b, ranvek-a (3 is ranvek again);
//   bit 2     the way in: 0 a whole session in a private folder (opening
//             dialogue, files, conversion, report, key wait), 1 the converter
//             alone over the control program in memory;
//   bits 3-5  for a session, the typed name (see kNames); for the converter
//             alone, the controller number 0 to 7;
//   bit 6     the answers typed at a UTF-8 terminal (taken back into code
//             page 866 a character at a time) rather than piped.
//
// The typed name comes from the table, never from the input, so that a run
// cannot reach a file outside the private folder.  After every run the
// target checks what a user relies on: the control program unchanged, a CLS
// file only where the run ended well, that file well formed, and no other
// file left behind.
#include <dirent.h>
#include <unistd.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "app/entry.h"
#include "cls/converter.h"
#include "editions/editions.h"
#include "fuzz/check.h"
#include "platform/console.h"
#include "platform/text_file.h"

namespace {

constexpr std::string_view kSeparator = "\xFF\xFF";
constexpr std::string_view kProgramFile = "P.UP";

struct TypedName {
  std::string_view typed;        // the answer to the name prompt
  std::string_view programFile;  // where the control program is put; empty: nowhere
};

constexpr std::array<TypedName, 8> kNames = {{
    {"P.UP", kProgramFile},
    {"P.UP", kProgramFile},
    {"P.UP", kProgramFile},
    {"P.UP", kProgramFile},
    {"P.cls", "P.cls"},                      // the CLS name is the control program
    {"ABCDEFGHIJKLMNOP", kProgramFile},      // 16 characters
    {"MISSING.UP", ""},                      // no such file
    {"ABCDEFGHIJKL.UP", "ABCDEFGHIJKL.UP"},  // derives a name of 16 characters
}};

const std::array<const ranvek::Edition*, 4> kEditions = {&ranvek::kRanvek, &ranvek::kRanvekB, &ranvek::kRanvekA,
                                                         &ranvek::kRanvek};

// The terminal of the run, or null for piped answers.
const ranvek::Terminal* terminal = nullptr;

// Room for the answers of a session: the typed name, a line feed, the rest.
constexpr std::size_t kAnswerRoom = 1 << 20;
std::array<char, kAnswerRoom> answerBuffer;
// The CLS file of a run of the converter alone; a larger one is not checked.
constexpr std::size_t kClsRoom = 1 << 24;
std::array<char, kClsRoom> clsBuffer;
std::array<char, kClsRoom> fileBuffer;

std::FILE* consoleSink = nullptr;
std::array<char, 64> folder{};

void removeFolder() {
  if (chdir("/") == 0) rmdir(folder.data());
}

// Every line a statement of the CLS file, CR LF between them, END-OF-PATH
// last with no line end; outside the typed texts of TOOL PATH/ only capitals,
// digits and the punctuation of the statements.
void checkCls(std::string_view cls) {
  constexpr std::string_view kLast = "END-OF-PATH";
  constexpr std::string_view kToolPath = "TOOL PATH/";
  constexpr std::array<std::string_view, 9> kWords = {"GOTO/",  "FROM/", "FEDRAT/", "TOOL PATH/", "TLDATA/",
                                                      "MSYS/", "PAINT/", "SPINDL/", "CIRCLE/"};
  FUZZ_CHECK(cls.ends_with(kLast));
  std::string_view rest = cls.substr(0, cls.size() - kLast.size());
  while (!rest.empty()) {
    const std::size_t end = rest.find("\r\n");
    FUZZ_CHECK(end != std::string_view::npos);
    const std::string_view line = rest.substr(0, end);
    rest.remove_prefix(end + 2);
    bool known = false;
    for (const std::string_view word : kWords) known = known || line.starts_with(word);
    FUZZ_CHECK(known);
    FUZZ_CHECK(line.find_first_of("\r\n") == std::string_view::npos);
    if (line.starts_with(kToolPath)) continue;
    FUZZ_CHECK(line.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789/.,-") == std::string_view::npos);
  }
}

// The whole file, or nothing when there is none; a file larger than the room
// fails the check.
bool readFile(const char* name, std::string_view& content) {
  std::FILE* file = std::fopen(name, "rb");
  if (file == nullptr) return false;
  const std::size_t size = std::fread(fileBuffer.data(), 1, fileBuffer.size(), file);
  std::fclose(file);
  FUZZ_CHECK(size < fileBuffer.size());
  content = {fileBuffer.data(), size};
  return true;
}

void writeFile(std::string_view name, std::string_view content) {
  std::array<char, 32> path{};
  name.copy(path.data(), path.size() - 1);
  std::FILE* file = std::fopen(path.data(), "wb");
  FUZZ_CHECK(file != nullptr);
  FUZZ_CHECK(std::fwrite(content.data(), 1, content.size(), file) == content.size());
  FUZZ_CHECK(std::fclose(file) == 0);
}

bool folderIsEmpty() {
  DIR* here = opendir(".");
  FUZZ_CHECK(here != nullptr);
  bool empty = true;
  while (const dirent* entry = readdir(here)) {
    const std::string_view name = entry->d_name;
    empty = empty && (name == "." || name == "..");
  }
  closedir(here);
  return empty;
}

void runSession(const ranvek::Edition& edition, const TypedName& name, std::string_view program,
                std::string_view answers) {
  if (!name.programFile.empty()) writeFile(name.programFile, program);
  const std::size_t answerSize = std::min(answers.size(), answerBuffer.size() - name.typed.size() - 1);
  name.typed.copy(answerBuffer.data(), name.typed.size());
  answerBuffer[name.typed.size()] = '\n';
  std::memcpy(answerBuffer.data() + name.typed.size() + 1, answers.data(), answerSize);
  std::FILE* in = fmemopen(answerBuffer.data(), name.typed.size() + 1 + answerSize, "r");
  FUZZ_CHECK(in != nullptr);

  ranvek::Console console(in, consoleSink, terminal, terminal);
  const int status = ranvek::runProgram(edition, console);
  std::fclose(in);

  ranvek::OutputName outputName{};
  ranvek::deriveOutputName(name.typed.substr(0, ranvek::kNameChars), outputName);
  const bool clsIsProgram = std::string_view(outputName.data()) == name.programFile;

  std::string_view content;
  if (!name.programFile.empty()) {
    std::array<char, 32> path{};
    name.programFile.copy(path.data(), path.size() - 1);
    FUZZ_CHECK(readFile(path.data(), content));
    FUZZ_CHECK(content == program);
    std::remove(path.data());
  }
  if (clsIsProgram) {
    FUZZ_CHECK(status == edition.outputFailedStatus);
    FUZZ_CHECK(folderIsEmpty());
    return;
  }
  const bool written = readFile(outputName.data(), content);
  if (written) {
    checkCls(content);
    std::remove(outputName.data());
  }
  FUZZ_CHECK(folderIsEmpty());  // no temporary file left behind
  if (edition.keyIsExitStatus) {
    FUZZ_CHECK(written || status == edition.inputFailedStatus);
  } else {
    FUZZ_CHECK(written == (status == 0));
    FUZZ_CHECK(status == 0 || status == edition.inputFailedStatus || status == edition.outputFailedStatus);
  }
}

void runConverter(const ranvek::Edition& edition, int controller, std::string_view program,
                  std::string_view answers) {
  std::FILE* in = fmemopen(const_cast<char*>(answers.data()), answers.size(), "r");
  FUZZ_CHECK(in != nullptr);
  std::FILE* out = fmemopen(clsBuffer.data(), clsBuffer.size(), "w");
  FUZZ_CHECK(out != nullptr);
  ranvek::Console console(in, consoleSink, terminal, terminal);
  ranvek::TextInput input(program);
  ranvek::TextOutput output(out);

  ranvek::Converter converter(edition);
  console.readFloat(converter.approachPoint.x);
  console.readFloat(converter.approachPoint.y);
  console.readFloat(converter.approachPoint.z);
  converter.controller = controller;
  kProgramFile.copy(converter.toolPathName.data(), kProgramFile.size());
  converter.input = &input;
  converter.output = &output;
  converter.console = &console;
  converter.run();

  const bool whole = output.flush();
  const long size = std::ftell(out);
  output.close();
  std::fclose(in);
  if (whole && size >= 0) checkCls({clsBuffer.data(), static_cast<std::size_t>(size)});
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  consoleSink = std::fopen("/dev/null", "w");
  const char* tmp = std::getenv("TMPDIR");
  std::snprintf(folder.data(), folder.size(), "%s/ranvek-fuzz-XXXXXX", tmp != nullptr && *tmp ? tmp : "/tmp");
  if (consoleSink == nullptr || mkdtemp(folder.data()) == nullptr || chdir(folder.data()) != 0) {
    std::perror("ranvek fuzz: private folder");
    std::exit(1);
  }
  std::atexit(removeFolder);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const unsigned selector = data[0];
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::size_t split = bytes.find(kSeparator);
  const std::string_view program = bytes.substr(0, split);
  const std::string_view answers =
      split == std::string_view::npos ? bytes.substr(bytes.size()) : bytes.substr(split + kSeparator.size());

  static const ranvek::Terminal utf8("UTF-8");
  terminal = (selector & 64) != 0 ? &utf8 : nullptr;
  const ranvek::Edition& edition = *kEditions[selector & 3];
  const unsigned choice = (selector >> 3) & 7;
  if ((selector & 4) == 0) {
    runSession(edition, kNames[choice], program, answers);
  } else {
    runConverter(edition, static_cast<int>(choice), program, answers);
  }
  return 0;
}
