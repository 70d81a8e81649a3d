/*
 * Builds the browser page as one HTML file streamed to the output: the template up to the path
 * marker, with its title, style, data and script markers filled in, then the path, then the rest
 * of the template. Calls must run as begin(), then the reader's callbacks, then end(). Lines and
 * arcs become vertices that pass through a Merger. The kept ones are packed 16 bytes each into
 * moves_ and written as base64 script elements whenever it fills. The texts of the statements
 * around each written vertex come from two rings (recent_ and heldMoves_) and gather in texts_,
 * which is written as JSON script elements.
 */
#include "view/page/page.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "text/cp866.h"
#include "platform/text_file.h"
#include "view/layout/drawing.h"
#include "view/layout/sheet.h"
#include "page_assets.h"

namespace ranvek::view {
namespace {

// begin() writes the template before this marker and end() the part after it, so the path and text
// script elements written between them take its place.
constexpr std::string_view kPathMarker = "<!--ranvek:path-->";
constexpr std::string_view kMarkerStart = "<!--ranvek:";
constexpr std::string_view kMarkerEnd = "-->";
// The top two bits of a vertex's 16-bit tool field are flags, so the tool number is capped at
// kLastTool and never reaches them.
constexpr std::uint16_t kRunStart = 0x8000;
constexpr std::uint16_t kMerged = 0x4000;
constexpr std::uint16_t kLastTool = 0x3FFF;
// Each coordinate is stored as a 16-bit count of steps from the box's low corner, and 65535 steps
// span the box. A box 131.07 mm wide gets a step of 0.002 mm.
constexpr double kQuanta = 65535;

// Appends to a fixed array; what does not fit is dropped (the callers make room first).
template <std::size_t N>
struct Buffer {
  std::array<char, N>& bytes;
  std::size_t& size;
  void write(std::string_view text) {
    // Anything past N is dropped silently, which is why keepText makes room for its longest entry
    // before writing.
    const std::size_t taken = std::min(text.size(), N - size);
    text.copy(bytes.data() + size, taken);
    size += taken;
  }
};

// A JSON string of code page 866 text, as UTF-8; '<', '>' and '&' as
// escapes, so that no text can end the script element that holds it.
template <typename Out>
void writeJsonString(Out& out, std::string_view cp866) {
  out.write("\"");
  for (const char ch : cp866) {
    const auto c = static_cast<unsigned char>(ch);
    // Bytes of 0x80 and above become UTF-8 through the code page table, and control bytes become
    // '?' rather than escapes.
    if (c >= 0x80) {
      out.write(cp866Utf8(c));
    } else if (c == '"') {
      out.write("\\\"");
    } else if (c == '\\') {
      out.write("\\\\");
    } else if (c == '<') {
      out.write("\\u003c");
    } else if (c == '>') {
      out.write("\\u003e");
    } else if (c == '&') {
      out.write("\\u0026");
    } else if (c < 0x20 || c == 0x7F) {
      out.write("?");
    } else {
      out.write({&ch, 1});
    }
  }
  out.write("\"");
}

// The shortest digits that read back as the value: the same on every platform.
template <typename Out>
void writeJsonNumber(Out& out, double value) {
  std::array<char, 32> digits;
  // JSON has no NaN or infinity, so those are written as 0. to_chars without a precision gives the
  // shortest digits that round-trip.
  const double finite = std::isfinite(value) ? value : 0;
  out.write({digits.data(), static_cast<std::size_t>(std::to_chars(digits.begin(), digits.end(), finite).ptr -
                                                     digits.data())});
}

template <typename Out>
void writeJsonPoint(Out& out, Point p) {
  out.write("[");
  writeJsonNumber(out, p.x);
  out.write(",");
  writeJsonNumber(out, p.y);
  out.write(",");
  writeJsonNumber(out, p.z);
  out.write("]");
}

// Encodes in chunks of up to 4096 groups, three bytes into four digits each, asking the output for
// room per chunk and committing only what was used. A last group with 2 bytes left gives three
// digits and one '='.
void writeBase64(TextOutput& output, const unsigned char* bytes, std::size_t size) {
  static constexpr std::string_view kDigits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  constexpr std::size_t kGroups = 4096;
  for (std::size_t at = 0; at < size;) {
    const std::span<char> room = output.room(kGroups * 4);
    std::size_t used = 0;
    for (std::size_t group = 0; group < kGroups && at < size; ++group, at += 3) {
      const std::size_t left = size - at;
      const std::uint32_t triple = static_cast<std::uint32_t>(bytes[at]) << 16 |
                                   (left > 1 ? static_cast<std::uint32_t>(bytes[at + 1]) << 8 : 0) |
                                   (left > 2 ? bytes[at + 2] : 0);
      room[used++] = kDigits[triple >> 18];
      room[used++] = kDigits[(triple >> 12) & 63];
      room[used++] = left > 1 ? kDigits[(triple >> 6) & 63] : '=';
      room[used++] = left > 2 ? kDigits[triple & 63] : '=';
    }
    output.commit(used);
  }
}

// The foot of p on the line through a and b is clamped to the segment, so past either end the
// distance is to that end. A zero-length segment measures to a.
double distanceToSegment(Point p, Point a, Point b) {
  const Point ab = b - a;
  const double squared = dot(ab, ab);
  const double share = squared > 0 ? std::clamp(dot(p - a, ab) / squared, 0.0, 1.0) : 0.0;
  return length(p - (a + share * ab));
}

}  // namespace

// Lays out the sheet as the picture does and flattens each projection into two rows of four: x, y
// and z coefficients, then the offset.
PageLayout pictureLayout(const Survey& survey) {
  const Layout placed = layOutSheet(survey).layout;
  PageLayout layout;
  layout.scale = placed.unitsPerMm;
  for (std::size_t view = 0; view < kViews; ++view) {
    const ViewPlace& place = placed.views[view];
    ViewFrame& frame = layout.views[view];
    frame.left = place.frame.left;
    frame.top = place.frame.top;
    frame.width = place.frame.width;
    frame.height = place.frame.height;
    frame.name = place.name;
    const Projection& p = place.toPage;
    frame.matrix = {p.m[0][0], p.m[0][1], p.m[0][2], p.offset[0], p.m[1][0], p.m[1][1], p.m[1][2], p.offset[1]};
  }
  return layout;
}

// Held points are dropped unwritten, so any held points that must be drawn need finish() first, as
// endRun() does.
void Merger::restart(const PageVertex& anchor) {
  anchor_ = anchor;
  count_ = 0;
}

// A held point must be written when the holding is full, when the feed changes, or when any held
// point lies beyond the tolerance from the segment between the anchor and the new vertex. For
// example, with the anchor at (0,0,0), one held point at (1,0.1,0), a new vertex at (2,0,0) and a
// tolerance of 0.05, the distance is 0.1, so (1,0.1,0) is written. The last held point then
// becomes the anchor, and the new vertex is held alone.
bool Merger::add(const PageVertex& vertex, PageVertex& kept) {
  bool keep = count_ == kHeld || (count_ > 0 && held_[count_ - 1].feed != vertex.feed);
  for (std::size_t i = 0; i < count_ && !keep; ++i) {
    keep = distanceToSegment(held_[i].at, anchor_.at, vertex.at) > tolerance_;
  }
  if (keep) {
    kept = held_[count_ - 1];
    // The flag is set only when earlier held points were merged away on the way to this one.
    kept.merged = count_ > 1;
    anchor_ = kept;
    held_[0] = vertex;
    count_ = 1;
    return true;
  }
  held_[count_++] = vertex;
  return false;
}

// Writes the last held point, drops those before it, and makes it the anchor, so later adds
// continue from it.
bool Merger::finish(PageVertex& kept) {
  if (count_ == 0) return false;
  kept = held_[count_ - 1];
  kept.merged = count_ > 1;
  restart(kept);
  return true;
}

void describeStatement(const Statement& statement, TextLine& line) {
  std::string_view written = statement.written;
  while (!written.empty() && (written.back() == ' ' || written.back() == '\t' || written.back() == '\r')) {
    written.remove_suffix(1);
  }
  // Comments show as "$$" alone, and trailing blanks are trimmed.
  if (statement.word == Word::Comment) written = "$$";
  line.text(written);
  // The separator is left out when nothing was written.
  if (statement.word == Word::Unreadable) line.text(written.empty() ? "" : " - ").text(statement.problem);
}

// The merge tolerance is converted from page units to millimetres: 0.25 units at 3.78 units/mm is
// about 0.066 mm. An axis of zero size gets a floor of 1e-9 so emit never divides by zero.
Page::Page(TextOutput& output, const Survey& survey, const PageLayout& layout, std::string_view title)
    : output_(output),
      survey_(survey),
      layout_(layout),
      title_(title),
      merger_(kMergeTolerance / layout.scale),
      neighbours_(survey.statements <= kNeighbourStatements) {
  const Box& box = survey.box;
  low_ = box.empty ? Point{} : box.low;
  const Point size = box.empty ? Point{} : box.high - box.low;
  step_ = {std::max(size.x, 1e-9) / kQuanta, std::max(size.y, 1e-9) / kQuanta, std::max(size.z, 1e-9) / kQuanta};
}

void Page::begin() { writePart(kPageTemplate.substr(0, kPageTemplate.find(kPathMarker))); }

// Each marker is replaced by the content its name selects, and an unknown name writes nothing. A
// marker with no end takes the rest of the part as its name.
void Page::writePart(std::string_view part) {
  // The template's markers name what goes in their place.
  for (std::size_t at; (at = part.find(kMarkerStart)) != std::string_view::npos;) {
    output_.write(part.substr(0, at));
    part.remove_prefix(at + kMarkerStart.size());
    const std::size_t end = std::min(part.find(kMarkerEnd), part.size());
    const std::string_view name = part.substr(0, end);
    part.remove_prefix(std::min(end + kMarkerEnd.size(), part.size()));
    if (name == "title") {
      writeXmlText(output_, title_);
    } else if (name == "style") {
      output_.write(kPageStyle);
    } else if (name == "data") {
      writeData();
    } else if (name == "script") {
      output_.write(kPageScript);
    }
  }
  output_.write(part);
}

// Writes one JSON object for the page script. Tools and findings are capped at kMaxTools and
// kMaxFindings, with the rest counted in moreTools and moreFindings. View names go out unescaped
// because they are fixed UTF-8 constants.
void Page::writeData() {
  TextOutput& o = output_;
  o.write("<script type=\"application/json\" id=\"ranvek-data\">{\"title\":");
  writeJsonString(o, title_);
  o.write(",\"scale\":");
  writeJsonNumber(o, layout_.scale);
  o.write(",\"views\":[");
  for (std::size_t view = 0; view < kViews; ++view) {
    const ViewFrame& frame = layout_.views[view];
    o.write(view == 0 ? "{\"name\":\"" : ",{\"name\":\"");
    o.write(frame.name);
    o.write("\",\"frame\":[");
    const std::array<double, 4> edges = {frame.left, frame.top, frame.width, frame.height};
    for (std::size_t i = 0; i < edges.size(); ++i) {
      if (i > 0) o.write(",");
      writeJsonNumber(o, edges[i]);
    }
    o.write("],\"matrix\":[");
    for (std::size_t i = 0; i < frame.matrix.size(); ++i) {
      if (i > 0) o.write(",");
      writeJsonNumber(o, frame.matrix[i]);
    }
    o.write("]}");
  }
  const Box& box = survey_.box;
  o.write("],\"box\":{\"empty\":");
  o.write(box.empty ? "true" : "false");
  o.write(",\"low\":");
  // The page rebuilds a point as low plus quanta times step, so low_ and step_ are written exactly
  // as emit uses them.
  writeJsonPoint(o, low_);
  o.write(",\"high\":");
  writeJsonPoint(o, box.empty ? Point{} : box.high);
  o.write("},\"step\":");
  writeJsonPoint(o, {step_[0], step_[1], step_[2]});
  o.write(",\"colours\":[");
  for (std::size_t i = 0; i < kColours.size(); ++i) {
    o.write(i == 0 ? "\"" : ",\"");
    o.write(kColours[i]);
    o.write("\"");
  }
  o.write("],\"tools\":[");
  const std::size_t tools = std::min(survey_.toolCount, kMaxTools);
  for (std::size_t i = 0; i < tools; ++i) {
    TextLine name, data;
    describeToolName(survey_.tools[i], name);
    describeToolData(survey_.tools[i], data);
    o.write(i == 0 ? "{\"name\":" : ",{\"name\":");
    writeJsonString(o, name.view());
    o.write(",\"data\":");
    writeJsonString(o, data.view());
    o.write(",\"line\":");
    writeJsonNumber(o, static_cast<double>(survey_.tools[i].line));
    o.write("}");
  }
  o.write("],\"moreTools\":");
  writeJsonNumber(o, static_cast<double>(survey_.toolCount - tools));
  o.write(",\"findings\":[");
  const std::size_t findings = std::min(survey_.findingCount, kMaxFindings);
  for (std::size_t i = 0; i < findings; ++i) {
    const Finding& finding = survey_.findings[i];
    TextLine what;
    describeFinding(finding, what);
    o.write(i == 0 ? "{\"line\":" : ",{\"line\":");
    writeJsonNumber(o, static_cast<double>(finding.line));
    o.write(",\"text\":");
    writeJsonString(o, what.view());
    o.write(",\"where\":");
    if (finding.placed) {
      writeJsonPoint(o, finding.where);
    } else {
      o.write("null");
    }
    o.write("}");
  }
  o.write("],\"moreFindings\":");
  writeJsonNumber(o, static_cast<double>(survey_.findingCount - findings));
  o.write(",\"marks\":[");
  for (std::size_t i = 0; i < survey_.markCount; ++i) {
    o.write(i == 0 ? "{\"kind\":\"" : ",{\"kind\":\"");
    o.write(survey_.marks[i].mark == Mark::Start ? "start" : "return");
    o.write("\",\"where\":");
    writeJsonPoint(o, survey_.marks[i].where);
    o.write("}");
  }
  // The layers the path data holds, each in its own script elements.
  o.write("],\"neighbours\":");
  o.write(neighbours_ ? "true" : "false");
  o.write(",\"layers\":[\"path\"]}</script>\n");
}

// Each statement enters the ring of the last eight. It is stored before the move checks below, so
// a move statement can first become the "after" of the previous move and then be held itself.
void Page::statement(const Statement& statement) {
  statementLine_ = statement.line;
  Said& said = recent_[recentCount_++ % kRecent];
  said.line = statement.line;
  said.text.clear();
  describeStatement(statement, said.text);
  if (moveWantsNext_) {
    AroundMove& last = heldMoves_[(movesRead_ - 1) % kHeldMoves];
    last.after = said;
    last.hasAfter = true;
    moveWantsNext_ = false;
  }
  if (statement.word == Word::From || statement.word == Word::Goto || statement.word == Word::Circle) holdMove(said);
  if (wantNext_) {
    wantNext_ = false;
    keepText(said);
  }
  // A finding's line is shown with its neighbours when the finding is chosen.
  const std::size_t findings = std::min(survey_.findingCount, kMaxFindings);
  while (nextFinding_ < findings && survey_.findings[nextFinding_].line < statement.line) ++nextFinding_;
  if (nextFinding_ < findings && survey_.findings[nextFinding_].line == statement.line) {
    keepTextsAround(statement.line, true);
  }
}

void Page::holdMove(const Said& said) {
  AroundMove& move = heldMoves_[movesRead_++ % kHeldMoves];
  // The current statement sits at recentCount_ - 1, so the one before it is at recentCount_ - 2.
  move.hasBefore = recentCount_ > 1;
  if (move.hasBefore) move.before = recent_[(recentCount_ - 2) % kRecent];
  move.own = said;
  move.hasAfter = false;
  moveWantsNext_ = true;
}

// The texts around a move's statement as they were held when it was read;
// false when it is not among the moves held.
bool Page::keepMoveTexts(std::uint64_t line, bool neighbours) {
  // The search runs from the newest move. Holding twice as many moves as the merger holds points
  // keeps the statement of any vertex it releases still findable.
  const std::size_t held = std::min(movesRead_, kHeldMoves);
  for (std::size_t back = 0; back < held; ++back) {
    const AroundMove& move = heldMoves_[(movesRead_ - 1 - back) % kHeldMoves];
    if (move.own.line != line) continue;
    if (neighbours && move.hasBefore) keepText(move.before);
    keepText(move.own);
    if (!neighbours) return true;
    if (move.hasAfter) {
      keepText(move.after);
    } else {
      wantNext_ = true;
    }
    return true;
  }
  return false;
}

void Page::keepTextsAround(std::uint64_t line, bool neighbours) {
  // The statement of the line, the one before it and the one after it,
  // among the last read; the one after may come next.
  const std::size_t held = std::min(recentCount_, kRecent);
  // The walk goes from oldest to newest so that texts are kept in rising line order, which
  // keepText requires. A match on the newest entry has no following statement yet, so wantNext_
  // asks for it.
  for (std::size_t back = held; back-- > 0;) {
    const std::size_t index = (recentCount_ - 1 - back) % kRecent;
    if (recent_[index].line != line) continue;
    if (neighbours && back + 1 < held) keepText(recent_[(index + kRecent - 1) % kRecent]);
    keepText(recent_[index]);
    if (!neighbours) return;
    if (back > 0) {
      keepText(recent_[(index + 1) % kRecent]);
    } else {
      wantNext_ = true;
    }
    return;
  }
}

void Page::keepText(const Said& said) {
  // Because of textsUpTo_, a line is kept at most once and only after all earlier lines. Once the
  // budget is reached no text is kept, though the entry that crosses it goes out whole.
  if (said.line <= textsUpTo_ || textBytes_ >= kTextBudget) return;
  // Room for the longest entry: every byte of a text as a six-byte escape.
  constexpr std::size_t kLongest = 6 * 512 + 32;
  if (textsSize_ + kLongest > texts_.size()) flushTexts();
  Buffer<kTextsChars> out{texts_, textsSize_};
  const std::size_t before = textsSize_;
  // Each flushed piece is a flat array, [line,"text",line,"text",...], closed by flushTexts.
  out.write(textsSize_ == 0 ? "[" : ",");
  writeJsonNumber(out, static_cast<double>(said.line));
  out.write(",");
  writeJsonString(out, said.text.view());
  textBytes_ += textsSize_ - before;
  textsUpTo_ = said.line;
}

void Page::flushTexts() {
  if (textsSize_ == 0) return;
  output_.write("<script type=\"application/json\" class=\"ranvek-texts\">");
  output_.write({texts_.data(), textsSize_});
  output_.write("]</script>\n");
  textsSize_ = 0;
}

// Packs one vertex into 16 bytes: x, y and z quanta at bytes 0 to 5, the tool and flags at 6 to 7,
// the line at 8 to 11 and the feed at 12 to 15. A point 65.535 mm above low with a 0.002 mm step
// gives 32767.5, which rounds to 32768.
void Page::emit(const PageVertex& vertex, bool runStart) {
  // The array holds a multiple of 48 bytes, so a piece flushed when full is a whole number of
  // base64 groups, and only the last piece can carry padding.
  if (movesSize_ + kVertexBytes > moves_.size()) flushMoves();
  unsigned char* at = moves_.data() + movesSize_;
  movesSize_ += kVertexBytes;
  // Little-endian fields: three coordinates and the tool with the flags of
  // a run's start and of merged points (16 bits each), the line (32 bits),
  // the feed (a 32-bit float, within its range).
  const auto put = [&at](std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) *at++ = static_cast<unsigned char>(value >> (8 * i));
  };
  const std::array<double, 3> coordinates = {vertex.at.x - low_.x, vertex.at.y - low_.y, vertex.at.z - low_.z};
  for (std::size_t axis = 0; axis < 3; ++axis) {
    // A point off the box (a file changed between the passes) stays at its edge.
    const double quanta = std::clamp(coordinates[axis] / step_[axis], 0.0, kQuanta);
    put(static_cast<std::uint32_t>(std::lround(std::isnan(quanta) ? 0.0 : quanta)), 2);
  }
  put(static_cast<std::uint32_t>(tool_) | (runStart ? kRunStart : 0u) | (vertex.merged ? kMerged : 0u), 2);
  // Lines beyond 32 bits are stored as 0xFFFFFFFF.
  put(static_cast<std::uint32_t>(std::min<std::uint64_t>(vertex.line, 0xFFFFFFFFu)), 4);
  constexpr double kLargestFeed = std::numeric_limits<float>::max();
  const double feed = std::isfinite(vertex.feed) ? std::clamp(vertex.feed, -kLargestFeed, kLargestFeed) : 0.0;
  put(std::bit_cast<std::uint32_t>(static_cast<float>(feed)), 4);
  // The texts recorded when the move was read come first; the ring of recent statements is used
  // only when the move is no longer held.
  if (!keepMoveTexts(vertex.line, neighbours_)) keepTextsAround(vertex.line, neighbours_);
}

