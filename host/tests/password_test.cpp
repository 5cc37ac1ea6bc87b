// Password-protected documents as a user meets them: made by the test support from the
// project's documents, converted with the password from a file, the environment or the
// terminal to exactly what the unprotected originals give, refused clearly without it, and the
// password never shown anywhere.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

#include "conv_support.h"
#include "protect.h"

namespace wp4conv::test {
namespace {

namespace fs = std::filesystem;
using wp4test::CheckOrder;
using wp4test::Doc;

// Takes and returns strings because the rest of the tests hold documents that way, while `Protect`
// works on byte vectors. Both conversions go by iterator range, so zero bytes inside a document
// survive, which a C string would cut short. The order says which byte of the 16-bit check value
// comes first; tests that leave it out get the high byte first.
std::string Protected(const std::string& document, std::string_view password,
                      CheckOrder order = CheckOrder::kHighFirst) {
  const std::vector<uint8_t> plain(document.begin(), document.end());
  const std::vector<uint8_t> file = wp4test::Protect(plain, password, order);
  return {file.begin(), file.end()};
}

// Hands a password to the in-process `Convert`, where no environment, file or terminal is
// involved. It ignores the document name it is asked about and makes a new `Secret` for each
// request, so one object can serve a whole loop of conversions.
class FixedPassword final : public PasswordSource {
 public:
  explicit FixedPassword(std::string_view password) : password_(password) {}
  Secret PasswordFor(const std::string&) override { return Secret(password_); }

