// SPDX-License-Identifier: GPL-3.0-or-later
// Hostile pictures through the decoding helper: each ends in a failed load of this
// process, never in its crash or hang, and the same session decodes the next picture.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "picture/decoder.h"
#include "picture/header_size.h"
#include "tests/picture/picture_fixtures.h"
#include "tests/support/named_case.h"
#include "tests/support/test_support.h"

namespace orlix::picture {
namespace {

using testing::JpegWithManyScans;
using testing::PrintTo;

using namespace std::string_literals;
using testing::TempDir;

std::string FromBase64(std::string_view text) {
  auto value = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    return c == '+' ? 62 : c == '/' ? 63 : -1;
  };
  std::string bytes;
  std::uint32_t bits = 0;
  int count = 0;
  for (const char c : text) {
    const int v = value(c);
    if (v < 0) continue;
    bits = bits << 6 | static_cast<std::uint32_t>(v);
    count += 6;
    if (count >= 8) {
      count -= 8;
      bytes.push_back(static_cast<char>(bits >> count & 0xFF));
    }
  }
  return bytes;
}

// An 8-bit 50 x 30 grey gradient GIF as ImageMagick writes it, byte 348 changed from
// 0x2A to 0x3A: SDL2_image's GIF loader writes out of bounds and crashes on it.
const std::string CRASHING_GIF = FromBase64(
    "R0lGODlhMgAeAPQdAAAAAAkJCRISEhoaGiMjIywsLDU1NT4+"
    "PkZGRk9PT1hYWGFhYWpqanJycnt7e4SEhI2NjZWVlZ6enqen"
    "p7CwsLm5ucHBwcrKytPT09zc3OXl5e3t7fb29v///"
    "wAAAAAAACH5BAAAAAAALAAAAAAyAB4AAAX+YCeOZGmeaFpybOu+cCzP"
    "72bfeK7vfJ9rwKBwSCwaj8OMcslsOp/QaBNDrVqv2Kx2e714v+CweEwuhy3otHrNbrvf64p8Tq/b7/h8ncLv+/"
    "+AgYKDfxOG"
    "h4iJiouMjYkSkJGSk5SVlpeTEZqbnJ2en6ChnRCkpaanqKmqq6cPrq+wsbKztLWxDri5uru8vb6/"
    "uw3Cw8TFxsfIycUMzM3O"
    "z9DR0tPPC9bX2Nna29zd2Qrg4eLj5OXm5+MJ6uvs7e7v8PHtCPT19vf4+fr79wf+/"
    "wADChxIsGBAAwgTOlzIsKHDhwsLSJxI"
    "sKLFixgzViTAsaPHjyBDihz5cYDJkygqU6pcybJlSgEwY8qcSbOmzZszA+jcybOnz59Ag/YEQLSo0aNIkypdejQEADs=");

// A 325-byte PNG with gAMA, cHRM and bKGD chunks, cut in its cHRM chunk: libpng, fed by
// SDL2_image, read on past the end for ever.
const std::string CUT_PNG =
    FromBase64("iVBORw0KGgoAAAANSUhEUgAAADIAAAAeEAAAAAAbqs5jAAAABGdBTUEAALGPC/xhBQAAACBjSFJNAAB6");

struct HostileCase {
  const char* name;
  std::function<std::string()> bytes;
  LoadFailure failure;
  HelperLimits limits;
};

HelperLimits Limits(int cpuSeconds,
                    std::int64_t addressSpaceBytes = HelperLimits{}.addressSpaceBytes) {
  HelperLimits limits;
  limits.cpuSeconds = cpuSeconds;
  limits.addressSpaceBytes = addressSpaceBytes;
  return limits;
}

class HostilePictureTest : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostilePictureTest, FailsInTheHelperAndTheNextPictureStillLoads) {
  const HostileCase& c = GetParam();
  TempDir dir;
  const std::string hostile = dir.File("hostile");
  testing::WriteBytes(hostile, c.bytes());
  const std::string good = dir.File("good.png");
  ASSERT_TRUE(testing::SavePng(*testing::HalvesPicture(8, 4), good));

