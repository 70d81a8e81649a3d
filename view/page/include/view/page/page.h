// The page to explore a CLS file in a browser: one self-contained HTML file
// with its script, styles and data inside.  The views stand where the
// picture puts them, at its scale; the page draws them from the path, which
// it holds as vertices of 16 bytes each, merged for the whole view like the
// picture and written as they come (base64, in pieces), with the texts of
// the statements around them, so that the viewer's memory stays flat.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "view/path/geometry.h"
#include "view/layout/layout.h"
#include "view/path/describe.h"
#include "view/path/survey.h"

namespace ranvek {
class TextOutput;
}

namespace ranvek::view {

// Where a view lies on the page and how a point in millimetres gets there:
// page = matrix * (x, y, z, 1), two rows of four.
struct ViewFrame {
  double left = 0, top = 0, width = 0, height = 0;  // page units, y downwards
  std::array<double, 8> matrix{};
  std::string_view name;  // UTF-8
};

struct PageLayout {
  double scale = 1;  // page units per millimetre
  std::array<ViewFrame, kViews> views{};
};

// The views where the picture of the path puts them (view/layout/sheet.h).
PageLayout pictureLayout(const Survey& survey);

// A vertex of the path as the page stores it.
struct PageVertex {
  Point at;
  std::uint64_t line = 0;  // the CLS line of the move that ends here
  double feed = 0;         // of that move, mm/min; 0 when none was given
  bool merged = false;     // points before it on the way from the previous vertex were merged
};

// Merges the points of a path that lie within a tolerance of the straight
// line between the points kept around them, looking at no more than a
// fixed number of held points; a change of feed keeps the point before it.
class Merger {
 public:
  explicit Merger(double tolerance) : tolerance_(tolerance) {}
  void restart(const PageVertex& anchor);
  // Takes the next vertex; true and `kept` set when a vertex must be
  // written before it.
  bool add(const PageVertex& vertex, PageVertex& kept);
  // The vertex still held at the end of a run; false when none.
  bool finish(PageVertex& kept);

  static constexpr std::size_t kHeld = 32;

 private:
  double tolerance_;
  PageVertex anchor_;
  std::array<PageVertex, kHeld> held_{};
  std::size_t count_ = 0;
};

// One statement as the page shows it: as written, and why it could not be
// read when it could not (code page 866).
void describeStatement(const Statement& statement, TextLine& line);

class Page : public PathSink {
 public:
  // `title` (code page 866, as the console shows the file's name) heads the page.
  Page(TextOutput& output, const Survey& survey, const PageLayout& layout, std::string_view title);

  void begin();
  void statement(const Statement& statement) override;
  bool wantsWrittenText() const override { return true; }
  void toolStarted(const Statement&) override;
  void feed(double value) override { feed_ = value; }
  void jump(Point to) override;
  void line(Point from, Point to, std::uint64_t line) override;
  void arc(const Arc& arc, std::uint64_t line) override;
  void end();

  static constexpr std::size_t kVertexBytes = 16;
  // The texts of the statements the page holds, at most (bytes of JSON):
  // beyond it a move shows its line number, feed and place, without text.
  static constexpr std::uint64_t kTextBudget = 6'000'000;
  // Up to this many statements in the file a vertex keeps the texts of the
  // statements before and after its own too (the findings always do).
  static constexpr std::uint64_t kNeighbourStatements = 200'000;

 private:
  struct Said {
    std::uint64_t line = 0;
    TextLine text;
  };
  // A move's statement with the statements around it, taken as they are
  // read: its vertices may be written after many more statements.
  struct AroundMove {
    Said before, own, after;
    bool hasBefore = false, hasAfter = false;
  };
  void writePart(std::string_view part);
  void writeData();
  void drawTo(const PageVertex& vertex);
  void endRun();
  void emit(const PageVertex& vertex, bool runStart);
  void flushMoves();
  void keepTextsAround(std::uint64_t line, bool neighbours);
  void holdMove(const Said& said);
  bool keepMoveTexts(std::uint64_t line, bool neighbours);
  void keepText(const Said& said);
  void flushTexts();

  TextOutput& output_;
  const Survey& survey_;
  const PageLayout& layout_;
  std::string_view title_;
  Point low_;
  std::array<double, 3> step_{};  // millimetres per quantum, by axis
  Merger merger_;
  bool placed_ = false;  // the pen has a point
  std::uint16_t tool_ = 0;
  double feed_ = 0;
  std::uint64_t statementLine_ = 0;
  std::size_t nextFinding_ = 0;  // the first finding whose line is not read yet

  // The vertices not yet written: a multiple of both 3 (base64) and a vertex.
  std::array<unsigned char, 3 * kVertexBytes * 1024> moves_{};
  std::size_t movesSize_ = 0;

  // The last statements read, for the texts around a vertex.
  static constexpr std::size_t kRecent = 8;
  std::array<Said, kRecent> recent_{};
  std::size_t recentCount_ = 0;   // all read so far
  std::uint64_t textsUpTo_ = 0;   // the last line whose text is kept
  bool neighbours_;               // the texts around a vertex's are kept too
  bool wantNext_ = false;         // the statement after a vertex's is wanted
  // The last moves' statements with those around them: more than the merger
  // holds vertices, so that every vertex written finds its own.
  static constexpr std::size_t kHeldMoves = 2 * Merger::kHeld;
  std::array<AroundMove, kHeldMoves> heldMoves_{};
  std::size_t movesRead_ = 0;     // all held so far
  bool moveWantsNext_ = false;    // the last held move waits for the statement after it
  std::uint64_t textBytes_ = 0;
  static constexpr std::size_t kTextsChars = 1 << 16;
  std::array<char, kTextsChars> texts_{};
  std::size_t textsSize_ = 0;
};

}  // namespace ranvek::view