 private:
  std::string password_;
};

// Sets the password for a separate run of the program through its environment. An empty argument
// still sets the variable, to nothing, which is not the same input as a default `RunOptions` that
// leaves it out; the refusal test relies on that difference.
RunOptions WithPassword(std::string password) {
  RunOptions options;
  options.environment.push_back("WP4CONV_PASSWORD=" + password);
  return options;
}

// Names as the `-t` option takes them, for the test that searches runs of the program for the
// password. The in-process test goes through `kOutputFormats` instead.
const char* const kFormats[] = {"text", "html", "rtf", "markdown", "trace"};

TEST(ConvPassword, ProtectedDocumentsConvertAsTheirOriginalsInEveryFormat) {
  // Typed in mixed case while the file below is protected with "PASS WORD": letter case must not
  // matter.
  FixedPassword password("Pass Word");
  for (const std::string& name : kDocumentNames) {
    const std::string original = NamedDocument(name);
    for (const CheckOrder order : {CheckOrder::kHighFirst, CheckOrder::kLowFirst}) {
      const std::string file = Protected(original, "PASS WORD", order);
      for (const OutputFormat& format : kOutputFormats) {
        // Fresh for each format, so that a message from one conversion cannot be taken for one
        // from the next. An intact document must leave it empty, password or not.
        std::string messages;
        EXPECT_EQ(Convert(file, format.format, &messages, &password),
                  Convert(original, format.format))
            << name << " as " << format.name;
        // Offsets in messages are the protected file's: six bytes further on.
        EXPECT_EQ(messages, name == "damaged" ? "document: the document ends inside a header "
                                                "opened at byte 77; it was never closed\n"
                                              : "")
            << name;
      }
    }
  }
}

TEST(ConvPassword, FromTheEnvironmentAFileOrNamedLinesAndOnAPipe) {
  ScratchDir dir;
  const std::string example = NamedDocument("example");
  const std::string expected = Convert(example, Format::kText);
  WriteFile(dir / "secret.wp", Protected(example, "secret"));

  const Ran fromEnvironment = RunConv({dir / "secret.wp"}, WithPassword("secret"));
  EXPECT_EQ(fromEnvironment.status, 0) << fromEnvironment.err;
  EXPECT_EQ(fromEnvironment.out, expected);

  // The CR before the newline must not become part of the password, and a second plain line must
  // not replace the first: "secret" alone opens the document.
  WriteFile(dir / "one.txt", "secret\r\nnot this one\n");
  const Ran fromFile = RunConv({"--password-file", dir / "one.txt", dir / "secret.wp"});
  EXPECT_EQ(fromFile.status, 0) << fromFile.err;
  EXPECT_EQ(fromFile.out, expected);

  // The document takes up standard input here, so the password has to come by another way, the
  // environment.
  RunOptions piped = WithPassword("secret");
  piped.input = Protected(example, "secret");
  const Ran fromPipe = RunConv({"-"}, piped);
  EXPECT_EQ(fromPipe.status, 0) << fromPipe.err;
  EXPECT_EQ(fromPipe.out, expected);
  // The passwords on a pipe, the document a file.
  const Ran passwordsPiped = RunConv({"--password-file", "-", dir / "secret.wp"}, WithInput("secret\n"));
  EXPECT_EQ(passwordsPiped.status, 0) << passwordsPiped.err;
  EXPECT_EQ(passwordsPiped.out, expected);

  // A batch: by the name as given, by the file name, and the line for all the others.
  const std::string layout = NamedDocument("layout"), columns = NamedDocument("columns");
  // Three different passwords, so a line matched to the wrong document fails instead of passing by
  // luck.
  WriteFile(dir / "a.wp", Protected(example, "alpha"));
  WriteFile(dir / "b.wp", Protected(layout, "beta"));
  WriteFile(dir / "c.wp", Protected(columns, "gamma"));
  // A name and its password are separated by a tab. b.wp is listed by its full path, a.wp by file
  // name though it is given with its folder, and c.wp matches neither and falls to "gamma". The
  // lines are not in the order of the arguments, so matching by position would fail.
  WriteFile(dir / "batch.txt", dir / "b.wp" + "\tbeta\na.wp\talpha\ngamma\n");
  const Ran batch = RunConv({"-q", "--password-file", dir / "batch.txt", "-d", dir / "out",
                             dir / "a.wp", dir / "b.wp", dir / "c.wp"});
  EXPECT_EQ(batch.status, 0) << batch.err;
  EXPECT_EQ(ReadFile(dir / "out/a.txt"), expected);
  EXPECT_EQ(ReadFile(dir / "out/b.txt"), Convert(layout, Format::kText));
  EXPECT_EQ(ReadFile(dir / "out/c.txt"), Convert(columns, Format::kText));
}

TEST(ConvPassword, MissingWrongAndEmptyPasswordsAreRefusedWithNoOutput) {
  ScratchDir dir;
  WriteFile(dir / "secret.wp", Protected(NamedDocument("example"), "secret"));
  // A file whose one line is empty counts as giving no password, so the message expected is the
  // one for a missing password, not a wrong one.
  WriteFile(dir / "empty.txt", "\n");
  WriteFile(dir / "wrong.txt", "secre\n");
  // What follows the document's path in the message; the path is put before it where it is
  // compared, since the scratch folder is known only at run time.
  const std::string missing =
      ": password-protected; give the password with --password-file or "
      "WP4CONV_PASSWORD\n";
  // "SECRETS" is one letter too long and "secre" one too short, so a comparison that stopped at
  // the shorter of the two lengths would be caught.
  const struct {
    const char* name;
    std::vector<std::string> args;
    std::string password;  // in the environment, unless empty
    std::string says;
  } cases[] = {
      {"no password", {}, "", missing},
      {"an empty password file", {"--password-file", dir / "empty.txt"}, "", missing},
      {"a wrong password", {}, "SECRETS", ": wrong password\n"},
      {"a password one letter short",
       {"--password-file", dir / "wrong.txt"},
       "",
       ": wrong password\n"},
  };
  for (const auto& c : cases) {
    // Written anew for each case, so every case starts with an existing output file that a refused
    // conversion must leave as it was.
    WriteFile(dir / "kept.txt", "kept");
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"-o", dir / "kept.txt", dir / "secret.wp"});
    // With no password in the case the variable is left out altogether; set but empty is tried
    // separately after the loop.
    const Ran run = RunConv(args, c.password.empty() ? RunOptions{} : WithPassword(c.password));
    EXPECT_EQ(run.status, 2) << c.name;
    EXPECT_EQ(run.err, dir / "secret.wp" + c.says) << c.name;
    EXPECT_EQ(ReadFile(dir / "kept.txt"), "kept") << c.name;
    // The same refusal when the output goes to a folder. That no file was left there is checked
    // once after the loop, for all the cases together.
    const Ran toDir = RunConv({"-q", "-d", dir / "out", dir / "secret.wp"},
                              c.password.empty() ? RunOptions{} : WithPassword(c.password));
    EXPECT_EQ(toDir.status, 2) << c.name;
  }
  EXPECT_FALSE(fs::exists(dir / "out/secret.txt"));
  // An empty WP4CONV_PASSWORD is none.
  EXPECT_EQ(RunConv({dir / "secret.wp"}, WithPassword("")).err, dir / "secret.wp" + missing);
  // A password file that cannot be read stops the run instead of counting as no password. The
  // reason after the colon is not compared.
  const Ran unreadable = RunConv({"--password-file", dir / "nothing.txt", dir / "secret.wp"});
  EXPECT_EQ(unreadable.status, 2);
  EXPECT_NE(unreadable.err.find("nothing.txt: cannot read the password file: "), std::string::npos)
      << unreadable.err;
}