  const auto decoder = MakeDecoder({{}, c.limits});
  const LoadResult loaded = decoder->Load(hostile);
  EXPECT_FALSE(loaded);
  EXPECT_EQ(loaded.failure, c.failure) << loaded.detail;
  const LoadResult next = decoder->Load(good);
  ASSERT_TRUE(next) << static_cast<int>(next.failure) << " " << next.detail;
  EXPECT_EQ(next.picture->w, 8);
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, HostilePictureTest,
    ::testing::Values(
        HostileCase{
            "GifThatCrashesTheLoader", [] { return CRASHING_GIF; }, LoadFailure::DecodeFailed, {}},
        HostileCase{"CutPng", [] { return CUT_PNG; }, LoadFailure::Unsupported, {}},
        // 64 megapixels, the largest allowed, and 3,000 scans of it: a CPU bomb.
        HostileCase{"JpegWithManyScans", [] { return JpegWithManyScans(8000, 8000, 3000); },
                    LoadFailure::DecodeFailed, Limits(1)},
        // A progressive 8000 x 8000 JPEG keeps 128 MB of coefficients: more than a
        // helper allowed little beyond the pixel memory has.
        HostileCase{"JpegBeyondTheMemoryLimit", [] { return JpegWithManyScans(8000, 8000, 1); },
                    LoadFailure::DecodeFailed, Limits(5, std::int64_t{320} << 20)}),
    testing::CaseName{});

// The helper can change none of its limits, its CPU time is one picture's and a spare
// second for its whole life: a session replaces a helper that has used that second, so
// each picture of a long session still has all its time. Here ten pictures of about
// 0.4 s each under a 2 s limit, which one helper for all would not survive.
TEST(HelperLimitTest, EachPictureOfALongSessionHasItsOwnCpuTime) {
  TempDir dir;
  const std::string path = dir.File("slow.jpg");
  testing::WriteBytes(path, JpegWithManyScans(4000, 4000, 400));
  const auto decoder = MakeDecoder({{}, Limits(2)});
  for (int i = 0; i < 10; ++i) {
    const LoadResult loaded = decoder->Load(path);
    ASSERT_TRUE(loaded) << "picture " << i << ": " << static_cast<int>(loaded.failure);
    EXPECT_EQ(loaded.picture->w, 4000);
  }
}

// The same across sessions: a helper parked by one session and taken by the next (the
// editor converts again and again, one picture each time) is replaced once it has used
// its spare second there.
TEST(HelperLimitTest, EachSessionsPictureHasItsOwnCpuTimeInAParkedHelper) {
  TempDir dir;
  const std::string path = dir.File("slow.jpg");
  testing::WriteBytes(path, JpegWithManyScans(4000, 4000, 400));
  for (int i = 0; i < 10; ++i) {
    const auto decoder = MakeDecoder({{}, Limits(2)});
    const LoadResult loaded = decoder->Load(path);
    ASSERT_TRUE(loaded) << "session " << i << ": " << static_cast<int>(loaded.failure);
    EXPECT_EQ(loaded.picture->w, 4000);
  }
}

// Pictures sent ahead to the helper: one that ends it (a crash, its CPU limit) fails
// alone, and those queued behind it are decoded by the next helper.
struct AheadCase {
  const char* name;
  std::function<std::string()> bytes;
  HelperLimits limits;
};
class HostileAheadTest : public ::testing::TestWithParam<AheadCase> {};

// This process's children, from every thread's list.
std::set<pid_t> Children() {
  std::set<pid_t> children;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream list(task.path() / "children");
    for (pid_t pid = 0; list >> pid;) children.insert(pid);
  }
  return children;
}

