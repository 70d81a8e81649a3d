// The viewer's reader, arc geometry, checks and picture merging.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "platform/text_file.h"
#include "tests/unit/memory_file.h"
#include "view/path/geometry.h"
#include "view/picture/picture.h"
#include "platform/console.h"
#include "view/read/move_numbers.h"
#include "view/read/reader.h"
#include "view/read/statement_stream.h"
#include "view/program/report.h"
#include "view/path/survey.h"
#include "view/path/table.h"

namespace ranvek::view {
namespace {

struct ReadStatement {
  Word word;
  std::uint64_t line;
  std::size_t values;
  double first;
  bool problem;
};

std::vector<ReadStatement> readAll(const std::string& text) {
  TextInput input(text);
  Reader reader(input);
  Statement statement;
  std::vector<ReadStatement> read;
  while (reader.next(statement)) {
    read.push_back({statement.word, statement.line, statement.valueCount, statement.values[0],
                    !statement.problem.empty()});
  }
  return read;
}

TEST(ViewReader, StatementsOfEveryForm) {
  const std::string longLine = "GOTO/" + std::string(5000, '1') + ",2,3\n";
  struct Case {
    std::string text;
    std::vector<ReadStatement> expected;
  };
  const Case cases[] = {
      {"GOTO/1.5000,2.0000,3.0000\r\n", {{Word::Goto, 1, 3, 1.5, false}}},
      {"GOTO/1,2,3,0,0,1\n", {{Word::Goto, 1, 6, 1, false}}},
      {"  GOTO / 1 , 2 ,\t3  \r\n", {{Word::Goto, 1, 3, 1, false}}},
      {"\n\r\nFEDRAT/300.0000\n", {{Word::Feed, 3, 1, 300, false}}},
      {"FEDRAT/250,MMPM\n", {{Word::Feed, 1, 1, 250, false}}},
      {"TOOL PATH/DET.UP,TOOL,F10R2\r\n", {{Word::ToolPath, 1, 0, 0, false}}},
      {"TLDATA/MILL,10.0000,2.0000,50.0000,0.0000,0.0000\n", {{Word::ToolData, 1, 5, 10, false}}},
      {"CIRCLE/20,20,5,0,0,1,10,0.06,0.05,10,2\n", {{Word::Circle, 1, 11, 20, false}}},
      // A continuation counts from its first line; a comment after it is dropped.
      {"GOTO/1,$\n2,$ $$ note\n3\nEND-OF-PATH", {{Word::Goto, 1, 3, 1, false}, {Word::EndOfPath, 4, 0, 0, false}}},
      {"$$ only a comment\nRAPID\nCOOLNT/ON\n",
       {{Word::Comment, 1, 0, 0, false}, {Word::Other, 2, 0, 0, false}, {Word::Other, 3, 0, 0, false}}},
      {"GOTO/1,2\n", {{Word::Unreadable, 1, 0, 0, true}}},
      {"GOTO/1,,3\n", {{Word::Unreadable, 1, 0, 0, true}}},
      {"GOTO/1,2,3,\n", {{Word::Unreadable, 1, 0, 0, true}}},
      {"GOTO/1,x,3\n", {{Word::Unreadable, 1, 0, 0, true}}},
      {"GOTO/1e999,0,0\n", {{Word::Unreadable, 1, 0, 0, true}}},
      {"CIRCLE/1,2,3\n", {{Word::Unreadable, 1, 0, 0, true}}},
      {"goto/1,2,3\n", {{Word::Unreadable, 1, 0, 0, true}}},
      {std::string("\0\1\xff", 3) + "\n", {{Word::Unreadable, 1, 0, 0, true}}},
      {longLine + "GOTO/1,2,3\n", {{Word::Unreadable, 1, 0, 0, true}, {Word::Goto, 2, 3, 1, false}}},
      // A continuation at the very end still ends its statement.
      {"GOTO/4,5,$", {{Word::Unreadable, 1, 0, 0, true}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 60));
    const auto read = readAll(c.text);
    ASSERT_EQ(read.size(), c.expected.size());
    for (std::size_t i = 0; i < read.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(read[i].word, c.expected[i].word);
      EXPECT_EQ(read[i].line, c.expected[i].line);
      EXPECT_EQ(read[i].problem, c.expected[i].problem);
      if (read[i].problem) continue;  // the values read before the fault mean nothing
      EXPECT_EQ(read[i].values, c.expected[i].values);
      if (read[i].values > 0) {
        EXPECT_EQ(read[i].first, c.expected[i].first);
      }
    }
  }
}

// Every byte of a statement as the reader gives it, for comparing two reads.
std::string statementsOf(const std::string& text) {
  TextInput input(text);
  Reader reader(input);
  Statement statement;
  std::string read;
  const auto add = [&read](auto value) {
    std::array<char, 32> digits;
    read.append(digits.data(), std::to_chars(digits.data(), digits.data() + digits.size(), value).ptr);
    read.push_back(' ');
  };
  while (reader.next(statement)) {
    add(static_cast<int>(statement.word));
    add(statement.line);
    for (const std::string_view part : {statement.major, statement.kind, statement.problem}) {
      read.append(part.data(), part.size());
      read.push_back('|');
    }
    for (std::size_t i = 0; i < statement.valueCount; ++i) add(statement.values[i]);  // shortest exact digits
    read.push_back('\n');
  }
  return read;
}

// A line without blanks is taken as it stands, eight bytes tested at a time;
// a blank, tab or CR anywhere in it, also among the last eight bytes or in a
// line shorter than eight, sends it the careful way, which reads the same.
// A move written as the family writes one is read the quick way, straight
// from the input's buffer; any other line the careful way.  Both give the
// same statements, texts, values (to the bit) and lines: for moves with
// every kind of number, each spoiled by one byte at each place, read from a
// text (its last lines copied, the input ending there) and from a file
// (lines across the buffer's ends), mixed with the other statements.
TEST(ViewReader, QuickMovesReadAsTheCarefulWay) {
  std::mt19937_64 random(11);
  const auto number = [&random]() {
    static const std::vector<std::string> kWritten = {"0.0000", "-0.0000", "1.0000", "-999.9999", "123.4567",
                                                      "12.3456", "1234.5678", "+1.0000", "1.000", "1.00000",
                                                      "00.0000", ".5000", "1.0000e3", "5", "-7.5", "0.0600", ""};
    if (random() % 3 == 0) return kWritten[random() % kWritten.size()];
    std::string text = random() % 2 ? "-" : "";
    text += std::to_string(random() % 2 ? random() % 1000 : random() % (std::uint64_t{1} << (random() % 40)));
    text += '.';
    const std::size_t decimals = random() % 8 == 0 ? random() % 7 : 4;
    for (std::size_t i = 0; i < decimals; ++i) text += static_cast<char>('0' + random() % 10);
    return text;
  };
  const std::string kSpoilers = {'0', '9', '.', ',', '-', '+', 'e', ' ', '\t', '\r', '$', '/', 'A', '\0',
                                 ':', '\x2f', '\x8a', '\xb9', '\xff', '\xaf'};
  std::string text;
  for (std::size_t i = 0; i < 60000; ++i) {
    std::string line = "GOTO/";
    const std::size_t values = random() % 10 == 0 ? random() % 8 : 3;
    for (std::size_t k = 0; k < values; ++k) {
      if (k > 0) line += ',';
      line += number();
    }
    if (random() % 4 == 0) line[random() % line.size()] = kSpoilers[random() % kSpoilers.size()];
    if (random() % 20 == 0) line = "CIRCLE/1,2,3,0,0,1,5,0.06,0.05,10,2";
    if (random() % 50 == 0) line = "TOOL PATH/DET,TOOL," + std::string(random() % 5000, 'T');
    text += line + (random() % 3 == 0 ? "\n" : "\r\n");
  }
  text += "GOTO/1.0000,2.0000,3.0000";  // the last line without its line end
  const auto readAll = [](TextInput& input, bool quick) {
    Reader reader(input, quick);
    std::vector<std::pair<Statement, std::string>> read;
    Statement statement;
    while (reader.next(statement)) {
      // The texts last until the next statement: kept as strings.
      std::string texts;
      for (const std::string_view part : {statement.major, statement.text, statement.kind, statement.problem, statement.written}) {
        texts.append(part).push_back('|');
      }
      read.emplace_back(statement, texts);
    }
    read.emplace_back(Statement{}, std::to_string(reader.lines()));
    return read;
  };
  // A move's numbers read alone: a move the quick way takes has the careful
  // way's numbers to the bit, and it takes every move written as the family
  // writes one.
  const std::regex written(R"(-?[0-9]{1,3}\.[0-9]{4}(,-?[0-9]{1,3}\.[0-9]{4}){2})");
  std::size_t taken = 0;
  for (std::size_t from = 0, end; (end = text.find('\n', from)) != std::string::npos; from = end + 1) {
    std::string line = text.substr(from, end - from);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.starts_with("GOTO/")) continue;
    const std::string numbers = line.substr(5);
    std::vector<double> careful;
    bool readable = true;
    for (std::size_t at = 0; readable && at <= numbers.size();) {
      const std::size_t comma = std::min(numbers.find(',', at), numbers.size());
      double value = 0;
      readable = parseNumber(std::string_view(numbers).substr(at, comma - at), value);
      careful.push_back(value);
      at = comma + 1;
    }
    const std::string padded = "GOTO/" + numbers + std::string(32, '\0');
    const std::string_view view(padded.data() + 5, numbers.size());
    SCOPED_TRACE(line);
    std::array<double, 3> values{};
    const bool took = readMoveNumbers(view, values);
    ASSERT_EQ(took, std::regex_match(numbers, written));
    if (!took) continue;
    ++taken;
    ASSERT_TRUE(readable && careful.size() == 3);
    for (std::size_t k = 0; k < 3; ++k) ASSERT_EQ(std::bit_cast<std::uint64_t>(values[k]), std::bit_cast<std::uint64_t>(careful[k]));
  }
  EXPECT_GT(taken, 5000u);
  TextInput carefulInput(text);
  const auto expected = readAll(carefulInput, false);
  TextInput quickText(text);
  test::MemoryInput file(text);
  TextInput quickFile(file.file());
  for (TextInput* input : {&quickText, &quickFile}) {
    SCOPED_TRACE(input == &quickText ? "from a text" : "from a file");
    const auto got = readAll(*input, true);
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      const auto& [statement, texts] = got[i];
      const auto& [want, wantTexts] = expected[i];
      SCOPED_TRACE(wantTexts);
      ASSERT_EQ(statement.word, want.word);
      ASSERT_EQ(statement.line, want.line);
      ASSERT_EQ(texts, wantTexts);
      ASSERT_EQ(statement.valueCount, want.valueCount);
      for (std::size_t k = 0; k < want.valueCount; ++k) {
        ASSERT_EQ(std::bit_cast<std::uint64_t>(statement.values[k]), std::bit_cast<std::uint64_t>(want.values[k]));
      }
    }
  }
}

