// Converting one document: identify it (deciphering it when it is password-protected), read it
// through the filter into a writer (or the trace), and report what went wrong on the way.
#ifndef WP4CONV_CONVERT_H
#define WP4CONV_CONVERT_H

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "charset.h"
#include "document_sink.h"
#include "filter_session.h"
#include "host_io.h"
#include "identify.h"
#include "judge.h"
#include "module.h"
#include "output.h"
#include "password_protection.h"
#include "secret.h"
#include "survey.h"
#include "writers.h"

namespace wp4conv {

// How a conversion ended, from best to worst; the process's exit status is the worst.
enum class Outcome {
  kConverted = 0,  // all is well
  kDamaged = 1,    // converted, but the document has malformed function codes
  kRefused = 2,    // not a WordPerfect 4.x document, or unreadable: no output
  kFailed = 3,     // the output could not be written, or the filter failed: no output
};
inline Outcome Worse(Outcome a, Outcome b) { return a > b ? a : b; }

// Where messages about documents go, one line at a time ("NAME: what happened").
class Reporter {
 public:
  virtual ~Reporter() = default;
  virtual void Report(const std::string& line) = 0;
};

// How the command line's user gives a password.
inline constexpr std::string_view kPasswordHint =
    "give the password with --password-file or WP4CONV_PASSWORD";

// Where the passwords of protected documents come from.
class PasswordSource {
 public:
  virtual ~PasswordSource() = default;
  // The password to try for input `path` ("-" for standard input); empty when none is known.
  virtual Secret PasswordFor(const std::string& path) = 0;
  // How the user gives one, for the message that refuses a protected document without it.
  virtual std::string_view Hint() const { return kPasswordHint; }
};

struct Settings {
  Format format = Format::kText;
  const GlyphTable* glyphs = nullptr;
  bool force = false;                   // read every file as WordPerfect 4.x, whatever it is
  bool skipOtherKinds = false;          // a file of another kind is "skipped", not "refused"
  PasswordSource* passwords = nullptr;  // none: protected documents are refused
  bool sync = false;                    // make each output file durable before it is done
  bool reflow = false;  // lay the pages out by WordPerfect's rules, not by the file's breaks
  // For tests and tools: the laid-out pages go here instead of to the format's output.
  PageSink* pages = nullptr;
  // How much of a document --identify's survey reads at most: a device or an endless pipe
  // that reads as WordPerfect 4.x is surveyed this far, and the survey says where it stopped.
  uint64_t surveyLimit = uint64_t{256} << 20;
};

// At most this many malformed function codes are reported one by one for each document;
// then one line gives their number.
inline constexpr uint64_t kMostMalformedMessages = 10;

// What is said of a code the document ends inside (code_scanner.h), after "NAME: ": "the
// document ends inside a note opened at byte 448; it was never closed", or "a printer command
// opened at byte 90 does not end within 64 KB; what follows it is read as text". `fileOffset`
// is added to the code's offset (6 in a protected file). As many as kMostMalformedMessages are
// told one by one.
std::string UnclosedMessage(const UnclosedCode& code, uint64_t fileOffset);

// An input's name in messages: its path with control characters and bytes that are not
// UTF-8 escaped, or "stdin" for "-".
std::string DisplayName(const std::string& path);
// An output's name in messages: the same, or "standard output" for "-".
std::string OutputName(const std::string& path);

// What one worker keeps from one document to the next, so that a document costs little more
// than its own reading and writing: two filter sessions (each an instance and a stream with
// its buffer), one for identification's look at the first bytes and one for the documents,
// with the I/O objects they read through. Used by one thread at a time.
class Workspace {
 public:
  explicit Workspace(const FilterModule& module);
  Workspace(const Workspace&) = delete;
  Workspace& operator=(const Workspace&) = delete;

  const FilterModule& module() const { return module_; }
  // Reads a file's first bytes for Identify.
  const Wp4Reader& lookReader() const { return lookReader_; }
  // The session that reads documents, and the I/O object it reads them through (restarted
  // on each document's source).
  FilterSession& session() { return session_; }
  HostIoAdapter& io() { return io_; }