void Page::flushMoves() {
  if (movesSize_ == 0) return;
  output_.write("<script type=\"application/octet-stream\" class=\"ranvek-path\">");
  writeBase64(output_, moves_.data(), movesSize_);
  output_.write("</script>\n");
  movesSize_ = 0;
}

void Page::endRun() {
  PageVertex kept;
  if (merger_.finish(kept)) emit(kept, false);
}

// The held point is written, the next point starts a new run, and the tool number, which starts at
// 0, rises by one.
void Page::toolStarted(const Statement&) {
  endRun();
  placed_ = false;
  if (tool_ < kLastTool) ++tool_;
}

// A rapid move is not drawn: its target starts a new run.
void Page::jump(Point to) {
  endRun();
  const PageVertex vertex{to, statementLine_, feed_};
  emit(vertex, true);
  merger_.restart(vertex);
  placed_ = true;
}

void Page::drawTo(const PageVertex& vertex) {
  if (!placed_) {
    emit(vertex, true);
    merger_.restart(vertex);
    placed_ = true;
    return;
  }
  PageVertex kept;
  if (merger_.add(vertex, kept)) emit(kept, false);
}

void Page::line(Point from, Point to, std::uint64_t line) {
  // The start point is used only when the pen has no point yet; otherwise the line continues from
  // the last vertex.
  if (!placed_) drawTo({from, line, feed_});
  drawTo({to, line, feed_});
}