// Handed over packed, a block at a time (on a thread of its own for all but
// the short texts), every statement is the one the reader gives, texts and
// all: across block ends, with texts long enough to end a block early, and
// with statements of every kind mixed at random.
TEST(ViewReader, StreamGivesTheReadersStatements) {
  const std::string longText(4000, 'T');
  const std::vector<std::string> kinds = {
      "GOTO/1.0000,2.0000,3.0000\n", "CIRCLE/1,2,3,0,0,1,5,0.06,0.05,10,2\n", "TOOL PATH/" + longText + "\n",
      "TLDATA/MILL,10,2,50,0,0\n", "PAINT/COLOR,4\n", "FEDRAT/300\n", "@@\n", "$$ a comment\n",
      "GOTO/1,$\n  2,3\n", "RAPID\n", "\n", "SPINDL/RPM,250,CLW\n", "GOTO/1\n", std::string(5000, 'G') + "\n"};
  std::mt19937_64 random(3);
  for (const auto& [statements, keepWritten] : {std::pair<std::size_t, bool>{0, false}, {1, true}, {255, false},
                                                {256, true}, {257, false}, {1000, true}, {20000, false}, {20000, true}, {100000, false}}) {
    SCOPED_TRACE(std::to_string(statements) + (keepWritten ? ", texts as written" : ""));
    std::string text;
    for (std::size_t i = 0; i < statements; ++i) text += i % 2 ? kinds[0] : kinds[random() % kinds.size()];
    TextInput plainInput(text);
    Reader plain(plainInput);
    TextInput streamInput(text);
    StatementStream stream(streamInput, keepWritten);
    Statement expected;
    Statement streamed;
    const Statement* got = &streamed;
    std::size_t count = 0;
    // The reader's reasons last as long as the program: findings keep them.
    std::vector<std::pair<std::string_view, std::string>> reasons;
    while (plain.next(expected)) {
      SCOPED_TRACE(count++);
      ASSERT_TRUE(stream.next(streamed));
      ASSERT_EQ(got->word, expected.word);
      ASSERT_EQ(got->line, expected.line);
      ASSERT_EQ(got->major, expected.major);
      ASSERT_EQ(got->text, expected.text);
      ASSERT_EQ(got->kind, expected.kind);
      ASSERT_EQ(got->problem, expected.problem);
      reasons.emplace_back(got->problem, expected.problem);
      ASSERT_EQ(got->written, keepWritten ? expected.written : std::string_view{});
      ASSERT_EQ(got->valueCount, expected.valueCount);
      for (std::size_t k = 0; k < expected.valueCount; ++k) {
        ASSERT_EQ(std::bit_cast<std::uint64_t>(got->values[k]), std::bit_cast<std::uint64_t>(expected.values[k]));
      }
    }
    EXPECT_FALSE(stream.next(streamed));
    for (const auto& [kept, reason] : reasons) ASSERT_EQ(kept, reason);
    EXPECT_EQ(stream.lines(), plain.lines());
  }
}

