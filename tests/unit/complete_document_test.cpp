// One document with every code of the format, read to its end by a host that stops at every
// hard return it may. The calls are kept as a trace in tests/golden/, one call per line;
// WP4_UPDATE_GOLDEN=1 rewrites it. Any change in what the filter reports shows as a diff.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "doc_builder.h"
#include "filter_api.h"
#include "recording_host.h"
#include "session.h"

namespace wp4test {
namespace {

// WP4_TESTS_DIR has to expand to a string literal, because it is joined to the rest of the path at
// compile time. Both the comparison and the rewrite use this path.
const char kGoldenPath[] = WP4_TESTS_DIR "/golden/complete_document.trace";

// One row per multi-byte code, in code order: what comes before it, then the code itself
// with whatever it needs after it.
struct Row {
  uint8_t code;
  // Bytes that go just before the piece. Only 0xDA, which starts inside underlined text, and 0xE1,
  // which follows a Superscript, have any; the other rows leave it empty.
  Doc setup;
  Doc piece;  // begins with `code`
};

// The rows end up back to back in one document, so each piece is read with whatever state the
// earlier ones left. Adding, moving or changing a row can therefore alter trace lines well beyond
// its own.
std::vector<Row> MultiByteRows() {
  const Doc none;
  return {
      {0xC0, none, Doc().Margins(12, 70)},
      {0xC1, none, Doc().LineSpacing(3)},
      {0xC2, none, Doc().MarginRelease(2).Text("released").HardReturn()},
      {0xC3, none, Doc().Centre(0).Text("centred").Centre(1).HardReturn()},
      {0xC4, none,
       Doc()
           .FlushRight()
           .Text("right")
           .HardReturn()
           .TabCode(5)
           .TabCode(5, 6, 7)
           .Text("t")
           .HardReturn()},
      {0xC5, none, Doc().ReadOver(0xC5, 0x0A)},
      {0xC6, none, Doc().ReadOver(0xC6, 0x9D)},
      {0xC7, none, Doc().ReadOver(0xC7, 0xFF)},
      {0xC8, none, Doc().ReadOver(0xC8, 0x41)},
      {0xC9, none, Doc().ReadOver(0xC9, 0xC9)},
      {0xCA, none, Doc().ReadOver(0xCA, 0x0A)},
      {0xCB, none, Doc().Pitch(12)},
      {0xCC, none, Doc().Indent(15).Text("indented").HardReturn()},
      {0xCD, none, Doc().ReadOver(0xCD, 0x0A)},
      {0xCE, none, Doc().ReadOver(0xCE, 0x0A)},
      {0xCF, none, Doc().ReadOver(0xCF, 0x0A)},
      {0xD0, none, Doc().ReadOver(0xD0, 0x0A)},
      {0xD1, none,
       Doc()
           .Header(10, 75, Doc().Bold(true).Text("Header").HardReturn().Text("two"))
           .DiscardedHeader(Doc().Text("gone").HardReturn().Margins(1, 2))},
      {0xD2, none,
       Doc().Note(0xD2, {1, 2, 3}, 12, 70, Doc().Indent(20).Text("note").HardReturn().Text("n"))},
      {0xD3, none, Doc().ReadOver(0xD3, 0x0A)},
      {0xD4, none, Doc().ReadOver(0xD4, 0x0A)},
      {0xD5, none, Doc().LinesPerInch(8)},
      {0xD6, none, Doc().ReadOver(0xD6, 0x0A)},
      {0xD7, none, Doc().Delimited(0xD7, {0x0A, 0xFF, 'x'})},
      {0xD8, none, Doc().AlignChar(',')},
      {0xD9, none, Doc().ReadOver(0xD9, 0x0A)},
      {0xDA, Doc().Underline(true).Text("u"),
       Doc()
           .UnderlineStyle(2)
           .Text("v")
           .Underline(false)
           .UnderlineStyle(1)
           .Underline(true)
           .Text("w")
           .Underline(false)},
      {0xDB, none, Doc().ReadOver(0xDB, 0x0A)},
      {0xDC, none, Doc().Delimited(0xDC)},
      {0xDD, none, Doc().ColumnDef5(0x02, {{10, 40}, {45, 75}})},
      {0xDE, none, Doc().ReadOver(0xDE, 0x0A)},
      {0xDF, none, Doc().Delimited(0xDF, {0xDD, 0x0A})},
      {0xE0, none, Doc().DoubleIndent(70, 20).Text("e").DoubleIndent(0, 5).Text("f").HardReturn()},
      {0xE1, Doc().Superscript(), Doc().ExtendedChar(0xE9).ExtendedChar('A')},
      {0xE2, none, Doc().Note(0xE2, {}, 15, 65, Doc().Text("second note"), 0xD2)},
      {0xE3, none, Doc().ReadOver(0xE3, 0xE3)},
      {0xE4, none, Doc().ReadOver(0xE4, 0x0A)},
      {0xE5, none, Doc().ReadOver(0xE5, 0x0A)},
      {0xE6, none, Doc().ReadOver(0xE6, 0x0A)},
      {0xE7, none, Doc().ReadOver(0xE7, 0x0A)},
      {0xE8, none, Doc().ReadOver(0xE8, 0x0A)},
      {0xE9, none, Doc().Delimited(0xE9, {'a', 0x0A})},
      {0xEA, none, Doc().Delimited(0xEA, {0xE9})},
      {0xEB, none, Doc().ReadOver(0xEB, 0x0A)},
      {0xEC, none, Doc().ReadOver(0xEC, 0x0A)},
      {0xED, none, Doc().Delimited(0xED, {0xF1})},
      {0xEE, none, Doc().ReadOver(0xEE, 0x0A)},
      {0xEF, none, Doc().ReadOver(0xEF, 0x0A)},
      {0xF0, none, Doc().ReadOver(0xF0, 0x0A)},
      {0xF1, none, Doc().Ruler({{15}, {20}, {25}, {30}, {35, 2}, {40}, {45}}).HardReturn()},
      {0xF2, none, Doc().Block(Doc().Indent(20).Text("block").HardReturn().Text("more"))},
      {0xF3, none, Doc().ColumnDef24(0x83, {{10, 30}, {32, 52}, {54, 74}})},
      {0xFF, none, Doc().SubdocEnd().Text("main")},
  };
}

// The single-byte codes and text go first, then the multi-byte codes in code order, then the
// bytes 0xF4..0xFE.
Doc CompleteDocument() {
  Doc doc;
  doc.Ruler({{12}, {20, 3}, {30, 7}, {40, 2}, {50, 1}, {60, 4}, {65, 6}})
      .Text("Hello")
      .Bold(true)
      .Text("world")
      .Bold(false)
      .HardReturn();
  // These bytes go in raw, one of each in ascending order, as do the three other byte sweeps
  // below.
  for (int byte = 0x20; byte <= 0x7F; ++byte) doc.Byte(static_cast<uint8_t>(byte));
  doc.HardReturn();
  for (int byte = 0x00; byte <= 0x1F; ++byte) doc.Byte(static_cast<uint8_t>(byte));
  doc.Text("x");
  for (int byte = 0x80; byte <= 0xBF; ++byte) doc.Byte(static_cast<uint8_t>(byte));
  doc.Text("s").Bold(false).HardReturn();
  // The sweep above already held 0x83 and 0xAF once, in byte order; here they come again after
  // ColumnsOn, with text around them.
  doc.ColumnsOn().Text("a").Byte(0x83).Text("b").HardPage().Indent(15).Text("c").Byte(0xAF);
  for (const Row& row : MultiByteRows()) doc.Then(row.setup).Then(row.piece);
  for (int byte = 0xF4; byte <= 0xFE; ++byte) doc.Byte(static_cast<uint8_t>(byte));
  // The closing text puts something recognisable after the 0xF4..0xFE bytes, so the trace shows
  // how reading goes on past them.
  return doc.Text("z").HardReturn();
}

// A negative value comes out as its 64-bit two's complement, so -1 gives 0xFFFFFFFFFFFFFFFF. That
// longest result needs 19 bytes with the prefix and terminator, which fits the buffer.
std::string Hex(int64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(value));
  return text;
}

// One call as a line: the Calls builder's name, the arguments in decimal, except characters
// (quoted when printable) and the sub-document words (hexadecimal).
std::string Line(const Call& call) {
  std::ostringstream out;
  out << call.name << '(';
  for (size_t i = 0; i < call.args.size(); ++i) {
    const int64_t arg = call.args[i];
    if (i != 0) out << ", ";
    if (call.name == "Char") {
      // The quote and the backslash are left out so that a quoted character needs no escaping: 65
      // becomes 'A', while 39 becomes 0x27 and a line feed 0xA. Control characters thus never
      // break a trace line in two.
      if (arg >= 0x20 && arg < 0x7F && arg != '\'' && arg != '\\')
        out << '\'' << static_cast<char>(arg) << '\'';
      else
        out << Hex(arg);
    } else if ((call.name == "SubdocBegin" && i == 0) || call.name == "SubdocEnd") {
      // SubdocBegin has only its first argument written this way, its others falling through to
      // decimal; SubdocEnd has all of its arguments in hexadecimal.
      out << Hex(arg);
    } else {
      out << arg;
    }
  }
  out << ')';
  return out.str();
}

// The trace: every read's calls and its result.
std::vector<std::string> Trace(const Doc& doc) {
  Session s(doc);
  s.host().AnswerBreaks(1);
  std::vector<std::string> lines;
  // The limit ends a reading that never returns -1. The last line is then some other result, which
  // the golden test refuses before it compares or writes anything.
  for (int read = 1; read <= 1000; ++read) {
    lines.push_back("read " + std::to_string(read));
    const int16_t result = s.Read();
    // Taking the calls after each read keeps them under that read's heading. The two-space indent
    // is part of the compared text, so changing it means rewriting the golden file.
    for (const Call& call : s.host().Take()) lines.push_back("  " + Line(call));
    lines.push_back("  returns " + std::to_string(result));
    if (result == -1) break;
  }
  return lines;
}

// Each line has to start with #, or ReadGolden would keep it and compare it as part of the trace.
const char kTraceHeader[] =
    "# The calls of the complete document (tests/unit/complete_document_test.cpp), read by a\n"
    "# host that answers 1 to every OutBreak. One call per line, as the Calls builder names\n"
    "# them; lines starting with # are not compared. Rewrite with WP4_UPDATE_GOLDEN=1.\n";

// The kept trace without its comments, and the file line of each line kept.
std::vector<std::string> ReadGolden(bool& found, std::vector<int>& fileLines) {
  std::ifstream file(kGoldenPath);
  // Noted before any line is read, so a missing file can be told from one that opens but holds no
  // trace lines.
  found = static_cast<bool>(file);
  std::vector<std::string> lines;
  int number = 0;
  for (std::string line; std::getline(file, line);) {
    // Counts skipped lines too, so the numbers match what an editor shows: after the three header
    // lines, the first trace line is number 4.
    ++number;
    // A golden file with CRLF line endings still matches, since the made lines carry no carriage
    // return.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Nothing made by Trace can be lost here, because its lines begin with "read" or with two
    // spaces.
    if (line.empty() || line[0] == '#') continue;
    lines.push_back(line);
    // Pushed together with the line, so fileLines[i] is the place in the file of lines[i]. The
    // failure message relies on the two staying in step.
    fileLines.push_back(number);
  }
  return lines;
}

// Checks the table alone and reads no document. It ties each row's stated code to the first byte
// its piece really produces, so a mislabelled, missing or repeated row is caught here rather than
// as a puzzling trace difference.
TEST(CompleteDocument, EveryCodeIsInTheDocument) {
  std::set<int> multiByte;
  for (const Row& row : MultiByteRows()) {
    // Fatal, unlike the checks after it, because front() on an empty piece would be undefined.
    ASSERT_FALSE(row.piece.bytes().empty());
    EXPECT_EQ(row.piece.bytes().front(), row.code) << Hex(row.code);
    EXPECT_TRUE(multiByte.insert(row.code).second) << Hex(row.code) << " twice";
  }
  for (int code = 0xC0; code <= 0xF3; ++code) EXPECT_TRUE(multiByte.count(code)) << Hex(code);
  EXPECT_TRUE(multiByte.count(0xFF));
  // 52 codes from 0xC0 to 0xF3 plus 0xFF make 53. As the checks above find each of those present,
  // an equal size also rules out a row with any other code.
  EXPECT_EQ(multiByte.size(), 0xF3 - 0xC0 + 1 + 1u);
}

TEST(CompleteDocument, CallsMatchTheGoldenTrace) {
  const std::vector<std::string> actual = Trace(CompleteDocument());
  // Comes before the rewrite so that a reading cut off by the limit in Trace cannot become the
  // golden file. The list is never empty, since the first read adds lines.
  ASSERT_EQ(actual.back(), "  returns -1");

  const char* update = std::getenv("WP4_UPDATE_GOLDEN");
  // Only the exact value 1 rewrites; any other setting, such as 0 or true, leads to the normal
  // comparison.
  if (update != nullptr && std::string(update) == "1") {
    // Binary mode keeps the line endings as a bare \n on every platform, so a rewrite does not
    // change lines that are otherwise the same.
    std::ofstream file(kGoldenPath, std::ios::binary | std::ios::trunc);
    file << kTraceHeader;
    for (const std::string& line : actual) file << line << '\n';
    ASSERT_TRUE(file.good()) << "cannot write " << kGoldenPath;
    // Leaves the test at once, so a run that rewrites the trace is shown as skipped and not as a
    // comparison that passed.
    GTEST_SKIP() << "rewrote " << kGoldenPath;
  }

  bool found = false;
  std::vector<int> fileLines;
  const std::vector<std::string> expected = ReadGolden(found, fileLines);
  ASSERT_TRUE(found) << "no golden trace at " << kGoldenPath << "; WP4_UPDATE_GOLDEN=1 writes it";
  // Becomes the index of the first differing line, or the length of the shorter list when one is
  // the beginning of the other. Only reaching the end of both counts as a match.
  size_t at = 0;
  while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) ++at;
  if (at == actual.size() && at == expected.size()) return;
  std::ostringstream context;
  const size_t first = at > 5 ? at - 5 : 0;
  for (size_t i = first; i < at + 5 && i < actual.size(); ++i)
    context << (i == at ? "\n  > " : "\n    ") << actual[i];
  ADD_FAILURE() << "the calls differ from the golden trace at line "
                << (at < fileLines.size() ? fileLines[at]
                    : fileLines.empty()   ? 1
                                          : fileLines.back() + 1)
                << " of " << kGoldenPath << " (" << actual.size() << " lines made, "
                << expected.size() << " kept)"
                << "\n kept:  " << (at < expected.size() ? expected[at] : "(no more lines)")
                << "\n made:  " << (at < actual.size() ? actual[at] : "(no more lines)")
                << "\n made, around it:" << context.str()
                << "\n If the change is intended, rewrite the trace with WP4_UPDATE_GOLDEN=1.";
}

}  // namespace
}  // namespace wp4test
