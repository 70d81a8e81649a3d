// The page of ranvek-view --html: the merging of its vertices, the views as
// the picture lays them out, the vertices and texts as the page stores them.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/text_file.h"
#include "tests/unit/memory_file.h"
#include "view/path/geometry.h"
#include "view/page/page.h"
#include "page_assets.h"
#include "view/picture/picture.h"
#include "view/path/survey.h"
#include "view/path/table.h"

namespace ranvek::view {
namespace {

// Distance from p to the segment ab, not to its whole line: the projection is clamped to [0, 1],
// so p = (12, 0, 0) against a = (0, 0, 0), b = (10, 0, 0) measures 2 from b. A segment of length
// zero measures from a.
double offSegment(Point p, Point a, Point b) {
  const Point ab = b - a;
  const double along = dot(ab, ab) > 0 ? std::clamp(dot(p - a, ab) / dot(ab, ab), 0.0, 1.0) : 0.0;
  return length(p - (a + along * ab));
}

// The indices of the vertices the merger keeps, the first and last included.
std::vector<std::size_t> keptOf(const std::vector<PageVertex>& path, double tolerance) {
  // Replays the path through a Merger as the page feeds it. restart takes the first vertex, add
  // hands back a kept vertex when it returns true, and finish may hand back the last one held.
  Merger merger(tolerance);
  merger.restart(path[0]);
  std::vector<std::size_t> kept{0};
  const auto indexOf = [&](const PageVertex& vertex) {
    // The search starts past the last kept index because kept vertices come out in path order.
    // Vertices are matched by line number, so each line number must be unique.
    std::size_t at = kept.back() + 1;
    while (path[at].line != vertex.line) ++at;
    return at;
  };
  for (std::size_t i = 1; i < path.size(); ++i) {
    PageVertex vertex;
    if (merger.add(path[i], vertex)) kept.push_back(indexOf(vertex));
  }
  PageVertex last;
  if (merger.finish(last)) kept.push_back(indexOf(last));
  return kept;
}

TEST(PageMerger, MergedPointsStayWithinTheTolerance) {
  // A fixed seed makes every run repeat the same walks.
  std::mt19937_64 random(11);
  std::uniform_real_distribution<double> step(-0.3, 0.6);
  constexpr double kTolerance = 0.1;
  for (int run = 0; run < 30; ++run) {
    SCOPED_TRACE(run);
    std::vector<PageVertex> path{{{0, 0, 0}, 1, 100}};
    for (std::uint64_t line = 2; line < 2000; ++line) {
      const Point last = path.back().at;
      // Steps run from -0.3 to 0.6 along X and are narrower in Y and Z, so the walk mostly goes on
      // and leaves points for the merger to drop.
      path.push_back({{last.x + step(random), last.y + 0.2 * step(random), last.z + 0.1 * step(random)}, line, 100});
    }
    const std::vector<std::size_t> kept = keptOf(path, kTolerance);
    ASSERT_EQ(kept.back(), path.size() - 1);
    // Fewer than half the 2,000 vertices may stay, or the merger has not merged.
    EXPECT_LT(kept.size(), path.size() / 2);
    for (std::size_t k = 1; k < kept.size(); ++k) {
      // Every dropped vertex must lie within the tolerance of the segment joining the kept
      // vertices on either side of it.
      for (std::size_t i = kept[k - 1] + 1; i < kept[k]; ++i) {
        ASSERT_LE(offSegment(path[i].at, path[kept[k - 1]].at, path[kept[k]].at), kTolerance) << "point " << i;
      }
    }
  }
}

TEST(PageMerger, KeepsCornersTurnsFeedsAndItsRoom) {
  struct Case {
    const char* name;
    std::vector<Point> points;
    std::vector<double> feeds;  // empty: one feed
    std::vector<std::size_t> kept;
  };
  std::vector<Point> straight;
  for (int i = 0; i <= 70; ++i) straight.push_back({static_cast<double>(i), 0, 0});
  // Expected indices: collinear middles go and corners stay, for example 1 and 3 of the square. A
  // reversal or a feed change keeps the vertex before it. A straight run is still cut every 32
  // vertices, keeping 0, 32, 64 and the end 70.
  const Case cases[] = {
      {"a square's corners", {{0, 0, 0}, {5, 0, 0}, {10, 0, 0}, {10, 5, 0}, {10, 10, 0}, {5, 10, 0}}, {}, {0, 2, 4, 5}},
      {"a rise in Z", {{0, 0, 0}, {5, 0, 0}, {10, 0, 0}, {10, 0, 5}}, {}, {0, 2, 3}},
      {"going back along the line", {{0, 0, 0}, {5, 0, 0}, {10, 0, 0}, {4, 0, 0}}, {}, {0, 2, 3}},
      {"a change of feed", {{0, 0, 0}, {5, 0, 0}, {10, 0, 0}, {15, 0, 0}}, {100, 100, 100, 200}, {0, 2, 3}},
      {"a straight line longer than the room", straight, {}, {0, 32, 64, 70}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<PageVertex> path;
    for (std::size_t i = 0; i < c.points.size(); ++i) {
      // Line numbers start at 1 and rise, as indexOf needs; the feed is 100 unless the case gives
      // its own.
      path.push_back({c.points[i], i + 1, c.feeds.empty() ? 100 : c.feeds[i]});
    }
    EXPECT_EQ(keptOf(path, 0.1), c.kept);
  }
}

// The survey is sized from the table's counts before the table is replayed into it.
Survey surveyOf(const std::string& cls) {
  TextInput input(cls);
  PathTable table;
  readPath(input, 0.01, table);
  Survey survey(table.counts());
  table.replay(survey);
  return survey;
}

const std::string kExample =
    "TOOL PATH/DET.UP,TOOL,F10R2\r\n"
    "TLDATA/MILL,10.0000,2.0000,50.0000,0.0000,0.0000\r\n"
    "FROM/0.0000,0.0000,100.0000\r\n"
    "FEDRAT/300.0000\r\n"
    "GOTO/10.0000,20.0000,5.0000\r\n"
    "GOTO/30.0000,20.0000,5.0000\r\n"
    "FEDRAT/1200\r\n"
    "GOTO/30.0000,0.0000,20.0000\r\n"
    "END-OF-PATH\r\n";

TEST(PageLayoutOfThePicture, MatricesPutPointsWhereThePictureDoes) {
  const Survey survey = surveyOf(kExample);
  // The picture writes its drawing to a scratch file; only its layout is compared here.
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  TextOutput output(file);
  const Picture picture(output, survey, "DET.cls");
  const PageLayout layout = pictureLayout(survey);
  EXPECT_EQ(layout.scale, picture.layout().unitsPerMm);
  std::mt19937_64 random(3);
  std::uniform_real_distribution<double> coordinate(-50, 150);
  for (std::size_t view = 0; view < kViews; ++view) {
    SCOPED_TRACE(view);
    const ViewFrame& frame = layout.views[view];
    const ViewPlace& place = picture.layout().views[view];
    EXPECT_EQ(frame.left, place.frame.left);
    EXPECT_DOUBLE_EQ(frame.top + frame.height, place.frame.bottom());
    for (int i = 0; i < 100; ++i) {
      const Point p{coordinate(random), coordinate(random), coordinate(random)};
      const Point2 expected = place.toPage(p);
      const auto& m = frame.matrix;
      // Each view's matrix is a 2 by 4 affine map: m[0..3] gives the page x from (x, y, z, 1) and
      // m[4..7] gives the page y.
      EXPECT_NEAR(m[0] * p.x + m[1] * p.y + m[2] * p.z + m[3], expected.x, 1e-9);
      EXPECT_NEAR(m[4] * p.x + m[5] * p.y + m[6] * p.z + m[7], expected.y, 1e-9);
    }
  }
  std::fclose(file);
}

// The text is read twice. The first pass builds the survey that sets the layout, and the second
// walks the statements into the page between begin and end. The flush is checked before the file
// is read back.
std::string pageOf(const std::string& cls, std::string_view title) {
  const Survey survey = surveyOf(cls);
  std::FILE* file = std::tmpfile();
  TextOutput output(file);
  const PageLayout layout = pictureLayout(survey);
  Page page(output, survey, layout, title);
  page.begin();
  TextInput input(cls);
  walkStatements(input, page, 0.01);
  page.end();
  EXPECT_TRUE(output.flush());
  std::string html = test::contentsOf(file);
  std::fclose(file);
  return html;
}

// The contents of every element that opens with `start`, in order.
std::vector<std::string> elements(const std::string& html, const std::string& start) {
  std::vector<std::string> found;
  for (std::size_t at = html.find(start); at != std::string::npos; at = html.find(start, at + 1)) {
    // The body runs from the next '>' to the next "</script>", so this is only meant for script
    // elements.
    const std::size_t body = html.find('>', at) + 1;
    found.push_back(html.substr(body, html.find("</script>", body) - body));
  }
  return found;
}

// Each digit adds 6 bits, and once 8 or more are held, a byte is taken from the top of them. For
// "QQ==", Q gives 16 and then 16 << 6 | 16 = 1040, and 1040 >> 4 = 65. Decoding stops at the first
// '='.
std::vector<unsigned char> fromBase64(const std::string& text) {
  static const std::string kDigits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::vector<unsigned char> bytes;
  std::uint32_t bits = 0;
  int held = 0;
  for (const char c : text) {
    if (c == '=') break;
    bits = bits << 6 | static_cast<std::uint32_t>(kDigits.find(c));
    held += 6;
    if (held >= 8) {
      held -= 8;
      bytes.push_back(static_cast<unsigned char>(bits >> held));
    }
  }
  return bytes;
}

TEST(PageData, VerticesAsTheMovesGo) {
  const std::string html = pageOf(kExample, "DET.cls");
  std::vector<unsigned char> bytes;
  for (const std::string& piece : elements(html, "<script type=\"application/octet-stream\" class=\"ranvek-path\">")) {
    const std::vector<unsigned char> more = fromBase64(piece);
    bytes.insert(bytes.end(), more.begin(), more.end());
  }
  struct Vertex {
    Point at;
    std::uint32_t line;
    float feed;
    bool runStart;
  };
  // The box is X 0..30, Y 0..20, Z 5..100; the two moves of line 5 and 6 are not merged (a corner).
  const Vertex expected[] = {{{0, 0, 100}, 3, 0, true},
                             {{10, 20, 5}, 5, 300, false},
                             {{30, 20, 5}, 6, 300, false},
                             {{30, 0, 20}, 8, 1200, false}};
  // The path elements' decoded bytes hold exactly one record of kVertexBytes per vertex and
  // nothing else.
  ASSERT_EQ(bytes.size(), std::size(expected) * Page::kVertexBytes);
  // Coordinates are 16-bit steps across the box. For example, Z 100 is (100 - 5) / 95 * 65535 =
  // 65535, and a decoded value may be off by half a step.
  const std::array<double, 3> low = {0, 0, 5}, size = {30, 20, 95};
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(i);
    const unsigned char* v = bytes.data() + i * Page::kVertexBytes;
    // Fields are little-endian 16-bit words at byte offsets 0, 2, 4 and so on.
    const auto word = [&](std::size_t at) { return static_cast<std::uint32_t>(v[at] | v[at + 1] << 8); };
    const std::array<double, 3> at = {expected[i].at.x, expected[i].at.y, expected[i].at.z};
    for (std::size_t axis = 0; axis < 3; ++axis) {
      EXPECT_NEAR(low[axis] + word(2 * axis) * size[axis] / 65535, at[axis], size[axis] / 65535 / 2);
    }
    // Word 6 keeps the tool's number in its low 14 bits and the start of a run in bit 15. The FROM
    // vertex starts a run and has feed 0.
    EXPECT_EQ(word(6) & 0x3FFF, 1u);  // the first tool
    EXPECT_EQ((word(6) & 0x8000) != 0, expected[i].runStart);
    // The line number is two words, low word first, and the feed is a float spread over words 12
    // and 14.
    EXPECT_EQ(word(8) | word(10) << 16, expected[i].line);
    EXPECT_EQ(std::bit_cast<float>(word(12) | word(14) << 16), expected[i].feed);
  }
  // The texts: each vertex's statement with those before and after it.
  const std::vector<std::string> texts =
      elements(html, "<script type=\"application/json\" class=\"ranvek-texts\">");
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0],
            "[2,\"TLDATA/MILL,10.0000,2.0000,50.0000,0.0000,0.0000\",3,\"FROM/0.0000,0.0000,100.0000\","
            "4,\"FEDRAT/300.0000\",5,\"GOTO/10.0000,20.0000,5.0000\",6,\"GOTO/30.0000,20.0000,5.0000\","
            "7,\"FEDRAT/1200\",8,\"GOTO/30.0000,0.0000,20.0000\",9,\"END-OF-PATH\"]");
}

