// orlix-convert short of memory: a clear message and status 2, never an abort, and the
// old program file kept.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <filesystem>

#include "tests/support/test_support.h"

namespace orlix::cli {
namespace {

TEST(ConvertLimitsTest, TooLittleMemoryIsStatusTwoWithAMessage) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer reserves more address space than any limit allows";
#endif
  testing::TempDir dir;
  // A document that reading alone takes more than half of the address space for.
  constexpr rlim_t LIMIT = 24u << 20;
  testing::WriteBytes(dir.File("doc.txt"), std::string(LIMIT / 2, 'a'));
  const std::string program = dir.File("DOC.8xp");
  testing::WriteBytes(program, "old contents");

  int err[2];
  ASSERT_EQ(::pipe2(err, O_CLOEXEC), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::dup2(err[1], STDERR_FILENO);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, STDOUT_FILENO);
    const rlimit limit{LIMIT, LIMIT};
    ::setrlimit(RLIMIT_AS, &limit);
    ::execl(ORLIX_CONVERT_PATH, ORLIX_CONVERT_PATH, "-o", program.c_str(),
            dir.File("doc.txt").c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(err[1]);
  std::string message;
  std::array<char, 4096> chunk{};
  ssize_t got = 0;
  while ((got = ::read(err[0], chunk.data(), chunk.size())) > 0) {
    message.append(chunk.data(), static_cast<std::size_t>(got));
  }
  ::close(err[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 2);
  EXPECT_EQ(message, "orlix-convert: not enough memory to convert " + dir.File("doc.txt") + "\n");
  EXPECT_EQ(testing::ReadText(program), "old contents");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 2);
}

}  // namespace
}  // namespace orlix::cli
