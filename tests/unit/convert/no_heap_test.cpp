// A conversion takes nothing from the heap: every allocation and release is
// counted while Converter::run converts control programs held in memory,
// tool dialogues on the console included.
//
// operator new and delete are replaced here.  malloc and its relatives are
// counted through the sanitizer's allocator hooks in a sanitizer build, and
// by wrapping the C library's allocator in a plain glibc build; anywhere else
// the malloc check is skipped, with its reason.  This is a program of its own,
// so that the replacements touch no other test.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include "cls/converter.h"
#include "editions/editions.h"
#include "platform/console.h"
#include "platform/text_file.h"
#include "tests/unit/memory_file.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define RANVEK_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define RANVEK_ASAN 1
#endif

namespace {

struct HeapCounts {
  bool counting = false;
  long news = 0;
  long deletes = 0;
  long mallocs = 0;  // malloc, calloc, realloc and everything built on them
  long frees = 0;
};
HeapCounts counts;

}  // namespace

// ---- operator new and delete -------------------------------------------

void* operator new(std::size_t size) {
  if (counts.counting) ++counts.news;
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}

void* operator new(std::size_t size, std::align_val_t alignment) {
  if (counts.counting) ++counts.news;
  const auto align = static_cast<std::size_t>(alignment);
  // aligned_alloc wants a multiple of the alignment.
  if (void* p = std::aligned_alloc(align, (size + align - 1) / align * align + (size == 0 ? align : 0))) return p;
  throw std::bad_alloc();
}

void operator delete(void* p) noexcept {
  if (counts.counting && p != nullptr) ++counts.deletes;
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }
void operator delete(void* p, std::align_val_t) noexcept { operator delete(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { operator delete(p); }

// ---- malloc -------------------------------------------------------------

namespace {

#if defined(RANVEK_ASAN)
constexpr bool kMallocCounted = true;
#elif defined(__GLIBC__)
constexpr bool kMallocCounted = true;
#else
constexpr bool kMallocCounted = false;
constexpr const char* kNoMallocCount = "no way to count malloc calls in this build";
#endif

void countAllocation() {
  if (counts.counting) ++counts.mallocs;
}
void countRelease(const volatile void* p) {
  if (counts.counting && p != nullptr) ++counts.frees;
}

}  // namespace

#if defined(RANVEK_ASAN)
// The sanitizer owns malloc; it calls these on every allocation and release.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*allocated)(const volatile void*, std::size_t),
                                                         void (*released)(const volatile void*));
namespace {
void onAllocated(const volatile void*, std::size_t) { countAllocation(); }
void onReleased(const volatile void* p) { countRelease(p); }
const bool kHooksInstalled = __sanitizer_install_malloc_and_free_hooks(onAllocated, onReleased) != 0;
}  // namespace
#elif defined(__GLIBC__)
// glibc lets a program replace malloc, free, calloc and realloc; these count
// and hand over to the library's own allocator, which memalign and the rest
// still use directly (their blocks are the same kind, so free takes them).
extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* p, std::size_t size);
void __libc_free(void* p);

void* malloc(std::size_t size) noexcept {
  countAllocation();
  return __libc_malloc(size);
}
void* calloc(std::size_t count, std::size_t size) noexcept {
  countAllocation();
  return __libc_calloc(count, size);
}
void* realloc(void* p, std::size_t size) noexcept {
  countAllocation();
  return __libc_realloc(p, size);
}
void free(void* p) noexcept {
  countRelease(p);
  __libc_free(p);
}
}
namespace {
const bool kHooksInstalled = true;
}  // namespace
#endif

