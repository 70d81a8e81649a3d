/*
 * Fills a PathTable from the walk and plays it back. TableSink sits between the walk and any other
 * sink: it turns each event into a packed 32-byte entry stored in fixed-size chunks. It keeps an
 * arc's centre and axis, each tool statement and each finding in side vectors, in the same order
 * as their entries, and passes each event on. placeBefore and replay walk the entries in order
 * with one running index into each side vector, so a partial replay must start from the Place that
 * placeBefore gives for its first entry.
 */
#include "view/path/table.h"

#include <algorithm>


namespace ranvek::view {

// Every statement counts once in `statements` and then in exactly one bucket: unreadable, a known
// word, a named other word, or the unlisted others.
void StatementCounts::count(const Statement& statement) {
  ++statements;
  if (statement.word == Word::Unreadable) {
    ++unreadable;
    return;
  }
  if (statement.word != Word::Other) {
    ++known[static_cast<std::size_t>(statement.word)];
    return;
  }
  // A linear search, which stays short because at most kMaxOtherWords names are ever kept.
  for (std::size_t i = 0; i < otherCount; ++i) {
    if (others[i].word.view() == statement.major) {
      ++others[i].count;
      return;
    }
  }
  // A word is only given a slot when the list has room and the word fits the fixed text whole. So
  // assign never cuts a stored name, and a cut name can never wrongly match a longer word later.
  if (otherCount == others.size() || statement.major.size() > others[0].word.bytes.size()) {
    ++otherUnlisted;
    return;
  }
  others[otherCount].word.assign(statement.major);
  others[otherCount++].count = 1;
}

PathTable::PathTable() = default;
PathTable::~PathTable() = default;

void PathTable::add(Kind kind, Point at, std::uint64_t value) {
  // A new chunk is added only when every slot so far is used. For example, with one chunk and
  // count_ at 65536, a second chunk is added and the entry goes to its slot 0.
  if (count_ == chunks_.size() * kChunkEntries) chunks_.push_back(std::make_unique<LargeBuffer>(kChunkEntries * sizeof(Entry)));
  // The kind takes the low 8 bits and the value the rest, so a line number or mark must fit in 56
  // bits.
  chunks_.back()->as<Entry>()[count_ % kChunkEntries] = Entry{at, static_cast<std::uint64_t>(kind) | value << 8};
  ++count_;
}

// A sink that takes nothing.
struct NoSink final : PathSink {
  void line(Point, Point, std::uint64_t) override {}
  void arc(const Arc&, std::uint64_t) override {}
};

// What the walk hands on, written into the table and handed to `also`.
class TableSink final : public PathSink {
 public:
  // Without a second sink, events go to the member that takes nothing, so each handler can pass
  // events on without a null check.
  TableSink(PathTable& table, PathSink* also) : t_(table), also_(also != nullptr ? *also : nothing_) {}
  void statement(const Statement& s) override {
    // Every statement is counted here, including those the walk also hands on as tool statements.
    t_.counts_.count(s);
    // The arc's centre and axis as its CIRCLE/ gives them: the table makes
    // the same arc from them and the two ends again.
    if (s.word == Word::Circle) {
      // Only the latest CIRCLE/ is kept; the next arc the walk hands over takes its centre and
      // axis.
      circleCentre_ = {s.values[0], s.values[1], s.values[2]};
      circleAxis_ = {s.values[3], s.values[4], s.values[5]};
    }
  }
  void toolStarted(const Statement& s) override {
    keepTool(s, PathTable::Kind::ToolStarted);
    also_.toolStarted(s);
  }
  void toolData(const Statement& s) override {
    keepTool(s, PathTable::Kind::ToolData);
    also_.toolData(s);
  }
  void feed(double value) override {
    t_.add(PathTable::Kind::Feed, {value, 0, 0});
    also_.feed(value);
  }
  void jump(Point to) override {
    t_.add(PathTable::Kind::Jump, to);
    also_.jump(to);
  }
  void startPoint(Point where) override {
    t_.add(PathTable::Kind::StartPoint, where);
    also_.startPoint(where);
  }
  void line(Point from, Point to, std::uint64_t line) override {
    t_.add(PathTable::Kind::Line, to, line);
    also_.line(from, to, line);
  }
  void arc(const Arc& arc, std::uint64_t line) override {
    t_.add(PathTable::Kind::Arc, arc.end, line);
    // One arcs_ item is pushed per Arc entry, so the n-th Arc entry's centre and axis are
    // arcs_[n], as replay and placeBefore assume.
    t_.arcs_.push_back({circleCentre_, circleAxis_});
    also_.arc(arc, line);
  }
  void mark(Mark mark, Point where) override {
    t_.add(PathTable::Kind::Mark, where, static_cast<std::uint64_t>(mark));
    also_.mark(mark, where);
  }
  void found(const Finding& finding) override {
    t_.add(PathTable::Kind::Found, {});
    t_.findings_.push_back(finding);
    also_.found(finding);
  }

