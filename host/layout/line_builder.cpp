/*
 * Builds printed lines in fixed-pitch cells from text, tabs, marks and line ends. BeginParagraph
 * must come first, since text and tabs are dropped while no paragraph is open. Text gathers in
 * pieces_ at the column col_, while break_ remembers the last place the line may be divided.
 * Aligned text is set down provisionally as a segment and moved when EndSegment knows its length.
 * Lines end in FinishLine, reached from wrapping, from a stored line end or from the paragraph's
 * end, and collect in done_.
 */
#include "line_builder.h"

#include <algorithm>
#include <cstring>

#include "byte_scan.h"

namespace wp4conv {
namespace {

constexpr int32_t kTwipsPerCell = 144;  // the filter's positions count tenths of an inch
constexpr int kDefaultTabEvery = 5;    // WordPerfect's stops, every half inch from the edge
// A stored line no printer could print ends here: the line is held in memory until it ends.
constexpr int kMostColumns = 4096;

// Twips as the nearest whole cell, held to what a line can be.
int Cells(int32_t twips) {
  // Half a cell is added away from zero because the division truncates: 720 twips give 792 / 144 =
  // 5 cells, and -100 give -172 / 144 = -1.
  const int64_t half = (twips >= 0 ? 1 : -1) * int64_t{kTwipsPerCell} / 2;
  return static_cast<int>(std::clamp<int64_t>((twips + half) / kTwipsPerCell, -1000, 1000));
}

// The bytes of the UTF-8 character that begins `text[at]`.
size_t CharLength(std::string_view text, size_t at) {
  const auto lead = static_cast<uint8_t>(text[at]);
  size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  // A character cut short by the end of the text counts only the bytes left, so a cut never passes
  // the end.
  return std::min(length, text.size() - at);
}

}  // namespace

// Closes a paragraph still open, then resets all state that belongs to a line. The first line
// starts at firstLineIndent, measured from the left margin and not added to leftIndent, which
// FinishLine applies to the later lines. format_ is left alone, so the character format carries
// over from one paragraph to the next.
void LineBuilder::BeginParagraph(const ParagraphFormat& format, const LineContext& context) {
  if (open_) EndParagraph();
  format_paragraph_ = format;
  context_ = context;
  open_ = true;
  firstLine_ = true;
  pageAtReturn_ = false;
  left_ = context.left + Cells(format.firstLineIndent);
  right_ = context.right - Cells(format.rightIndent);
  col_ = left_;
  pieces_.clear();
  notes_.clear();
  break_ = {};
  segment_ = {};
  justifyFrom_ = 0;
  pieceClosed_ = true;
  lastSoftHyphen_ = false;
  alignTab_ = -1;
  if (format.alignment == Alignment::kCentre)
    StartSegment(SegmentKind::kCentre, (context.left + context.right + 1) / 2, false);
  else if (format.alignment == Alignment::kRight)
    StartSegment(SegmentKind::kRight, right_, false);
}

// Text joins the last piece only while the format is equal and nothing has closed it. A note's
// piece takes no more text, so its label stays apart. Code that moves col_ without writing must
// set pieceClosed_, or the next text would join a piece that ends elsewhere.
Piece& LineBuilder::Open() {
  if (pieceClosed_ || pieces_.empty() || !(pieces_.back().format == format_) ||
      pieces_.back().noteMark >= 0 || pieces_.back().noteStart >= 0) {
    pieces_.push_back({{}, format_, col_, 0});
    pieceClosed_ = false;
  }
  return pieces_.back();
}

void LineBuilder::Put(std::string_view bytes, int cells) {
  Piece& piece = Open();
  piece.text.append(bytes);
  piece.cells += cells;
  col_ += cells;
  lastSoftHyphen_ = false;
}

void LineBuilder::Text(std::string_view utf8) {
  if (!open_) return;
  // A decimal segment takes the long way even in stored lines, because the word loop below is what
  // finds its point.
  if (!context_.wrap && !(segment_.active && segment_.kind == SegmentKind::kDecimal)) {
    // The document ends its lines: the run goes on whole.
    if (!utf8.empty()) Put(utf8, static_cast<int>(CountUtf8Characters(utf8)));
    if (col_ > kMostColumns) FinishLine(true);
    return;
  }
  size_t at = 0;
  while (at < utf8.size()) {
    if (utf8[at] == ' ') {
      size_t end = at;
      while (end < utf8.size() && utf8[end] == ' ') ++end;
      Put(utf8.substr(at, end - at), static_cast<int>(end - at));
      // The break lies after the spaces, so they stay on the upper line, where FinishLine trims
      // them.
      break_ = {true, pieces_.size() - 1, pieces_.back().text.size(), col_, false};
      at = end;
      continue;
    }
    // A word, or the part of one in this run: wrapped whole when it passes the margin.
    const size_t space = utf8.find(' ', at);
    const size_t end = space == std::string_view::npos ? utf8.size() : space;
    const std::string_view word = utf8.substr(at, end - at);
    const int cells = static_cast<int>(CountUtf8Characters(word));
    // right_ is the last column that may be filled: with right_ 74 and col_ 70, five letters fit
    // and six do not.
    if (context_.wrap && col_ + cells - 1 > right_) {
      if (break_.have) Wrap();
      // A word longer than the line goes on at the margin, broken where it passes it.
      size_t from = 0;
      while (context_.wrap && col_ + static_cast<int>(CountUtf8Characters(word.substr(from))) - 1 > right_) {
        const int room = right_ - col_ + 1;
        // At the line's start an empty room would repeat for ever, so the loop gives up there;
        // elsewhere the line is ended and the test made again. With right_ 74 and col_ 72 the room
        // is 3 characters.
        if (room <= 0) {
          if (col_ == left_) break;  // nothing fits: keep it on its line
          FinishLine(true);
          continue;
        }
        size_t cut = from;
        for (int n = 0; n < room && cut < word.size(); ++n) cut += CharLength(word, cut);
        Put(word.substr(from, cut - from), room);
        from = cut;
        FinishLine(true);
      }
      if (from < word.size())
        Put(word.substr(from), static_cast<int>(CountUtf8Characters(word.substr(from))));
    } else {
      if (segment_.active && segment_.kind == SegmentKind::kDecimal && segment_.alignAt < 0) {
        const char align = '.';
        const size_t dot = word.find(align);
        if (dot != std::string_view::npos)
          segment_.alignAt = col_ - segment_.start + static_cast<int>(CountUtf8Characters(word.substr(0, dot)));
      }
      Put(word, cells);
    }
    at = end;
  }
}

// Without set tabs the stops count from column 0, not from the margin: columns 10 to 14 all go to
// 15. Set tabs are measured from the left margin, and the first one beyond the column wins, so
// they must be in ascending order.
int LineBuilder::NextStop(int column, TabKind& kind, bool& leader) const {
  kind = TabKind::kLeft;
  leader = false;
  if (format_paragraph_.tabCount == 0) return (column / kDefaultTabEvery + 1) * kDefaultTabEvery;
  for (int i = 0; i < format_paragraph_.tabCount; ++i) {
    const wp4conv::Tab& tab = format_paragraph_.tabs[i];
    const int stop = context_.left + Cells(tab.position);
    if (stop > column) {
      kind = tab.kind;
      leader = tab.dotLeader;
      return stop;
    }
  }
  return column + 1;  // past the last stop: a space
}

void LineBuilder::Tab() {
  if (!open_) return;
  // This may move col_, so it has to come before the next stop is looked up.
  EndSegment();
  TabKind kind;
  bool leader;
  int stop = NextStop(col_, kind, leader);
  if (alignTab_ > col_) {
    stop = alignTab_;
    kind = TabKind::kDecimal;
    leader = alignLeader_;
  }
  alignTab_ = -1;
  // One column past the margin is far enough: the next word cannot fit there and goes to a new
  // line.
  if (context_.wrap && stop > right_ + 1 && kind == TabKind::kLeft) stop = right_ + 1;
  switch (kind) {
    case TabKind::kLeft: {
      const int from = col_;
      // A blank is left at each end of the dots: from 10 to 20 they fill columns 11 to 18.
      if (leader && stop - from > 2) {
        pieceClosed_ = true;
        col_ = from + 1;
        Put(std::string(static_cast<size_t>(stop - from - 2), '.'), stop - from - 2);
      }
      col_ = stop;
      break;
    }
    case TabKind::kRight: StartSegment(SegmentKind::kRight, stop, leader); break;
    case TabKind::kCentre: StartSegment(SegmentKind::kCentre, stop, leader); break;
    case TabKind::kDecimal: StartSegment(SegmentKind::kDecimal, stop, leader); break;
  }
  pieceClosed_ = true;
  justifyFrom_ = pieces_.size();
  break_.have = break_.have && context_.wrap;
}

// Sets no break point, so the line does not wrap here.
void LineBuilder::HardSpace() {
  if (open_) Put(" ", 1);
}

void LineBuilder::SoftHyphen() {
  if (!open_) return;
  // A place the word may break, with a hyphen at the line's end.
  if (!pieces_.empty()) break_ = {true, pieces_.size() - 1, pieces_.back().text.size(), col_, true};
  // StoredEnd prints the hyphen only if this is still set; Put clears it, so a soft hyphen inside
  // a word stays unseen.
  lastSoftHyphen_ = true;
}

// firstPiece is the index the next piece will get. Closing the current piece makes sure the
// segment's text begins there.
void LineBuilder::StartSegment(SegmentKind kind, int anchor, bool leader) {
  segment_ = {true, kind, anchor, pieces_.size(), col_, -1, leader};
  pieceClosed_ = true;
}

void LineBuilder::Centre(int column) {
  if (!open_) return;
  EndSegment();
  StartSegment(SegmentKind::kCentre, column > 0 ? column : (context_.left + context_.right + 1) / 2, false);
}

void LineBuilder::FlushRight(int column) {
  if (!open_) return;
  EndSegment();
  StartSegment(SegmentKind::kRight, column > 0 ? column : right_, false);
}

void LineBuilder::AlignNextTab(int column, bool dotLeader) {
  alignTab_ = column;
  alignLeader_ = dotLeader;
}

void LineBuilder::EndAlign() {
  if (!open_) return;
  EndSegment();
}

// Moves the segment's pieces from where they were written to their anchor. Five cells flush right
// at 74 start at 70; centred on 42 they start at 40. For a decimal tab at 50, "12.50" starts at 48
// to put its point on 50, and a number without a point ends at 49.
void LineBuilder::EndSegment() {
  if (!segment_.active) return;
  segment_.active = false;
  const int length = col_ - segment_.start;
  if (length <= 0) return;  // nothing to place: the next text goes on where it stands
  int target = segment_.start;
  switch (segment_.kind) {
    case SegmentKind::kRight: target = segment_.anchor - length + 1; break;
    case SegmentKind::kCentre: target = segment_.anchor - length / 2; break;
    case SegmentKind::kDecimal:
      target = segment_.anchor - (segment_.alignAt >= 0 ? segment_.alignAt : length);
      break;
  }
  // Text too long for its place stays where it was written, so it does not run back over what
  // precedes it.
  target = std::max(target, segment_.start);
  const int shift = target - segment_.start;
  if (shift > 0) {
    for (size_t i = segment_.firstPiece; i < pieces_.size(); ++i) pieces_[i].column += shift;
    if (segment_.leader && shift > 2) {
      Piece dots{std::string(static_cast<size_t>(shift - 2), '.'), format_, segment_.start + 1,
                 shift - 2};
      pieces_.insert(pieces_.begin() + static_cast<std::ptrdiff_t>(segment_.firstPiece), std::move(dots));
    }
    col_ += shift;
  }
  pieceClosed_ = true;
  // Justify starts after the placed text, which would otherwise be pulled off its anchor.
  justifyFrom_ = pieces_.size();
}

void LineBuilder::Mark(std::string_view label, const CharFormat& format, int noteMark,
                       int noteStart) {
  if (!open_) return;
  const CharFormat saved = format_;
  format_ = format;
  pieceClosed_ = true;
  Piece& piece = Open();
  piece.noteMark = noteMark;
  piece.noteStart = noteStart;
  piece.text.assign(label);
  const int cells = static_cast<int>(CountUtf8Characters(label));
  piece.cells = cells;
  col_ += cells;
  pieceClosed_ = true;
  format_ = saved;
  if (noteMark >= 0) notes_.push_back(noteMark);
}

// Needs a valid break_. It is copied first because FinishLine resets it. The tail is taken out of
// pieces_ before the line ends, then put back shifted to the new left edge: with the break at 70
// and the new line at 10, a piece at 72 lands on 12.
void LineBuilder::Wrap() {
  // The words after the last break point go on the next line.
  const BreakPoint at = break_;
  std::vector<Piece> tail;
  if (at.piece < pieces_.size()) {
    Piece& split = pieces_[at.piece];
    if (at.byte < split.text.size()) {
      Piece rest = split;
      rest.text = split.text.substr(at.byte);
      rest.cells = static_cast<int>(CountUtf8Characters(rest.text));
      rest.column = at.column;
      split.text.resize(at.byte);
      split.cells -= rest.cells;
      tail.push_back(std::move(rest));
    }
    for (size_t i = at.piece + 1; i < pieces_.size(); ++i) tail.push_back(std::move(pieces_[i]));
    pieces_.resize(at.piece + 1);
  }
  const bool segmentInTail = segment_.active && segment_.firstPiece > at.piece;
  const size_t segmentOffset = segmentInTail ? segment_.firstPiece - at.piece - 1 : 0;
  const int end = col_;
  if (at.hyphen) {
    col_ = at.column;
    Put("-", 1);
  }
  FinishLine(true);
  const int shift = col_ - at.column;
  for (Piece& piece : tail) piece.column += shift;
  const size_t base = pieces_.size();
  for (Piece& piece : tail) pieces_.push_back(std::move(piece));
  col_ = end + shift;
  pieceClosed_ = tail.empty();
  if (segmentInTail) {
    // FinishLine has just ended the segment, but its text is in the tail, so it is opened again at
    // its new index and column.
    segment_.active = true;
    segment_.firstPiece = base + segmentOffset;
    segment_.start += shift;
  }
}

void LineBuilder::Justify(Line& line) const {
  // Spaces are added between the words after the last tab until the line ends at the margin.
  int last = 0;
  for (const Piece& piece : line.pieces) last = std::max(last, piece.column + piece.cells - 1);
  const int extra = right_ - last;
  if (extra <= 0) return;
  // A gap is a run of spaces: its last space takes the added ones.
  const auto gapEnds = [](const std::string& text, size_t k) {
    return text[k] == ' ' && (k + 1 == text.size() || text[k + 1] != ' ');
  };
  size_t gaps = 0;
  const size_t from = std::min(justifyFrom_, line.pieces.size());
  for (size_t i = from; i < line.pieces.size(); ++i) {
    const std::string& text = line.pieces[i].text;
    for (size_t k = text.find(' '); k != std::string::npos; k = text.find(' ', k + 1))
      gaps += gapEnds(text, k);
  }
  if (gaps == 0) return;
  // Each gap takes an equal share; the ones nearest the right margin take what remains.
  const size_t share = static_cast<size_t>(extra) / gaps;
  // With 7 cells to add and 3 gaps, share is 2 and more is 1, so the gaps grow by 2, 2 and 3.
  const size_t more = static_cast<size_t>(extra) % gaps;
  size_t gap = 0;
  int shift = 0;
  for (size_t i = from; i < line.pieces.size(); ++i) {
    Piece& piece = line.pieces[i];
    // Moved by what earlier pieces gained, before this piece's own gaps widen.
    piece.column += shift;
    if (piece.text.find(' ') == std::string::npos) continue;
    std::string text;
    text.reserve(piece.text.size() + static_cast<size_t>(extra));
    size_t done = 0;
    for (size_t k = piece.text.find(' '); k != std::string::npos; k = piece.text.find(' ', k + 1)) {
      if (!gapEnds(piece.text, k)) continue;
      text.append(piece.text, done, k + 1 - done);
      done = k + 1;
      const size_t add = share + (gap >= gaps - more ? 1 : 0);
      ++gap;
      text.append(add, ' ');
      piece.cells += static_cast<int>(add);
      shift += static_cast<int>(add);
    }
    text.append(piece.text, done, std::string::npos);
    piece.text = std::move(text);
  }
}

// The order matters: the segment is placed first, then trailing spaces are trimmed, and only then
// is the line justified, since Justify measures from the last printed cell. A soft end is
// justified; a paragraph's last line is not.
void LineBuilder::FinishLine(bool soft) {
  EndSegment();
  Line line;
  line.pitch = context_.pitch;
  line.spacing = format_paragraph_.lineSpacing;
  line.paragraphStart = firstLine_;
  line.block = block;
  line.notes = std::move(notes_);
  notes_.clear();
  // The spaces the line ends with do not print.
  while (!pieces_.empty()) {
    Piece& back = pieces_.back();
    size_t keep = back.text.size();
    while (keep > 0 && back.text[keep - 1] == ' ') --keep;
    back.cells -= static_cast<int>(back.text.size() - keep);
    back.text.resize(keep);
    // An emptied piece is dropped unless it carries a note.
    if (!back.text.empty() || back.noteMark >= 0 || back.noteStart >= 0) break;
    pieces_.pop_back();
  }
  line.pieces = std::move(pieces_);
  pieces_.clear();
  if (soft && context_.justify) Justify(line);
  done_.push_back(std::move(line));
  firstLine_ = false;
  left_ = context_.left + Cells(format_paragraph_.leftIndent);
  col_ = left_;
  break_ = {};
  justifyFrom_ = 0;
  pieceClosed_ = true;
  lastSoftHyphen_ = false;
}

void LineBuilder::StoredEnd(bool page) {
  if (!open_) return;
  if (lastSoftHyphen_) Put("-", 1);
  FinishLine(true);
  if (page) done_.back().pageEnd = true;
}

// Adds a line even when the paragraph is empty, so a blank paragraph still takes up its line.
void LineBuilder::EndParagraph() {
  if (!open_) return;
  FinishLine(false);
  done_.back().paragraphEnd = true;
  if (pageAtReturn_) done_.back().pageEnd = true;
  open_ = false;
}

}  // namespace wp4conv
