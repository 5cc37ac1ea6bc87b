// What wp4conv's tests share: running wp4conv and other programs, scratch directories,
// converting in memory, and the documents the tests use.
#ifndef WP4CONV_TESTS_CONV_SUPPORT_H
#define WP4CONV_TESTS_CONV_SUPPORT_H

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "charset.h"
#include "convert.h"
#include "doc_builder.h"
#include "host_io.h"
#include "module.h"
#include "writers.h"

namespace wp4conv::test {

// A program's exit status and what it wrote.
struct Ran {
  int status = -1;  // the exit status, or 128 + the signal that ended it
  std::string out;
  std::string err;
};

struct RunOptions {
  std::string input;         // standard input
  std::string directory;     // working directory ("" for the current one)
  long fileSizeLimit = 0;    // bytes a file may grow to (RLIMIT_FSIZE), 0 for no limit
  int timeoutSeconds = 300;  // the program is killed after this
  // NAME=VALUE entries added to the environment, which never holds WP4CONV_PASSWORD otherwise.
  std::vector<std::string> environment;
};

inline RunOptions WithInput(std::string input) {
  RunOptions options;
  options.input = std::move(input);
  return options;
}
inline RunOptions InDirectory(std::string directory) {
  RunOptions options;
  options.directory = std::move(directory);
  return options;
}

// Runs `program` with `args` and waits for it.
Ran RunProgram(const std::string& program, const std::vector<std::string>& args,
               const RunOptions& options = {});
// Runs the wp4conv under test.
Ran RunConv(const std::vector<std::string>& args, const RunOptions& options = {});
// wp4conv on a pseudo-terminal as its standard input: what the user sees, and the exit status.
struct TerminalRun {
  int status = -1;
  std::string screen;  // everything the terminal showed
};
// Runs wp4conv at a terminal; `typed` (when not empty) answers a password prompt.
TerminalRun RunAtTerminal(const std::vector<std::string>& args, const std::string& typed);
// Whether this system gives a test a pseudo-terminal (a container without /dev/pts does not).
bool HaveTerminal();

// A source that delivers at most `piece` bytes a call and, when not `seekable`, refuses to move
// as a pipe does.
class PieceSource final : public ByteSource {
 public:
  PieceSource(std::string bytes, bool seekable, size_t piece)
      : bytes_(std::move(bytes)), seekable_(seekable), piece_(piece) {}
  int64_t Read(void* buffer, size_t wanted, std::string& error) override;
  bool Seek(uint64_t offset) override;

 private:
  std::string bytes_;
  bool seekable_;
  size_t piece_;
  size_t position_ = 0;
};

// Everything `source` delivers from where it stands, read `block` bytes at a time; a read
// error fails the test.
std::string ReadAll(ByteSource& source, size_t block);

// The full path of `name` on PATH, or "".
std::string FindProgram(const std::string& name);

// A fresh directory, removed with all it holds when the object goes.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }
  // The names of the files in it, sorted.
  std::vector<std::string> Files() const;

 private:
  std::string path_;
};

// The filter module and the default character set's glyphs, as wp4conv loads them.
const FilterModule& Module();
const GlyphTable& Glyphs();

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, std::string_view bytes);
std::string Bytes(const wp4test::Doc& doc);
// The lines of `text`, without their line ends.
std::vector<std::string> Lines(const std::string& text);
// Every file beneath `folder` (none when it does not exist), as paths relative to it, sorted;
// hidden ones too.
std::vector<std::string> Tree(const std::string& folder);

// A document converted in this process, as wp4conv converts it; `messages` gets what
// wp4conv would report, one line each.
// `passwords` gives the passwords of protected documents.
std::string Convert(std::string_view document, Format format, std::string* messages = nullptr,
                    PasswordSource* passwords = nullptr);

// Text as a reader sees it, for comparing one rendering with another: every run of white
// space (including no-break and zero-width spaces) becomes one space, soft hyphens go.
std::string Words(std::string_view text);
// HTML as text: entities (&amp; &lt; &gt; &quot; &nbsp;) undone; and tags taken out too.
std::string Unescape(std::string_view html);
std::string StripTags(std::string_view html);
// Whether a line of wp4conv's text output marks what does not print as text ("[Header A,
// every page]", "[End of footer B]", "[Page number: bottom centre]", ...).
bool IsMarkerLine(const std::string& line);
// wp4conv's text output without those lines and without the summary.
std::string WithoutMarkers(std::string_view text);
// The text output's body, and its notes ("[1] text", with any further paragraphs), from the
// first list of notes at its end on.
std::pair<std::string, std::vector<std::string>> SplitNotes(std::string_view text);
// The text output as LibreOffice's text export gives it: no summary, headers or footers (they
// are not body text), no lists of notes, note references as plain labels, and the page number
// LibreOffice counts where the text has "#".
std::string AsLibreOfficeText(const std::string& text);

// LibreOffice, headless, run on `args` with a profile of its own in `dir` and with the fonts
// its pages are laid out with pinned: those of fonts-liberation2 alone (Liberation Mono for
// Courier New), whatever other fonts the machine has. HavePinnedFonts tells whether they
// are installed.
Ran RunLibreOffice(const std::vector<std::string>& args, const std::string& dir);
bool HavePinnedFonts();

// The lines of each page of a PDF as pdftotext -layout reads them, blank lines left out; with
// `words`, each line's white space as single spaces. `all` gets pdftotext's whole output.
std::vector<std::vector<std::string>> PdfPages(const std::string& pdf, bool words, std::string& all);

// Documents for the tests, by name: "attributes", "layout", "subdocuments", "columns",
// "damaged" (definition bytes that are not what the format says), "corpus" (the real
// WordPerfect 4.2 sample) and "example" (examples/example.wp).
std::string NamedDocument(const std::string& name);
inline const std::vector<std::string> kDocumentNames = {
    "attributes", "layout", "subdocuments", "columns", "damaged", "corpus", "example"};

}  // namespace wp4conv::test

#endif