// The check value has 16 bits: "oapaap" fits a document protected with "secret" (in either
// byte order). Deciphered with it the document does not read as WordPerfect 4.x, so it is a
// wrong password, said as one that fits the check value: no output, exit 2, and --identify
// does not say that it fits. --force converts with it all the same, as it does a protected
// document damaged in its first bytes.
TEST(ConvPassword, AWrongPasswordThatFitsTheCheckValueIsWrong) {
  ScratchDir dir;
  // Ends at the opening parenthesis because the reason inside it depends on the document; the
  // tests compare the start and the end of the message and leave the middle open.
  const std::string fits =
      ": wrong password: it fits the document's 16-bit check value, but the "
      "document does not read as WordPerfect 4.x deciphered with it (";
  for (const std::string name : {"example", "corpus"}) {
    for (const CheckOrder order : {CheckOrder::kHighFirst, CheckOrder::kLowFirst}) {
      const std::string path = dir / (name + ".wp");
      WriteFile(path, Protected(NamedDocument(name), "secret", order));
      WriteFile(dir / "kept.txt", "kept");
      const Ran wrong = RunConv({"-o", dir / "kept.txt", path}, WithPassword("oapaap"));
      EXPECT_EQ(wrong.status, 2) << name;
      EXPECT_TRUE(wrong.err.starts_with(path + fits)) << wrong.err;
      EXPECT_TRUE(wrong.err.ends_with("; --force converts it anyway\n")) << wrong.err;
      EXPECT_EQ(ReadFile(dir / "kept.txt"), "kept");
      const Ran identified = RunConv({"--identify", path}, WithPassword("oapaap"));
      EXPECT_NE(identified.out.find("; wrong password: it fits"), std::string::npos)
          << identified.out;
      EXPECT_EQ(identified.out.find("the password fits"), std::string::npos) << identified.out;
      // Status 1, not 0: forced output is delivered but not reported as a clean conversion.
      // Without `--force` the same password gives 2.
      EXPECT_EQ(RunConv({"--force", path}, WithPassword("oapaap")).status, 1) << name;
      const Ran right = RunConv({path}, WithPassword("secret"));
      EXPECT_EQ(right.status, 0) << right.err;
      EXPECT_EQ(right.out, Convert(NamedDocument(name), Format::kText)) << name;
    }
  }
  // Here the password is the right one and the document itself is at fault, yet deciphering gives
  // the same doubtful result, so the same refusal is expected. With `--force` the output must
  // equal that of the unprotected damaged document.
  const std::string damaged =
      Bytes(Doc().Text("Before ").Bytes({0xC0, 0, 0, 10, 75}).Text("After").HardReturn());
  WriteFile(dir / "damaged.wp", Protected(damaged, "secret"));
  EXPECT_TRUE(RunConv({dir / "damaged.wp"}, WithPassword("secret"))
                  .err.starts_with(dir / "damaged.wp" + fits));
  const Ran forced = RunConv({"--force", dir / "damaged.wp"}, WithPassword("secret"));
  EXPECT_EQ(forced.status, 1);
  EXPECT_EQ(forced.out, Convert(damaged, Format::kText));
}