// A short file is a single block, handed over as the reading ends: its
// statements all arrive, however the two threads meet (tried many times).
TEST(ViewReader, StreamOfOneBlockGivesItAll) {
  const std::string text = "TOOL PATH/A\nGOTO/1.0000,2.0000,3.0000\nEND-OF-PATH\n";
  for (int run = 0; run < 2000; ++run) {
    test::MemoryInput file(text);  // a file: read on a thread of its own
    TextInput input(file.file());
    StatementStream stream(input, run % 2 == 0);
    Statement statement;
    int count = 0;
    while (stream.next(statement)) ++count;
    ASSERT_EQ(count, 3) << "run " << run;
    ASSERT_EQ(stream.lines(), 3u);
  }
}

TEST(ViewReader, BlanksAnywhereReadAsWithout) {
  const std::string lines[] = {"RAPID", "FROM/0,0,1", "GOTO/1.5,2,3", "GOTO/147.2860,0.5310,-1.0260",
                               "CIRCLE/77.5260,87.4900,-4.0540,0.000000,0.000000,-1.000000,0.5719,0.0600,0.0500"};
  for (const std::string& line : lines) {
    const std::string plain = statementsOf(line + "\r\nEND-OF-PATH");
    ASSERT_NE(plain.find(line.substr(0, line.find('/'))), std::string::npos);
    for (std::size_t at = 0; at <= line.size(); ++at) {
      for (const char blank : {' ', '\t', '\r'}) {
        const std::string spaced = line.substr(0, at) + blank + line.substr(at);
        SCOPED_TRACE(spaced);
        EXPECT_EQ(statementsOf(spaced + "\r\nEND-OF-PATH"), plain);
      }
    }
  }
}

