// SPDX-License-Identifier: GPL-3.0-or-later
// Cancelling a conversion: wherever the request comes, the run stops at its next piece of
// text or picture, leaves no file behind, keeps an existing program file and says why.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "convert/run.h"
#include "picture/decoder.h"
#include "tests/picture/picture_fixtures.h"
#include "tests/support/named_case.h"
#include "tests/support/test_support.h"

namespace orlix::convert {
namespace {

using testing::PrintTo;
using namespace std::chrono_literals;
using testing::Bytes;
using testing::LogLines;
using testing::ToBytes;

constexpr auto PATIENCE = 30s;

// Decodes through the shared decoder and counts the loads. The load numbered `holdAt`
// waits, once it has been counted, until Release() (or PATIENCE passes), so that a test
// can act while a decode is under way.
class HoldingDecoder final : public picture::PictureDecoder {
 public:
  explicit HoldingDecoder(int holdAt) : holdAt_(holdAt) {}

  picture::LoadResult Load(const std::string& path) override {
    std::unique_lock lock(mutex_);
    const int load = ++loads_;
    changed_.notify_all();
    if (load == holdAt_) changed_.wait_for(lock, PATIENCE, [&] { return released_; });
    lock.unlock();
    return picture::SharedDecoder().Load(path);
  }
  picture::GetRgbFunction GetRgb() override { return picture::SharedDecoder().GetRgb(); }

  bool WaitForLoad(int load) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, PATIENCE, [&] { return loads_ >= load; });
  }
  void Release() {
    const std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }
  int Loads() {
    const std::lock_guard lock(mutex_);
    return loads_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int holdAt_;
  int loads_ = 0;
  bool released_ = false;
};

// Records like RecordingSink and sets the cancel flag when the progress reaches a
// position: a request that comes while the writing pass runs.
class CancellingSink final : public ConversionSink {
 public:
  CancellingSink(std::atomic<bool>& cancel, int atPosition)
      : cancel_(cancel), atPosition_(atPosition) {}
  void LogAppend(std::string_view piece) override { recorded.LogAppend(piece); }
  void SetPos(int position) override {
    recorded.SetPos(position);
    if (position == atPosition_) cancel_.store(true);
  }
  testing::RecordingSink recorded;

 private:
  std::atomic<bool>& cancel_;
  int atPosition_;
};

enum class When { BeforeTheRun, DuringADecode, InTheWritingPass };

struct CancelCase {
  const char* name;
  When when;
  int pictures;     // distinct picture files, each named once
  int loadsAtMost;  // decodes the run may start before it stops
};

class CancelTest : public ::testing::TestWithParam<CancelCase> {
 protected:
  void SetUp() override {
    // Large enough that decoding them all takes a while; each file its own picture.
    const auto picture = testing::HalvesPicture(1600, 1200);
    ASSERT_TRUE(picture && testing::SaveBmp(*picture, dir_.File("p0.bmp")));
    for (int i = 1; i < GetParam().pictures; ++i) {
      std::filesystem::copy_file(dir_.File("p0.bmp"), dir_.File("p" + std::to_string(i) + ".bmp"));
    }
    testing::WriteBytes(dir_.File("OLD.8xp"), "old contents");
  }

  std::string Document() const {
    std::string text = "Some text\r\n";
    for (int i = 0; i < GetParam().pictures; ++i) {
      text += "<IMG:p" + std::to_string(i) + ".bmp:100%:384>\r\nMore text\r\n";
    }
    return text;
  }

  // Everything in the folder but the pictures.
  std::vector<std::string> OtherFiles() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.Path())) {
      const std::string name = entry.path().filename().string();
      if (!name.ends_with(".bmp")) names.push_back(name);
    }
    return names;
  }

  testing::TempDir dir_;
};

