/*
 * Gives the converter's tests their common ground: child processes run with their output captured,
 * sample documents built in memory, and text functions that reduce converted output to a form fit
 * for comparison. RunProgram underlies RunConv, RunLibreOffice and PdfPages and passes data
 * through files in a ScratchDir, while RunAtTerminal talks to the converter over a
 * pseudo-terminal. Convert calls the converter within the test process, sharing the module and
 * glyph table that Module and Glyphs set up once. Several setup problems are recorded as non-fatal
 * test failures, so the code after them still runs.
 */
#include "conv_support.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>

#include "charset.h"
#include "convert.h"
#include "module.h"
#include "test_files.h"

namespace wp4conv::test {
namespace fs = std::filesystem;
using wp4test::Doc;

// Runs the program under the timeout command, which kills it with SIGKILL after timeoutSeconds. If
// fork or waitpid fails, status keeps the value a new Ran has, and out and err are still read from
// the scratch directory.
Ran RunProgram(const std::string& program, const std::vector<std::string>& args,
               const RunOptions& options) {
  // Holds stdin, stdout and stderr as files. It has to live until both outputs are read at the
  // end, since its destructor deletes them.
  ScratchDir io;
  WriteFile(io / "in", options.input);
  std::vector<std::string> argv{"timeout", "-s", "KILL", std::to_string(options.timeoutSeconds),
                                program};
  argv.insert(argv.end(), args.begin(), args.end());
  // These pointers lead into the strings of argv, so argv must not grow or change once they are
  // gathered. The closing null is what execvp takes as the end of the list.
  std::vector<char*> pointers;
  for (std::string& arg : argv) pointers.push_back(arg.data());
  pointers.push_back(nullptr);

  const pid_t pid = fork();
  if (pid == 0) {
    // Plain files instead of pipes let the parent simply wait: a child with much output can't
    // block on a full pipe that nobody drains. They are opened before chdir, so that a relative
    // scratch path would still resolve.
    const int in = open((io / "in").c_str(), O_RDONLY);
    const int out = open((io / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = open((io / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    if (!options.directory.empty() && chdir(options.directory.c_str()) != 0) _exit(126);
    // A password in the tester's own environment must not reach the program. The removal comes
    // before the loop, so a test can still pass one through options.environment.
    unsetenv("WP4CONV_PASSWORD");
    // putenv keeps the pointer instead of copying the text. That holds here because the child has
    // its own copy of options, which stays in place until execvp.
    for (const std::string& entry : options.environment) putenv(const_cast<char*>(entry.c_str()));
    if (options.fileSizeLimit > 0) {
      // A write beyond the limit then fails with EFBIG instead of ending the process.
      signal(SIGXFSZ, SIG_IGN);
      // The limit and the ignored signal both survive execvp, so they reach the program through
      // timeout. The limit counts for each regular file it writes, including the captured out and
      // err.
      const rlimit limit{static_cast<rlim_t>(options.fileSizeLimit),
                         static_cast<rlim_t>(options.fileSizeLimit)};
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    execvp("timeout", pointers.data());
    // Reached only when timeout itself can't be started. Leaving with _exit keeps the child from
    // running the test program's exit handlers and flushing its buffers a second time.
    _exit(127);
  }
  Ran run;
  int status = 0;
  // Death by a signal is given the shell's way, as 128 plus the signal number: SIGKILL, number 9,
  // gives 137.
  if (pid > 0 && waitpid(pid, &status, 0) == pid)
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  run.out = ReadFile(io / "out");
  run.err = ReadFile(io / "err");
  return run;
}

Ran RunConv(const std::vector<std::string>& args, const RunOptions& options) {
  return RunProgram(WP4CONV_BINARY, args, options);
}

// Finds out by trying: opens a pseudo-terminal pair and closes both ends at once. False means the
// system can't provide one.
bool HaveTerminal() {
  int controller = -1, terminal = -1;
  if (openpty(&controller, &terminal, nullptr, nullptr, nullptr) != 0) return false;
  close(controller);
  close(terminal);
  return true;
}

// Runs the converter with a pseudo-terminal as its stdin, stdout and stderr, so screen holds both
// outputs mixed in the order they were written. An empty typed sends nothing. Status is the exit
// code, or -1 when a signal ended the program, as happens at the deadline.
TerminalRun RunAtTerminal(const std::vector<std::string>& args, const std::string& typed) {
  TerminalRun run;
  int terminal = -1;
  const pid_t child = forkpty(&terminal, nullptr, nullptr, nullptr);
  if (child == 0) {
    unsetenv("WP4CONV_PASSWORD");
    std::vector<std::string> argv = {WP4CONV_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> pointers;
    for (std::string& arg : argv) pointers.push_back(arg.data());
    pointers.push_back(nullptr);
    execv(WP4CONV_BINARY, pointers.data());
    _exit(127);
  }
  if (child < 0) return run;
  // One limit of 60 seconds for the whole session, not for each read. The poll below waits at most
  // 100 ms, so the limit is checked even while the program prints nothing.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  bool answered = false;
  for (;;) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(child, SIGKILL);
      break;
    }
    pollfd wait{terminal, POLLIN, 0};
    // A timeout and an error, such as an interrupting signal, are treated alike: go round again
    // and check the deadline.
    if (poll(&wait, 1, 100) <= 0) continue;
    char block[4096];
    const ssize_t got = read(terminal, block, sizeof block);
    // On Linux, reading this end fails with EIO once the other end is closed, so a negative result
    // is the usual way out and not an error.
    if (got <= 0) break;  // the program has ended and closed the terminal
    run.screen.append(block, static_cast<size_t>(got));
    // Searches all of the screen so far, because the prompt may arrive split over two reads. The
    // flag is needed as the prompt stays in the screen text: without it the line would be sent
    // again after every later read.
    if (!answered && !typed.empty() && run.screen.find("Password: ") != std::string::npos) {
      // Echo is off by the time the prompt shows.
      const std::string line = typed + "\n";
      if (write(terminal, line.data(), line.size()) < 0) break;
      answered = true;
    }
  }
  int status = 0;
  // Needed after a kill too, both to collect the status and to leave no zombie behind.
  waitpid(child, &status, 0);
  close(terminal);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// Hands out at most piece_ bytes at a time, so callers must cope with short reads. With 10 bytes,
// pieces of 4 and a larger request, the calls return 4, 4, 2 and then 0 for the end. Seek refuses
// offsets past the end, which keeps the subtraction from wrapping.
int64_t PieceSource::Read(void* buffer, size_t wanted, std::string&) {
  const size_t count = std::min({wanted, piece_, bytes_.size() - position_});
  std::copy_n(bytes_.data() + position_, count, static_cast<char*>(buffer));
  position_ += count;
  return static_cast<int64_t>(count);
}

// An offset equal to the size is allowed and makes the next Read return 0. A refused seek leaves
// the position as it was.
bool PieceSource::Seek(uint64_t offset) {
  if (!seekable_ || offset > bytes_.size()) return false;
  position_ = static_cast<size_t>(offset);
  return true;
}

// Stops at the first result of zero or below. An error message fails the test without ending it,
// and the bytes read up to then are still returned.
std::string ReadAll(ByteSource& source, size_t block) {
  std::string all, error;
  std::vector<char> bytes(block);
  for (int64_t got; (got = source.Read(bytes.data(), block, error)) > 0;)
    all.append(bytes.data(), static_cast<size_t>(got));
  EXPECT_EQ(error, "");
  return all;
}

// Searches PATH in order and returns the first executable match, or an empty string. Empty PATH
// entries, which a shell takes as the current directory, are skipped.
std::string FindProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path != nullptr ? path : "");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    const std::string candidate = dir + "/" + name;
    if (!dir.empty() && access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return "";
}

ScratchDir::ScratchDir() {
  // mkdtemp replaces the X's in place, so pattern must be a writable string, and it holds the real
  // path afterwards.
  std::string pattern = (fs::temp_directory_path() / "wp4conv-test.XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "cannot make a scratch directory";
  path_ = pattern;
}

ScratchDir::~ScratchDir() {
  std::error_code ignored;
  // A test may have taken write permission from the directory, and then its entries could not be
  // removed. The error_code overloads keep filesystem errors from being thrown out of the
  // destructor.
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
  fs::remove_all(path_, ignored);
}

// Lists the names directly inside the directory, subfolders among them. Sorting makes the result
// comparable, since directory iteration has no fixed order.
std::vector<std::string> ScratchDir::Files() const {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(path_))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::string ReadFile(const std::string& path) { return wp4test::ReadTestFile(path); }

// "a\nb" and "a\nb\n" both give two lines. Blank lines are kept as empty strings, and empty text
// gives no lines.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Paths are relative to folder and go down through its subfolders, but folders themselves are left
// out, so an empty one doesn't show. A missing folder gives an empty list, where the iterator
// would throw.
std::vector<std::string> Tree(const std::string& folder) {
  namespace fs = std::filesystem;
  std::vector<std::string> files;
  if (!fs::exists(folder)) return files;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    if (!entry.is_directory()) files.push_back(fs::relative(entry.path(), folder).string());
  std::sort(files.begin(), files.end());
  return files;
}

// Replaces an existing file. Binary mode writes the bytes unchanged.
void WriteFile(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string Bytes(const Doc& doc) { return std::string(doc.bytes().begin(), doc.bytes().end()); }

// Loaded at the first call and kept for the rest of the run, so the reference can be held from
// test to test.
const FilterModule& Module() {
  static const std::unique_ptr<FilterModule> module = [] {
    std::string error;
    auto loaded = FilterModule::Load(WP4_MODULE_PATH, error);
    if (loaded == nullptr) ADD_FAILURE() << error;
    return loaded;
  }();
  return *module;
}

// Built once, at the first call. Convert puts the table's address into its settings, so it has to
// outlast each conversion.
const GlyphTable& Glyphs() {
  static const GlyphTable table = [] {
    GlyphTable glyphs{};
    std::string error;
    if (!BuildGlyphTable(kDefaultCharset, glyphs, error)) ADD_FAILURE() << error;
    return glyphs;
  }();
  return table;
}

namespace {

class Collect final : public Reporter {
 public:
  void Report(const std::string& line) override { lines += line + "\n"; }
  std::string lines;
};

Doc Attributes() {
  Doc d;
  d.Text("Plain, ").Bold(true).Text("bold").Bold(false).Text(", ");
  d.Underline(true).Text("single").Underline(false).Text(", ");
  // The underline style is set before underlining starts and goes back to 0 after the double one,
  // so the underlined text further down starts from style 0.
  d.UnderlineStyle(2).Underline(true).Text("continuous").Underline(false).Text(", ");
  d.UnderlineStyle(1).Underline(true).Text("double").Underline(false).UnderlineStyle(0);
  d.Text(", ").Strike(true).Text("struck").Strike(false).Text(", H").Subscript().Text("2O, E=mc");
  d.Superscript().Text("2.").HardReturn();
  // Bold starts first and also ends first, while underline is still on. The two overlap without
  // nesting, so a format with nested elements, such as HTML, must close and reopen one of them.
  d.Bold(true).Text("Bold, ").Underline(true).Text("bold underlined, ").Bold(false);
  d.Text("underlined").Underline(false).Text(".").HardReturn();
  // The spaces lie inside the bold run. Markdown doesn't accept emphasis marks with a space on
  // their inner side, so "** spaced bold **" would not come out bold.
  d.Bold(true).Text(" spaced bold ").Bold(false).Text("then plain.").HardReturn();
  d.Pitch(12).Text("Twelve pitch").Pitch(10).Text(" and ten.").HardReturn();
  // Plain text that Markdown or HTML would take for markup: inline marks here, then the openings
  // of a numbered list, a bullet and an indented code block.
  d.Text("Markup: *stars* _under_ #hash [link](x) \\back `tick` <tag> & ~tilde~").HardReturn();
  d.Text("1. not a list").HardReturn();
  d.Text("- not a bullet").HardReturn();
  d.Text("    four spaces").HardReturn();
  d.Text("Hard").HardSpace().Text("space, well").Hyphen().Text("known, soft").Byte(0xAC);
  d.Text("hyphen.").HardReturn();
  d.Text("Extended: ").ExtendedChar(0x82).ExtendedChar(0x01).Byte(0x7F).ExtendedChar(0xB0);
  d.ExtendedChar(0xE3).ExtendedChar(0xFF).Text("end.").HardReturn();
  return d;
}

Doc Layout() {
  Doc d;
  d.Centre().Text("Centred").HardReturn();
  d.FlushRight().Text("Flush right").HardReturn();
  d.Text("Name:").FlushRight().Text("Date").HardReturn();
  d.Indent(15).Text("Indented").HardReturn();
  d.DoubleIndent(65, 20).Text("Both sides").HardReturn();
  d.MarginRelease(5).Text("Released").HardReturn();
  // The text calls a value of 4 double spacing and the document goes back to 2 afterwards, so the
  // unit is half a line.
  d.LineSpacing(4).Text("Double spaced").HardReturn().LineSpacing(2);
  // Each pair is a tab stop's position and kind. The text after each tab fits the kind: 0 is left,
  // 1 centre, 2 right, and 3 takes the decimal number 1.5. The empty ruler below leaves no stops
  // for the lines that follow.
  d.Ruler({{15, 0}, {30, 1}, {45, 2}, {60, 3}, {70, 6}});
  d.Tab().Text("left").Tab().Text("centre").Tab().Text("right").Tab().Text("1.5").Tab();
  d.Text("9").HardReturn();
  d.Ruler({});
  d.FlushRight().Text("Page one ends").HardReturn();
  d.HardPage().Text("page two").PageBreak().Text("page three.");
  d.HardReturn();
  return d;
}

// Every kind of header and footer, page numbers in a footer and in the body, their position and
// a new page number, footnotes numbered from 512, a marked footnote, an endnote, a comment and
// the summary.
Doc Subdocuments() {
  using namespace wp4enc;
  Doc d;
  d.Summary(Doc().Text("Jan 5, 1988").HardReturn().Text("Ann Author").HardReturn().Text(
      "Tom Typist").HardReturn().Text("About the test.").HardReturn().Text("Two lines."));
  d.Header(10, 75, Doc().Text("Header text").HardReturn().Text("second header line"));
  d.Header(10, 75, Doc().Text("Odd header B"), kHeaderB | kOddPages);
  d.Footer(10, 75, Doc().Text("Footer text, page ").PageNumber());
  d.Footer(10, 75, Doc().Text("Even footer B"), kFooterB | kEvenPages);
  d.NewFootnoteNumber(512);
  d.Text("Body").Footnote(Doc().Text("First note."));
  // Bold is on before the endnote and goes on after it, so the body's formatting has to survive
  // the note's own text.
  d.Text(" continues").Bold(true).Text(" bold");
  d.Endnote(Doc().Text("An endnote,").HardReturn().Text("two paragraphs."));
  d.Text(" after").Bold(false).Text(".").HardReturn();
  d.Comment(Doc().Text("A comment that never prints.").HardReturn());
  d.Text("The body says page ").PageNumber().Text(" here.").HardReturn();
  d.Text("Marked").MarkedFootnote(2, '*', Doc().Text("Marked note.")).Text(".").HardReturn();
  // The header code stands in the middle of a paragraph. "Mid" and "paragraph." belong to one line
  // of body text and must not be parted by it.
  d.Text("Mid").Header(10, 75, Doc().Text("Mid-paragraph header"), kHeaderB | kEvenPages);
  d.Text("paragraph.").HardReturn();
  d.PageNumberPosition(7).NewPageNumber(5);
  d.HardPage().Text("Second page").Footnote(Doc().Text("Next note.")).Text(".").HardReturn();
  d.Header(10, 75, Doc(), kHeaderA);  // header A discontinued
  d.HardPage().Text("Third page.").HardReturn();
  return d;
}

// Columns: newspaper columns ended by a page break (0xB0), then a decimal tab; an indent in the
// middle of a line; parallel columns side by side. Each column holds its right position, as the
// margins do: two columns of 30 and a gap of 5 fill the line from 10 to 74.
Doc Columns() {
  Doc d;
  d.ColumnDef5(0x02, {{10, 39}, {45, 74}}).ColumnsOn().Text("Left column").HardReturn();
  // With columns on, this break stands between the text of the left column and that of the right
  // one: it ends a column, not a page.
  d.HardPage().Text("right column").ColumnsOff();
  d.Text("Between.").HardReturn();
  // Three columns, 20, 20 and 21 wide with gaps of 2, fill the line from 10 to 74. Text goes into
  // the first two, and the third stays empty.
  d.ColumnDef24(0x83, {{10, 29}, {32, 51}, {54, 74}}).ColumnsOn().Text("Parallel");
  d.HardPage().Text("columns").Byte(0xAF);
  d.Text("After.").HardReturn();
  d.Text("Offset").Indent(25).Text("Size").Indent(35).Text("Usage").HardReturn();
  d.ColumnDef5(0x02, {{10, 39}, {45, 74}}).ColumnsOn().Text("Newspaper").HardReturn();
  d.PageBreak().Ruler({{60, 3}}).Text("Price").Tab().Text("3.00").HardReturn();
  d.Centre().Text("Centred").Byte(0x83).HardReturn();
  d.Text("Indented").Indent(25).Text("after columns").HardReturn();
  return d;
}

// Bytes that are not what the format says: a header whose closing definition byte names
// another type, a note whose definition is out of range, a block whose fifth byte is not 00,
// and a header cut short by the end of the data.
Doc Damaged() {
  Doc d;
  wp4enc::Bytes bytes;
  wp4enc::AppendHeaderFooterStart(bytes, 10, 75, wp4enc::kHeaderA | wp4enc::kEveryPage);
  d.Bytes(bytes).Text("Mismatched header");
  // The buffer is used again for the closing code. Without clearing it, the opening code would go
  // into the document twice.
  bytes.clear();
  wp4enc::AppendHeaderFooterEnd(bytes, wp4enc::kFooterB | wp4enc::kEveryPage);
  d.Bytes(bytes);
  d.Text("Text").Note(0xE2, {0x7F, 0, 0, 0, 1, 0}, 10, 75, Doc().Text("Odd note.")).HardReturn();
  d.Bytes({0xF2, 0, 0, 0, 9}).Text("In a block.").Byte(0xF2).HardReturn();
  // The cut must come last, so that the data ends while this header is still open.
  d.Header(10, 75, Doc().Text("Cut short")).Truncate(4);
  return d;
}

}  // namespace

// Converts a document held in memory and returns the output. Reported lines are collected in any
// case, and handed over if messages is not null.
std::string Convert(std::string_view document, Format format, std::string* messages,
                    PasswordSource* passwords) {
  Settings settings;
  settings.format = format;
  settings.glyphs = &Glyphs();
  settings.passwords = passwords;
  Collect collect;
  std::string output;
  MemorySource source(document);
  StringSink sink(output);
  Workspace workspace(Module());
  // The qualified name reaches the converter's own Convert, which the function of the same name
  // around this call would otherwise hide from ordinary lookup.
  wp4conv::Convert(workspace, {.path = "document", .bytes = &source},
                   {.path = "document output", .sink = &sink},
                   {.settings = settings, .reporter = collect});
  if (messages != nullptr) *messages = collect.lines;
  return output;
}

// Makes texts comparable whatever their line breaks and spacing: each run of white space becomes
// one space, and none is left at either end. No-break spaces, zero-width spaces and byte order
// marks count as white space, soft hyphens vanish. "a", a no-break space, a newline and "b" give
// "a b".
std::string Words(std::string_view text) {
  std::string words;
  bool space = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const std::string_view rest = text.substr(i);
    size_t skip = 0;
    if (rest.starts_with("\u00AD")) {  // soft hyphen: nothing
      // The soft hyphen takes two bytes in UTF-8: one is skipped here, the other by the loop. The
      // pending space is left as it was.
      i += 1;
      continue;
    }
    if (rest.starts_with("\u00A0")) skip = 2;
    if (rest.starts_with("\u200B") || rest.starts_with("\uFEFF")) skip = 3;
    if (std::string_view(" \t\n\r\f\v").find(text[i]) != std::string_view::npos) skip = 1;
    if (skip > 0) {
      space = true;
      i += skip - 1;
      continue;
    }
    // The space is written just before the next visible character, which is why leading and
    // trailing white space leaves nothing.
    if (space && !words.empty()) words += ' ';
    space = false;
    words += text[i];
  }
  return words;
}

// Goes through the text once and doesn't look again at what it has replaced, so "&amp;lt;" becomes
// "&lt;" and not "<". Entities outside the table stay as they are.
std::string Unescape(std::string_view html) {
  static const std::pair<std::string_view, std::string_view> kEntities[] = {
      {"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&nbsp;", "\u00A0"}};
  std::string text;
  for (size_t i = 0; i < html.size(); ++i) {
    bool replaced = false;
    for (const auto& [entity, character] : kEntities)
      if (html.substr(i).starts_with(entity)) {
        text += character;
        i += entity.size() - 1;
        replaced = true;
        break;
      }
    if (!replaced) text += html[i];
  }
  return text;
}

std::string StripTags(std::string_view html) {
  std::string text;
  bool inTag = false;
  for (const char c : html) {
    // The order of the three tests drops both brackets along with the tag, while a ">" outside a
    // tag is kept.
    if (c == '<') inTag = true;
    if (!inTag) text += c;
    if (c == '>') inTag = false;
  }
  // Entities are decoded after the tags are gone. The other way round, "&lt;b&gt;" in the text
  // would turn into a tag and be lost.
  return Unescape(text);
}

// The whole line must be one bracketed marker, so body text that merely contains one doesn't
// count. "[End of summary]" matches but "[Summary]" doesn't, which is why the callers compare that
// line themselves.
bool IsMarkerLine(const std::string& line) {
  static const std::regex kMarker(
      R"(\[(Header|Footer|End of |Page number|No page number)[^\]]*\])");
  return std::regex_match(line, kMarker);
}

// Drops the summary with its contents, but of headers and footers just the marker lines: the text
// between them stays. Each kept line ends in a newline, even if the last one had none.
std::string WithoutMarkers(std::string_view text) {
  std::string kept;
  std::istringstream lines{std::string(text)};
  std::string line;
  bool inSummary = false;
  while (std::getline(lines, line)) {
    // The flag is set before the test and cleared after it, so that the summary's first and last
    // lines are dropped too.
    if (line == "[Summary]") inSummary = true;
    if (!inSummary && !IsMarkerLine(line)) kept += line + "\n";
    if (line == "[End of summary]") inSummary = false;
  }
  return kept;
}

// Cuts at the first notes heading that follows a blank line. "Body\n\nFootnotes\n[1] One\ntwo\n"
// gives the body "Body" and a single note, "[1] One\ntwo". Without a heading the whole text is the
// body and there are no notes.
std::pair<std::string, std::vector<std::string>> SplitNotes(std::string_view text) {
  static const std::regex kHeading("\n\n(Footnotes|Endnotes|Notes)\n");
  // A named copy is needed because the match keeps iterators into the string it searched.
  const std::string whole(text);
  std::smatch first;
  if (!std::regex_search(whole, first, kHeading)) return {whole, {}};
  const std::string body = whole.substr(0, static_cast<size_t>(first.position()));
  std::vector<std::string> notes;
  std::istringstream lines{whole.substr(static_cast<size_t>(first.position()))};
  static const std::regex kLabel(R"(\[[^\]]+\] .*)");
  std::string line;
  while (std::getline(lines, line)) {
    if (line == "Footnotes" || line == "Endnotes" || line == "Notes" || line.empty()) continue;
    // A line starting with a bracketed label opens a new note, and other lines continue the last
    // one. The test for an empty list is needed because back() on an empty vector is undefined.
    if (std::regex_match(line, kLabel) || notes.empty())
      notes.push_back(line);
    else
      notes.back() += "\n" + line;
  }
  return {body, notes};
}

// Reduces the converter's text to the body: summary, headers, footers and notes go, page numbers
// become "N", and note references lose their brackets.
std::string AsLibreOfficeText(const std::string& text) {
  std::string kept;
  std::istringstream lines(text);
  std::string line;
  bool inHeader = false, inSummary = false;
  // Header and footer content lies between their marker lines.
  while (std::getline(lines, line)) {
    if (line == "[Summary]") inSummary = true;
    const bool marker = IsMarkerLine(line);
    // Leaves just the markers that open a header or footer. Those about page numbers have no
    // closing line, so taking them as openings would drop the body text after them.
    if (marker && !line.starts_with("[End of") && !line.starts_with("[Page") &&
        !line.starts_with("[No page"))
      inHeader = true;
    if (!inHeader && !inSummary && !marker) kept += line + "\n";
    if (line.starts_with("[End of")) inHeader = false;
    if (line == "[End of summary]") inSummary = false;
  }
  kept = SplitNotes(kept).first;
  kept = std::regex_replace(kept, std::regex(R"(page (#|\d+))"), "page N");
  // Matches digits or bare symbols: "[512]" becomes "512" and "[*]" becomes "*", while "[link]"
  // keeps its brackets because it is made of letters.
  return std::regex_replace(kept, std::regex(R"(\[(\d+|[^\]\s\w]+)\])"), "$1");
}

namespace {

// Liberation Mono has Courier New's metrics, so pages laid out with it break lines where Word
// breaks them; Liberation Serif and Sans stand for Times New Roman and Arial.
constexpr const char* kPinnedFontFolder = "/usr/share/fonts/truetype/liberation2";

}  // namespace

// One font file stands for the whole set. A filesystem error counts as not having the fonts.
bool HavePinnedFonts() {
  std::error_code ignored;
  return fs::exists(fs::path(kPinnedFontFolder) / "LiberationMono-Regular.ttf", ignored);
}

Ran RunLibreOffice(const std::vector<std::string>& args, const std::string& dir) {
  // A configuration of fontconfig that knows the pinned fonts alone, whatever else the
  // machine has: every family is one of them.
  const std::string config = dir + "/fonts.conf";
  std::string aliases;
  // The first pair spells out its type, which the bare braces after it need in order to compile.
  for (const auto& [family, liberation] :
       {std::pair{"Courier New", "Liberation Mono"}, {"Courier", "Liberation Mono"},
        {"monospace", "Liberation Mono"}, {"Times New Roman", "Liberation Serif"},
        {"serif", "Liberation Serif"}, {"Arial", "Liberation Sans"},
        {"sans-serif", "Liberation Sans"}})
    aliases += std::string("  <alias binding=\"same\"><family>") + family +
               "</family><prefer><family>" + liberation + "</family></prefer></alias>\n";
  WriteFile(config, "<?xml version=\"1.0\"?>\n"
                    "<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n"
                    "<fontconfig>\n"
                    "  <dir>" + std::string(kPinnedFontFolder) + "</dir>\n"
                    "  <cachedir>" + dir + "/font-cache</cachedir>\n" +
                    aliases + "</fontconfig>\n");
  std::vector<std::string> all = {"-env:UserInstallation=file://" + dir + "/profile",
                                  "--headless", "--norestore"};
  all.insert(all.end(), args.begin(), args.end());
  RunOptions options;
  options.timeoutSeconds = 240;
  options.environment = {"FONTCONFIG_FILE=" + config};
  const std::string soffice = FindProgram("soffice");
  EXPECT_FALSE(soffice.empty());
  return RunProgram(soffice, all, options);
}

// Splits a PDF's text into pages of non-blank lines, passed through Words if asked. The unsplit
// text goes into all.
std::vector<std::vector<std::string>> PdfPages(const std::string& pdf, bool words, std::string& all) {
  const Ran run = RunProgram(FindProgram("pdftotext"), {"-layout", pdf, "-"});
  EXPECT_EQ(run.status, 0) << run.err;
  all = run.out;
  std::vector<std::vector<std::string>> pages(1);
  std::istringstream lines(run.out);
  std::string line;
  while (std::getline(lines, line)) {
    // pdftotext ends each page with a form feed, which thus comes at the start of the next page's
    // first line. "One\n\fTwo\n\f" gives the pages {One} and {Two}; the empty page after the last
    // feed is removed below. Blank pages in between stay, so that an index still matches its page.
    for (size_t feed; (feed = line.find('\f')) != std::string::npos;) {
      if (feed > 0) pages.back().push_back(words ? Words(line.substr(0, feed)) : line.substr(0, feed));
      pages.emplace_back();
      line.erase(0, feed + 1);
    }
    if (line.find_first_not_of(' ') != std::string::npos)
      pages.back().push_back(words ? Words(line) : line);
  }
  while (!pages.empty() && pages.back().empty()) pages.pop_back();
  return pages;
}

// Builds or reads the document afresh on each call. An unknown name fails the test and gives an
// empty string.
std::string NamedDocument(const std::string& name) {
  if (name == "attributes") return Bytes(Attributes());
  if (name == "layout") return Bytes(Layout());
  if (name == "subdocuments") return Bytes(Subdocuments());
  if (name == "columns") return Bytes(Columns());
  if (name == "damaged") return Bytes(Damaged());
  if (name == "corpus") {
    const std::vector<uint8_t> bytes = wp4test::CorpusDocument("cc0-sample-42.wp");
    return {bytes.begin(), bytes.end()};
  }
  if (name == "example") return ReadFile(WP4CONV_EXAMPLE);
  ADD_FAILURE() << "no document " << name;
  return "";
}

}  // namespace wp4conv::test
