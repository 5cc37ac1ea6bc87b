// The converter's library (wp4conv.h) as a program in C meets it: the same outputs, messages,
// statuses, manifest lines and findings as the command line, from every kind of source to
// every kind of output; arguments that do not fit refused with a message; structs of an
// older or a later interface version; converters on several threads at once.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "conv_support.h"
#include "protect.h"
#include "wp4conv.h"

namespace wp4conv::test {
namespace {

using wp4test::Doc;

// Holds one converter for a scope: the constructor creates it from a setup in which only the size
// is filled in, and the destructor hands it back. Because the destructor runs however a test
// leaves, a failed ASSERT does not leak it.
struct Converter {
  Converter() {
    wp4conv_setup setup = {};
    setup.size = sizeof setup;
    status = wp4conv_create(&setup, &converter);
  }
  ~Converter() { wp4conv_destroy(converter); }
  wp4conv_converter* converter = nullptr;
  // Stays -1 until wp4conv_create has answered, so a status that was never set cannot pass for
  // WP4CONV_CONVERTED.
  int status = -1;
};

// What a call gave: its status, its output, its messages (one a line) and its result.
struct Call {
  // ConvertWith copies these out of the library's result into strings of its own, so a Call can be
  // compared after the wp4conv_result it came from has gone out of scope.
  int status = -1;
  std::string output, messages, record, identity, kind;
  bool skipped = false;
};

// The message callback. The context is the string to add to; the newline after each line keeps
// messages apart, so a test can compare the whole text and notice a second, unexpected message.
void Collect(void* context, const char* line) {
  *static_cast<std::string*>(context) += std::string(line) + "\n";
}

// The write callback that succeeds, which it says by returning 0. It appends, so the output may
// arrive in any number of pieces and still be whole in the string.
int Append(void* context, const void* data, size_t size) {
  static_cast<std::string*>(context)->append(static_cast<const char*>(data), size);
  return 0;
}

// The write callback that fails at once: any call returns nonzero and the data is ignored.
int Refuse(void*, const void*, size_t) { return 1; }

// What ReadSome reads from: the whole document and the position of the next byte. It must outlive
// the conversion, which holds only a pointer to it.
struct Reader {
  std::string bytes;
  size_t at = 0;
};

// The read callback. It gives the smallest of what was asked, what is left and 7, and returns that
// count; 0 means the end. A document of 16 bytes, asked for in large pieces, comes as 7, 7, 2 and
// then 0.
int64_t ReadSome(void* context, void* buffer, size_t wanted) {
  auto& reader = *static_cast<Reader*>(context);
  // A few bytes a call: the conversion must not take a short read for the end.
  const size_t n = std::min({wanted, reader.bytes.size() - reader.at, size_t{7}});
  std::memcpy(buffer, reader.bytes.data() + reader.at, n);
  reader.at += n;
  return static_cast<int64_t>(n);
}

// A negative count is a failed read, as distinct from 0, which is the end of the source.
int64_t ReadFails(void*, void*, size_t) { return -1; }

enum class From { kPath, kMemory, kCallback };
enum class To { kPath, kCallback };

// Converts `document` (written to DIR/in.wp for a path) as `options` say.
Call ConvertWith(wp4conv_converter* converter, const ScratchDir& dir, const std::string& document,
                 From from, To to, wp4conv_options options) {
  Call call;
  wp4conv_input in = {};
  in.size = sizeof in;
  Reader reader{document};
  // Kept as named strings because the input and output structs hold only their c_str() pointers,
  // which must stay valid until wp4conv_convert returns.
  const std::string inPath = dir / "in.wp", outPath = dir / "out";
  switch (from) {
    case From::kPath:
      WriteFile(inPath, document);
      in.path = inPath.c_str();
      break;
    case From::kMemory:
      in.data = document.data();
      in.data_size = document.size();
      // Bytes without a path bring their own name for the messages, which is why a refusal reads
      // "in.wp: wrong password" here too. Without a name the input is called "document".
      in.name = "in.wp";
      break;
    case From::kCallback:
      in.read = ReadSome;
      in.read_context = &reader;
      in.name = "in.wp";
      break;
  }
  wp4conv_output out = {};
  out.size = sizeof out;
  if (to == To::kPath) {
    out.path = outPath.c_str();
  } else {
    out.write = Append;
    out.write_context = &call.output;
  }
  // The options came by value, so these settings do not touch the caller's struct. A test fills in
  // only the fields it is about and leaves the size and the message callback to this function.
  options.size = sizeof options;
  options.message = Collect;
  options.message_context = &call.messages;
  wp4conv_result result = {};
  result.size = sizeof result;
  call.status = wp4conv_convert(converter, &in, &out, &options, &result);
  // Checked here so that each conversion made through this helper also shows that the result and
  // the return value agree.
  EXPECT_EQ(result.status, call.status);
  call.record = result.record;
  call.kind = result.kind;
  call.skipped = result.skipped != 0;
  // A refused or failed conversion may leave no file; the output then stays empty, just as it does
  // for a callback that was never called. The file is removed once read, so that the next
  // conversion in the same folder cannot be credited with it.
  if (to == To::kPath && std::filesystem::exists(outPath)) {
    call.output = ReadFile(outPath);
    std::filesystem::remove(outPath);
  }
  return call;
}

// Every field but the format is zero, which stands for the default. The pointer is stored as
// given, so the format must outlive the options; the tests pass literals. ConvertWith sets the
// size.
wp4conv_options Options(const char* format) {
  wp4conv_options options = {};
  options.format = format;
  return options;
}

// Every source to every output gives the command line's output, messages and status.
TEST(ConvLibrary, EverySourceAndOutputGivesTheCommandLinesOutput) {
  Converter c;
  ASSERT_EQ(c.status, WP4CONV_CONVERTED);
  ScratchDir dir;
  for (const std::string& name : {std::string("example"), std::string("damaged")}) {
    const std::string document = NamedDocument(name);
    WriteFile(dir / "in.wp", document);
    for (const char* format : {"text", "docx", "rtf"}) {
      // The output "-" sends the document to standard output, so it is captured in cli.out and can
      // be compared with what the library wrote.
      const Ran cli = RunConv({"-t", format, "-o", "-", dir / "in.wp"});
      for (const From from : {From::kPath, From::kMemory, From::kCallback})
        for (const To to : {To::kPath, To::kCallback}) {
          const Call call = ConvertWith(c.converter, dir, document, from, to, Options(format));
          const std::string which = name + " as " + format + " from " +
                                    std::to_string(static_cast<int>(from)) + " to " +
                                    std::to_string(static_cast<int>(to));
          EXPECT_EQ(call.status, cli.status) << which;
          // Compared inside EXPECT_TRUE so that a difference does not print two whole documents,
          // which for docx are binary.
          EXPECT_TRUE(call.output == cli.out) << which;
          // The messages name the input as the command line does ("in.wp" against its path).
          EXPECT_EQ(call.messages.empty(), cli.err.empty()) << which << ": " << call.messages;
          EXPECT_EQ(call.kind, "wp4") << which;
        }
    }
  }
}

// The record is the command line's manifest line for the same input, byte for byte.
TEST(ConvLibrary, TheRecordIsTheManifestLine) {
  Converter c;
  ScratchDir dir;
  const std::vector<std::pair<std::string, std::string>> inputs = {
      {"damaged", NamedDocument("damaged")},
      {"other kind", std::string("\xFF" "WPC", 4) + std::string(60, '\0')},
      {"empty", ""}};
  // Both ways of running the command line are tried: one named file, and a folder walked with -r.
  // Only the second passes over files of another kind.
  for (const bool recursive : {false, true})
    for (const auto& [what, document] : inputs) {
      // The folder is made anew each round, so that the recursive run finds this one input and
      // nothing from the round before.
      std::filesystem::remove_all(dir / "tree");
      std::filesystem::create_directories(dir / "tree");
      // The name a recursive run gives tree/in.wp beneath the out folder. The single run and the
      // library are given the same path, so that their records can agree to the byte.
      const std::string input = dir / "tree/in.wp", output = dir / "out/in.wp.txt";
      WriteFile(input, document);
      // Without this, a line left by the previous round could be read as this round's.
      std::filesystem::remove(dir / "manifest");
      const std::vector<std::string> args =
          recursive ? std::vector<std::string>{"-q", "-r", "-d", dir / "out", "--manifest",
                                               dir / "manifest", dir / "tree"}
                    : std::vector<std::string>{"-q", "-o", output, "--manifest", dir / "manifest",
                                               input};
      const Ran cli = RunConv(args);
      wp4conv_input in = {};
      in.size = sizeof in;
      in.path = input.c_str();
      wp4conv_output out = {};
      out.size = sizeof out;
      out.path = output.c_str();
      wp4conv_options options = {};
      options.size = sizeof options;
      // The library skips only when asked, so the option follows the way the command line is run.
      options.skip_other_kinds = recursive;
      wp4conv_result result = {};
      result.size = sizeof result;
      const int status = wp4conv_convert(c.converter, &in, &out, &options, &result);
      EXPECT_EQ(status, cli.status) << what;
      // The whole manifest file is compared, so the record has to include the line's ending as
      // well.
      EXPECT_EQ(result.record, ReadFile(dir / "manifest")) << what;
      // Only the file of another kind is skipped, and only in the recursive run; the damaged and
      // the empty inputs are not.
      EXPECT_EQ(result.skipped != 0, recursive && what == "other kind") << what;
    }
}

// A password given as bytes opens its document; a wrong one, or none, refuses it.
TEST(ConvLibrary, APasswordAsBytesOpensItsDocument) {
  Converter c;
  ScratchDir dir;
  const std::string example = NamedDocument("example");
  const std::vector<uint8_t> plain(example.begin(), example.end());
  // Locked with "SECRET" and opened below with "secret": the case of the letters makes no
  // difference.
  const std::vector<uint8_t> locked = wp4test::Protect(plain, "SECRET");
  const std::string file(locked.begin(), locked.end());
  const Call open = [&] {
    wp4conv_options options = Options("text");
    options.password = "secret";
    // The password is a pointer and a count of bytes; the size has to be given with it.
    options.password_size = 6;
    return ConvertWith(c.converter, dir, file, From::kMemory, To::kCallback, options);
  }();
  EXPECT_EQ(open.status, WP4CONV_CONVERTED) << open.messages;
  EXPECT_TRUE(open.output == Convert(example, Format::kText));
  EXPECT_EQ(open.kind, "wp4-protected");
  // The cast gives both elements the type const char*; a bare nullptr would have a type of its own
  // and the list would not compile.
  for (const char* password : {"wrong", static_cast<const char*>(nullptr)}) {
    wp4conv_options options = Options("text");
    options.password = password;
    // strlen must not be given a null pointer, so no password means size 0.
    options.password_size = password != nullptr ? std::strlen(password) : 0;
    const Call refused = ConvertWith(c.converter, dir, file, From::kMemory, To::kCallback, options);
    EXPECT_EQ(refused.status, WP4CONV_REFUSED);
    // A refusal comes before any output: the write callback was given no bytes.
    EXPECT_EQ(refused.output, "");
    EXPECT_NE(refused.messages.find(password != nullptr ? "in.wp: wrong password"
                                                        : "in.wp: password-protected"),
              std::string::npos)
        << refused.messages;
  }
}

// An output that cannot be written fails the conversion, says so, and leaves no file.
TEST(ConvLibrary, AnOutputThatCannotBeWrittenFails) {
  Converter c;
  ScratchDir dir;
  const std::string document = NamedDocument("example");
  wp4conv_input in = {};
  in.size = sizeof in;
  in.data = document.data();
  in.data_size = document.size();
  std::string messages;
  wp4conv_options options = {};
  options.size = sizeof options;
  options.message = Collect;
  options.message_context = &messages;
  // One format of plain text and one that is a packaged file, each against a callback that refuses
  // and a path that cannot be created.
  for (const char* format : {"text", "docx"}) {
    options.format = format;
    wp4conv_output refusing = {};
    refusing.size = sizeof refusing;
    refusing.write = Refuse;
    messages.clear();
    // The result may be null when the caller wants only the status.
    EXPECT_EQ(wp4conv_convert(c.converter, &in, &refusing, &options, nullptr), WP4CONV_FAILED);
    // The whole text is compared, so the failure must be reported exactly once. An output without
    // a path is called "output".
    EXPECT_EQ(messages, "output: cannot write: the write callback failed\n") << format;

    const std::string missing = dir / "no such folder/out";
    wp4conv_output file = {};
    file.size = sizeof file;
    file.path = missing.c_str();
    messages.clear();
    EXPECT_EQ(wp4conv_convert(c.converter, &in, &file, &options, nullptr), WP4CONV_FAILED);
    EXPECT_NE(messages.find("cannot create: the folder"), std::string::npos) << messages;
  }
  // Neither failure leaves a file behind in the scratch folder, not even a partial one.
  EXPECT_EQ(dir.Files(), std::vector<std::string>{});
}

// A source that fails is unreadable, and what a refused document's output callback saw is
// nothing.
TEST(ConvLibrary, ASourceThatFailsIsRefused) {
  Converter c;
  wp4conv_input in = {};
  in.size = sizeof in;
  in.read = ReadFails;
  std::string output, messages;
  wp4conv_output out = {};
  out.size = sizeof out;
  out.write = Append;
  out.write_context = &output;
  wp4conv_options options = {};
  options.size = sizeof options;
  options.message = Collect;
  options.message_context = &messages;
  // An input that cannot be read is REFUSED, whereas an output that cannot be written, in the test
  // above, is FAILED.
  EXPECT_EQ(wp4conv_convert(c.converter, &in, &out, &options, nullptr), WP4CONV_REFUSED);
  EXPECT_EQ(messages, "document: cannot read: the read callback failed\n");
  EXPECT_EQ(output, "");
}

// Arguments that do not fit are refused with a message before anything is read.
TEST(ConvLibrary, ArgumentsThatDoNotFitAreUsageErrors) {
  Converter c;
  const std::string document = "text";
  // One way of spoiling a call that is otherwise in order. The function is a plain pointer, so the
  // lambdas below can capture nothing and work only on the three structs they are given.
  struct Case {
    const char* name;
    void (*spoil)(wp4conv_input&, wp4conv_output&, wp4conv_options&);
    const char* message;
  };
  // The messages are searched for as parts of the text, so a case may give only the telling words.
  // 65537 is one more than the largest buffer allowed.
  const Case cases[] = {
      {"an unknown format",
       [](wp4conv_input&, wp4conv_output&, wp4conv_options& o) { o.format = "pdf7"; },
       "unknown format 'pdf7'; the formats are text, html, rtf, markdown (or md), docx, odt, "
       "layout, pdf, trace"},
      {"an unknown character set",
       [](wp4conv_input&, wp4conv_output&, wp4conv_options& o) { o.charset = "NO-SUCH-SET"; },
       "NO-SUCH-SET"},
      {"a buffer too large",
       [](wp4conv_input&, wp4conv_output&, wp4conv_options& o) { o.buffer_kb = 65537; },
       "the buffer size is given in kilobytes from 1 to 65536, not 65537"},
      {"two sources",
       [](wp4conv_input& i, wp4conv_output&, wp4conv_options&) { i.path = "in.wp"; },
       "more than one input"},
      {"no source",
       [](wp4conv_input& i, wp4conv_output&, wp4conv_options&) { i.data = nullptr; },
       "no input"},
      {"two outputs",
       [](wp4conv_input&, wp4conv_output& o, wp4conv_options&) { o.path = "out"; },
       "give the output as one of a path and a write callback"},
      {"an input of no size",
       [](wp4conv_input& i, wp4conv_output&, wp4conv_options&) { i.size = 0; },
       "the input or the output is missing, or its size is not set"},
  };
  for (const Case& c2 : cases) {
    wp4conv_input in = {};
    in.size = sizeof in;
    in.data = document.data();
    in.data_size = document.size();
    std::string output, messages;
    wp4conv_output out = {};
    out.size = sizeof out;
    out.write = Append;
    out.write_context = &output;
    wp4conv_options options = {};
    options.size = sizeof options;
    options.message = Collect;
    options.message_context = &messages;
    // Runs after everything has been filled in, since a later assignment would undo the spoiling;
    // the size of 0, for one, would be set right again.
    c2.spoil(in, out, options);
    wp4conv_result result = {};
    result.size = sizeof result;
    EXPECT_EQ(wp4conv_convert(c.converter, &in, &out, &options, &result), WP4CONV_USAGE)
        << c2.name;
    EXPECT_EQ(result.status, WP4CONV_USAGE) << c2.name;
    // A refused call still leaves a record that can be read, an empty string and not a null
    // pointer.
    EXPECT_STREQ(result.record, "") << c2.name;
    EXPECT_NE(messages.find(c2.message), std::string::npos) << c2.name << ": " << messages;
    EXPECT_EQ(output, "") << c2.name;
  }
  // With no converter and no result there is nowhere to report to, yet the call must return its
  // status without touching any of the pointers.
  EXPECT_EQ(wp4conv_convert(nullptr, nullptr, nullptr, nullptr, nullptr), WP4CONV_USAGE);
}

// A program built against the first interface version passes its smaller structs; one built
// against a later version passes larger ones, whose further fields this library does not
// read; a result is filled only as far as its size reaches.
TEST(ConvLibrary, StructsOfOtherVersionsAreTakenAsFarAsTheyReach) {
  Converter c;
  const std::string document = NamedDocument("example");
  // A struct as a later version might have it: today's fields first, so that a pointer to them is
  // a pointer to the whole, then fields this library does not know.
  struct LaterInput {
    wp4conv_input first;
    uint64_t more[4];
  } later = {};
  // The size of the larger struct, not of wp4conv_input: this is what tells the library that more
  // follows.
  later.first.size = sizeof later;
  later.first.data = document.data();
  later.first.data_size = document.size();
  // Values other than zero, so that the unknown fields are not simply empty; the conversion must
  // come out the same.
  std::memset(later.more, 0xAB, sizeof later.more);
  std::string output;
  wp4conv_output out = {};
  out.size = sizeof out;
  out.write = Append;
  out.write_context = &output;
  // An early, smaller result: the size and the status, then filler. The filler is as long as a
  // complete wp4conv_result, so even a full write at this address would stay inside the object.
  struct ShortResult {
    uint32_t size;
    int status;
    unsigned char beyond[sizeof(wp4conv_result)];
  } result;
  // The size ends just where the record would begin, so the status is within reach and the record
  // is not.
  result.size = offsetof(wp4conv_result, record);
  result.status = -1;
  std::memset(result.beyond, 0x5A, sizeof result.beyond);
  // Null options mean the defaults; the comparison at the end shows that the format is then text.
  EXPECT_EQ(wp4conv_convert(c.converter, &later.first, &out, nullptr,
                            reinterpret_cast<wp4conv_result*>(&result)),
            WP4CONV_CONVERTED);
  // The caller's size is left as it was, not replaced by the library's own.
  EXPECT_EQ(result.size, offsetof(wp4conv_result, record));
  EXPECT_EQ(result.status, WP4CONV_CONVERTED);
  EXPECT_EQ(result.beyond[sizeof result.beyond - 1], 0x5A);
  EXPECT_TRUE(output == Convert(document, Format::kText));
}

// identify gives --identify --json's object for the same file.
TEST(ConvLibrary, IdentifyGivesTheCommandLinesFinding) {
  Converter c;
  ScratchDir dir;
  WriteFile(dir / "in.wp", NamedDocument("example"));
  WriteFile(dir / "other", std::string("\x89PNG\r\n\x1a\n", 8) + std::string(40, 'x'));
  // "missing" is never written, so the finding for a file that cannot be opened is compared as
  // well.
  for (const char* name : {"in.wp", "other", "missing"}) {
    const std::string path = dir / name;
    const Ran cli = RunConv({"--identify", "--json", path});
    wp4conv_input in = {};
    in.size = sizeof in;
    in.path = path.c_str();
    wp4conv_result result = {};
    result.size = sizeof result;
    const int status = wp4conv_identify(c.converter, &in, nullptr, &result);
    EXPECT_EQ(status, cli.status) << name;
    // The command line ends the object with a newline; identity holds the object alone.
    EXPECT_EQ(std::string(result.identity) + "\n", cli.out) << name;
  }
  // From memory the size is the bytes given.
  const std::string document = NamedDocument("example");
  wp4conv_input in = {};
  in.size = sizeof in;
  in.data = document.data();
  in.data_size = document.size();
  wp4conv_result result = {};
  result.size = sizeof result;
  EXPECT_EQ(wp4conv_identify(c.converter, &in, nullptr, &result), WP4CONV_CONVERTED);
  EXPECT_NE(std::string(result.identity).find("\"size\":" + std::to_string(document.size())),
            std::string::npos)
      << result.identity;
  EXPECT_STREQ(result.kind, "wp4");
}

// Converters on several threads at once, each with its own buffer size, give what one gives.
TEST(ConvLibrary, ConvertersOnSeveralThreadsAtOnce) {
  const std::string document = NamedDocument("subdocuments");
  ScratchDir scratch;
  // The temporary Converter lives to the end of this statement, by which time the output has been
  // moved into the string. The document is read from memory here and through a callback in the
  // threads, which must make no difference.
  const std::string expected = ConvertWith(Converter().converter, scratch, document, From::kMemory,
                                           To::kCallback, Options("docx"))
                                   .output;
  std::vector<std::thread> threads;
  // One int for each thread, so no two threads write to the same element and no lock is needed.
  std::vector<int> wrong(4, 0);
  // The thread's number is copied into the lambda because the loop goes on changing it; the rest
  // is taken by reference and outlives the threads, which are joined below.
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      // Made inside the thread, so no converter is shared between threads.
      Converter c;
      ScratchDir dir;
      wp4conv_options options = Options("docx");
      // Buffers of 1, 21, 41 and 61 kilobytes.
      options.buffer_kb = static_cast<uint32_t>(1 + t * 20);
      for (int i = 0; i < 20; ++i) {
        const Call call =
            ConvertWith(c.converter, dir, document, From::kCallback, To::kCallback, options);
        // Adds 1 for each round with a wrong status or a different output, so the final check
        // shows which thread went wrong and how often.
        wrong[static_cast<size_t>(t)] += call.status != 0 || call.output != expected;
      }
    });
  // The counts may be read only after every thread has ended; destroying a thread that was not
  // joined would also end the program.
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong, std::vector<int>(4, 0));
}

TEST(ConvLibrary, AModuleThatCannotBeLoadedIsNamed) {
  std::string messages;
  wp4conv_setup setup = {};
  setup.size = sizeof setup;
  setup.module_path = "/no/such/libwp4filter.so";
  setup.message = Collect;
  setup.message_context = &messages;
  // Starts as a pointer that is not null and is never followed, so the null found afterwards must
  // have been put there by wp4conv_create.
  wp4conv_converter* converter = reinterpret_cast<wp4conv_converter*>(&messages);
  EXPECT_EQ(wp4conv_create(&setup, &converter), WP4CONV_FAILED);
  EXPECT_EQ(converter, nullptr);
  // There is no converter to ask afterwards, so the reason arrives through the setup's own message
  // callback.
  EXPECT_NE(messages.find("/no/such/libwp4filter.so"), std::string::npos) << messages;
}

}  // namespace
}  // namespace wp4conv::test
