// wp4conv: converts WordPerfect 4.x documents to text, HTML, RTF, Markdown, DOCX, ODT or a
// call trace.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <string>

#include "batch.h"
#include "charset.h"
#include "identify_command.h"
#include "lumautil.h"
#include "module.h"
#include "os.h"
#include "passwords.h"
#include "writers.h"

namespace {

using namespace wp4conv;

constexpr int kUsageError = 64;
// The read buffer the filter is given, in kilobytes: the size at which a file host stops
// gaining from larger reads (measured with the benchmark over files of many megabytes).
constexpr unsigned kDefaultBufferKb = 64;
constexpr unsigned kMaxBufferKb = 64 * 1024;

constexpr const char* kSynopsis =
    "Usage: wp4conv [-t FORMAT] [-o FILE | -d DIR] [-j N] [-q] [--charset NAME]\n"
    "               [--buffer-kb N] [--module PATH] [--password-file FILE] [--force] FILE...\n"
    "       wp4conv --identify [--json] [--password-file FILE] FILE...\n";

constexpr const char* kExitStatuses =
    "Exit status:\n"
    "  0   every document was converted\n"
    "  1   a document has malformed function codes (reported with their offsets);\n"
    "      it was converted as far as it could be read\n"
    "  2   an input was refused (not WordPerfect 4.x, or protected by a password that was\n"
    "      not given or is wrong) or unreadable; it has no output\n"
    "  3   an output could not be written, or the filter module could not be loaded\n"
    " 64   the command line was wrong\n"
    "With several documents the status is the highest that any of them gave.\n";

int UsageError(const std::string& problem) {
  std::fprintf(stderr, "wp4conv: %s\n%sTry 'wp4conv --help' for more.\n", problem.c_str(),
               kSynopsis);
  return kUsageError;
}

}  // namespace

int main(int argc, char** argv) {
  os::UseUtf8Arguments(argc, argv);
  CLI::App app{
      "Converts WordPerfect 4.x documents to UTF-8 text, HTML, RTF, Markdown, Word (DOCX),\n"
      "OpenDocument (ODT), or a trace of the filter's calls. FILE '-' is standard input."};
  app.name("wp4conv");
  app.footer(kExitStatuses);

  BatchOptions options;
  std::string formatName = "text";
  std::string charset = kDefaultCharset;
  unsigned bufferKb = kDefaultBufferKb;
  std::string modulePath;
  std::string passwordFile;
  bool identify = false;
  bool json = false;
  bool version = false;

  app.add_option("FILE", options.inputs, "documents to convert ('-' for standard input)");
  app.add_option("-t,--to", formatName,
                 "text (the default), html, rtf, markdown (or md), docx, odt, trace");
  app.add_option("-o,--output", options.output, "write the output to FILE ('-' standard output)")
      ->type_name("FILE");
  app.add_option("-d,--output-dir", options.outputDir,
                 "write each output into DIR, named after its input")
      ->type_name("DIR");
  app.add_option("-j,--jobs", options.jobs, "convert N documents at once (0: one per processor)")
      ->type_name("N");
  app.add_flag("-q,--quiet", options.quiet, "no progress line and no summary");
  app.add_option("--charset", charset, "character set of codes 0x80-0xFF (an iconv name)")
      ->type_name("NAME");
  app.add_option("--buffer-kb", bufferKb, "the filter's read buffer in kilobytes (default 64)")
      ->type_name("N");
  app.add_option("--module", modulePath, "load the filter module from PATH")->type_name("PATH");
  app.add_option("--password-file", passwordFile,
                 "passwords of protected documents: the first line, or NAME<TAB>PASSWORD lines "
                 "(also: WP4CONV_PASSWORD, or asked at the terminal)")
      ->type_name("FILE");
  app.add_flag("--force", options.settings.force,
               "read every input as WordPerfect 4.x, whatever it looks like");
  app.add_flag("--identify", identify, "tell what each input is and holds; convert nothing");
  app.add_flag("--json", json, "with --identify: one JSON object a line");
  app.add_flag("--version", version, "show the version and the filter module, then exit");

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
    return UsageError(e.what());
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

  const auto format = FormatByName(formatName);
  if (!format) return UsageError("unknown format '" + formatName + "'");
  options.settings.format = *format;
  if (bufferKb < 1 || bufferKb > kMaxBufferKb)
    return UsageError("--buffer-kb takes 1 to " + std::to_string(kMaxBufferKb));
  if (options.jobs == 0) options.jobs = os::ProcessorCount();

  GlyphTable glyphs;
  std::string error;
  if (!BuildGlyphTable(charset, glyphs, error)) return UsageError(error);
  options.settings.glyphs = &glyphs;

  if (json && !identify) return UsageError("--json goes with --identify");
  if (options.inputs.empty()) return UsageError("no input files");
  PasswordBook passwords;
  if (!passwordFile.empty() && !passwords.LoadFile(passwordFile, error)) {
    std::fprintf(stderr, "wp4conv: %s: cannot read the password file: %s\n",
                 DisplayName(passwordFile).c_str(), error.c_str());
    return static_cast<int>(Outcome::kRefused);
  }
  passwords.TakeEnvironment();
  options.settings.passwords = &passwords;

  std::vector<Job> jobs;
  if (!identify && !PlanJobs(options, jobs, error)) return UsageError(error);

  const auto module = FilterModule::Load(modulePath, error);
  if (module == nullptr) {
    std::fprintf(stderr, "wp4conv: %s\n", error.c_str());
    return static_cast<int>(Outcome::kFailed);
  }
  // Host-wide, read by the filter whenever it creates a stream.
  const uint32_t bufferOption = bufferKb;
  UTSetGlobalOption(WP4_OPTION_BUFFER_KB, &bufferOption, sizeof bufferOption);

  if (identify)
    return static_cast<int>(IdentifyFiles(*module, options.inputs, options.settings, json));
  if (os::StdinIsTerminal()) passwords.AskIfNeeded(options.inputs);
  return static_cast<int>(RunJobs(*module, jobs, options));
}