 private:
  void keepTool(const Statement& s, PathTable::Kind kind) {
    // The entry and the tools_ item are added together, so the n-th tool entry (started or data)
    // reads tools_[n].
    t_.add(kind, {});
    PathTable::ToolStatement& tool = t_.tools_.emplace_back();
    tool.word = s.word;
    tool.line = s.line;
    tool.text = s.text;
    tool.kind = s.kind;
    tool.values = s.values;
    tool.valueCount = s.valueCount;
  }
  PathTable& t_;
  NoSink nothing_;
  PathSink& also_;
  Point circleCentre_, circleAxis_;
};

void readPath(TextInput& input, double tolerance, PathTable& table, PathSink* alongside) {
  TableSink sink(table, alongside);
  // The walk's return value is what the table reports as its lines.
  table.lines_ = walkStatements(input, sink, tolerance);
}

// Counts from the first entry every time, so the cost grows with `end`. The counters it returns
// are what replay needs to index arcs_, tools_ and findings_ when it starts partway through.
PathTable::Place PathTable::placeBefore(std::size_t end) const {
  Place place;
  for (; place.entry < end; ++place.entry) {
    const Entry& at = entry(place.entry);
    switch (kindOf(at)) {
      case Kind::Line:
      case Kind::Jump: place.at = at.at; break;
      case Kind::Arc:
        ++place.arc;
        place.at = at.at;
        break;
      case Kind::StartPoint: place.start.set(at.at); break;
      // Both kinds of tool entry advance `tool`, because tools_ holds both in one sequence; only a
      // start adds to toolsStarted.
      case Kind::ToolStarted:
        ++place.tool;
        ++place.toolsStarted;
        break;
      case Kind::ToolData: ++place.tool; break;
      case Kind::Found: ++place.finding; break;
      case Kind::Mark:
      case Kind::Feed: break;
    }
  }
  return place;
}

std::size_t PathTable::toolStartNear(std::size_t middle) const {
  // Searches outward one step at a time, checking the earlier side first. For example, with middle
  // at 10 and tool starts at 7 and 13, step 3 finds 7 before 13. The bound covers the farther end
  // of the table, and entries at or past count_ are skipped.
  for (std::size_t step = 0; step <= std::max(middle, count_ - std::min(middle, count_)); ++step) {
    if (step <= middle && middle - step < count_ && kindOf(entry(middle - step)) == Kind::ToolStarted) return middle - step;
    if (middle + step < count_ && kindOf(entry(middle + step)) == Kind::ToolStarted) return middle + step;
  }
  return count_;
}

// A tool's statement as the walk handed it on.
void PathTable::handTool(PathSink& sink, const ToolStatement& kept, bool started) {
  // Builds a Statement again from the kept copy, so the sink receives the same fields the walk
  // gave.
  Statement statement;
  statement.word = kept.word;
  statement.line = kept.line;
  statement.text = kept.text;
  statement.kind = kept.kind;
  statement.values = kept.values;
  statement.valueCount = kept.valueCount;
  if (started) {
    sink.toolStarted(statement);
  } else {
    sink.toolData(statement);
  }
}

void PathTable::replay(PathSink& sink, const Place& from, std::size_t end) const {
  Point at = from.at;
  std::size_t arc = from.arc, tool = from.tool, finding = from.finding;
  // `at` follows the pen, because a line or arc entry stores only its end and the start comes from
  // the entry before.
  for (std::size_t i = from.entry; i < end; ++i) {
    const Entry& e = entry(i);
    const std::uint64_t value = e.packed >> 8;
    switch (kindOf(e)) {
      case Kind::Line:
        sink.line(at, e.at, value);
        at = e.at;
        break;
      case Kind::Arc: {
        Arc made;
        // The arc is made again from the previous point, its end, and the CIRCLE/ centre and axis,
        // so each reader can chord it at its own precision.
        makeArc(at, e.at, arcs_[arc].centre, arcs_[arc].axis, made);
        ++arc;
        sink.arc(made, value);
        at = e.at;
        break;
      }
      case Kind::Jump:
        sink.jump(e.at);
        at = e.at;
        break;
      case Kind::StartPoint: sink.startPoint(e.at); break;
      case Kind::Mark: sink.mark(static_cast<Mark>(value), e.at); break;
      // A feed entry stores its value in the x of its point.
      case Kind::Feed: sink.feed(e.at.x); break;
      case Kind::ToolStarted: handTool(sink, tools_[tool++], true); break;
      case Kind::ToolData: handTool(sink, tools_[tool++], false); break;
      case Kind::Found: sink.found(findings_[finding++]); break;
    }
  }
}

}  // namespace ranvek::view
