// SPDX-License-Identifier: GPL-3.0-or-later
// orlix-convert: converts one document and prints its log.

#include <atomic>
#include <csignal>
#include <cstdio>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "cli/convert_command.h"
#include "cli/log_printer.h"
#include "cli/options.h"
#include "convert/process_setup.h"
#include "convert/reader_file.h"
#include "resources/version.h"

namespace {

// Set by SIGINT and SIGTERM; the run stops at its next piece of text or picture.
std::atomic<bool> cancelRequested{false};
volatile std::sig_atomic_t cancelSignal = 0;
static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler stores to it");

extern "C" void RequestCancel(int signal) {
  cancelSignal = signal;
  cancelRequested.store(true);
}

// The first SIGINT or SIGTERM cancels the run, which then removes its temporary file and
// logs why; a second one ends the process the default way, should the run not stop.
void CancelOnSignals() {
  struct sigaction action {};
  action.sa_handler = RequestCancel;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART | SA_RESETHAND;
  ::sigaction(SIGINT, &action, nullptr);
  ::sigaction(SIGTERM, &action, nullptr);
}

// The shell's status for a process ended by `signal`.
int CancelledStatus() {
  return 128 + (cancelSignal != 0 ? static_cast<int>(cancelSignal) : SIGINT);
}

// Running out of memory before or after the conversion ends with this message and
// status 2; the program file is not touched.
int OutOfMemory(const std::string& document) {
  std::fprintf(stderr, "orlix-convert: %s\n", orlix::cli::OutOfMemoryMessage(document).c_str());
  return 2;
}

// The log on stdout, messages and notes on stderr.
class PrintingFront final : public orlix::cli::ConversionFront {
 public:
  orlix::convert::ConversionSink& Log() override { return printer_; }
  bool FinishLog() override { return printer_.Finish(); }
  void Message(std::string_view text) override {
    std::fprintf(stderr, "orlix-convert: %.*s\n", static_cast<int>(text.size()), text.data());
  }
  void Note(std::string_view text) override {
    std::fprintf(stderr, "%.*s\n", static_cast<int>(text.size()), text.data());
  }
  void BundleLine(std::string_view line) override {
    std::printf("%.*s\n", static_cast<int>(line.size()), line.data());
  }

 private:
  orlix::cli::LogPrinter printer_{stdout};
};

int Main(int argc, char** argv) {
  using namespace orlix;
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
    std::printf("%s, bundling the %s\n", resources::CONVERT_VERSION,
                convert::ReaderVersionText().c_str());
    return 0;
  }

  PrintingFront front;
  const cli::ConversionEnd end = cli::RunConversion(options, front, &cancelRequested);
  if (end.cancelled) return CancelledStatus();
  if (end.status != 0 || !options.send) return end.status;
  std::fflush(stdout);
  return cli::SendFiles(end.written, options.sendOptions, "orlix-convert", stderr);
}

}  // namespace

int main(int argc, char** argv) {
  orlix::convert::PrepareProcessForFileWriting();
  CancelOnSignals();
  try {
    return Main(argc, argv);
  } catch (const std::bad_alloc&) {
    return OutOfMemory("the document");
  }
}