void Page::arc(const Arc& arc, std::uint64_t line) {
  // Chords no farther from the arc than the picture's.
  constexpr double kChordError = 0.2;
  constexpr int kMostChords = 720;
  const double radius = std::max(arc.startRadius, arc.endRadius) * layout_.scale;
  // A chord spanning angle θ on radius r strays r(1 - cos(θ/2)) from the arc, which gives the step
  // here. At r = 100 page units the step is about 0.1265 rad, so a quarter turn takes 13 chords.
  // Radii at or below the error get one chord.
  const double step = radius > kChordError ? 2 * std::acos(1 - kChordError / radius) : arc.sweep;
  const int chords = std::clamp(static_cast<int>(std::ceil(arc.sweep / step)), 1, kMostChords);
  if (!placed_) drawTo({arc.start, line, feed_});
  // The last chord ends exactly at arc.end, so rounding in arc.at does not leave a gap at the next
  // move.
  for (int i = 1; i <= chords; ++i) drawTo({i == chords ? arc.end : arc.at(arc.sweep * i / chords), line, feed_});
}

void Page::end() {
  // The held point must be written before the moves are flushed, and both moves and texts must be
  // flushed before the template's tail closes the page.
  endRun();
  flushMoves();
  flushTexts();
  writePart(kPageTemplate.substr(std::min(kPageTemplate.find(kPathMarker) + kPathMarker.size(), kPageTemplate.size())));
}

}  // namespace ranvek::view