TEST_P(CancelTest, StopsKeepsTheOldFileAndSaysWhy) {
  const CancelCase& c = GetParam();
  std::atomic<bool> cancel{c.when == When::BeforeTheRun};
  HoldingDecoder decoder(c.when == When::DuringADecode ? 2 : 0);
  CancellingSink sink(cancel, c.when == When::InTheWritingPass ? 65 : -1);
  ConversionRequest request;
  request.text = Document();
  request.programPath = dir_.File("OLD.8xp");
  request.startDir = dir_.Path().string();
  request.pictureDecoder = &decoder;
  request.cancel = &cancel;

  // The request comes from another thread while this one runs the conversion (and its
  // decodes: SDL keeps per-thread state that a short-lived thread would leave behind).
  std::thread canceller;
  if (c.when == When::DuringADecode) {
    canceller = std::thread([&] {
      // The second picture is being decoded when the request comes.
      EXPECT_TRUE(decoder.WaitForLoad(2));
      cancel.store(true);
      decoder.Release();
    });
  }
  const ConversionOutcome outcome = ConvertDocument(std::move(request), sink);
  if (canceller.joinable()) canceller.join();

  EXPECT_TRUE(outcome.cancelled);
  EXPECT_EQ(outcome.errorCount, 1);
  EXPECT_LE(decoder.Loads(), c.loadsAtMost);
  EXPECT_EQ(testing::ReadBytes(dir_.File("OLD.8xp")), ToBytes("old contents"));
  EXPECT_EQ(OtherFiles(), std::vector<std::string>{"OLD.8xp"});

  const std::vector<std::string> lines = LogLines(sink.recorded.log);
  ASSERT_GE(lines.size(), 7u);
  const std::size_t n = lines.size();
  EXPECT_EQ(lines[n - 5], "");
  EXPECT_EQ(lines[n - 4], "ERROR : " + dir_.File("OLD.8xp"));
  EXPECT_EQ(lines[n - 3], "REASON : Conversion cancelled");
  EXPECT_EQ(lines[n - 2], "");
  EXPECT_EQ(lines[n - 1], "Conversion done : 1 Error(s), 0 Warning(s)");
  const std::vector<std::string>& pieces = sink.recorded.pieces;
  ASSERT_GE(pieces.size(), 20u);
  EXPECT_EQ(std::vector<std::string>(pieces.end() - 20, pieces.end() - 11),
            (std::vector<std::string>{"\r\n", "\r\n", "ERROR", " : ", dir_.File("OLD.8xp"), "\r\n",
                                      "REASON", " : ", "Conversion cancelled"}));
  const std::vector<int>& positions = sink.recorded.positions;
  ASSERT_FALSE(positions.empty());
  EXPECT_EQ(positions.back(), 100);
  EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end()));
  // The size line comes only once the sizing pass has run through.
  const bool sized = c.when == When::InTheWritingPass;
  EXPECT_EQ(sink.recorded.log.find("Size on the calculator") != std::string::npos, sized);
}

INSTANTIATE_TEST_SUITE_P(
    Requests, CancelTest,
    ::testing::Values(CancelCase{"BeforeTheRun", When::BeforeTheRun, 2, 0},
                      // Loads after the second would mean the request went unseen.
                      CancelCase{"DuringADecode", When::DuringADecode, 6, 2},
                      CancelCase{"InTheWritingPass", When::InTheWritingPass, 2, 2}),
    testing::CaseName{});

// Sets the cancel flag as its load starts, then decodes through `decoder`.
class CancelAsItLoads final : public picture::PictureDecoder {
 public:
  CancelAsItLoads(picture::PictureDecoder& decoder, std::atomic<bool>& cancel)
      : decoder_(decoder), cancel_(cancel) {}
  picture::LoadResult Load(const std::string& path) override {
    cancel_.store(true);
    return decoder_.Load(path);
  }
  picture::GetRgbFunction GetRgb() override { return decoder_.GetRgb(); }
  void Abort() override { decoder_.Abort(); }

 private:
  picture::PictureDecoder& decoder_;
  std::atomic<bool>& cancel_;
};