 private:
  const FilterModule& module_;
  MemorySource none_{std::string_view()};  // what the I/O objects read before their first use
  HostIoAdapter lookIo_{none_};
  FilterSession lookSession_;
  Wp4Reader lookReader_;
  HostIoAdapter io_{none_};
  FilterSession session_;
};

// A document as identification found it, deciphered when protected and the password fits.
struct Recognised {
  enum class Lock { kNone, kNoPassword, kWrongPassword, kOpened };
  Identity identity;
  Lock lock = Lock::kNone;
  // A wrong password that fits the 16-bit check value all the same: why it is wrong, for
  // "wrong password: ..."; empty otherwise.
  std::string wrongThoughItFits;
  std::string readError;  // the document could not be read: nothing else is set
  std::optional<DecryptingSource> deciphered;
  // What to read the document from: `deciphered`, or the source itself.
  ByteSource* source = nullptr;
  uint64_t fileOffset = 0;  // the file offset of the document's first byte
};

// Identifies the document behind `source` and, when it is protected, tries its password.
// `path` is the input as given, for the password's lookup. A password opens the document when
// its check value fits and the first bytes, deciphered with it, read as WordPerfect 4.x
// without a malformed function code (a document WordPerfect wrote has none there; one
// deciphered with the wrong key has one wherever a code is), or as a protected WordPerfect
// for Macintosh document; with `settings.force` a password whose check value fits is enough.
void Recognise(Workspace& workspace, PeekSource& source, const std::string& path,
               const Settings& settings, Recognised& recognised);

// Recognise, then the verdict: kConverted when the document is to be read (from
// `recognised.source`), otherwise kRefused after reporting why.
Outcome Admit(Workspace& workspace, PeekSource& source, const std::string& path,
              const Settings& settings, Reporter& reporter, Recognised& recognised);
// The verdict on a document Recognise has looked at, as Admit gives it.
Outcome AdmitRecognised(const Recognised& recognised, const std::string& path,
                        const Settings& settings, Reporter& reporter);

// Reads the document behind `io` to its end; `malformed` is called with the stream offset of
// each malformed function code and whether the end of the data cut it short.
void ReadToEnd(FilterSession& session, DocumentSink& sink, HostIoAdapter& io,
               const std::function<void(uint64_t offset, bool cutShort)>& malformed);

// One admitted document to read through the filter, and where its output goes.
struct Conversion {
  const FilterModule& module;
  HostIoAdapter& io;  // the document
  Output& out;        // the caller checks it afterwards
  const Settings& settings;
  std::string name;   // the document in messages
  std::string title;  // its title (HTML, RTF)
  Reporter& reporter;
  uint64_t fileOffset = 0;  // added to the offsets messages give (6 in a protected file)
  FilterSession* session = nullptr;  // one to read through `io`; none: a session of its own
  Judge* judge = nullptr;  // told of each malformed function code's stream offset, when given
  int* pageCount = nullptr;  // when given, set to the document's pages (0 for the trace)
};

// Reads the document into the output in the settings' format.
Outcome ConvertDocument(const Conversion& conversion);

// What a conversion tells of its input, for a record of the run.
struct InputRecord {
  // When set, given every byte of the input once, in order, to its end: what the conversion
  // does not read is read after it for this.
  std::function<void(const char* data, size_t size)> tap;
  // The bytes read from the input (and given to `tap`): what its output and its digest come
  // from, also when the file changed while it was read.
  uint64_t size = 0;
  bool whole = false;       // `tap` was given the input to its end
  bool identified = false;  // `identity` and `lock` are set
  Identity identity;
  Recognised::Lock lock = Recognised::Lock::kNone;
  int pages = 0;  // the converted document's pages, as laid out (0: not converted, or the trace)
};

// Offered each input once it has been identified and before anything is converted: an
// archive or a disk image is read as a folder of documents instead of as one.
class InputRoute {
 public:
  virtual ~InputRoute() = default;
  // True when the route has dealt with the input itself, with `outcome`: nothing is converted
  // and no message is given for it. `source` delivers the input from its start and can be
  // read, and moved in as far as the input allows, until the call returns.
  virtual bool Take(PeekSource& source, const Recognised& recognised, Outcome& outcome) = 0;
};

// A document to convert: the input as given ("-" standard input), which names it in
// messages, titles its output and finds its password. Its bytes come from `bytes` when given
// (a member of an archive or of a disk image, memory, a caller's callback), delivered from
// its start; otherwise from the file `file`, or the file of that name when `file` is empty.
struct Source {
  std::string path;
  ByteSource* bytes = nullptr;
  std::string file{};
};

// Where the output goes: into `sink` when one is given (`path` then only names it in
// messages and the record), otherwise into the file `file`, or `path` when `file` is empty
// ("-" standard output), which appears complete or not at all. A sink sees nothing unless the
// document is admitted, and holds the whole output only for kConverted and kDamaged.
struct Destination {
  std::string path;
  os::Sink* sink = nullptr;
  bool absent = false;  // the caller has just found no file there (AtomicFileOptions::absent)
  std::string file{};
  // The output file's modification time (os::AtomicFileOptions::modified).
  std::optional<int64_t> modified = std::nullopt;
};

// How to convert, where the messages go, and what is counted and recorded on the way.
struct ConversionJob {
  const Settings& settings;
  Reporter& reporter;
  std::atomic<uint64_t>* bytesRead = nullptr;  // counts the input bytes read, for progress
  InputRecord* record = nullptr;               // filled in when given
  InputRoute* route = nullptr;                 // offered the input before it is converted
};

// Converts one document: identifies it (deciphering it when protected), refuses what is not
// to be read, reads it through the workspace's filter session into the settings' format and
// writes the output, reporting each problem as "NAME: what happened". The one path every
// caller takes: the command line, the library, the browser's converter and the tests. A
// regular file that changes while it is read (its size, or the times of its last change) is
// damaged: "NAME: changed while it was read: N bytes at the start, M read".
Outcome Convert(Workspace& workspace, const Source& source, const Destination& destination,
                const ConversionJob& job);

}  // namespace wp4conv

#endif
