// Whole-process time of orlix-convert on a plain-text document, side by side with a
// minimal C++ program that reads and writes the same file: what start-up costs when no
// picture library is needed.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct Files {
  fs::path folder;
  std::string document;
  std::string output;
  Files() {
    folder = fs::temp_directory_path() / ("orlix-startup-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    document = (folder / "notes.txt").string();
    output = (folder / "NOTES.8xp").string();
    std::ofstream out(document, std::ios::binary);
    for (int line = 0; line < 200; ++line) out << "A line of plain notes for the calculator.\r\n";
  }
  ~Files() {
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }
};

const Files& TheFiles() {
  static const Files files;
  return files;
}

// Runs a program to its end with stdout and stderr going nowhere; false if it failed.
bool Run(std::vector<std::string> args) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return false;
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void BM_MinimalCopyProgram(benchmark::State& state) {
  const Files& files = TheFiles();
  for (auto _ : state) {
    if (!Run({ORLIX_MINIMAL_COPY_PATH, files.document, files.output})) {
      state.SkipWithError("the minimal program failed");
      break;
    }
  }
}

void BM_OrlixConvertPlainText(benchmark::State& state) {
  const Files& files = TheFiles();
  for (auto _ : state) {
    if (!Run({ORLIX_CONVERT_PATH, "-o", files.output, files.document})) {
      state.SkipWithError("orlix-convert failed");
      break;
    }
  }
}

BENCHMARK(BM_MinimalCopyProgram)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OrlixConvertPlainText)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