TEST(PageData, NoTextLeavesItsElement) {
  // Texts of every kind a CLS file carries: the file's name, a tool's name,
  // an unreadable line (a finding), a statement's text, code page 866 letters.
  const std::string nasty = "</script><script>alert(1)</script><!--<img src=x onerror=alert(2)>&\"\\";
  // The same text serves as the file's name, a whole unreadable line and a PAINT statement's
  // values. The file ends on a last line with no line end.
  const std::string cls = "TOOL PATH/" + nasty + "\r\nTLDATA/MILL,10,2,50,0,0\r\nFROM/0,0,0\r\nGOTO/1,1,1\r\n" +
                          nasty + "\r\nPAINT/" + nasty + "\r\nGOTO/2,1,1\r\nEND-OF-PATH\r\n\x8F\xE0\xA8\xA2\xA5\xE2";
  const std::string html = pageOf(cls, "\x84\x85\x92</title><script>.cls");
  // Every script element is the page's own: as many ends as starts, and
  // each end where the page put it.
  std::size_t starts = 0, ends = 0;
  // Equal counts of "<script" and "</script" mean no text opened or closed a script element of its
  // own.
  for (std::size_t at = html.find("<script"); at != std::string::npos; at = html.find("<script", at + 1)) ++starts;
  for (std::size_t at = html.find("</script"); at != std::string::npos; at = html.find("</script", at + 1)) ++ends;
  EXPECT_EQ(starts, ends);
  EXPECT_EQ(html.find("<!--<img"), std::string::npos);
  EXPECT_NE(html.find("\\u003c/script\\u003e\\u003cscript\\u003ealert(1)"), std::string::npos);
  EXPECT_NE(html.find("<title>ranvek-view: ДЕТ&lt;/title&gt;&lt;script&gt;.cls</title>"), std::string::npos);
  EXPECT_NE(html.find("Привет"), std::string::npos);
  // The page's own script and styles end no element early either.
  EXPECT_EQ(kPageScript.find("</script"), std::string_view::npos);
  EXPECT_EQ(kPageStyle.find("</style"), std::string_view::npos);
}

