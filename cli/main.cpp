// orlix-convert: converts one document and prints its log.

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/log_printer.h"
#include "cli/options.h"
#include "convert/document_file.h"
#include "convert/process_setup.h"
#include "convert/run.h"

namespace {

std::string CurrentDirectory() {
  std::error_code error;
  std::string dir = std::filesystem::current_path(error).string();
  return error ? std::string(".") : dir;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace orlix;
  convert::PrepareProcessForFileWriting();
  const std::vector<std::string> args(argv + 1, argv + argc);
  const cli::ParseResult parsed = cli::ParseOptions(args);
  if (!parsed) {
    std::fprintf(stderr, "orlix-convert: %s (try --help)\n", parsed.error.c_str());
    return 2;
  }
  const cli::Options& options = parsed.options;
  if (options.help) {
    std::fputs(cli::USAGE, stdout);
    return 0;
  }
  if (options.version) {
    std::puts("orlix-convert 1.0.0");
    return 0;
  }

  convert::ReadResult read = convert::ReadDocumentFile(options.document);
  if (!read) {
    std::fprintf(stderr, "orlix-convert: cannot read %s: %s\n", options.document.c_str(),
                 read.error.c_str());
    return 2;
  }

  std::atomic<bool> cutWords{options.cutWords};
  convert::ConversionRequest request;
  request.text = std::move(read.document.text);
  // A path given with -o is taken as it is, even an empty one (which can't be created).
  request.programPath = options.programPath.value_or(cli::DefaultProgramPath(options.document));
  request.startDir = options.startDir.empty() ? CurrentDirectory() : options.startDir;
  request.cutWords = &cutWords;

  const std::string programPath = request.programPath;
  cli::LogPrinter printer{stdout};
  const convert::ConversionOutcome outcome = convert::ConvertDocument(std::move(request), printer);
  if (!printer.Finish()) std::fputs("orlix-convert: cannot print the log\n", stderr);
  if (outcome.errorCount != 0) return 1;
  if (!options.send) return 0;
  std::fflush(stdout);
  return cli::SendFiles({programPath}, options.sendOptions, "orlix-convert", stderr);
}