TEST(ConvPassword, LongAndNonAsciiPasswords) {
  ScratchDir dir;
  const std::string example = NamedDocument("example");
  const std::string expected = Convert(example, Format::kText);
  // Typed in small letters against a key of 600 capitals: neither a fixed buffer nor a length
  // limit may cut it.
  const std::string longPassword(600, 'q');
  // The first two non-ASCII rows type the same UTF-8 letter against different keys, the single
  // byte 0x84 and the pair C3 A4, so more than one reading of what was typed has to be tried. The
  // last row gives the byte 0x84 itself, which is not valid UTF-8, and must be taken as it stands.
  // In the 0x84 keys the accented letter stays small while the ASCII letters around it are
  // capitals.
  const struct {
    const char* name;
    std::string protectedWith;  // the key's bytes
    std::string typed;          // what the user gives
  } cases[] = {
      {"600 letters", std::string(600, 'Q'), longPassword},
      {"IBM PC bytes, typed as UTF-8", "B\x84R", "b\u00e4r"},
      {"UTF-8 bytes, typed as UTF-8", "B\xC3\xA4R", "B\u00e4r"},
      {"IBM PC bytes, typed as they are", "B\x84R", "b\x84r"},
  };
  for (const auto& c : cases) {
    WriteFile(dir / "doc.wp", Protected(example, c.protectedWith));
    WriteFile(dir / "password.txt", c.typed + "\n");
    const Ran run = RunConv({"--password-file", dir / "password.txt", dir / "doc.wp"});
    EXPECT_EQ(run.status, 0) << c.name << ": " << run.err;
    EXPECT_EQ(run.out, expected) << c.name;
  }
}

TEST(ConvPassword, NeverInAMessageATraceOrAnOutput) {
  ScratchDir dir;
  // An unlikely string, so that finding it in an output means a leak and not a word of the
  // document.
  const std::string password = "Zebra-Quokka-42";
  WriteFile(dir / "doc.wp", Protected(NamedDocument("subdocuments"), password));
  WriteFile(dir / "password.txt", password + "\n");
  std::vector<Ran> runs;
  for (const char* format : kFormats) {
    runs.push_back(RunConv({"-t", format, "--password-file", dir / "password.txt", "-d",
                            dir / "out", dir / "doc.wp"}));
    EXPECT_EQ(runs.back().status, 0) << runs.back().err;
    runs.push_back(RunConv({"-t", format, dir / "doc.wp"}, WithPassword(password)));
    // A wrong password that contains the right one, so the search below also finds it if a refusal
    // quotes what was given.
    runs.push_back(RunConv({"-t", format, dir / "doc.wp"}, WithPassword(password + "!")));
  }
  runs.push_back(RunConv({"--identify", "--json", dir / "doc.wp"}, WithPassword(password)));
  // A password given as an argument is refused as a usage error, with a pointer to the option that
  // takes a file. The run is kept so that its message is searched too: it must not repeat the
  // argument.
  const Ran onTheCommandLine = RunConv({"--password", password, dir / "doc.wp"});
  EXPECT_EQ(onTheCommandLine.status, 64);
  EXPECT_NE(onTheCommandLine.err.find("--password-file"), std::string::npos);
  runs.push_back(onTheCommandLine);
  runs.push_back(RunConv({"--password=" + password, dir / "doc.wp"}));
  // The key may be held in capitals, so "ZEBRA-QUOKKA-42" is looked for as well. The cast to
  // unsigned char is needed because `toupper` is undefined for negative values.
  std::string upper = password;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (const Ran& run : runs)
    for (const std::string& shown : {password, upper}) {
      EXPECT_EQ(run.out.find(shown), std::string::npos) << run.out.substr(0, 200);
      EXPECT_EQ(run.err.find(shown), std::string::npos) << run.err;
    }
  for (const auto& entry : fs::directory_iterator(dir / "out")) {
    EXPECT_EQ(ReadFile(entry.path().string()).find(password), std::string::npos) << entry.path();
  }
}