// Waits for `pid` to end (without reaping it), for 30 s at most.
bool Ended(pid_t pid) {
  const int fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  if (fd < 0) return false;
  pollfd ended{fd, POLLIN, 0};
  const bool done = poll(&ended, 1, 30'000) == 1;
  close(fd);
  return done;
}

TEST_P(HostileAheadTest, FailsAloneAndThePicturesQueuedBehindItLoad) {
  const AheadCase& c = GetParam();
  TempDir dir;
  std::vector<std::string> paths;
  for (int i = 0; i < 12; ++i) {
    paths.push_back(dir.File("p" + std::to_string(i) + ".png"));
    ASSERT_TRUE(testing::SavePng(*testing::HalvesPicture(8 + i, 4), paths.back()));
  }
  const std::string hostile = dir.File("hostile");
  testing::WriteBytes(hostile, c.bytes());
  paths.insert(paths.begin() + 3, hostile);
  const SampleRequest request{100, 384, PictureMethod::Threshold};
  const std::set<pid_t> before = Children();
  const auto decoder = MakeDecoder({{}, c.limits});
  for (const std::string& path : paths) decoder->Expect(path, request);
  for (std::size_t i = 0; i < paths.size(); ++i) {
    const LoadResult loaded = decoder->LoadSampled(paths[i], request);
    if (i == 0) {
      // The helper that has the whole queue ends at the hostile picture before the
      // replies it sent for the two before it are read.
      std::set<pid_t> started;
      for (const pid_t pid : Children()) {
        if (!before.contains(pid)) started.insert(pid);
      }
      ASSERT_EQ(started.size(), 1u);
      ASSERT_TRUE(Ended(*started.begin()));
    }
    if (i == 3) {
      EXPECT_FALSE(loaded);
      EXPECT_EQ(loaded.failure, LoadFailure::DecodeFailed) << loaded.detail;
      continue;
    }
    ASSERT_TRUE(loaded.samples) << i << ": " << static_cast<int>(loaded.failure) << " "
                                << loaded.detail;
    EXPECT_EQ(loaded.samples->width, static_cast<int>(8 + (i < 3 ? i : i - 1))) << i;
  }
  EXPECT_EQ(testing::OpenFilesIn(dir.Path().string()), 0);
}

// Limits of their own, so that no helper parked by another test is taken.
INSTANTIATE_TEST_SUITE_P(
    Pictures, HostileAheadTest,
    ::testing::Values(AheadCase{"GifThatCrashesTheLoader", [] { return CRASHING_GIF; }, Limits(3)},
                      AheadCase{"JpegWithManyScans",
                                [] { return JpegWithManyScans(8000, 8000, 3000); },
                                Limits(1, std::int64_t{1100} << 20)}),
    testing::CaseName{});

// Pictures queued in a helper each have a picture's CPU time too: a helper whose reply
// shows it has used its spare second is replaced at once, and what was queued in it goes
// to the next. Here 16 pictures of about 0.3 s each under a 1 s limit, all sent at once:
// one helper would end within seven of them.
TEST(HelperLimitTest, EachPictureSentAheadHasItsOwnCpuTime) {
  TempDir dir;
  std::vector<std::string> paths;
  const std::string slow = JpegWithManyScans(4000, 3000, 400);
  for (int i = 0; i < 16; ++i) {
    paths.push_back(dir.File("slow" + std::to_string(i) + ".jpg"));
    testing::WriteBytes(paths.back(), slow);
  }
  const SampleRequest request{10, 384, PictureMethod::Threshold};
  const auto decoder = MakeDecoder({{}, Limits(1)});
  for (const std::string& path : paths) decoder->Expect(path, request);
  for (std::size_t i = 0; i < paths.size(); ++i) {
    const LoadResult loaded = decoder->LoadSampled(paths[i], request);
    ASSERT_TRUE(loaded.samples) << "picture " << i << ": " << static_cast<int>(loaded.failure);
    EXPECT_EQ(loaded.samples->width, 4000);
  }
}

// The time a picture may take runs for each picture from when the helper can begin it,
// not from when it was sent: a queue of pictures that together take longer than that
// time all load, and one that alone takes longer fails, the ones behind it loading.
// Here twelve pictures of about 0.15 s each, a CPU bomb, then three more, all sent at
// once under a 1 s limit.
TEST(HelperLimitTest, EachPictureSentAheadHasItsOwnTime) {
  TempDir dir;
  const std::string quick = JpegWithManyScans(4000, 1500, 400);
  std::vector<std::string> paths;
  for (int i = 0; i < 15; ++i) {
    paths.push_back(dir.File("quick" + std::to_string(i) + ".jpg"));
    testing::WriteBytes(paths.back(), quick);
  }
  constexpr std::size_t BOMB = 12;
  paths.insert(paths.begin() + BOMB, dir.File("bomb.jpg"));
  testing::WriteBytes(paths[BOMB], JpegWithManyScans(8000, 8000, 3000));
  HelperLimits limits = Limits(600);
  limits.timeoutMilliseconds = 1000;
  const SampleRequest request{10, 384, PictureMethod::Threshold};
  const auto decoder = MakeDecoder({{}, limits});
  for (const std::string& path : paths) decoder->Expect(path, request);
  for (std::size_t i = 0; i < paths.size(); ++i) {
    const LoadResult loaded = decoder->LoadSampled(paths[i], request);
    if (i == BOMB) {
      EXPECT_EQ(loaded.failure, LoadFailure::DecodeFailed);
      continue;
    }
    ASSERT_TRUE(loaded.samples) << "picture " << i << ": " << static_cast<int>(loaded.failure);
    EXPECT_EQ(loaded.samples->width, 4000);
  }
}

// Files of the formats SDL2_image reads but this program does not: refused from their
// first bytes, without a helper (this session has none to start).
TEST(HelperTypeTest, OtherFormatsAreRefusedWithoutDecoding) {
  TempDir dir;
  struct Case {
    const char* name;
    std::string bytes;
  };
  const Case cases[] = {
      // An LBM with nPlanes 255: SDL2_image writes past its buffer.
      {"lbm",
       FromBase64("Rk9STQAAAD5JTEJNQk1IRAAAABQAEAAEAAAAAP8AAAAAAAEBABAABENNQVAAAAAGAAAA////Qk9E"
                  "WQAAAAjwD/AP8A/wDw==")},
      {"xpm", "/* XPM */\nstatic char *x[] = {\"2 2 1 1\", \". c #000000\", \"..\", \"..\"};\n"},
      {"xcf", "gimp xcf v011\0\0\0\x02\0\0\0\x02"s + std::string(40, '\0')},
      {"tga", "\0\0\x02"s + std::string(9, '\0') + "\x02\0\x02\0\x18\0"s + std::string(12, '\0')},
      {"svg", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"8000\" height=\"8000\"/>"},
  };
  const auto decoder = MakeDecoder({dir.File("no-helper"), {}});
  for (const Case& c : cases) {
    const std::string path = dir.File(std::string("picture.") + c.name);
    testing::WriteBytes(path, c.bytes);
    EXPECT_EQ(decoder->Load(path).failure, LoadFailure::Unsupported) << c.name;
  }
}

TEST(HelperStartTest, AHelperThatCanNotStartFailsEveryLoadWithItsReason) {
  TempDir dir;
  const std::string path = dir.File("a.png");
  ASSERT_TRUE(testing::SavePng(*testing::HalvesPicture(8, 4), path));
  for (const std::string& helper : {dir.File("no-helper"), "/bin/true"s, "/bin/false"s}) {
    const auto decoder = MakeDecoder({helper, {}});
    for (int i = 0; i < 2; ++i) {
      const LoadResult loaded = decoder->Load(path);
      EXPECT_EQ(loaded.failure, LoadFailure::LibraryMissing) << helper;
      EXPECT_NE(loaded.detail.find(helper), std::string::npos) << loaded.detail;
    }
    // A missing file is still told apart.
    EXPECT_EQ(decoder->Load(dir.File("none.png")).failure, LoadFailure::NotFound);
  }
}

TEST(HelperStartTest, AMissingHelperIsNamedForWhatItIs) {
  TempDir dir;
  const std::string path = dir.File("a.png");
  ASSERT_TRUE(testing::SavePng(*testing::HalvesPicture(8, 4), path));
  const std::string helper = dir.File("no-helper");
  const LoadResult loaded = MakeDecoder({helper, {}})->Load(path);
  EXPECT_EQ(loaded.failure, LoadFailure::LibraryMissing);
  EXPECT_EQ(loaded.detail, "The picture decoder " + helper + " is missing: reinstall");
}

TEST(HelperStartTest, TheBuiltHelperIsFoundFromTheBuildTree) {
  const std::string helper = HelperPath();
  EXPECT_NE(helper.find("/orlix-picture-helper"), std::string::npos) << helper;
  EXPECT_EQ(access(helper.c_str(), X_OK), 0) << helper;
}

}  // namespace
}  // namespace orlix::picture
