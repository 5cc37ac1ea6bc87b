// What wp4conv recovers from the document's bytes: each reader of a code's bytes, one table of
// cases; and the scanner, which must find the same codes however the bytes reach the filter
// (any buffer size, a file or a pipe) and never take bytes that are not a code for one.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>

#include "conv_support.h"
#include "generated_docs.h"
#include "lumautil.h"
#include "recovery.h"

namespace wp4conv::test {
namespace {

using wp4test::Doc;

ReachedCode At(const std::vector<uint8_t>& bytes, uint64_t offset = 0) {
  return {offset, std::span<const uint8_t>(bytes)};
}

// Every type with every occurrence the definition byte can hold; what else it holds, and a
// header whose closing definition byte names another type or that the data cuts short, give
// the plain kind.
TEST(ConvRecovery, HeadersAndFootersFromTheirDefinitionBytes) {
  constexpr HeaderFooterKind kTypes[] = {HeaderFooterKind::kHeaderA, HeaderFooterKind::kHeaderB,
                                         HeaderFooterKind::kFooterA, HeaderFooterKind::kFooterB};
  const std::pair<uint8_t, Occurrence> occurrences[] = {
      {0, Occurrence::kDiscontinued}, {1, Occurrence::kEveryPage}, {2, Occurrence::kOddPages},
      {4, Occurrence::kEvenPages},    {3, Occurrence::kUnknown},   {63, Occurrence::kUnknown}};
  for (uint8_t type = 0; type < 4; ++type) {
    for (const auto& [bits, occurrence] : occurrences) {
      const auto definition = static_cast<uint8_t>(type | bits << 2);
      const Doc header = Doc().Header(10, 75, Doc().Text("h"), definition);
      const auto opening = ReadHeaderFooterOpening(At(header.bytes(), 100));
      ASSERT_TRUE(opening) << int{definition};
      EXPECT_EQ(opening->content, 107u);
      const HeaderFooter expected = occurrence == Occurrence::kUnknown
                                        ? HeaderFooter{}
                                        : HeaderFooter{kTypes[type], occurrence};
      EXPECT_EQ(opening->headerFooter, expected) << int{definition};
    }
  }
  std::vector<uint8_t> mismatched = Doc().Header(10, 75, Doc().Text("h"), 0x04).bytes();
  mismatched[mismatched.size() - 2] = 0x06;  // footer A in the closing byte
  EXPECT_EQ(ReadHeaderFooterOpening(At(mismatched))->headerFooter, HeaderFooter{});
  const Doc cut = Doc().Header(10, 75, Doc().Text("h"), 0x04).Truncate(4);
  EXPECT_EQ(ReadHeaderFooterOpening(At(cut.bytes()))->headerFooter, HeaderFooter{});
  EXPECT_FALSE(ReadHeaderFooterOpening(At({0xD1, 4, 2})));
}

TEST(ConvRecovery, NotesBlocksAndSettingsFromTheirBytes) {
  // The note's own opening, up to its margins: what the scanner shows.
  const auto noteOpening = [](const Doc& doc) {
    std::vector<uint8_t> bytes = doc.bytes();
    size_t end = 1;
    while (end < bytes.size() && bytes[end] != 0xFF) ++end;
    bytes.resize(std::min(bytes.size(), end + 3));
    return ReadNoteOpening(At(bytes, 50));
  };
  const struct {
    const char* name;
    Doc doc;
    NoteKind kind;
    std::string mark;
  } notes[] = {
      {"footnote", Doc().Footnote(Doc()), NoteKind::kFootnote, ""},
      {"endnote", Doc().Endnote(Doc()), NoteKind::kEndnote, ""},
      {"marked", Doc().MarkedFootnote(3, '*', Doc()), NoteKind::kFootnote, "***"},
      {"old footnote", Doc().Note(0xD2, {7, 2}, 10, 75, Doc()), NoteKind::kFootnote, ""},
      {"definition out of range", Doc().Note(0xE2, {9, 0, 0, 0, 1}, 10, 75, Doc()),
       NoteKind::kNote, ""},
      {"eight-bit header byte", Doc().Note(0xE2, {0, 0x80, 0, 0, 1}, 10, 75, Doc()),
       NoteKind::kNote, ""},
      {"old footnote too long", Doc().Note(0xD2, {7, 2, 1}, 10, 75, Doc()), NoteKind::kNote, ""},
  };
  for (const auto& c : notes) {
    const auto opening = noteOpening(c.doc);
    ASSERT_TRUE(opening) << c.name;
    EXPECT_EQ(opening->noteKind, c.kind) << c.name;
    EXPECT_EQ(opening->mark, c.mark) << c.name;
  }
  EXPECT_EQ(noteOpening(Doc().Footnote(Doc()))->content, 50u + 10);
  EXPECT_FALSE(ReadNoteOpening(At({0xE2, 0, 0, 0})));  // no end to its header

  using Kind = SubdocOpening::Kind;
  EXPECT_EQ(ReadBlockOpening(At({0xF2, 0, 0, 0, 0}))->kind, Kind::kComment);
  EXPECT_EQ(ReadBlockOpening(At({0xF2, 1, 0, 0, 0}))->kind, Kind::kSummary);
  EXPECT_EQ(ReadBlockOpening(At({0xF2, 1, 0, 0, 7}))->kind, Kind::kBlock);

  EXPECT_EQ(ReadPagePosition(At(Doc().PageNumberPosition(6).bytes())), PagePosition::kBottomCentre);
  EXPECT_FALSE(ReadPagePosition(At(Doc().PageNumberPosition(9).bytes())));
  EXPECT_FALSE(ReadPagePosition(At({0xC6, 0, 6, 0xC5})));
  const auto roman = ReadNewPageNumber(At(Doc().NewPageNumber(300, true).bytes()));
  ASSERT_TRUE(roman);
  EXPECT_EQ(roman->number, 300);
  EXPECT_EQ(roman->style, NumberStyle::kRoman);
  EXPECT_EQ(ReadNewFootnoteNumber(At(Doc().NewFootnoteNumber(512).bytes())), 512);
  EXPECT_EQ(ReadNewFootnoteNumber(At({0xD3, 1, 9, 0xD3})), 9);
  EXPECT_FALSE(ReadNewFootnoteNumber(At({0xE4, 0, 1, 0, 0, 0xE4})));  // 0 is no number
  EXPECT_EQ(ReadIndentColumn(At(Doc().Indent(25).bytes())), 25);
  const auto columns = ReadColumnPositions(At(Doc().ColumnDef24(2, {{10, 40}, {45, 75}}).bytes()));
  ASSERT_TRUE(columns);
  EXPECT_EQ(columns->count, 24);
  EXPECT_EQ(columns->left[1], 45);
  EXPECT_EQ(columns->right[1], 75);
  EXPECT_FALSE(ReadColumnPositions(At(Doc().ColumnDef5(2, {{10, 40}}).CloseWith(0).bytes())));
}

// Footnotes and endnotes count apart from 1; a new footnote number sets the next footnote's;
// a note whose opening the scanner did not read is a plain note with a count of its own.
TEST(ConvRecovery, NotesAreNumberedByKind) {
  Recovery recovery;
  const auto begin = [&recovery](const Doc& note, uint32_t offset) {
    std::vector<uint8_t> bytes = note.bytes();
    recovery.Reach(At(bytes, offset));
    return recovery.Begun(WP4_SUBDOC_NOTE, offset + 10).note;
  };
  EXPECT_EQ(begin(Doc().Footnote(Doc()), 0), (Note{NoteKind::kFootnote, 1, ""}));
  EXPECT_EQ(begin(Doc().Endnote(Doc()), 20), (Note{NoteKind::kEndnote, 1, ""}));
  recovery.Reach(At(Doc().NewFootnoteNumber(512).bytes()));
  EXPECT_EQ(begin(Doc().MarkedFootnote(1, '+', Doc()), 40), (Note{NoteKind::kFootnote, 512, "+"}));
  EXPECT_EQ(begin(Doc().Footnote(Doc()), 60), (Note{NoteKind::kFootnote, 513, ""}));
  EXPECT_EQ(begin(Doc().Endnote(Doc()), 80), (Note{NoteKind::kEndnote, 2, ""}));
  EXPECT_EQ(recovery.Begun(WP4_SUBDOC_NOTE, 999).note, (Note{NoteKind::kNote, 1, ""}));
}

// The recovered facts of a trace: every field but offsets and positions.
std::string Recovered(const std::string& trace) {
  std::string facts;
  std::istringstream lines(trace);
  std::string line;
  const std::regex place(R"re("(offset|position)":\d+,?)re");
  while (std::getline(lines, line))
    if (line.find("\"kind\":\"") != std::string::npos || line.starts_with("{\"code\""))
      facts += std::regex_replace(line, place, "") + "\n";
  return facts;
}

// The filter reads 2 KB at a time here: text before the document moves every code across the
// end of a delivery, one byte further each time.
TEST(ConvRecovery, TheSameCodesWhereverADeliveryEnds) {
  for (const char* name : {"subdocuments", "columns", "damaged"}) {
    const std::string document = NamedDocument(name);
    const std::string expected =
        Recovered(Convert(Bytes(Doc().Text("x").HardReturn()) + document, Format::kTrace));
    ASSERT_NE(expected, "") << name;
    for (size_t before = 1900; before < 2049; ++before) {
      const std::string padded = Bytes(Doc().Text(std::string(before, 'x')).HardReturn()) + document;
      ASSERT_EQ(Recovered(Convert(padded, Format::kTrace)), expected)
          << name << " after " << before << " bytes";
    }
  }
}

// A page-number code carries the style the last new page number set, in the trace as in the
// writers.
TEST(ConvRecovery, APageNumberTakesTheStyleSetBeforeIt) {
  const std::string trace = Convert(
      Bytes(Doc().Text("a").PageNumber().NewPageNumber(4, true).Text("b").PageNumber().HardReturn()),
      Format::kTrace);
  const size_t first = trace.find("\"code\":\"page number\"");
  const size_t second = trace.find("\"code\":\"page number\"", first + 1);
  ASSERT_NE(second, std::string::npos) << trace;
  const auto styleAt = [&](size_t at) {
    const size_t line = trace.find('\n', at);
    return trace.substr(at, line - at).find("\"style\":\"roman\"") != std::string::npos;
  };
  EXPECT_FALSE(styleAt(first)) << trace;
  EXPECT_TRUE(styleAt(second)) << trace;
}

// A pipe cannot seek: what wp4conv reads through one is what it reads from the file, with any
// read buffer.
TEST(ConvRecovery, TheSameFromAPipeAndWithAnyBuffer) {
  ScratchDir dir;
  const std::string path = dir / "subdocuments.wp";
  WriteFile(path, NamedDocument("subdocuments"));
  for (const char* format : {"text", "trace", "rtf"}) {
    const Ran file = RunConv({"-t", format, path});
    ASSERT_EQ(file.status, 0) << file.err;
    const Ran small = RunConv({"-t", format, "--buffer-kb", "1", path});
    EXPECT_EQ(small.out, file.out) << format;
    const Ran piped = RunProgram("sh", {"-c", "cat \"$1\" | \"$0\" -t \"$2\" -", WP4CONV_BINARY,
                                        path, format});
    EXPECT_EQ(piped.status, 0) << piped.err;
    // Standard input has no name to take the title from.
    EXPECT_EQ(std::regex_replace(piped.out, std::regex(R"(\\title stdin)"), "\\title subdocuments"),
              file.out)
        << format;
  }
}

// The trace of `document` read through the filter with a read buffer of `kilobytes` (0: the
// default), from `source`.
std::string TraceWithBuffer(ByteSource& source, uint32_t kilobytes) {
  if (kilobytes != 0) UTSetGlobalOption(WP4_OPTION_BUFFER_KB, &kilobytes, sizeof kilobytes);
  Settings settings;
  settings.format = Format::kTrace;
  settings.glyphs = &Glyphs();
  settings.force = true;
  std::string trace;
  StringSink sink(trace);
  struct : Reporter {
    void Report(const std::string&) override {}
  } quiet;
  Workspace workspace(Module());
  Convert(workspace, {.path = "document", .bytes = &source}, {.path = "trace", .sink = &sink},
          {.settings = settings, .reporter = quiet});
  UTSetGlobalOption(WP4_OPTION_BUFFER_KB, nullptr, 0);
  return trace;
}

// The first line where two traces differ, with its number; "" when they are the same.
std::string FirstDifference(const std::string& a, const std::string& b) {
  std::istringstream left(a), right(b);
  std::string x, y;
  for (int line = 1;; ++line) {
    const bool more = static_cast<bool>(std::getline(left, x));
    if (more != static_cast<bool>(std::getline(right, y))) return "line " + std::to_string(line) + ": one trace ends";
    if (!more) return "";
    if (x != y) return "line " + std::to_string(line) + ":\n  " + x + "\n  " + y;
  }
}

// What the scanner finds must not depend on how much the filter's buffer holds, nor on how the
// bytes arrive: random documents with headers, notes and blocks nested in one another and cut
// short, read with buffers of 1, 2 and 3 KB and the default, and from a pipe that delivers a
// few bytes at a time, give one trace.
TEST(ConvRecovery, TheSameTraceWithEveryBufferAndFromAPipe) {
  for (uint32_t seed = 1; seed <= 900; ++seed) {
    const std::string document = Bytes(wp4test::RandomDocument(seed, 600, seed % 3 == 0));
    MemorySource whole(document);
    const std::string expected = TraceWithBuffer(whole, 0);
    for (const uint32_t kilobytes : {1u, 2u, 3u}) {
      MemorySource file(document);
      ASSERT_EQ(FirstDifference(expected, TraceWithBuffer(file, kilobytes)), "")
          << "seed " << seed << ", " << kilobytes << " KB";
    }
    PieceSource pipe(document, false, 7 + seed % 500);
    ASSERT_EQ(FirstDifference(expected, TraceWithBuffer(pipe, 1)), "")
        << "seed " << seed << " from a pipe";
  }
  // Codes whose end lies near or past the scanner's look-ahead, where a default buffer holds
  // more than the look-ahead and a small one less.
  const std::string text(CodeScanner::kLookAhead + 300, 'x');
  std::string notes = "a";
  for (int i = 0; i < 30000; ++i) notes += "\xD2\x85\x66";
  const std::string far[] = {
      Bytes(Doc().Text("a").Byte(0xE2).Text(text).Bytes({0xFF, 10, 75}).Text("b").Byte(0xE2)),
      Bytes(Doc().Text("a").Byte(0xDF).Text(text).Byte(0xDF).Text("b")),
      Bytes(Doc().Header(10, 75, Doc().Text(text))),
      notes + "\xFF\x0A\x4B" + text.substr(0, 1000),
  };
  for (const std::string& document : far) {
    MemorySource whole(document);
    const std::string expected = TraceWithBuffer(whole, 0);
    for (const uint32_t kilobytes : {1u, 3u}) {
      PieceSource pipe(document, false, 1000 + kilobytes);
      ASSERT_EQ(FirstDifference(expected, TraceWithBuffer(pipe, kilobytes)), "")
          << document.size() << " bytes, " << kilobytes << " KB";
    }
  }
}

}  // namespace
}  // namespace wp4conv::test
