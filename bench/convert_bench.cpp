// Throughput of a whole conversion run: both passes and the program file written.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "cli/log_printer.h"
#include "convert/document_file.h"
#include "convert/run.h"

namespace {

using orlix::convert::ConversionRequest;
using orlix::convert::ConvertDocument;

// 64 KB of text that still fits the calculator's 16-bit lengths.
constexpr std::size_t DOCUMENT_SIZE = 64000;

std::string Repeat(std::string_view unit) {
  std::string text;
  while (text.size() + unit.size() <= DOCUMENT_SIZE) text += unit;
  return text;
}

std::string PlainDocument() {
  return Repeat(
      "The quick brown fox jumps over the lazy dog, caf\xE9 cr\xE8me.  Then a tab\t!\r\n");
}

// About one tag every nine characters: centre, inverse, valid and invalid hex tags.
std::string TaggedDocument() {
  return Repeat("<center>Title<center>\r\nA <inverse>word<inverse> <0x41><0x4G> <0x1> x\r\n");
}

// Keeps the whole log in one string.
class KeepingSink final : public orlix::convert::ConversionSink {
 public:
  void LogAppend(std::string_view piece) override { log.append(piece); }
  void SetPos(int) override {}
  std::string log;
};

// Holds the program file in memory: the run without the file system's share.
class MemoryFile final : public orlix::convert::ProgramFile {
 public:
  bool Write(std::span<const std::uint8_t> bytes) override {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    return true;
  }
  bool Commit() override { return true; }
  void Discard() override {}

 private:
  std::vector<std::uint8_t> bytes_;
};

class MemoryOpener final : public orlix::convert::ProgramFileOpener {
 public:
  std::unique_ptr<orlix::convert::ProgramFile> Create(const std::string&) override {
    return std::make_unique<MemoryFile>();
  }
};

enum class Output { NewFile, ReplacedFile, Memory };
// Kept: in one growing string, as a program that shows it afterwards does. Printed: as
// orlix-convert prints it, to a stream (here /dev/null). Discarded: not at all.
enum class Log { Kept, Printed, Discarded };

void RunConversion(benchmark::State& state, const std::string& text, Output output, Log log) {
  const std::string folder =
      std::filesystem::temp_directory_path() / ("orlix-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const std::string path = folder + "/BENCH.8xp";
  orlix::convert::AtomicFileOpener files;
  MemoryOpener memory;
  orlix::convert::ProgramFileOpener& opener =
      output != Output::Memory ? static_cast<orlix::convert::ProgramFileOpener&>(files) : memory;
  std::FILE* devNull = std::fopen("/dev/null", "w");
  for (auto _ : state) {
    if (output == Output::NewFile) {
      // The last run's file goes away untimed: deleting it waits for its blocks to reach
      // the disk, which is the file system's time, not the conversion's.
      state.PauseTiming();
      std::filesystem::remove(path);
      state.ResumeTiming();
    }
    KeepingSink keeping;
    orlix::cli::LogPrinter printer{devNull};
    orlix::convert::NullSink null;
    orlix::convert::ConversionSink& sink =
        log == Log::Kept      ? static_cast<orlix::convert::ConversionSink&>(keeping)
        : log == Log::Printed ? static_cast<orlix::convert::ConversionSink&>(printer)
                              : null;
    benchmark::DoNotOptimize(
        ConvertDocument(ConversionRequest{text, path, folder, nullptr}, sink, opener));
    printer.Finish();
  }
  std::fclose(devNull);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  std::filesystem::remove_all(folder);
}

// The whole run: both passes, the log printed as orlix-convert prints it, the program
// file written and renamed into place, as a new file and over the file of the last run.
void BM_ConvertPlainText(benchmark::State& state) {
  RunConversion(state, PlainDocument(), Output::NewFile, Log::Printed);
}
void BM_ConvertTaggedText(benchmark::State& state) {
  RunConversion(state, TaggedDocument(), Output::NewFile, Log::Printed);
}
void BM_ConvertPlainTextReplacingTheFile(benchmark::State& state) {
  RunConversion(state, PlainDocument(), Output::ReplacedFile, Log::Printed);
}
void BM_ConvertTaggedTextReplacingTheFile(benchmark::State& state) {
  RunConversion(state, TaggedDocument(), Output::ReplacedFile, Log::Printed);
}
// The log kept in one string that grows as it comes: its growth is the sink's cost.
void BM_ConvertTaggedTextLogKept(benchmark::State& state) {
  RunConversion(state, TaggedDocument(), Output::NewFile, Log::Kept);
}
// The file written and the log thrown away: the log's share of the tagged run.
void BM_ConvertTaggedTextLogDiscarded(benchmark::State& state) {
  RunConversion(state, TaggedDocument(), Output::NewFile, Log::Discarded);
}
// The engine alone: the file kept in memory and the log thrown away, to tell the scan's
// time from the disk's and the log's.
void BM_ConvertPlainTextInMemory(benchmark::State& state) {
  RunConversion(state, PlainDocument(), Output::Memory, Log::Discarded);
}
void BM_ConvertTaggedTextInMemory(benchmark::State& state) {
  RunConversion(state, TaggedDocument(), Output::Memory, Log::Discarded);
}
// Reading a document file's bytes into the engine's text: line breaks made CR LF (a
// run between breaks at a time), UTF-8 decoded to Windows-1252.
void BM_DecodeDocument(benchmark::State& state, std::string_view lineBreak, bool utf8) {
  std::string line = utf8 ? "The quick brown fox jumps over the lazy dog, caf\xC3\xA9 cr\xC3\xA8me."
                          : "The quick brown fox jumps over the lazy dog, caf\xE9 cr\xE8me.";
  const std::string bytes = Repeat(line + std::string(lineBreak));
  for (auto _ : state) benchmark::DoNotOptimize(orlix::convert::DecodeDocument(bytes));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK_CAPTURE(BM_DecodeDocument, Windows1252CrLf, "\r\n", false);
BENCHMARK_CAPTURE(BM_DecodeDocument, Windows1252Lf, "\n", false);
BENCHMARK_CAPTURE(BM_DecodeDocument, Utf8Lf, "\n", true);

BENCHMARK(BM_ConvertPlainText)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_ConvertTaggedText)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_ConvertPlainTextReplacingTheFile)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_ConvertTaggedTextReplacingTheFile)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_ConvertTaggedTextLogKept)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_ConvertTaggedTextLogDiscarded)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_ConvertPlainTextInMemory)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_ConvertTaggedTextInMemory)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