// A cancel during a decode that would take minutes (a CPU bomb, with limits far above
// it) ends the decode at once instead of waiting for it: this test would otherwise run
// into its time-out. The session decodes the next picture in a new helper.
TEST(CancelDecodeTest, RequestDuringASlowDecodeEndsItsHelper) {
  testing::TempDir dir;
  testing::WriteBytes(dir.File("bomb.jpg"), testing::JpegWithManyScans(8000, 8000, 3000));
  picture::DecoderOptions options;
  options.limits.cpuSeconds = 600;
  options.limits.timeoutMilliseconds = 600'000;
  const auto helper = picture::MakeDecoder(options);
  std::atomic<bool> cancel{false};
  CancelAsItLoads decoder(*helper, cancel);
  ConversionRequest request;
  request.text = "<IMG:bomb.jpg:100%:384>\r\n";
  request.programPath = dir.File("BOMB.8xp");
  request.startDir = dir.Path().string();
  request.pictureDecoder = &decoder;
  request.cancel = &cancel;
  testing::RecordingSink sink;
  const ConversionOutcome outcome = ConvertDocument(std::move(request), sink);
  EXPECT_TRUE(outcome.cancelled);
  EXPECT_NE(sink.log.find("REASON : Conversion cancelled"), std::string::npos) << sink.log;
  EXPECT_EQ(sink.log.find("WARNING"), std::string::npos) << sink.log;
  EXPECT_FALSE(std::filesystem::exists(dir.File("BOMB.8xp")));

  ASSERT_TRUE(testing::SaveBmp(*testing::HalvesPicture(8, 4), dir.File("next.bmp")));
  const picture::LoadResult next = helper->Load(dir.File("next.bmp"));
  ASSERT_TRUE(next) << next.detail;
  EXPECT_EQ(next.picture->w, 8);
}

// Sets the cancel flag as the picture numbered `at` (from 1) is asked for, or once it has
// come back, passing everything else on, the pictures expected ahead included.
class CancelAtPicture final : public picture::PictureDecoder {
 public:
  CancelAtPicture(picture::PictureDecoder& decoder, std::atomic<bool>& cancel, int at, bool after)
      : decoder_(decoder), cancel_(cancel), at_(at), after_(after) {}
  picture::LoadResult Load(const std::string& path) override {
    return Counted([&] { return decoder_.Load(path); });
  }
  picture::LoadResult LoadSampled(const std::string& path,
                                  const picture::SampleRequest& request) override {
    return Counted([&] { return decoder_.LoadSampled(path, request); });
  }
  void Expect(const std::string& path, const picture::SampleRequest& request) override {
    decoder_.Expect(path, request);
  }
  void ForgetExpected() override { decoder_.ForgetExpected(); }
  picture::GetRgbFunction GetRgb() override { return decoder_.GetRgb(); }
  void Abort() override { decoder_.Abort(); }

 private:
  picture::LoadResult Counted(const std::function<picture::LoadResult()>& load) {
    const bool now = ++loads_ == at_;
    if (now && !after_) cancel_.store(true);
    picture::LoadResult result = load();
    if (now && after_) cancel_.store(true);
    return result;
  }

  picture::PictureDecoder& decoder_;
  std::atomic<bool>& cancel_;
  int at_;
  bool after_;
  int loads_ = 0;
};

// This process's child processes, from every thread's list.
std::vector<std::string> Children() {
  std::vector<std::string> children;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream list(task.path() / "children");
    for (std::string pid; list >> pid;) children.push_back(pid);
  }
  std::sort(children.begin(), children.end());
  return children;
}

struct QueuedCancelCase {
  const char* name;
  int bombAt;  // the picture that would decode for minutes
  int at;      // the picture whose call the cancel comes with
  bool after;  // once that call has come back
};
class QueuedCancelTest : public ::testing::TestWithParam<QueuedCancelCase> {};

