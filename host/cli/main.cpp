// wp4conv: converts WordPerfect 4.x documents to text, HTML, RTF, Markdown, DOCX, ODT or a
// call trace.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>
#include <string>

#include "batch.h"
#include "charset.h"
#include "identify_command.h"
#include "lumautil.h"
#include "module.h"
#include "os.h"
#include "passwords.h"
#include "text.h"
#include "writers.h"

namespace {

using namespace wp4conv;

// Kept apart from the statuses 0 to 3 that an Outcome gives, so a script can tell a wrong command
// line from a failed document.
constexpr int kUsageError = 64;
// The read buffer the filter is given, in kilobytes: the size at which a file host stops
// gaining from larger reads (measured with the benchmark over files of many megabytes).
constexpr unsigned kDefaultBufferKb = 64;
constexpr unsigned kMaxBufferKb = 64 * 1024;
// More workers than this gain nothing on any machine wp4conv meets, and cost a thread each.
constexpr unsigned kMostJobs = 1024;

constexpr const char* kSynopsis =
    "Usage: wp4conv [-t FORMAT] [-o FILE | -d DIR [-r [--follow-links]]] [-j N] [-q]\n"
    "               [--charset NAME] [--buffer-kb N] [--module PATH] [--password-file FILE]\n"
    "               [--force] [--manifest FILE] [--skip-existing] [--sync] [--deleted]\n"
    "               [--reflow] [FILE...]\n"
    "       wp4conv --identify [--json] [--deleted] [--password-file FILE] [FILE|DIR...]\n";

constexpr const char* kExitStatuses =
    "Exit status:\n"
    "  0   every document was converted (with -r: or skipped, being of another kind)\n"
    "  1   a document has malformed function codes (reported with their offsets);\n"
    "      it was converted as far as it could be read\n"
    "  2   an input was refused (not WordPerfect 4.x, or protected by a password that was\n"
    "      not given or is wrong) or unreadable; it has no output\n"
    "  3   an output or the manifest could not be written, or the filter module could not\n"
    "      be loaded\n"
    " 64   the command line was wrong\n"
    " 129, 130, 143  stopped by SIGHUP, SIGINT (Ctrl-C) or SIGTERM: no temporary file is\n"
    "      left, completed outputs stay, the manifest holds what was done\n"
    "With several documents the status is the highest that any of them gave.\n";

// Returns the exit status as well as printing, so that main can leave with a single return
// statement wherever a check fails.
int UsageError(const std::string& problem) {
  std::fprintf(stderr, "wp4conv: %s\n%sTry 'wp4conv --help' for more.\n", problem.c_str(),
               kSynopsis);
  return kUsageError;
}

// What each option that takes a value expects, in the words of a usage error.
struct ValueWanted {
  const char* option;  // as CLI11 names it in its errors
  const char* wanted;
};
// Looked up by the long name that get_name gives. An option that takes a value but has no row here
// is still reported, as "takes a value".
constexpr ValueWanted kValuesWanted[] = {
    {"--to", "a FORMAT"},
    {"--output", "a FILE ('-' for standard output)"},
    {"--output-dir", "a DIR"},
    {"--jobs", "a number of workers"},
    {"--charset", "the NAME of a character set"},
    {"--buffer-kb", "a size in kilobytes"},
    {"--module", "the PATH of the filter module"},
    {"--password-file", "a FILE"},
    {"--manifest", "a FILE"},
};

// Our words for what CLI11 found wrong; the raw text only for what it alone knows.
std::string Reworded(const CLI::ParseError& error, const CLI::App& app) {
  // find gives npos, the largest size_t, when a character is absent, so min picks whichever
  // separator comes first: "--jobs: ..." is cut at 6 and gives "--jobs". With neither present the
  // name stays empty and no option is looked up.
  const std::string text = error.what();
  // CLI11 begins with the option's name: "--jobs: ...", "quiet was given ...".
  const size_t end = std::min(text.find(':'), text.find(' '));
  const std::string named = end == std::string::npos ? "" : text.substr(0, end);
  // CLI11 names an option with or without its dashes.
  const CLI::Option* option = nullptr;
  // Tried in turn until one matches: "quiet" is found as "--quiet" on the second pass, while
  // "--jobs" matches on the first.
  for (const char* dashes : {"", "--", "-"})
    if (option == nullptr && !named.empty())
      option = app.get_option_no_throw(dashes + named);
  if (option != nullptr) {
    const std::string name = option->get_name();
    // An empty type name marks a flag here, since each option with a value is given a type name in
    // main. So "--quiet=false" is answered with "--quiet takes no value".
    if (option->get_type_name().empty()) return name + " takes no value";
    for (const ValueWanted& value : kValuesWanted)
      if (name == value.option) return name + " takes " + value.wanted;
    return name + " takes a value";
  }
  if (dynamic_cast<const CLI::ExtrasError*>(&error) != nullptr)
    return "unexpected arguments: " + text.substr(text.find(':') + 1);
  return "wrong command line: " + text;
}

// A whole number from `low` to `high`; false when `text` is none.
bool ParseNumber(const std::string& text, unsigned low, unsigned high, unsigned& number) {
  // At most nine digits, so the value stays below 1,000,000,000 and std::stoul cannot overflow and
  // throw, even where unsigned long has 32 bits. Signs, blanks and fractions are refused, as they
  // are not digits; leading zeros are accepted, so "008" is 8.
  if (text.empty() || text.size() > 9 ||
      !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return false;
  const unsigned long value = std::stoul(text);
  if (value < low || value > high) return false;
  // Written only on success: after a false return the caller's number is as it was.
  number = static_cast<unsigned>(value);
  return true;
}

// Changes ASCII letters only, whatever the locale, and leaves the bytes of UTF-8 sequences as they
// are.
std::string Lowercase(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

std::string Uppercase(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  os::UseUtf8Arguments(argc, argv);
  os::SettleTimeZone();  // the dates of archives' and disk images' members
  CLI::App app{
      "Converts WordPerfect 4.x documents to UTF-8 text, HTML, RTF, Markdown, Word (DOCX),\n"
      "OpenDocument (ODT), or a trace of the filter's calls. FILE '-' is standard input, read\n"
      "too when no FILE is given and standard input is not a terminal."};
  app.name("wp4conv");
  app.footer(kExitStatuses);
  app.allow_extras();
  app.get_formatter()->column_width(26);

  BatchOptions options;
  std::string formatName = "text";
  std::string charset = kDefaultCharset;
  std::string jobs = "1";
  std::string bufferKbText = std::to_string(kDefaultBufferKb);
  std::string modulePath;
  std::string passwordFile;
  bool identify = false;
  bool json = false;
  bool version = false;

  const auto last = CLI::MultiOptionPolicy::TakeLast;
  app.add_option("FILE", options.inputs,
                 "documents to convert ('-' for standard input); with -r, folders too")
      ->type_name("");
  app.add_option("-t,--to", formatName, FormatNameList(", ", true))
      ->type_name("FORMAT")
      ->multi_option_policy(last);
  app.add_option("-o,--output", options.output, "write the output to FILE ('-' standard output)")
      ->type_name("FILE")
      ->multi_option_policy(last);
  app.add_option("-d,--output-dir", options.outputDir,
                 "write each output into DIR, named after its input")
      ->type_name("DIR")
      ->multi_option_policy(last);
  app.add_flag("-r,--recursive", options.recursive,
               "convert the documents in folders, archives and disk images into DIR, "
               "mirroring their trees");
  app.add_flag("--follow-links", options.followLinks,
               "with -r: follow links to files outside the folders, and to folders");
  app.add_flag("--deleted", options.deleted,
               "with -r or --identify: disk images' deleted files too, where they are whole");
  app.add_option("-j,--jobs", jobs, "convert N documents at once (0: one per processor)")
      ->type_name("N")
      ->multi_option_policy(last);
  app.add_flag("-q,--quiet", options.quiet, "no progress line and no summary");
  app.add_option("--manifest", options.manifest,
                 "add a JSON line for each input to FILE: path, size, SHA-256, outcome")
      ->type_name("FILE")
      ->multi_option_policy(last);
  app.add_flag("--skip-existing", options.skipExisting,
               "keep outputs that exist, to resume a batch");
  app.add_flag("--sync", options.settings.sync,
               "make each output durable on disk before going on (slower)");
  app.add_option("--charset", charset, "character set of codes 0x80-0xFF (an iconv name)")
      ->type_name("NAME")
      ->multi_option_policy(last);
  app.add_option("--buffer-kb", bufferKbText, "the filter's read buffer in kilobytes (default 64)")
      ->type_name("N")
      ->multi_option_policy(last);
  app.add_option("--module", modulePath, "load the filter module from PATH")
      ->type_name("PATH")
      ->multi_option_policy(last);
  app.add_option("--password-file", passwordFile,
                 "passwords: one line, or NAME<TAB>PASSWORD lines (or WP4CONV_PASSWORD)")
      ->type_name("FILE")
      ->multi_option_policy(last);
  app.add_flag("--reflow", options.settings.reflow,
               "lay the lines and pages out by WordPerfect's rules, not by the breaks the file stores");
  app.add_flag("--force", options.settings.force,
               "read every input as WordPerfect 4.x, whatever it looks like");
  app.add_flag("--identify", identify, "tell what each input (each file in a folder) is and holds; convert nothing");
  app.add_flag("--json", json, "with --identify: one JSON object a line");
  app.add_flag("--version", version, "show the version and the filter module, then exit");
  for (CLI::Option* option : app.get_options())
    if (option->get_type_name().empty()) option->disable_flag_override();

  // A password on the command line is visible to every user of the machine: refuse it
  // without repeating it.
  for (int i = 1; i < argc; ++i)
    if (std::string_view(argv[i]) == "--password" ||
        std::string_view(argv[i]).starts_with("--password="))
      return UsageError(
          "no password on the command line, where every user can read it; use --password-file "
          "FILE or the environment variable WP4CONV_PASSWORD");
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    return UsageError(Reworded(e, app));
  }
  if (!app.remaining().empty()) {
    std::string unknown;
    for (const std::string& argument : app.remaining())
      unknown += (unknown.empty() ? "'" : ", '") + Escaped(argument) + "'";
    return UsageError("unknown option " + unknown);
  }

  if (version) {
    std::printf("wp4conv %s\n", WP4CONV_VERSION);
    std::string error;
    const auto module = FilterModule::Load(modulePath, error);
    if (module != nullptr)
      std::printf("filter module %s, built %s\n", module->path().c_str(),
                  module->BuildStamp().c_str());
    else
      std::printf("%s\n", error.c_str());
    return 0;
  }

  const auto format = FormatByName(Lowercase(formatName));
  if (!format)
    return UsageError("unknown format '" + Escaped(formatName) + "'; -t takes " +
                      FormatNameList(" or ", false));
  options.settings.format = *format;
  unsigned bufferKb = 0;
  if (!ParseNumber(bufferKbText, 1, kMaxBufferKb, bufferKb))
    return UsageError("--buffer-kb takes a size in kilobytes from 1 to " +
                      std::to_string(kMaxBufferKb) + ", got '" + Escaped(bufferKbText) + "'");
  if (!ParseNumber(jobs, 0, kMostJobs, options.jobs))
    return UsageError("--jobs takes a number of workers from 0 (one per processor) to " +
                      std::to_string(kMostJobs) + ", got '" + Escaped(jobs) + "'");
  if (options.jobs == 0) options.jobs = os::ProcessorCount();

  GlyphTable glyphs;
  std::string error;
  if (!BuildGlyphTable(charset, glyphs, error)) return UsageError(error);
  options.settings.glyphs = &glyphs;
  options.charset = charset;

  if (json && !identify) return UsageError("--json goes with --identify");
  if (options.followLinks && !options.recursive) return UsageError("--follow-links goes with -r");
  if (options.deleted && !identify && !options.recursive)
    return UsageError("--deleted goes with -r or --identify");
  if (identify && (!options.manifest.empty() || options.skipExisting))
    return UsageError("--identify converts nothing: it takes no --manifest or --skip-existing");
  if (options.skipExisting && options.output.empty() && options.outputDir.empty())
    return UsageError("--skip-existing needs -o FILE or -d DIR");
  // Standard input, when it is not the terminal where a user would type a document.
  if (options.inputs.empty() && !os::StdinIsTerminal()) options.inputs.push_back("-");
  if (options.inputs.empty()) return UsageError("no input files");
  if (!passwordFile.empty() &&
      std::count(options.inputs.begin(), options.inputs.end(), "-") > 0 &&
      (passwordFile == "-" || os::IsStandardInput(passwordFile)))
    return UsageError(
        "standard input cannot hold both the passwords and a document; give --password-file "
        "another FILE, or the document as a FILE");
  PasswordBook passwords;
  if (!passwordFile.empty() && !passwords.LoadFile(passwordFile, error)) {
    std::fprintf(stderr, "wp4conv: %s: cannot read the password file: %s\n",
                 DisplayName(passwordFile).c_str(), error.c_str());
    return static_cast<int>(Outcome::kRefused);
  }
  passwords.TakeEnvironment();
  options.settings.passwords = &passwords;

  std::vector<Job> jobList;
  if (!identify && !PlanJobs(options, jobList, error)) return UsageError(error);
  // A binary format (a package): on a terminal it is noise that can drive the terminal.
  if (FormatOf(*format).binary && !identify && os::StdoutIsTerminal() &&
      std::any_of(jobList.begin(), jobList.end(), [](const Job& job) { return job.output == "-"; }))
    return UsageError(Uppercase(formatName) +
                      " is a binary file, not written to a terminal; give -o FILE or -d DIR, or "
                      "send standard output to a file or a pipe");

  const auto module = FilterModule::Load(modulePath, error);
  if (module == nullptr) {
    std::fprintf(stderr, "wp4conv: %s\n", error.c_str());
    return static_cast<int>(Outcome::kFailed);
  }
  // Host-wide, read by the filter whenever it creates a stream.
  const uint32_t bufferOption = bufferKb;
  UTSetGlobalOption(WP4_OPTION_BUFFER_KB, &bufferOption, sizeof bufferOption);

  if (identify) return static_cast<int>(IdentifyFiles(*module, options, json));
  if (os::StdinIsTerminal()) {
    // The files the run reads, those found beneath folders included.
    std::vector<std::string> toRead;
    for (const Job& job : jobList)
      if (job.skipped.empty() && job.unreadable.empty()) toRead.push_back(job.input);
    passwords.AskIfNeeded(toRead);
  }
  const Outcome outcome = RunJobs(*module, jobList, options);
  if (const int signal = os::StopRequested(); signal != 0) os::EndByStopRequest(signal);
  return static_cast<int>(outcome);
}