namespace ranvek {
namespace {

// Counts what `action` takes from and gives back to the heap.
template <typename Action>
HeapCounts countDuring(Action action) {
  counts = {};
  counts.counting = true;
  action();
  counts.counting = false;
  return counts;
}

// Through volatile pointers, so that no allocation is optimised away.
void* (*volatile allocate)(std::size_t) = std::malloc;
void (*volatile release)(void*) = std::free;

// The counters see what they must, or the proof below proves nothing.
TEST(HeapCounter, SeesAllocations) {
#if defined(RANVEK_ASAN) || defined(__GLIBC__)
  ASSERT_TRUE(kHooksInstalled) << "the allocator hooks could not be installed";
#endif
  struct Row {
    const char* what;
    void (*action)();
    bool throughNew;
  };
  const Row rows[] = {
      {"malloc and free", [] { release(allocate(24)); }, false},
      {"a growing string", [] {
         std::string text(100, 'x');
         text += text;
       }, true},
      {"calloc and realloc", [] { release(std::realloc(std::calloc(4, 8), 64)); }, false},
      {"a stream over memory", [] { test::MemoryInput input("X1\n"); }, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const HeapCounts seen = countDuring(row.action);
    if (row.throughNew) {
      EXPECT_GT(seen.news, 0);
      EXPECT_GT(seen.deletes, 0);
    }
    if (kMallocCounted) {
      EXPECT_GT(seen.mallocs, 0);
      EXPECT_GT(seen.frees, 0);
    }
  }
}

// One tool group of each kind, with answers that are refused and asked again.
constexpr std::string_view kToolAnswers =
    "1 10 2 50 0 0\n"
    "2 8 40 2 2 75 16 8 8\n"
    "2 1234567890 8 40 1e39 2 2 75 16 8 8\n"  // too long a diameter, R1 out of range
    "1 d10 2.5 70 0 0\n";
constexpr int kToolDialoguesPerPart = 4;

// Every kind of block: comments, block numbers, all G words the reader knows,
// arcs in all planes, feeds, tool words of both alphabets, dwell, G58, the
// origin, a piece longer than a line buffer, CR LF line ends.
constexpr std::string_view kPart =
    "%\n"
    "(FINISHING G2 X, TOOL T1)\n"
    "N2 G90 G54 G17 G40\n"
    "N4 G0 X0 Y0 Z0\n"
    "N6 T1 M6\n"
    "N8 G1 X10.5 Y20.25 Z-5.125 F300.\r\n"
    "N10 G2 X20 Y10 I20 J20\n"
    "N12 G3 X10.0001 Y20.9999 I15 J15 F1200\n"
    "N14 G18 G2 X5 Z3 I2 K1\n"
    "N16 G19 G3 Y4 Z2 J1 K1\n"
    "N18 G4 X2.5\n"
    "N20 G58 X1\n"
    "N22 \x92" "2 G17\n"
    "N24 X1 Y2 Z3 G91 G1.5 G\n"
    "N26 G1 X-123.4567 Y87.6543 Z-0.0001                                                                 Y7 Z8\n"
    "N28 T3 X\n"
    "N30 T08 G1 X4\n"
    "N32 G2 X1 Y1 I-.5 J+0.5 K\n"
    "N34 G1 X99999.9999 Y-0.00004 Z1e5\n";
constexpr int kParts = 300;  // more than one buffer of input and of output

// The same answers typed at a UTF-8 terminal: a Cyrillic tool text, a
// character code page 866 lacks and a broken one.
constexpr std::string_view kTypedToolAnswers =
    "1 10 2 50 0 0\n"
    "2 8 40 2 2 75 16 8 8\n"
    "2 1234567890 8 40 1e39 2 2 75 16 8 8\n"
    "1 Ж10 2.5 70 0 0 \xF0\x9F\x98\x80\xD0\n";

struct Program {
  std::string text;
  std::string answers;
  std::string typedAnswers;
};

Program largeProgram() {
  Program program;
  for (int i = 0; i < kParts; ++i) {
    program.text += kPart;
    for (int dialogue = 0; dialogue < kToolDialoguesPerPart; ++dialogue) {
      program.answers += kToolAnswers;
      program.typedAnswers += kTypedToolAnswers;
    }
  }
  return program;
}

struct Conversion {
  const char* what;
  const Edition* edition;
  int controller;
  bool fromFile;  // the control program from an unbuffered file, as the program opens it
  bool atTerminal;  // the dialogue at a UTF-8 terminal, translated both ways
};

TEST(NoHeap, DuringAConversion) {
  const Conversion runs[] = {
      {"НЕЙРОН, program in memory", &kRanvek, Neuron, false, false},
      {"NS-720, program from a file", &kRanvek, NS720, true, false},
      {"INDRAMAT, program in memory", &kRanvek, Indramat, false, false},
      {"INDRAMAT, earlier edition, program from a file", &kRanvekA, Indramat, true, false},
      {"НЕЙРОН, dialogue at a UTF-8 terminal", &kRanvek, Neuron, false, true},
      {"INDRAMAT, earlier edition, dialogue at a UTF-8 terminal", &kRanvekA, Indramat, true, true},
  };
  // Opened before the run, as the program opens its terminal at the start.
  const Terminal utf8("UTF-8");
  ASSERT_TRUE(utf8.translates());
  const Program program = largeProgram();
  for (const Conversion& run : runs) {
    SCOPED_TRACE(run.what);
    std::FILE* programFile = std::tmpfile();
    std::FILE* cls = std::tmpfile();
    std::FILE* consoleOut = std::fopen("/dev/null", "w");
    test::MemoryInput consoleIn(run.atTerminal ? program.typedAnswers : program.answers);
    ASSERT_NE(programFile, nullptr);
    ASSERT_NE(cls, nullptr);
    ASSERT_NE(consoleOut, nullptr);
    ASSERT_NE(consoleIn.file(), nullptr);
    std::fwrite(program.text.data(), 1, program.text.size(), programFile);
    std::rewind(programFile);
    // In the program the opening dialogue has used both console streams,
    // so their buffers exist before the run; the files are unbuffered.
    static std::array<char, BUFSIZ> consoleInBuffer, consoleOutBuffer;
    std::setvbuf(consoleIn.file(), consoleInBuffer.data(), _IOFBF, consoleInBuffer.size());
    std::setvbuf(consoleOut, consoleOutBuffer.data(), _IOFBF, consoleOutBuffer.size());
    std::setvbuf(programFile, nullptr, _IONBF, 0);
    std::setvbuf(cls, nullptr, _IONBF, 0);

    TextInput input = run.fromFile ? TextInput(programFile) : TextInput(std::string_view(program.text));
    TextOutput output(cls);
    const Terminal* terminal = run.atTerminal ? &utf8 : nullptr;
    Console console(consoleIn.file(), consoleOut, terminal, terminal);
    Converter converter(*run.edition);
    converter.approachPoint = {0.0f, 0.0f, 100.0f};
    converter.controller = run.controller;
    std::memcpy(converter.toolPathName.data(), "SURF.UP", 7);
    converter.input = &input;
    converter.output = &output;
    converter.console = &console;

    const HeapCounts seen = countDuring([&] { converter.run(); });

    EXPECT_EQ(seen.news, 0);
    EXPECT_EQ(seen.deletes, 0);
    if (kMallocCounted) {
      EXPECT_EQ(seen.mallocs, 0);
      EXPECT_EQ(seen.frees, 0);
    }
    // The run did the whole work: every block, every tool dialogue.
    ASSERT_TRUE(output.flush());
    const std::string text = test::contentsOf(cls);
    EXPECT_GT(text.size(), 2 * program.text.size());
    EXPECT_TRUE(text.ends_with("END-OF-PATH"));
    EXPECT_NE(text.find("TLDATA/BARREL,8.0000,40.0000,2.0000"), std::string::npos);
    EXPECT_NE(text.find("TLDATA/MILL,0.0000,2.5000,70.0000"), std::string::npos);
    if (run.atTerminal) {
      EXPECT_NE(text.find("TOOL PATH/SURF.UP,TOOL,F\x86" "10R2.5\r\n"), std::string::npos);
    }
    std::size_t toolGroups = 0;
    for (std::size_t at = 0; (at = text.find("TOOL PATH/", at)) != std::string::npos; ++at) ++toolGroups;
    EXPECT_GE(toolGroups, std::size_t{kToolDialoguesPerPart} * kParts);
    std::fclose(programFile);
    std::fclose(cls);
    std::fclose(consoleOut);
  }
#if !defined(RANVEK_ASAN) && !defined(__GLIBC__)
  GTEST_SKIP() << "operator new counted, malloc not: " << kNoMallocCount;
#endif
}

}  // namespace
}  // namespace ranvek
