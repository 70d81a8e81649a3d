// Console texts at a terminal of another character set: shown in it, typed
// text taken back into code page 866 a whole character at a time.
#include "platform/terminal.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>
#include <string_view>

#include "platform/console.h"
#include "text/cp866.h"
#include "tests/unit/memory_file.h"

namespace ranvek {
namespace {

TEST(Terminal, TranslatesOnlyForASetOfCyrillicLettersOtherThanCodePage866) {
  struct Case {
    const char* codeset;
    bool translates;
  };
  for (const Case& c : {Case{"UTF-8", true}, Case{"KOI8-R", true}, Case{"CP1251", true}, Case{"CP866", false},
                        Case{"IBM866", false}, Case{"ANSI_X3.4-1968", false}, Case{"no such set", false}}) {
    SCOPED_TRACE(c.codeset);
    EXPECT_EQ(Terminal(c.codeset).translates(), c.translates);
  }
}

std::string shownAt(const char* codeset, std::string_view text) {
  const Terminal terminal(codeset);
  std::FILE* out = std::tmpfile();
  terminal.write(out, text);
  std::string shown = test::contentsOf(out);
  std::fclose(out);
  return shown;
}

TEST(Terminal, ShowsTextsInItsOwnSet) {
  EXPECT_EQ(shownAt("UTF-8", "\tФайл  DET.cls  записан на диск!\n"_cp866), "\tФайл  DET.cls  записан на диск!\n");
  EXPECT_EQ(shownAt("KOI8-R", "Жж"_cp866), "\xF6\xD6");
  // "Є" (0xF2) has no place in KOI8-R: a question mark, and the text goes on.
  EXPECT_EQ(shownAt("KOI8-R", "\xF2\x86"), "?\xF6");
  EXPECT_EQ(shownAt("ANSI_X3.4-1968", "Файл"_cp866), std::string("Файл"_cp866));
}

// A text longer than the conversion's buffer, whose letters of two and three
// bytes fall across the buffer's end at every offset: each is shown whole.
TEST(Terminal, ShowsALongTextWholeAcrossItsBuffer) {
  const struct Letter {
    char cp866;
    std::string_view shown;
  } letters[] = {{static_cast<char>(0x86), "Ж"}, {static_cast<char>(0xC4), "─"}, {static_cast<char>(0xFC), "№"}};
  for (const Letter& letter : letters) {
    for (const std::size_t offset : {0, 1, 2, 3}) {
      SCOPED_TRACE(testing::Message() << letter.shown << " after " << offset << " ASCII bytes");
      const std::string ascii(offset, 'A');
      std::string expected = ascii;
      for (int i = 0; i < 3000; ++i) expected += letter.shown;
      EXPECT_EQ(shownAt("UTF-8", ascii + std::string(3000, letter.cp866)), expected);
    }
  }
}

// Every word typed at a terminal of `codeset`, as the dialogue receives it.
std::string typedAt(const char* codeset, std::string_view typed) {
  const Terminal terminal(codeset);
  test::MemoryInput in(typed);
  std::FILE* sink = std::tmpfile();
  Console console(in.file(), sink, &terminal, &terminal);
  std::string words;
  std::array<char, 64> word{};
  std::size_t length = 0;
  while (console.readWord(word, length) == Answer::Read) {
    words += std::string(word.data(), length) + "|";
  }
  std::fclose(sink);
  return words;
}

TEST(Terminal, TypedCharactersReachTheDialogueAsCodePage866) {
  struct Case {
    const char* name;
    const char* codeset;
    std::string_view typed;
    std::string expected;
  };
  const Case cases[] = {
      {"a name counts letters", "UTF-8", "ДЕТАЛЬ12 2мм\n", std::string("ДЕТАЛЬ12|2мм|"_cp866)},
      {"KOI8-R", "KOI8-R", "\xF6\xD6 x", std::string("Жж|x|"_cp866)},
      {"a character beyond code page 866", "UTF-8", "2\xF0\x9F\x98\x80x y", "2?x|y|"},
      {"a byte that starts no character", "UTF-8", "\xFF\x41", "?A|"},
      {"a character broken off by another", "UTF-8", "\xD0\xD0\x96", std::string("?Ж|"_cp866)},
      {"a character broken off by ASCII", "UTF-8", "\xD0 x", "?|x|"},
      {"a character cut by the end of input", "UTF-8", "ab\xD0", "ab?|"},
      {"code page 866 typed where nothing is translated", "ANSI_X3.4-1968", "\x86", "\x86|"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(typedAt(c.codeset, c.typed), c.expected);
  }
}

TEST(Terminal, DecodesACharacterArrivingInPieces) {
  const Terminal terminal("UTF-8");
  const std::array<unsigned char, 2> bytes{0xD0, 0x96};  // "Ж"
  unsigned char letter = 0;
  EXPECT_EQ(terminal.decode(std::span(bytes).first(1), letter), Decoded::More);
  EXPECT_EQ(terminal.decode(bytes, letter), Decoded::Char);
  EXPECT_EQ(letter, 0x86);
}

}  // namespace
}  // namespace ranvek