// A cancel while pictures are queued in the helper ends the run at once, whether it
// comes during a decode or between two pictures (with CPU bombs queued after them): no
// helper is left decoding what was queued, no file of the document stays open, and the
// session decodes on afterwards. This test would otherwise run into its time-out.
TEST_P(QueuedCancelTest, LeavesNothingRunningOrOpen) {
  const QueuedCancelCase& c = GetParam();
  testing::TempDir dir;
  testing::WriteBytes(dir.File("bomb.jpg"), testing::JpegWithManyScans(8000, 8000, 3000));
  std::string text;
  for (int i = 1; i <= 30; ++i) {
    if (i >= c.bombAt) {
      const std::string bomb = "bomb" + std::to_string(i) + ".jpg";
      std::filesystem::copy_file(dir.File("bomb.jpg"), dir.File(bomb));
      text += "<IMG:" + bomb + ":100%:384>\r\n";
      continue;
    }
    const std::string name = "p" + std::to_string(i) + ".bmp";
    ASSERT_TRUE(testing::SaveBmp(*testing::HalvesPicture(8 + i, 4), dir.File(name)));
    text += "<IMG:" + name + ":100%:384>\r\n";
  }
  const std::vector<std::string> before = Children();
  // Limits of its own, so that no helper parked by another test is taken.
  picture::DecoderOptions options;
  options.limits.cpuSeconds = 599;
  options.limits.timeoutMilliseconds = 600'000;
  const auto helper = picture::MakeDecoder(options);
  std::atomic<bool> cancel{false};
  CancelAtPicture decoder(*helper, cancel, c.at, c.after);
  ConversionRequest request;
  request.text = text;
  request.programPath = dir.File("MANY.8xp");
  request.startDir = dir.Path().string();
  request.pictureDecoder = &decoder;
  request.cancel = &cancel;
  testing::RecordingSink sink;
  const ConversionOutcome outcome = ConvertDocument(std::move(request), sink);
  EXPECT_TRUE(outcome.cancelled);
  EXPECT_NE(sink.log.find("REASON : Conversion cancelled"), std::string::npos) << sink.log;
  EXPECT_EQ(sink.log.find("WARNING"), std::string::npos) << sink.log;
  EXPECT_FALSE(std::filesystem::exists(dir.File("MANY.8xp")));
  EXPECT_EQ(testing::OpenFilesIn(dir.Path().string()), 0);
  // No child that was not there before (one there before may have been taken and ended).
  const std::vector<std::string> after = Children();
  EXPECT_TRUE(std::includes(before.begin(), before.end(), after.begin(), after.end()))
      << after.size() << " children now, " << before.size() << " before";

  ASSERT_TRUE(testing::SaveBmp(*testing::HalvesPicture(11, 4), dir.File("next.bmp")));
  const picture::LoadResult next =
      helper->LoadSampled(dir.File("next.bmp"), {100, 384, picture::PictureMethod::Threshold});
  ASSERT_TRUE(next.samples) << next.detail;
  EXPECT_EQ(next.samples->width, 11);
}

INSTANTIATE_TEST_SUITE_P(Cancels, QueuedCancelTest,
                         ::testing::Values(QueuedCancelCase{"DuringTheFirstPicture", 1, 1, false},
                                           QueuedCancelCase{"BetweenTwoPictures", 3, 2, true}),
                         testing::CaseName{});

// A document of text alone is cancelled between its pieces too.
TEST(CancelTextTest, RequestBeforeALongTextStopsIt) {
  testing::TempDir dir;
  std::atomic<bool> cancel{true};
  testing::RecordingSink sink;
  ConversionRequest request;
  request.text = std::string(60000, 'a');
  request.programPath = dir.File("T.8xp");
  request.cancel = &cancel;
  const ConversionOutcome outcome = ConvertDocument(std::move(request), sink);
  EXPECT_TRUE(outcome.cancelled);
  EXPECT_FALSE(std::filesystem::exists(dir.File("T.8xp")));
  EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
  EXPECT_EQ(outcome.contentSize, 0);
}

}  // namespace
}  // namespace orlix::convert
