// Throughput of a whole conversion run: both passes and the program file written.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "convert/run.h"

namespace {

using orlix::convert::ConversionRequest;
using orlix::convert::ConvertDocument;
using orlix::convert::NullSink;

// 64 KB of text that still fits the calculator's 16-bit lengths.
constexpr std::size_t DOCUMENT_SIZE = 64000;

std::string Repeat(std::string_view unit) {
  std::string text;
  while (text.size() + unit.size() <= DOCUMENT_SIZE) text += unit;
  return text;
}

std::string PlainDocument() {
  return Repeat("The quick brown fox jumps over the lazy dog, caf\xE9 cr\xE8me.  Then a tab\t!\r\n");
}

// About one tag every nine characters: centre, inverse, valid and invalid hex tags.
std::string TaggedDocument() {
  return Repeat("<center>Title<center>\r\nA <inverse>word<inverse> <0x41><0x4G> <0x1> x\r\n");
}

void RunConversion(benchmark::State& state, const std::string& text) {
  const std::string folder = std::filesystem::temp_directory_path() /
                             ("orlix-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const std::string path = folder + "/BENCH.8xp";
  NullSink sink;
  for (auto _ : state) {
    benchmark::DoNotOptimize(ConvertDocument(ConversionRequest{text, path, folder, nullptr}, sink));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  std::filesystem::remove_all(folder);
}

void BM_ConvertPlainText(benchmark::State& state) { RunConversion(state, PlainDocument()); }
void BM_ConvertTaggedText(benchmark::State& state) { RunConversion(state, TaggedDocument()); }

BENCHMARK(BM_ConvertPlainText)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ConvertTaggedText)->Unit(benchmark::kMicrosecond);

}  // namespace