TEST(ViewReader, NumbersAsTheStandardConversion) {
  const char* bad[] = {"", "-", ".", "abc", "1.2.3", "0x10", "inf", "nan", "1e", "--1", "1e999", "1e13"};
  for (const char* text : bad) {
    SCOPED_TRACE(text);
    double value = 7;
    EXPECT_FALSE(parseNumber(text, value));
    EXPECT_EQ(value, 7);
  }
  // The quick way for short decimals must give the correctly rounded double
  // that the standard conversion gives, for every form the family writes.
  std::mt19937_64 random(12);
  for (int i = 0; i < 200000; ++i) {
    std::array<char, 64> text;
    const double written = std::ldexp(static_cast<double>(random() >> 11), -53) * std::pow(10.0, random() % 10) *
                           (random() % 2 ? 1 : -1);
    const int size = std::snprintf(text.data(), text.size(), i % 3 ? "%.4f" : "%.6f", written);
    const std::string_view number(text.data(), static_cast<std::size_t>(size));
    double expected = 0;
    std::from_chars(number.data(), number.data() + number.size(), expected);
    double value = 0;
    ASSERT_TRUE(parseNumber(number, value)) << number;
    ASSERT_EQ(value, expected) << number;
  }
  double value = 0;
  ASSERT_TRUE(parseNumber("123456789012.123456", value));
  EXPECT_EQ(value, 123456789012.123456);
  ASSERT_TRUE(parseNumber("+1.5E+02", value));
  EXPECT_EQ(value, 150);
  // Too small for a double, whatever its form: 0.  Too large: unreadable.
  struct Tiny {
    const char* text;
    double value;
  };
  const Tiny tiny[] = {{"1e-400", 0},   {"-2e-324", 0},       {"123e-400", 0},     {"0.0001e-321", 0},
                       {"1e-320", 1e-320}, {"0e-99999", 0},   {"1e-99999999999999999999", 0},
                       {"0.00000000000000000000000000000000000000000000000000000000000000000000000000000000000"
                        "00000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
                        "00000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
                        "00000000000000000000000000000000000000000000000000000000000000000000000000000000001", 0}};
  for (const Tiny& t : tiny) {
    SCOPED_TRACE(t.text);
    value = 7;
    ASSERT_TRUE(parseNumber(t.text, value));
    EXPECT_EQ(value, t.value);
  }
  for (const char* text : {"1e400", "100e307", "1e99999999999999999999"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(parseNumber(text, value));
  }
}

TEST(ViewGeometry, ArcsTurnClockwiseAboutTheirAxis) {
  struct Case {
    const char* name;
    Point start, end, centre, axis;
    double sweep;  // degrees
    double length;
  };
  const double quarter = kPi * 10 / 2;
  const Case cases[] = {
      // The worked example: G2 in XY from the west point to the south point.
      {"G2 XY", {10, 20, 5}, {20, 10, 5}, {20, 20, 5}, {0, 0, 1}, 270, 3 * quarter},
      {"G3 XY", {10, 20, 5}, {20, 10, 5}, {20, 20, 5}, {0, 0, -1}, 90, quarter},
      {"about +Y", {0, 0, 0}, {10, 0, -10}, {10, 0, 0}, {0, 1, 0}, 90, quarter},
      {"about -X", {0, 0, 0}, {0, 10, -10}, {0, 10, 0}, {-1, 0, 0}, 90, quarter},
      {"full circle", {10, 0, 0}, {10, 0, 0}, {0, 0, 0}, {0, 0, 1}, 360, 4 * quarter},
      {"helix turn", {10, 0, 0}, {10, 0, -5}, {0, 0, 7}, {0, 0, 2}, 360, std::hypot(4 * quarter, 5)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Arc arc;
    ASSERT_TRUE(makeArc(c.start, c.end, c.centre, c.axis, arc));
    EXPECT_NEAR(arc.sweep * 180 / kPi, c.sweep, 1e-9);
    EXPECT_NEAR(arc.pathLength(), c.length, 1e-9);
    const Point end = arc.at(arc.sweep);
    EXPECT_NEAR(end.x, c.end.x, 1e-9);
    EXPECT_NEAR(end.y, c.end.y, 1e-9);
    EXPECT_NEAR(end.z, c.end.z, 1e-9);
  }
  Arc arc;
  EXPECT_FALSE(makeArc({1, 1, 0}, {2, 2, 0}, {1, 1, 5}, {0, 0, 1}, arc));  // the start on the axis
  EXPECT_FALSE(makeArc({1, 0, 0}, {0, 1, 0}, {0, 0, 0}, {0, 0, 0}, arc));
}

struct Found {
  Check check;
  std::uint64_t line;
};
bool operator==(const Found& a, const Found& b) { return a.check == b.check && a.line == b.line; }
void PrintTo(const Found& f, std::ostream* os) { *os << "check " << static_cast<int>(f.check) << " line " << f.line; }

// Reads a CLS text into a path table and surveys it, as the program does.
void walkInto(std::string_view text, Survey& survey, double tolerance = 0.01) {
  TextInput input(text);
  PathTable table;
  readPath(input, tolerance, table);
  survey = Survey(table.counts());
  table.replay(survey);
}

std::vector<Found> check(const std::string& text, double tolerance = 0.01) {
  Survey survey;
  walkInto(text, survey, tolerance);
  std::vector<Found> found;
  for (std::size_t i = 0; i < survey.findingCount; ++i) found.push_back({survey.findings[i].check, survey.findings[i].line});
  return found;
}

TEST(ViewChecks, EachFoundWithItsLine) {
  const std::string tool = "TOOL PATH/T,TOOL,F10R2\nTLDATA/MILL,10,2,50,0,0\nFROM/0,0,100\n";  // lines 1-3
  const std::string arc = "GOTO/10,20,5\nCIRCLE/20,20,5,0,0,1,10,0.06,0.05,10,2\n";             // lines 4-5
  struct Case {
    const char* name;
    std::string text;
    std::vector<Found> expected;
  };
  const Case cases[] = {
      {"clean", tool + arc + "GOTO/20,10,5\nEND-OF-PATH", {}},
      {"end off the circle", tool + arc + "GOTO/20,10.02,5\nEND-OF-PATH", {{Check::EndOffCircle, 5}}},
      {"end within the tolerance", tool + arc + "GOTO/20,10.009,5\nEND-OF-PATH", {}},
      {"radius 0", tool + "GOTO/10,20,5\nCIRCLE/20,20,5,0,0,1,0,0.06,0.05,10,2\nGOTO/20,10,5\nEND-OF-PATH",
       {{Check::ZeroRadius, 5}}},
      {"radius against the start", tool + "GOTO/10,20,5\nCIRCLE/20,20,5,0,0,1,12,0.06,0.05,10,2\nGOTO/20,8,5\nEND-OF-PATH",
       {{Check::RadiusDisagrees, 5}}},
      {"start on the axis", tool + "GOTO/20,20,5\nCIRCLE/20,20,5,0,0,1,10,0.06,0.05,10,2\nGOTO/20,10,5\nEND-OF-PATH",
       {{Check::RadiusDisagrees, 5}}},
      {"start on the axis of an arc within the tolerance",
       tool + "GOTO/20,20,5\nCIRCLE/20,20,5,0,0,1,0.005,0.06,0.05,10,2\nGOTO/20,20.005,5\nEND-OF-PATH", {}},
      {"start on the axis of an arc just beyond the tolerance",
       tool + "GOTO/20,20,5\nCIRCLE/20,20,5,0,0,1,0.0101,0.06,0.05,10,2\nGOTO/20,20.0101,5\nEND-OF-PATH",
       {{Check::RadiusDisagrees, 5}}},
      {"axis of length 0", tool + "GOTO/10,20,5\nCIRCLE/20,20,5,0,0,0,10,0.06,0.05,10,2\nGOTO/20,10,5\nEND-OF-PATH",
       {{Check::BadAxis, 5}}},
      {"arc without its end", tool + arc + "FEDRAT/100\nEND-OF-PATH", {{Check::ArcWithoutEnd, 5}}},
      {"motion before a tool", "FEDRAT/1200\nGOTO/0,0,100\nGOTO/1,1,1\n" + tool + "END-OF-PATH",
       {{Check::MotionBeforeTool, 2}}},
      {"no END-OF-PATH", tool + "GOTO/1,2,3\n", {{Check::Incomplete, 4}}},
      {"empty file", "", {{Check::Incomplete, 0}}},
      {"after END-OF-PATH", tool + "END-OF-PATH\r\n\r\n$$ note\nGOTO/1,2,3\nEND-OF-PATH", {{Check::AfterEnd, 7}}},
      {"a line end after END-OF-PATH", tool + "END-OF-PATH\r\n", {}},
      {"unreadable lines", tool + "GOTO/1\n@@\nEND-OF-PATH", {{Check::Unreadable, 4}, {Check::Unreadable, 5}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(check(c.text), c.expected);
  }
  EXPECT_EQ(check(tool + arc + "GOTO/20,10.02,5\nEND-OF-PATH", 0.05), std::vector<Found>{});
  // A tolerance of 0 takes an exact arc, and nothing beside it.
  EXPECT_EQ(check(tool + arc + "GOTO/20,10,5\nEND-OF-PATH", 0), std::vector<Found>{});
  EXPECT_EQ(check(tool + "GOTO/0,-10,5\nCIRCLE/0,0,5,0,0,1,10,0.06,0.05,10,2\nGOTO/-6,8,5\nEND-OF-PATH", 0),
            std::vector<Found>{});
  EXPECT_EQ(check(tool + arc + "GOTO/20,10.0001,5\nEND-OF-PATH", 0), (std::vector<Found>{{Check::EndOffCircle, 5}}));
}

TEST(ViewSurvey, LengthsTimesAndTheBoxOfArcs) {
  const std::string text =
      "TOOL PATH/T,TOOL,F10R2\nTLDATA/MILL,10,2,50,0,0\nFROM/0,0,100\nGOTO/10,20,100\nFEDRAT/300\n"
      "CIRCLE/20,20,100,0,0,1,10,0.06,0.05,10,2\nGOTO/20,10,100\nEND-OF-PATH";
  Survey survey;
  walkInto(text, survey);
  const double arc = 1.5 * kPi * 10;
  EXPECT_NEAR(survey.totalLength, std::hypot(10, 20) + arc, 1e-9);
  EXPECT_NEAR(survey.totalMinutes, arc / 300, 1e-12);
  EXPECT_EQ(survey.unfedMoves, 1u);
  EXPECT_EQ(survey.firstUnfedLine, 4u);
  // The arc reaches X 30 and Y 30 between its end points.
  EXPECT_NEAR(survey.box.high.x, 30, 1e-9);
  EXPECT_NEAR(survey.box.high.y, 30, 1e-9);
  EXPECT_NEAR(survey.box.low.x, 0, 1e-9);
  ASSERT_EQ(survey.toolCount, 1u);
  EXPECT_EQ(survey.tools[0].kind.view(), "MILL");
}

// The box of an arc that starts and ends anywhere on its circle, turning
// either way, against the box of many points along it.
TEST(ViewSurvey, TheBoxOfAnArcFromAnyAngle) {
  constexpr double kRadius = 7;
  constexpr Point kCentre{5, -3, 2};
  constexpr int kSamples = 20000;
  for (const double startDegrees : {17.0, 30.0, 100.0, 200.0, 290.0, 343.0}) {
    for (const double sweepDegrees : {40.0, 150.0, 300.0}) {
      for (const int turn : {1, -1}) {  // axis +Z: clockwise seen from above
        SCOPED_TRACE(std::to_string(startDegrees) + " degrees, sweep " + std::to_string(sweepDegrees) +
                     (turn > 0 ? " clockwise" : " counter-clockwise"));
        const double start = startDegrees * kPi / 180;
        const double end = start - turn * sweepDegrees * kPi / 180;
        auto at = [&](double angle) {
          return Point{kCentre.x + kRadius * std::cos(angle), kCentre.y + kRadius * std::sin(angle), kCentre.z};
        };
        char text[512];
        const Point a = at(start), b = at(end);
        std::snprintf(text, sizeof text,
                      "TOOL PATH/T,TOOL,F10R2\nTLDATA/MILL,10,2,50,0,0\nFROM/%.12f,%.12f,2\nFEDRAT/100\n"
                      "CIRCLE/%.12f,%.12f,2,0,0,%d,%.12f,0.06,0.05,10,2\nGOTO/%.12f,%.12f,2\nEND-OF-PATH",
                      a.x, a.y, kCentre.x, kCentre.y, turn, kRadius, b.x, b.y);
        Survey survey;
        walkInto(text, survey);
        ASSERT_EQ(survey.findingCount, 0u);

        Point low = a, high = a;
        for (int i = 1; i <= kSamples; ++i) {
          const Point p = at(start + (end - start) * i / kSamples);
          low = {std::min(low.x, p.x), std::min(low.y, p.y), p.z};
          high = {std::max(high.x, p.x), std::max(high.y, p.y), p.z};
        }
        EXPECT_NEAR(survey.box.low.x, low.x, 1e-6);
        EXPECT_NEAR(survey.box.low.y, low.y, 1e-6);
        EXPECT_NEAR(survey.box.high.x, high.x, 1e-6);
        EXPECT_NEAR(survey.box.high.y, high.y, 1e-6);
      }
    }
  }
}

// The report's clock where a digit turns over: seconds and minutes that
// reach ten and sixty, and whole hours.
TEST(ViewReport, TheClockAcrossTens) {
  const struct Row {
    double seconds;
    const char* clock;
  } rows[] = {
      {9.4, "0:00:09"},   {9.5, "0:00:10"},   {10, "0:00:10"},     {59.4, "0:00:59"},  {59.5, "0:01:00"},
      {599.4, "0:09:59"}, {599.5, "0:10:00"}, {600, "0:10:00"},    {609, "0:10:09"},   {610, "0:10:10"},
      {3599.5, "1:00:00"}, {36000, "10:00:00"}, {36610, "10:10:10"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.seconds);
    Survey survey;
    survey.totalMinutes = row.seconds / 60;
    std::FILE* sink = std::tmpfile();
    ASSERT_NE(sink, nullptr);
    Console console(nullptr, sink);
    writeReport(console, survey, {"DET.cls", "DET.svg", 1, 0.01});
    const std::string report = test::contentsOf(sink);
    std::fclose(sink);
    EXPECT_NE(report.find(std::string(" мин ("_cp866) + row.clock + ")\n"), std::string::npos) << report;
  }
}

TEST(ViewSurvey, AFeedWrittenAsZeroIsNoFeed) {
  struct Case {
    const char* feed;
    double minutes;  // of a 10 mm move
    std::uint64_t unfed;
  };
  const Case cases[] = {{"1e-320", 0, 1}, {"1e-300", 0, 1}, {"0.00004", 0, 1}, {"0", 0, 1},
                        {"-5", 0, 1},     {"0.00005", 10 / 0.00005, 0}, {"100", 0.1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.feed);
    const std::string text = std::string("TOOL PATH/T\nFROM/0,0,0\nFEDRAT/") + c.feed + "\nGOTO/10,0,0\nEND-OF-PATH";
    Survey survey;
    walkInto(text, survey);
    EXPECT_EQ(survey.findingCount, 0u);
    EXPECT_DOUBLE_EQ(survey.totalMinutes, c.minutes);
    EXPECT_EQ(survey.unfedMoves, c.unfed);
  }
}

// Every point merged away lies within the tolerance of the line drawn in its
// place, and at most that far beyond its end (so within the tolerance times
// the square root of 2 of the segment); a polyline that turns keeps its corners.
// An arc drawn as an SVG arc in the view it faces has the radius that its
// ends on the page have: half circles facing each view, the isometric one
// included (whose lengths are longer than the other views').
// The picture of a CLS text, as the program draws it; empty when it could
// not be written.
std::string pictureOf(const std::string& cls) {
  Survey survey;
  walkInto(cls, survey);
  std::FILE* file = std::tmpfile();
  if (file == nullptr) return {};
  TextOutput output(file);
  Picture picture(output, survey, "A.cls");
  picture.begin();
  TextInput second(cls);
  walkStatements(second, picture, 0.01);
  picture.end();
  const std::string svg = output.flush() ? test::contentsOf(file) : std::string();
  std::fclose(file);
  return svg;
}

TEST(ViewPicture, ArcsDrawnWithTheirRadiusOnThePage) {
  struct Row {
    const char* axis;
    const char* start;
    const char* end;
  };
  const Row rows[] = {
      {"0.000000,0.000000,1.000000", "10.0000,0.0000,0.0000", "-10.0000,0.0000,0.0000"},
      {"0.000000,-1.000000,0.000000", "10.0000,0.0000,0.0000", "-10.0000,0.0000,0.0000"},
      {"1.000000,0.000000,0.000000", "0.0000,10.0000,0.0000", "0.0000,-10.0000,0.0000"},
      {"-1.000000,-1.000000,1.000000", "7.0710678,-7.0710678,0.0000", "-7.0710678,7.0710678,0.0000"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.axis);
    const std::string cls = std::string("TOOL PATH/A,TOOL,F10R2\r\nFROM/") + row.start +
                            "\r\nCIRCLE/0.0000,0.0000,0.0000," + row.axis + ",10.0000,0.0600,0.0500,10.0000,2.0000\r\nGOTO/" +
                            row.end + "\r\nEND-OF-PATH";
    const std::string svg = pictureOf(cls);
    ASSERT_FALSE(svg.empty());
    // Every "M x yA r r a b c x2 y2": a half circle's ends are a diameter apart.
    int arcs = 0;
    for (std::size_t at = svg.find("A"); at != std::string::npos; at = svg.find("A", at + 1)) {
      const std::size_t move = svg.rfind('M', at);
      double x1, y1, r, r2, a, b, c, x2, y2;
      if (move == std::string::npos || svg[at - 1] == '"' ||
          std::sscanf(svg.c_str() + move, "M%lf %lfA%lf %lf %lf %lf %lf %lf %lf", &x1, &y1, &r, &r2, &a, &b, &c, &x2, &y2) != 9) {
        continue;
      }
      ++arcs;
      // Never longer than half the chord, or a renderer flattens it.
      EXPECT_NEAR(std::hypot(x2 - x1, y2 - y1), 2 * r, 0.2) << svg.substr(move, 60);
      EXPECT_LE(r, std::hypot(x2 - x1, y2 - y1) / 2 + 1e-9) << svg.substr(move, 60);
    }
    EXPECT_GE(arcs, 1);
  }
}

// A start point a world away (the moves to and from it cut at the frames):
// the pen's move to it draws nothing and is written a few digits long, as
// every number of the picture is.
TEST(ViewPicture, APenMoveFarOffThePageWrittenShort) {
  for (const char* far : {"0.0000,0.0000,678152597504.0000", "-900000000000.0000,5.0000,1.0000"}) {
    SCOPED_TRACE(far);
    const std::string cls = std::string("TOOL PATH/A,TOOL,F10R2\r\nTLDATA/MILL,10.0000,2.0000,50.0000,0.0000,0.0000\r\nFROM/") +
                            far + "\r\nGOTO/0.0000,0.0000,1.0000\r\nGOTO/0.0100,0.0000,1.0000\r\nGOTO/0.0100,0.0100,1.0000\r\nGOTO/" +
                            far + "\r\nEND-OF-PATH\r\n";
    const std::string svg = pictureOf(cls);
    ASSERT_FALSE(svg.empty());
    ASSERT_NE(svg.find("class=\"a t"), std::string::npos);  // the moves to and from it cut
    // In every path's data no number longer than a few digits.
    std::size_t paths = 0;
    for (std::size_t at = svg.find(" d=\""); at != std::string::npos; at = svg.find(" d=\"", at + 1)) {
      const std::string data = svg.substr(at + 4, svg.find('"', at + 4) - at - 4);
      ++paths;
      std::size_t digits = 0;
      for (const char c : data) {
        digits = c >= '0' && c <= '9' ? digits + 1 : 0;
        ASSERT_LE(digits, 8u) << data;
      }
    }
    EXPECT_GE(paths, 4u);
  }
}

// The farthest that a point merged away lies from the segment drawn in its
// place (brute force over every point), and how many points were kept.
std::pair<double, std::size_t> mergedDistance(const std::vector<Point2>& points) {
  Simplifier simplifier;
  simplifier.restart(points[0]);
  std::vector<std::size_t> keptAt{0};
  for (std::size_t i = 1; i < points.size(); ++i) {
    Point2 kept;
    if (simplifier.add(points[i], kept)) {
      std::size_t at = keptAt.back() + 1;
      while (points[at].x != kept.x || points[at].y != kept.y) ++at;
      keptAt.push_back(at);
    }
  }
  Point2 last;
  if (simplifier.finish(last)) keptAt.push_back(points.size() - 1);
  EXPECT_EQ(keptAt.back(), points.size() - 1);
  double farthest = 0;
  for (std::size_t k = 1; k < keptAt.size(); ++k) {
    const Point2 a = points[keptAt[k - 1]];
    const Point2 b = points[keptAt[k]];
    for (std::size_t i = keptAt[k - 1] + 1; i < keptAt[k]; ++i) {
      const Point2 p = points[i];
      const double dx = b.x - a.x, dy = b.y - a.y;
      const double squared = dx * dx + dy * dy;
      const double along = squared > 0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / squared, 0.0, 1.0) : 0;
      farthest = std::max(farthest, std::hypot(p.x - a.x - along * dx, p.y - a.y - along * dy));
    }
  }
  return {farthest, keptAt.size()};
}

TEST(ViewPicture, MergedPointsStayWithinTheTolerance) {
  // Random walks that go on (merged to under half their points), walks that
  // double back at every step, and paths that go out and come back a little
  // short of where they turned, to one side of the line.
  struct Walk {
    const char* name;
    double back, ahead, across;  // each step: along from -back to ahead, across a share of that
    std::size_t mostKept;        // of 2001 points
  };
  const Walk walks[] = {{"going on", 0.4, 0.6, 0.3, 1000}, {"doubling back", 0.3, 0.3, 1, 2001},
                        {"fine jitter", 0.12, 0.12, 1, 2001}};
  for (const Walk& walk : walks) {
    std::mt19937_64 random(5);
    std::uniform_real_distribution<double> step(-walk.back, walk.ahead);
    for (int run = 0; run < 50; ++run) {
      SCOPED_TRACE(testing::Message() << walk.name << ", run " << run);
      std::vector<Point2> points{{0, 0}};
      for (int i = 0; i < 2000; ++i) {
        points.push_back({points.back().x + step(random), points.back().y + step(random) * walk.across});
      }
      const auto [farthest, kept] = mergedDistance(points);
      ASSERT_LE(farthest, Simplifier::kTolerance + 1e-9);
      EXPECT_LE(kept, walk.mostKept);
    }
  }
  for (double aside = 0; aside <= 0.3; aside += 0.01) {
    for (double back = 0.01; back <= 0.3; back += 0.01) {
      SCOPED_TRACE(testing::Message() << "aside " << aside << ", back " << back);
      const std::vector<Point2> points = {{0, 0}, {5, aside / 2}, {10, aside}, {10 - back, -aside}, {20 - back, -aside}};
      ASSERT_LE(mergedDistance(points).first, Simplifier::kTolerance + 1e-9);
    }
  }
  // A square's corners stay.
  Simplifier simplifier;
  simplifier.restart({0, 0});
  int corners = 0;
  Point2 kept;
  for (const Point2 p : {Point2{5, 0}, Point2{10, 0}, Point2{10, 5}, Point2{10, 10}, Point2{5, 10}, Point2{0, 10}}) {
    corners += simplifier.add(p, kept) ? 1 : 0;
  }
  EXPECT_EQ(corners, 2);
}

}  // namespace
}  // namespace ranvek::view
