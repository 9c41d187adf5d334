// SPDX-License-Identifier: GPL-3.0-or-later
// The helper's sandbox seen from inside, by a probe preloaded in place of the BMP
// decoder's entry point (tests/picture/helper_probe.cpp), as a picture that took over
// the decoder would act: it signals no other process, changes none of its limits,
// starts no process (threads of its own only), and runs without privileges.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "picture/decoder.h"
#include "tests/picture/picture_fixtures.h"
#include "tests/support/test_support.h"

namespace orlix::picture {
namespace {

// The first line of `file` that starts with `key`, without it.
std::string StatusField(const std::filesystem::path& file, const std::string& key) {
  std::ifstream status(file);
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with(key)) return line.substr(key.size());
  }
  return {};
}

// The helper this process started that is running now.
pid_t RunningHelper() {
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    if (StatusField(entry.path() / "status", "PPid:\t") == std::to_string(::getpid()) &&
        StatusField(entry.path() / "status", "Name:\t").starts_with("orlix-picture")) {
      return std::stoi(name);
    }
  }
  return -1;
}

class SandboxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(testing::SaveBmp(*testing::HalvesPicture(8, 4), dir_.File("a.bmp")));
  }
  // A session whose helper has the probe in place of the BMP decoder, trying `mode`.
  std::unique_ptr<PictureDecoder> ProbingDecoder(const char* mode, int session) {
    ::setenv("LD_PRELOAD", ORLIX_HELPER_PROBE, 1);
    ::setenv("ORLIX_PROBE", mode, 1);
    ::setenv("ORLIX_PROBE_VICTIM", std::to_string(::getpid()).c_str(), 1);
    DecoderOptions options;
    // Limits of its own, so that no helper parked by another session is taken.
    options.limits.cpuSeconds = 10 + session;
    return MakeDecoder(options);
  }
  void TearDown() override {
    for (const char* name : {"LD_PRELOAD", "ORLIX_PROBE", "ORLIX_PROBE_VICTIM"}) ::unsetenv(name);
  }

  testing::TempDir dir_;
};

TEST_F(SandboxTest, ACompromisedDecoderIsEndedWhenItTriesToSignalOthersLiftItsLimitsOrFork) {
  struct Case {
    const char* name;
    const char* mode;
  };
  const Case cases[] = {
      {"tgkill to another process", "signal-other"},
      {"tkill to another thread", "tkill-other"},
      {"kill of another process", "kill-other"},
      {"prlimit64 of its CPU time", "raise-cpu"},
      {"setrlimit of its CPU time", "setrlimit"},
      {"fork", "fork"},
      {"vfork", "vfork"},
      {"clone of a new process", "clone-process"},
      {"clone of a process sharing memory, not a thread", "clone-shared-process"},
  };
  int session = 0;
  for (const Case& c : cases) {
    const auto decoder = ProbingDecoder(c.mode, ++session);
    const LoadResult loaded = decoder->Load(dir_.File("a.bmp"));
    EXPECT_EQ(loaded.failure, LoadFailure::DecodeFailed) << c.name << ": " << loaded.detail;
  }
}

// Threads of its own are what the filter lets the helper start: a thread runs and is
// joined, and clone3 (whose flags the filter can't see) is answered as unknown, so that
// glibc falls back to clone, with the helper running on.
TEST_F(SandboxTest, TheHelperMayStartThreadsOfItsOwnThroughCloneOnly) {
  struct Case {
    const char* name;
    const char* mode;
    const char* detail;
  };
  const Case cases[] = {
      {"a thread started and joined", "thread", "probe thread returned 1"},
      {"clone3 answered ENOSYS", "clone3", "probe clone3 returned -38"},
  };
  int session = 20;
  for (const Case& c : cases) {
    const auto decoder = ProbingDecoder(c.mode, ++session);
    const LoadResult loaded = decoder->Load(dir_.File("a.bmp"));
    EXPECT_EQ(loaded.failure, LoadFailure::Unsupported) << c.name << ": " << loaded.detail;
    EXPECT_EQ(loaded.detail, c.detail) << c.name;
  }
}

// The filter still lets the helper signal itself, as abort() does, and the helper
// runs on: it is the probe that ran, and it ran without privileges.
TEST_F(SandboxTest, TheProbeRunsInAHelperWithoutPrivilegesThatMaySignalItself) {
  const auto decoder = ProbingDecoder("signal-self", 0);
  const LoadResult loaded = decoder->Load(dir_.File("a.bmp"));
  EXPECT_EQ(loaded.failure, LoadFailure::Unsupported);
  EXPECT_EQ(loaded.detail, "probe signal-self returned 0");

  const pid_t helper = RunningHelper();
  ASSERT_GT(helper, 0) << "the helper did not stay";
  const std::filesystem::path status = "/proc/" + std::to_string(helper) + "/status";
  for (const char* set : {"CapInh:\t", "CapPrm:\t", "CapEff:\t", "CapBnd:\t", "CapAmb:\t"}) {
    EXPECT_EQ(StatusField(status, set), "0000000000000000") << set;
  }
  EXPECT_EQ(StatusField(status, "NoNewPrivs:\t"), "1");
  if (::geteuid() == 0) {
    // Real, effective, saved and file-system ids: none is root's.
    for (const char* ids : {"Uid:\t", "Gid:\t"}) {
      std::istringstream fields(StatusField(status, ids));
      int count = 0;
      for (long id = 0; fields >> id; ++count) EXPECT_NE(id, 0) << ids;
      EXPECT_EQ(count, 4) << ids;
    }
    std::istringstream groups(StatusField(status, "Groups:\t"));
    std::string group;
    EXPECT_FALSE(groups >> group) << "still in group " << group;
  }
}

}  // namespace
}  // namespace orlix::picture