// Every move keeps its own text and those around it, however many other
// statements stand between it and the next move (its vertex is written only
// when the next move comes).
TEST(PageData, MovesFarApartKeepTheirTexts) {
  for (const int gap : {5, 6, 7, 8, 12, 40}) {
    SCOPED_TRACE(gap);
    std::string cls = "TOOL PATH/T,TOOL,F10R2\nTLDATA/MILL,10,2,50,0,0\nFROM/0,0,50\nFEDRAT/300\n";
    std::vector<std::string> expected;
    for (int move = 1; move <= 4; ++move) {
      // Moves alternate between Y 10 and Y 0, so every move is a corner and none is merged away.
      const std::string goTo = "GOTO/" + std::to_string(10 * move) + "," + std::to_string(10 * (move % 2)) + ",0";
      cls += goTo + "\n";
      for (int i = 0; i < gap; ++i) cls += "PPRINT/GAP\n";
      expected.push_back("\"" + goTo + "\"");
    }
    cls += "END-OF-PATH\n";
    std::string texts;
    // The texts may be spread over several elements, so they are joined before searching.
    for (const std::string& element : elements(pageOf(cls, "GAP.cls"), "<script type=\"application/json\" class=\"ranvek-texts\">")) {
      texts += element;
    }
    for (const std::string& goTo : expected) EXPECT_NE(texts.find(goTo), std::string::npos) << goTo;
    // The statement after each move, and the one before the next.
    std::size_t gaps = 0;
    for (std::size_t at = texts.find("PPRINT/GAP"); at != std::string::npos; at = texts.find("PPRINT/GAP", at + 1)) ++gaps;
    // Each of the first three gaps gives the line after its move and the line before the next
    // move, and the last gives only the line after move 4: 3 * 2 + 1 = 7. With gaps of 5 or more,
    // no line is counted twice.
    EXPECT_EQ(gaps, 7u);
  }
}

}  // namespace
}  // namespace ranvek::view
