#include "view/path/table.h"

#include "view/read/statement_stream.h"

namespace ranvek::view {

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
  for (std::size_t i = 0; i < otherCount; ++i) {
    if (others[i].word.view() == statement.major) {
      ++others[i].count;
      return;
    }
  }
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
  if (count_ == chunks_.size() * kChunkEntries) chunks_.push_back(std::make_unique_for_overwrite<Entry[]>(kChunkEntries));
  chunks_[count_ / kChunkEntries][count_ % kChunkEntries] = Entry{at, static_cast<std::uint64_t>(kind) | value << 8};
  ++count_;
}

std::size_t PathTable::bytes() const {
  std::size_t tools = 0;
  for (const ToolStatement& tool : tools_) tools += sizeof tool + tool.text.capacity() + tool.kind.capacity();
  return chunks_.size() * kChunkEntries * sizeof(Entry) + arcs_.capacity() * sizeof(ArcAxis) + tools +
         findings_.capacity() * sizeof(Finding);
}

// What the walk hands on, written into the table.
class TableSink final : public PathSink {
 public:
  explicit TableSink(PathTable& table) : t_(table) {}
  void statement(const Statement& s) override { t_.counts_.count(s); }
  void toolStarted(const Statement& s) override { keepTool(s, PathTable::Kind::ToolStarted); }
  void toolData(const Statement& s) override { keepTool(s, PathTable::Kind::ToolData); }
  void feed(double value) override { t_.add(PathTable::Kind::Feed, {value, 0, 0}); }
  void jump(Point to) override { t_.add(PathTable::Kind::Jump, to); }
  void startPoint(Point where) override { t_.add(PathTable::Kind::StartPoint, where); }
  void line(Point, Point to, std::uint64_t line) override {
    t_.add(PathTable::Kind::Line, to, line);
    ++t_.moves_;
  }
  void arc(const Arc& arc, std::uint64_t line) override {
    t_.add(PathTable::Kind::Arc, arc.end, line);
    t_.arcs_.push_back({circleCentre_, circleAxis_});
    ++t_.moves_;
  }
  void mark(Mark mark, Point where) override { t_.add(PathTable::Kind::Mark, where, static_cast<std::uint64_t>(mark)); }
  void found(const Finding& finding) override {
    t_.add(PathTable::Kind::Found, {});
    t_.findings_.push_back(finding);
  }
  // The arc's centre and axis as its CIRCLE/ gave them: the walker makes the
  // same arc from them and the two ends again.
  void circle(Point centre, Point axis) {
    circleCentre_ = centre;
    circleAxis_ = axis;
  }

 private:
  void keepTool(const Statement& s, PathTable::Kind kind) {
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
  Point circleCentre_, circleAxis_;
};

void readPath(TextInput& input, double tolerance, PathTable& table) {
  const auto statements = std::make_unique<StatementStream>(input, false);
  TableSink sink(table);
  Walker walker(sink, tolerance);
  Statement statement;
  while (statements->next(statement)) {
    if (statement.word == Word::Circle) {
      sink.circle({statement.values[0], statement.values[1], statement.values[2]},
                  {statement.values[3], statement.values[4], statement.values[5]});
    }
    walker.take(statement);
  }
  walker.finish(statements->lines());
  table.lines_ = statements->lines();
}

void PathTable::replay(PathSink& sink) const {
  Point at;
  std::size_t arc = 0, tool = 0, finding = 0;
  Statement statement;
  for (std::size_t i = 0; i < count_; ++i) {
    const Entry& entry = chunks_[i / kChunkEntries][i % kChunkEntries];
    const std::uint64_t value = entry.packed >> 8;
    switch (static_cast<Kind>(entry.packed & 0xFF)) {
      case Kind::Line:
        sink.line(at, entry.at, value);
        at = entry.at;
        break;
      case Kind::Arc: {
        Arc made;
        makeArc(at, entry.at, arcs_[arc].centre, arcs_[arc].axis, made);
        ++arc;
        sink.arc(made, value);
        at = entry.at;
        break;
      }
      case Kind::Jump:
        sink.jump(entry.at);
        at = entry.at;
        break;
      case Kind::StartPoint: sink.startPoint(entry.at); break;
      case Kind::Mark: sink.mark(static_cast<Mark>(value), entry.at); break;
      case Kind::Feed: sink.feed(entry.at.x); break;
      case Kind::ToolStarted:
      case Kind::ToolData: {
        const ToolStatement& kept = tools_[tool++];
        statement.word = kept.word;
        statement.line = kept.line;
        statement.text = kept.text;
        statement.kind = kept.kind;
        statement.values = kept.values;
        statement.valueCount = kept.valueCount;
        if (static_cast<Kind>(entry.packed & 0xFF) == Kind::ToolStarted) {
          sink.toolStarted(statement);
        } else {
          sink.toolData(statement);
        }
        break;
      }
      case Kind::Found: sink.found(findings_[finding++]); break;
    }
  }
}

}  // namespace ranvek::view
