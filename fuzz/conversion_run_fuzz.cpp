// The whole conversion run on arbitrary document text, writing into a temporary folder.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "convert/run.h"
#include "convert/sink.h"
#include "fuzz/fuzz_check.h"
#include "resources/string_table.h"
#include "tests/support/program_file_check.h"

namespace {

namespace fs = std::filesystem;
using orlix::resources::LoadString;
namespace ids = orlix::resources::ids;

class KeepingSink final : public orlix::convert::ConversionSink {
 public:
  void LogAppend(std::string_view piece) override { log.append(piece); }
  void SetPos(int position) override {
    FUZZ_CHECK(position >= last && position <= 100, "progress went back or past 100");
    last = position;
  }
  std::string log;
  int last = 0;
};

const fs::path& Folder() {
  static const fs::path folder = [] {
    const fs::path path = fs::temp_directory_path() / ("orlix-fuzz-" + std::to_string(::getpid()));
    fs::create_directories(path);
    std::atexit([] { std::error_code ignored; fs::remove_all(Folder(), ignored); });
    return path;
  }();
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string program = (Folder() / "FUZZ.8xp").string();
  std::error_code ignored;
  fs::remove(program, ignored);

  KeepingSink sink;
  const std::string text(reinterpret_cast<const char*>(data), size);
  const auto outcome = orlix::convert::ConvertDocument({text, program, Folder().string()}, sink);

  const std::string summary = std::string(LoadString(ids::CONVERSION_DONE)) + " " +
                              std::to_string(outcome.errorCount) + " " +
                              std::string(LoadString(ids::ERRORS)) + ", " +
                              std::to_string(outcome.warningCount) + " " +
                              std::string(LoadString(ids::WARNINGS));
  FUZZ_CHECK(sink.log.ends_with("\r\n\r\n" + summary), "the log does not end with the summary");
  FUZZ_CHECK(sink.last == 100, "progress did not reach 100");

  if (!outcome) {
    FUZZ_CHECK(!fs::exists(program), "a failed run left a program file");
    return 0;
  }
  std::ifstream in(program, std::ios::binary);
  const orlix::testing::Bytes file{std::istreambuf_iterator<char>(in), {}};
  FUZZ_CHECK(file.size() == 196 + static_cast<std::size_t>(outcome.contentSize),
             "the writing pass wrote other than the sizing pass counted");
  const std::string problem = orlix::testing::CheckProgramFile(file);
  if (!problem.empty()) {
    std::fprintf(stderr, "program file: %s\n", problem.c_str());
    std::abort();
  }
  // Nothing is left beside the program file.
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(Folder())) ++entries;
  FUZZ_CHECK(entries == 1, "a temporary file was left in the folder");
  return 0;
}
