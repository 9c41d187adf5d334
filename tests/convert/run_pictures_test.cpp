// The pictures of a run as the decoder sees them: when they are decoded, how often, and
// what the progress says meanwhile.
#include <gtest/gtest.h>

#include <filesystem>

#include "convert/run.h"
#include "picture/decoder.h"
#include "tests/picture/picture_fixtures.h"
#include "tests/support/program_file_check.h"
#include "tests/support/test_support.h"

namespace orlix::convert {
namespace {

using testing::Bytes;

// Decodes through the shared decoder, keeping each path asked for and the progress
// position reported before it.
class RecordingDecoder final : public picture::PictureDecoder {
 public:
  explicit RecordingDecoder(const testing::RecordingSink& sink) : sink_(sink) {}
  picture::LoadResult Load(const std::string& path) override {
    paths.push_back(path);
    positionsAtLoad.push_back(sink_.positions.empty() ? -1 : sink_.positions.back());
    return picture::SharedDecoder().Load(path);
  }
  picture::GetRgbFunction GetRgb() override { return picture::SharedDecoder().GetRgb(); }

  std::vector<std::string> paths;
  std::vector<int> positionsAtLoad;

 private:
  const testing::RecordingSink& sink_;
};

class RunPicturesTest : public ::testing::Test {
 protected:
  void MakePicture(const std::string& name) {
    const auto picture = testing::HalvesPicture(200, 100);
    ASSERT_TRUE(picture && testing::SaveBmp(*picture, dir_.File(name))) << name;
  }

  // Converts `text` with the temporary folder as the start folder.
  ConversionOutcome Convert(std::string text) {
    ConversionRequest request;
    request.text = std::move(text);
    request.programPath = dir_.File("OUT.8xp");
    request.startDir = dir_.Path().string();
    request.pictureDecoder = &decoder_;
    const ConversionOutcome outcome = ConvertDocument(std::move(request), sink_);
    EXPECT_EQ(testing::CheckProgramFile(testing::ReadBytes(dir_.File("OUT.8xp"))), "");
    return outcome;
  }

  testing::TempDir dir_;
  testing::RecordingSink sink_;
  RecordingDecoder decoder_{sink_};
};

// The sizing pass, where the pictures are decoded, moves the bar from 10 towards 30 as
// each picture tag is decided.
TEST_F(RunPicturesTest, ProgressMovesWhilePicturesAreDecoded) {
  for (const char* name : {"a.bmp", "b.bmp", "c.bmp"}) MakePicture(name);
  ASSERT_TRUE(Convert("<IMG:a.bmp:100%:384><IMG:b.bmp:100%:384><IMG:c.bmp:100%:384>"));
  EXPECT_EQ(decoder_.positionsAtLoad, (std::vector<int>{10, 16, 23}));
  EXPECT_EQ(sink_.positions, (std::vector<int>{10, 16, 23, 30, 30, 53, 76, 100, 100}));
}

// Many tags give at most one position for each step of the bar.
TEST_F(RunPicturesTest, ManyPictureTagsReportEachPositionOnce) {
  MakePicture("a.bmp");
  std::string text;
  for (int i = 0; i < 100; ++i) text += "<IMG:a.bmp:1%:384>";
  ASSERT_TRUE(Convert(text));
  // 10, then 11 to 30 from the sizing pass, then the size line's 30.
  std::vector<int> expected{10};
  for (int position = 11; position <= 30; ++position) expected.push_back(position);
  expected.push_back(30);
  ASSERT_GT(sink_.positions.size(), expected.size());
  EXPECT_EQ(
      std::vector<int>(sink_.positions.begin(),
                       sink_.positions.begin() + static_cast<std::ptrdiff_t>(expected.size())),
      expected);
  EXPECT_TRUE(std::is_sorted(sink_.positions.begin(), sink_.positions.end()));
}

}  // namespace
}  // namespace orlix::convert
