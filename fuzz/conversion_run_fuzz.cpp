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

// A 5 x 3 24-bit BMP with a dark diagonal, so that picture tags naming "pic.bmp" load.
void WritePicture(const fs::path& path) {
  constexpr int WIDTH = 5;
  constexpr int HEIGHT = 3;
  constexpr int ROW = (WIDTH * 3 + 3) / 4 * 4;
  constexpr int SIZE = 54 + ROW * HEIGHT;
  std::vector<std::uint8_t> bmp(SIZE, 0);
  const auto put32 = [&](std::size_t at, std::uint32_t v) {
    for (int k = 0; k < 4; ++k) bmp[at + k] = static_cast<std::uint8_t>(v >> (8 * k));
  };
  bmp[0] = 'B';
  bmp[1] = 'M';
  put32(2, SIZE);
  put32(10, 54);
  put32(14, 40);
  put32(18, WIDTH);
  put32(22, HEIGHT);
  bmp[26] = 1;
  bmp[28] = 24;
  put32(34, ROW * HEIGHT);
  for (int y = 0; y < HEIGHT; ++y) {
    for (int x = 0; x < WIDTH; ++x) {
      const std::uint8_t level = x == y ? 0 : 255;
      for (int c = 0; c < 3; ++c) bmp[54 + y * ROW + x * 3 + c] = level;
    }
  }
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bmp.data()), SIZE);
}

const fs::path& Folder() {
  static const fs::path folder = [] {
    const fs::path path = fs::temp_directory_path() / ("orlix-fuzz-" + std::to_string(::getpid()));
    fs::create_directories(path);
    WritePicture(path / "pic.bmp");
    std::atexit([] {
      std::error_code ignored;
      fs::remove_all(Folder(), ignored);
    });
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

  const std::string summary =
      std::string(LoadString(ids::CONVERSION_DONE)) + " " + std::to_string(outcome.errorCount) +
      " " + std::string(LoadString(ids::ERRORS)) + ", " + std::to_string(outcome.warningCount) +
      " " + std::string(LoadString(ids::WARNINGS));
  FUZZ_CHECK(sink.log.ends_with("\r\n\r\n" + summary), "the log does not end with the summary");
  FUZZ_CHECK(sink.last == 100, "progress did not reach 100");

  if (!outcome) {
    FUZZ_CHECK(!fs::exists(program), "a failed run left a program file");
    return 0;
  }
  FUZZ_CHECK(outcome.errorCount == 0, "a run that succeeded counted errors");
  std::ifstream in(program, std::ios::binary);
  const orlix::testing::Bytes file{std::istreambuf_iterator<char>(in), {}};
  FUZZ_CHECK(file.size() == 196 + static_cast<std::size_t>(outcome.contentSize),
             "the writing pass wrote other than the sizing pass counted");
  const std::string problem = orlix::testing::CheckProgramFile(file);
  if (!problem.empty()) {
    std::fprintf(stderr, "program file: %s\n", problem.c_str());
    std::abort();
  }
  // Nothing is left beside the picture and the program file.
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(Folder())) ++entries;
  FUZZ_CHECK(entries == 2, "a temporary file was left in the folder");
  return 0;
}