// Another program that reads protected WordPerfect 4.2 documents opens the ones the tests
// make: the cipher and the check value, high byte first as WordPerfect writes it, are the
// format's own.
TEST(ConvPassword, APeerReaderOpensTheProtectedDocuments) {
  const std::string wpd2text = FindProgram("wpd2text");
  if (wpd2text.empty()) GTEST_SKIP() << "wpd2text (libwpd-tools) is not installed";
  ScratchDir dir;
  // Plain lines ending in newlines serve as the document, so the text both programs print can be
  // compared byte for byte with what was protected.
  std::string text;
  for (int i = 1; i <= 8; ++i)
    text += "Paragraph " + std::to_string(i) + " of a letter kept under a password.\n";
  WriteFile(dir / "locked.wp", Protected(text, "Open Sesame"));
  // The password differs in case from the one that protected the file, so the peer has to agree on
  // case as well as on the cipher.
  const Ran peer = RunProgram(wpd2text, {"--password", "open sesame", dir / "locked.wp"});
  EXPECT_EQ(peer.status, 0) << peer.err;
  EXPECT_EQ(peer.out, text);
  const Ran ours = RunConv({dir / "locked.wp"}, WithPassword("open sesame"));
  EXPECT_EQ(ours.status, 0) << ours.err;
  EXPECT_EQ(ours.out, text);
}

TEST(ConvPassword, AskedAtTheTerminalWithoutEcho) {
  if (!HaveTerminal()) GTEST_SKIP() << "no pseudo-terminal here";
  ScratchDir dir;
  const std::string example = NamedDocument("example");
  // Both files share one password and the terminal run is given one answer, so the second must
  // open without a new question.
  WriteFile(dir / "one.wp", Protected(example, "typed secret"));
  WriteFile(dir / "two.wp", Protected(NamedDocument("layout"), "typed secret"));
  const TerminalRun right =
      RunAtTerminal({"-q", "-d", dir / "out", dir / "one.wp", dir / "two.wp"}, "Typed Secret");
  EXPECT_EQ(right.status, 0) << right.screen;
  EXPECT_NE(right.screen.find(dir / "one.wp" + " is password-protected"), std::string::npos)
      << right.screen;
  // The answer's capitalised "Typed" is what is searched for; a match on the screen means the
  // terminal echoed it.
  EXPECT_EQ(right.screen.find("Typed"), std::string::npos) << "echoed: " << right.screen;
  EXPECT_EQ(ReadFile(dir / "out/one.txt"), Convert(example, Format::kText));
  EXPECT_EQ(ReadFile(dir / "out/two.txt"), Convert(NamedDocument("layout"), Format::kText));

  const TerminalRun wrong = RunAtTerminal({"-o", dir / "wrong.txt", dir / "one.wp"}, "guess");
  EXPECT_EQ(wrong.status, 2) << wrong.screen;
  EXPECT_NE(wrong.screen.find("one.wp: wrong password"), std::string::npos) << wrong.screen;
  EXPECT_EQ(wrong.screen.find("guess"), std::string::npos) << "echoed: " << wrong.screen;
  EXPECT_FALSE(fs::exists(dir / "wrong.txt"));

  // A protected file found beneath a folder: asked once for the run.
  fs::create_directories(dir / "tree/sub");
  // Copies at two depths, so the walk meets a protected file in a subfolder as well as in the
  // folder it was given.
  fs::copy_file(dir / "one.wp", dir / "tree/sub/one.wp");
  fs::copy_file(dir / "two.wp", dir / "tree/two.wp");
  const TerminalRun walked =
      RunAtTerminal({"-q", "-r", "-d", dir / "walked", dir / "tree"}, "typed secret");
  EXPECT_EQ(walked.status, 0) << walked.screen;
  EXPECT_NE(walked.screen.find(dir / "tree/sub/one.wp" +
                               " is password-protected (so are others; the same password is "
                               "tried). Password: "),
            std::string::npos)
      << walked.screen;
  // Files found by walking keep their path below the folder and their full name, with .txt added:
  // sub/one.wp becomes sub/one.wp.txt, where a file named on the command line became one.txt.
  EXPECT_EQ(ReadFile(dir / "walked/sub/one.wp.txt"), Convert(example, Format::kText));
  EXPECT_EQ(ReadFile(dir / "walked/two.wp.txt"), Convert(NamedDocument("layout"), Format::kText));

  // Nothing protected, nothing asked.
  WriteFile(dir / "plain.wp", example);
  // The empty answer would open nothing, and the prompt's own word "Password" must not appear on
  // the screen.
  const TerminalRun plain = RunAtTerminal({"-o", dir / "plain.txt", dir / "plain.wp"}, "");
  EXPECT_EQ(plain.status, 0) << plain.screen;
  EXPECT_EQ(plain.screen.find("Password"), std::string::npos) << plain.screen;
}

}  // namespace
}  // namespace wp4conv::test
