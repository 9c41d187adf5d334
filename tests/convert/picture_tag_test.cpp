// SPDX-License-Identifier: GPL-3.0-or-later
// Picture tags: the image blocks they give, where a block starts, the log entries, the
// progress steps, and tags or pictures that can't be used.
#include "convert/picture_tag.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "convert/char_map.h"
#include "convert/run.h"
#include "picture/decoder.h"
#include "resources/string_table.h"
#include "tests/picture/picture_fixtures.h"
#include "tests/support/named_case.h"
#include "tests/support/program_file_check.h"
#include "tests/support/test_support.h"

namespace orlix::convert {
namespace {

using testing::PrintTo;
using namespace std::string_literals;
using testing::BLACK;
using testing::Bytes;
using testing::Rgb;
using testing::WHITE;
using testing::operator+;

Rgb AllBlack(int, int) {
  return BLACK;
}

Bytes Text(std::string_view text) {
  Bytes bytes;
  for (const char c : text) bytes.push_back(MapCharToCalc(static_cast<unsigned char>(c)));
  return bytes;
}

// An image block: `rows` picture rows (each `row`), then filler rows up to whole bands.
Bytes Block(int width, const Bytes& row, int rows, bool inverse = false) {
  const int bands = (rows + 6) / 7;
  Bytes block{0xFD, static_cast<std::uint8_t>(bands), static_cast<std::uint8_t>(width)};
  for (int y = 0; y < rows; ++y) block = block + row;
  const Bytes filler(row.size(), inverse ? 0xFF : 0x00);
  for (int y = rows; y < bands * 7; ++y) block = block + filler;
  block.push_back(0xFE);
  return block;
}

// 200 x 100, the left half black: at 100 % columns 0 to 47 of 96 take black pixels.
const Bytes HALF_ROW = Bytes(6, 0xFF) + Bytes(6, 0x00);
const Bytes HALVES_BLOCK = Block(96, HALF_ROW, 48);

class PictureTagTest : public ::testing::Test {
 protected:
  void SetUp() override { MakeHalvesBmp("halves.bmp"); }

  void MakeBmp(const std::string& name, int w, int h, const std::function<Rgb(int, int)>& colour) {
    SaveBmp(name, testing::MakePicture(w, h, colour));
  }
  // 200 x 100, the left half black.
  void MakeHalvesBmp(const std::string& name) { SaveBmp(name, testing::HalvesPicture(200, 100)); }
  void SaveBmp(const std::string& name, const testing::SurfacePtr& picture) {
    ASSERT_TRUE(picture && testing::SaveBmp(*picture, dir_.File(name))) << name;
  }

  // Converts with the temporary folder as the start folder; checks that the file is
  // consistent and that the sizing pass counted what the writing pass wrote.
  Bytes Convert(std::string text) {
    const std::string path = dir_.File("PIC.8xp");
    sink_ = {};
    outcome_ = ConvertDocument({std::move(text), path, dir_.Path().string(), nullptr}, sink_);
    const Bytes file = testing::ReadBytes(path);
    EXPECT_EQ(testing::CheckProgramFile(file), "");
    EXPECT_EQ(file.size(), 196u + static_cast<std::size_t>(outcome_.contentSize));
    return testing::ContentOf(file);
  }
  std::vector<std::string> Lines() const { return testing::LogLines(sink_.log); }
  std::string Dir() const { return dir_.Path().string(); }

  testing::TempDir dir_;
  testing::RecordingSink sink_;
  ConversionOutcome outcome_;
};

TEST_F(PictureTagTest, FullWidthPictureGivesA592ByteBlockAndItsLog) {
  EXPECT_BYTES_EQ(Bytes{0x00} + HALVES_BLOCK, Convert("<IMG:halves.bmp:100%:384>"));
  EXPECT_EQ(HALVES_BLOCK.size(), 592u);
  const std::vector<std::string> lines = Lines();
  ASSERT_EQ(lines.size(), 10u);
  EXPECT_EQ(lines[4], "");
  EXPECT_EQ(lines[5], "INFO : Picture conversion halves.bmp");
  EXPECT_EQ(lines[6], "INFO : Size of the converted picture : 592 bytes");
  EXPECT_EQ(lines[7], "INFO : Picture successfully converted");
  EXPECT_EQ(lines[8], "");
  EXPECT_EQ(outcome_.warningCount, 0);
  EXPECT_EQ(sink_.positions, (std::vector<int>{10, 30, 30, 100, 100}));
}

struct SizeCase {
  const char* name;
  int width;
  int height;
  std::string size;  // the tag's size field
  Bytes block;
};

class PictureSizeTest : public PictureTagTest, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(PictureSizeTest, GivesThisBlock) {
  const SizeCase& c = GetParam();
  MakeBmp("black.bmp", c.width, c.height, AllBlack);
  EXPECT_BYTES_EQ(Bytes{0x00} + c.block, Convert("<IMG:black.bmp:" + c.size + "%:384>"));
  EXPECT_EQ(Lines()[6],
            "INFO : Size of the converted picture : " + std::to_string(c.block.size()) + " bytes");
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, PictureSizeTest,
    ::testing::Values(
        // The last byte of each row holds 2 pixels in its two high bits.
        SizeCase{"Natural50x30", 50, 30, "100", Block(50, Bytes(6, 0xFF) + Bytes{0xC0}, 30)},
        SizeCase{"Height12Of13", 100, 13, "100", Block(96, Bytes(12, 0xFF), 12)},
        SizeCase{"NoRows", 300, 1, "100", {0xFD, 0x00, 0x60, 0xFE}},
        SizeCase{"WideLine", 5000, 1, "100", {0xFD, 0x00, 0x60, 0xFE}},
        SizeCase{"SizeZero", 50, 30, "0", {0xFD, 0x00, 0x00, 0xFE}},
        // 4 % of 10 x 300: no column, but 12 rows.
        SizeCase{"NoColumns", 10, 300, "4", {0xFD, 0x02, 0x00, 0xFE}},
        SizeCase{"Negative", 50, 30, "-5", {0xFD, 0x00, 0x00, 0xFE}},
        SizeCase{"DigitsThenLetters", 50, 30, "12abc", Block(6, Bytes{0xFC}, 4)},
        SizeCase{"BlanksAndSign", 50, 30, " +12", Block(6, Bytes{0xFC}, 4)},
        SizeCase{"Overflowing", 50, 30, "99999999999", Block(96, Bytes(12, 0xFF), 58)},
        SizeCase{"OnePixel", 1, 1, "100", Block(1, Bytes{0x80}, 1)},
        SizeCase{"TallestThatFits", 1, 1785, "100", Block(1, Bytes{0x80}, 1785)}),
    testing::CaseName{});

TEST_F(PictureTagTest, PixelsArePackedLeftmostInTheHighBit) {
  const std::vector<int> dark{1, 0, 1, 1, 0, 0, 0, 0, 1, 1};
  MakeBmp("row.bmp", 10, 1,
          [&](int x, int) { return dark[static_cast<std::size_t>(x)] ? BLACK : WHITE; });
  EXPECT_BYTES_EQ(Bytes{0x00} + Block(10, Bytes{0xB0, 0xC0}, 1), Convert("<IMG:row.bmp:100%:384>"));
}

TEST_F(PictureTagTest, ThresholdDecidesWhichPixelsAreDark) {
  MakeBmp("grey.bmp", 8, 1, [](int x, int) {
    const auto v = static_cast<std::uint8_t>(x * 30);  // sums 0, 90, ..., 630
    return Rgb{v, v, v};
  });
  struct Case {
    std::string contrast;
    std::uint8_t row;
  };
  const Case cases[] = {{"0", 0x80}, {"90", 0xC0}, {"765", 0xFF}, {"-1", 0x00}, {"", 0x80}};
  for (const Case& c : cases) {
    EXPECT_BYTES_EQ(Bytes{0x00} + Block(8, Bytes{c.row}, 1),
                    Convert("<IMG:grey.bmp:100%:" + c.contrast + ">"))
        << c.contrast;
  }
}

struct PlacementCase {
  const char* name;
  std::string text;
  Bytes content;
};

class PicturePlacementTest : public PictureTagTest,
                             public ::testing::WithParamInterface<PlacementCase> {};

TEST_P(PicturePlacementTest, BlockStartsALineUnlessItFollowsABlock) {
  EXPECT_BYTES_EQ(GetParam().content, Convert(GetParam().text));
}

const std::string TAG = "<IMG:halves.bmp:100%:384>";

INSTANTIATE_TEST_SUITE_P(
    Placement, PicturePlacementTest,
    ::testing::Values(
        PlacementCase{"AfterText", "abc" + TAG, Text("abc") + Bytes{0x00} + HALVES_BLOCK},
        PlacementCase{"AfterLineBreak", "abc\r\n" + TAG, Text("abc") + Bytes{0x00} + HALVES_BLOCK},
        PlacementCase{"TwoInARow", TAG + TAG, Bytes{0x00} + HALVES_BLOCK + HALVES_BLOCK},
        PlacementCase{"TextAfter", TAG + "ab", Bytes{0x00} + HALVES_BLOCK + Text("ab")},
        PlacementCase{"CentreAfter", TAG + "<center>",
                      Bytes{0x00} + HALVES_BLOCK + Bytes{0x00, 0xFB}},
        PlacementCase{"AfterCentre", "<center>" + TAG, Bytes{0xFB, 0x00} + HALVES_BLOCK},
        PlacementCase{"AfterCentredTitle", "Title<center>\r\n" + TAG,
                      Text("Title") + Bytes{0x00, 0xFB, 0x00} + HALVES_BLOCK},
        PlacementCase{
            "InverseFiller", "<inverse>" + TAG + "<inverse>" + TAG,
            Bytes{0xFC, 0x00} + Block(96, HALF_ROW, 48, true) + Bytes{0xFC, 0x00} + HALVES_BLOCK}),
    testing::CaseName{});

TEST_F(PictureTagTest, ProgressStepsForTwoAndThreePictures) {
  Convert(TAG + TAG);
  EXPECT_EQ(sink_.positions, (std::vector<int>{10, 20, 30, 30, 65, 100, 100}));
  // A tag that fails is a step of the sizing pass, where it is decided, but not of the
  // writing pass.
  Convert(TAG + "<IMG:none.bmp:1%:1>" + TAG + "x" + TAG);
  EXPECT_EQ(sink_.positions, (std::vector<int>{10, 15, 20, 25, 30, 30, 53, 76, 100, 100}));
  EXPECT_EQ(outcome_.warningCount, 1);
}

std::string Repeated(std::string_view unit, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += unit;
  return text;
}

struct FailedCase {
  const char* name;
  std::string tag;    // relative paths are below the start folder
  std::string named;  // the warning's path; "@" stands for the start folder
  int reasonId;
};

class PictureNotLoadedTest : public PictureTagTest,
                             public ::testing::WithParamInterface<FailedCase> {
 protected:
  void SetUp() override {
    PictureTagTest::SetUp();
    testing::WriteBytes(dir_.File("text.png"), "not a picture\r\n");
    testing::WriteBytes(dir_.File("empty.bmp"), "");
    std::filesystem::create_directory(dir_.File("folder.bmp"));
    ASSERT_EQ(mkfifo(dir_.File("pipe.png").c_str(), 0600), 0);
    std::filesystem::create_symlink(dir_.File("gone.png"), dir_.File("dangling.png"));
    std::string bomb = testing::PngBytes(1, 1, 8, 0, {"\0"s});
    bomb.replace(16, 8, "\x00\x00\xEA\x60\x00\x00\xEA\x60"s);
    testing::WriteBytes(dir_.File("bomb.png"), bomb);
    MakeBmp("tall.bmp", 1, 5000, AllBlack);
    MakeBmp("tallest.bmp", 1, 1786, AllBlack);
    std::filesystem::create_directory(dir_.File("C:"));
    MakeBmp("C:/tall.bmp", 1, 5000, AllBlack);
  }
};

TEST_P(PictureNotLoadedTest, LeavesTheTagAsTextWithAWarning) {
  const FailedCase& c = GetParam();
  EXPECT_BYTES_EQ(Text("x" + c.tag), Convert("x" + c.tag));
  std::string named = c.named;
  if (const std::size_t at = named.find('@'); at != std::string::npos) named.replace(at, 1, Dir());
  const std::vector<std::string> lines = Lines();
  ASSERT_EQ(lines.size(), 9u);
  EXPECT_EQ(lines[5], "WARNING : " + named);
  EXPECT_EQ(lines[6], "REASON : " + std::string(resources::LoadString(c.reasonId)));
  EXPECT_EQ(lines[8], "Conversion done : 0 Error(s), 1 Warning(s)");
  EXPECT_EQ(outcome_.warningCount, 1);
  EXPECT_TRUE(outcome_);
}

namespace ids = resources::ids;

INSTANTIATE_TEST_SUITE_P(
    NotLoaded, PictureNotLoadedTest,
    ::testing::Values(
        FailedCase{"DriveLetterMissing", "<IMG:C:\\pics\\a.bmp:50%:384>", "C:\\pics\\a.bmp",
                   ids::FILE_NOT_FOUND},
        FailedCase{"RelativeMissing", "<IMG:sub\\a.png:100%:300>", "@/sub/a.png",
                   ids::FILE_NOT_FOUND},
        // A warning longer than the log's entries usually are comes whole.
        FailedCase{"LongRelativePathMissing", "<IMG:" + Repeated("d\\", 400) + "a.png:100%:300>",
                   "@/" + Repeated("d/", 400) + "a.png", ids::FILE_NOT_FOUND},
        FailedCase{"NetworkPathIsRelative", "<IMG:\\\\server\\share\\a.bmp:100%:300>",
                   "@///server/share/a.bmp", ids::FILE_NOT_FOUND},
        FailedCase{"TextNamedPng", "<IMG:text.png:100%:384>", "@/text.png",
                   ids::UNSUPPORTED_PICTURE},
        FailedCase{"EmptyFile", "<IMG:empty.bmp:100%:384>", "@/empty.bmp",
                   ids::UNSUPPORTED_PICTURE},
        FailedCase{"Directory", "<IMG:folder.bmp:100%:384>", "@/folder.bmp", ids::NOT_REGULAR_FILE},
        FailedCase{"Fifo", "<IMG:pipe.png:100%:384>", "@/pipe.png", ids::NOT_REGULAR_FILE},
        FailedCase{"Device", "<IMG:/dev/zero:100%:384>", "/dev/zero", ids::NOT_REGULAR_FILE},
        FailedCase{"DanglingLink", "<IMG:dangling.png:100%:384>", "@/dangling.png",
                   ids::FILE_NOT_FOUND},
        FailedCase{"DecompressionBomb", "<IMG:bomb.png:100%:384>", "@/bomb.png",
                   ids::PICTURE_TOO_LARGE},
        FailedCase{"TooTall", "<IMG:tall.bmp:100%:384>", "@/tall.bmp", ids::PICTURE_TOO_TALL},
        FailedCase{"OneRowTooTall", "<IMG:tallest.bmp:100%:384>", "@/tallest.bmp",
                   ids::PICTURE_TOO_TALL},
        // Found below the start folder, still named as written.
        FailedCase{"TooTallDriveLetter", "<IMG:C:\\tall.bmp:100%:384>", "C:\\tall.bmp",
                   ids::PICTURE_TOO_TALL},
        // The colon is the second character, though not the second byte in UTF-8.
        FailedCase{"AccentedDriveLetter", "<IMG:\xE9:\\a.bmp:100%:384>", "\xC3\xA9:\\a.bmp",
                   ids::FILE_NOT_FOUND},
        FailedCase{"CutAfterThePath", "<IMG:halves.bmp", "halves.bmp", ids::INCOMPLETE_PICTURE_TAG},
        FailedCase{"ShortPath", "<IMG:ab", "ab", ids::INCOMPLETE_PICTURE_TAG},
        FailedCase{"NoPercent", "<IMG:halves.bmp:100", "halves.bmp", ids::INCOMPLETE_PICTURE_TAG},
        FailedCase{"CutAtThePercent", "<IMG:halves.bmp:100%", "halves.bmp",
                   ids::INCOMPLETE_PICTURE_TAG},
        FailedCase{"NoClosing", "<IMG:halves.bmp:100%:384", "halves.bmp",
                   ids::INCOMPLETE_PICTURE_TAG},
        FailedCase{"SizeTooLong", "<IMG:halves.bmp:000000000100%:384>", "halves.bmp",
                   ids::INCOMPLETE_PICTURE_TAG},
        FailedCase{"ContrastTooLong", "<IMG:halves.bmp:100%:000000000384>", "halves.bmp",
                   ids::INCOMPLETE_PICTURE_TAG}),
    testing::CaseName{});

TEST_F(PictureTagTest, DriveLetterPathThatFailsIsTriedBelowTheStartFolder) {
  std::filesystem::create_directories(dir_.File("C:/pics"));
  MakeHalvesBmp("C:/pics/a.bmp");
  EXPECT_BYTES_EQ(Bytes{0x00} + HALVES_BLOCK, Convert("<IMG:C:\\pics\\a.bmp:100%:384>"));
  EXPECT_EQ(Lines()[5], "INFO : Picture conversion C:\\pics\\a.bmp");
}

TEST_F(PictureTagTest, AbsolutePathIsLoadedAsWritten) {
  const std::string absolute = dir_.File("halves.bmp");
  EXPECT_BYTES_EQ(Bytes{0x00} + HALVES_BLOCK, Convert("<IMG:" + absolute + ":100%:384>"));
  EXPECT_EQ(Lines()[5], "INFO : Picture conversion " + absolute);
}

TEST_F(PictureTagTest, RelativePathWithBackslashesAndWindows1252Name) {
  std::filesystem::create_directory(dir_.File("sub"));
  MakeHalvesBmp("sub/caf\xC3\xA9.bmp");
  EXPECT_BYTES_EQ(Bytes{0x00} + HALVES_BLOCK, Convert("<IMG:sub\\caf\xE9.bmp:100%:384>"));
  EXPECT_EQ(Lines()[5], "INFO : Picture conversion sub\\caf\xC3\xA9.bmp");
}

TEST_F(PictureTagTest, FormatsTheConversionReads) {
  auto picture = testing::HalvesPicture(200, 100);
  ASSERT_TRUE(testing::SavePng(*picture, dir_.File("halves.png")));
  ASSERT_TRUE(testing::SaveJpeg(*picture, dir_.File("halves.jpg")));
  testing::WriteBytes(dir_.File("halves.gif"), testing::GifBytes(2, 1, {BLACK, WHITE}, {0, 1}));
  EXPECT_BYTES_EQ(Bytes{0x00} + HALVES_BLOCK, Convert("<IMG:halves.png:100%:384>"));
  EXPECT_BYTES_EQ(Bytes{0x00} + HALVES_BLOCK, Convert("<IMG:halves.jpg:100%:384>"));
  // 2 x 1 at 4800 %: 96 columns, 48 rows.
  EXPECT_BYTES_EQ(Bytes{0x00} + HALVES_BLOCK, Convert("<IMG:halves.gif:4800%:384>"));
}

TEST_F(PictureTagTest, TransparentPixelsAreCompositedOverWhiteBeforeTheContrastTest) {
  // 2 x 1 pictures at 4800 %: 96 x 48, each pixel giving half of every row.
  const Bytes leftDark = HALVES_BLOCK;
  const Bytes rightDark = Block(96, Bytes(6, 0x00) + Bytes(6, 0xFF), 48);
  const Bytes allDark = Block(96, Bytes(12, 0xFF), 48);
  const Bytes allLight = Block(96, Bytes(12, 0x00), 48);
  const struct {
    const char* name;
    const char* extension;
    std::string file;
    int threshold;
    Bytes block;
  } cases[] = {
      // Left: transparent black; right: opaque black.
      {"gif colour key", "gif", testing::GifBytes(2, 1, {BLACK, BLACK}, {0, 1}, 0), 384, rightDark},
      {"gif without key", "gif", testing::GifBytes(2, 1, {BLACK, BLACK}, {0, 1}), 384, allDark},
      {"png rgba", "png", testing::PngBytes(2, 1, 8, 6, {"\0\0\0\0\0\0\0\xFF"s}), 384, rightDark},
      {"png grey alpha", "png", testing::PngBytes(2, 1, 8, 4, {"\0\0\0\xFF"s}), 384, rightDark},
      // Left: black at alpha 128, each channel (255 x 127 + 127) / 255 = 127, 381 in all;
      // right: opaque white.
      {"half alpha at 381", "png", testing::PngBytes(2, 1, 8, 6, {"\0\0\0\x80\xFF\xFF\xFF\xFF"s}),
       381, leftDark},
      {"half alpha at 380", "png", testing::PngBytes(2, 1, 8, 6, {"\0\0\0\x80\xFF\xFF\xFF\xFF"s}),
       380, allLight},
  };
  for (const auto& c : cases) {
    const std::string name = std::string("pic.") + c.extension;
    testing::WriteBytes(dir_.File(name), c.file);
    EXPECT_BYTES_EQ(Bytes{0x00} + c.block,
                    Convert("<IMG:" + name + ":4800%:" + std::to_string(c.threshold) + ">"))
        << c.name;
  }
}

// Loads through a real decoder the first time a path is asked for, fails after.
class OnceDecoder final : public picture::PictureDecoder {
 public:
  picture::LoadResult Load(const std::string& path) override {
    ++loads;
    if (loads > 1) return {picture::Picture(), picture::LoadFailure::Unsupported, {}, {}};
    return real->Load(path);
  }
  picture::GetRgbFunction GetRgb() override { return real->GetRgb(); }
  int loads = 0;
  std::unique_ptr<picture::PictureDecoder> real = picture::MakeDecoder();
};

TEST_F(PictureTagTest, EachPictureIsDecodedOnceForBothPassesAndAllItsTags) {
  OnceDecoder decoder;
  const std::string path = dir_.File("PIC.8xp");
  ConversionRequest request{"ab" + TAG + TAG, path, Dir(), nullptr, &decoder};
  const ConversionOutcome outcome = ConvertDocument(std::move(request), sink_);
  EXPECT_EQ(decoder.loads, 1);
  EXPECT_EQ(outcome.warningCount, 0);
  const Bytes file = testing::ReadBytes(path);
  EXPECT_EQ(testing::CheckProgramFile(file), "");
  EXPECT_BYTES_EQ(Text("ab") + Bytes{0x00} + HALVES_BLOCK + HALVES_BLOCK, testing::ContentOf(file));
}

// Forwards to a decoder but never lets it know what comes next: each picture decoded
// when its tag asks, as a decoder that can't work ahead does.
class OneAtATimeDecoder final : public picture::PictureDecoder {
 public:
  explicit OneAtATimeDecoder(picture::PictureDecoder& decoder) : decoder_(decoder) {}
  picture::LoadResult Load(const std::string& path) override { return decoder_.Load(path); }
  picture::LoadResult LoadSampled(const std::string& path,
                                  const picture::SampleRequest& request) override {
    return decoder_.LoadSampled(path, request);
  }
  picture::GetRgbFunction GetRgb() override { return decoder_.GetRgb(); }

 private:
  picture::PictureDecoder& decoder_;
};

// With its pictures decoded ahead, a run writes the same bytes, log and outcome as one
// that decodes each picture at its tag: a document of many pictures at many sizes and
// methods, pictures named twice (and under two spellings), too tall for a block, of no
// size, and files that are missing, not pictures, damaged, folders, in document order.
TEST_F(PictureTagTest, PicturesDecodedAheadConvertAsOneAtATime) {
  ASSERT_EQ(mkdir(dir_.File("folder.png").c_str(), 0755), 0);
  testing::WriteBytes(dir_.File("notes.png"), "not a picture");
  testing::WriteBytes(dir_.File("damaged.png"), "\x89PNG\r\n\x1a\n and then nothing of the kind");
  SaveBmp("tall.bmp", testing::HalvesPicture(20, 2000));
  const char* const methods[] = {"384", "200", "384:atk", "500:fs", "384:bayer"};
  std::string text = "Pictures ahead\r\n";
  for (int i = 0; i < 45; ++i) {
    const std::string name = "p" + std::to_string(i) + (i % 3 == 0 ? ".png" : ".bmp");
    auto picture = testing::HalvesPicture(20 + i * 7, 10 + i % 13);
    ASSERT_TRUE(i % 3 == 0 ? testing::SavePng(*picture, dir_.File(name))
                           : testing::SaveBmp(*picture, dir_.File(name)));
    text += "<IMG:" + name + ":" + std::to_string(10 + i * 9) + "%:" + methods[i % 5] + ">\r\n";
    if (i == 4) text += "<IMG:missing.png:100%:384>\r\n";
    if (i == 8) text += "<IMG:notes.png:100%:384>\r\n";
    if (i == 12) text += "<IMG:damaged.png:100%:384>\r\n";
    if (i == 16) text += "<IMG:folder.png:100%:384>\r\n";
    if (i == 20) text += "<IMG:tall.bmp:100%:384>\r\n";
    if (i == 24) text += "<IMG:p4.bmp:50%:384>and <IMG:./p4.bmp:50%:384>\r\n";
    if (i == 28) text += "<IMG:p5.bmp:0%:384><IMG:" + name + ":40%:384:fs>\r\n";
  }
  struct Run {
    Bytes file;
    std::string log;
    std::vector<int> positions;
    ConversionOutcome outcome;
  };
  const auto convert = [&](picture::PictureDecoder& decoder) {
    const std::string path = dir_.File("AHEAD.8xp");
    testing::RecordingSink sink;
    Run run;
    run.outcome = ConvertDocument({text, path, Dir(), nullptr, &decoder}, sink);
    run.file = testing::ReadBytes(path);
    run.log = sink.log;
    run.positions = sink.positions;
    return run;
  };
  const auto ahead = picture::MakeDecoder();
  const Run pipelined = convert(*ahead);
  const auto plain = picture::MakeDecoder();
  OneAtATimeDecoder oneAtATime(*plain);
  const Run reference = convert(oneAtATime);
  EXPECT_BYTES_EQ(reference.file, pipelined.file);
  EXPECT_EQ(reference.log, pipelined.log);
  EXPECT_EQ(reference.positions, pipelined.positions);
  EXPECT_EQ(reference.outcome.warningCount, pipelined.outcome.warningCount);
  EXPECT_EQ(reference.outcome.warningCount, 5) << reference.log;
  EXPECT_EQ(reference.outcome.contentSize, pipelined.outcome.contentSize);
  EXPECT_EQ(testing::OpenFilesIn(Dir()), 0);
}

// A broken installation, not a bad picture: the outcome says so, for the front ends.
TEST_F(PictureTagTest, MissingPictureHelperIsAWarningWithItsReason) {
  const auto decoder = picture::MakeDecoder({dir_.File("orlix-no-such-helper"), {}});
  const std::string path = dir_.File("PIC.8xp");
  const ConversionOutcome outcome =
      ConvertDocument({TAG, path, Dir(), nullptr, decoder.get()}, sink_);
  EXPECT_TRUE(outcome);
  EXPECT_TRUE(outcome.pictureHelperMissing);
  EXPECT_EQ(outcome.warningCount, 1);
  const std::vector<std::string> lines = Lines();
  ASSERT_GE(lines.size(), 7u);
  EXPECT_EQ(lines[5], "WARNING : " + dir_.File("halves.bmp"));
  EXPECT_EQ(lines[6].rfind("REASON : The picture helper could not be started: the installation "
                           "is broken (",
                           0),
            0u)
      << lines[6];
  EXPECT_NE(lines[6].find("orlix-no-such-helper"), std::string::npos) << lines[6];
  EXPECT_BYTES_EQ(Text(TAG), testing::ContentOf(testing::ReadBytes(path)));
}

TEST_F(PictureTagTest, TooManyPicturesForTheCalculatorIsTheTooLargeError) {
  std::string text;
  for (int i = 0; i < 111; ++i) text += TAG;
  const std::string path = dir_.File("BIG.8xp");
  EXPECT_FALSE(ConvertDocument({text, path, Dir(), nullptr}, sink_));
  EXPECT_FALSE(std::filesystem::exists(path));
  const std::vector<std::string> lines = Lines();
  ASSERT_GE(lines.size(), 4u);
  // One line break, then 111 blocks of 592 bytes, and the 135 bytes of the container.
  EXPECT_EQ(lines[3],
            "INFO : Size on the calculator : " + std::to_string(1 + 111 * 592 + 135) + " bytes");
  EXPECT_NE(sink_.log.find(resources::LoadString(resources::ids::DOCUMENT_TOO_LARGE)),
            std::string::npos);
}

TEST_F(PictureTagTest, ManyCutTagsAreReadInOneSweep) {
  // Each tag's "%" never comes: read naively, every tag would search the rest of the text.
  std::string text;
  for (int i = 0; i < 1'000'000; ++i) text += "<IMG:abc:1";
  const std::string path = dir_.File("CUT.8xp");
  EXPECT_FALSE(ConvertDocument({text, path, Dir(), nullptr}, sink_));
  EXPECT_EQ(Lines()[3],
            "INFO : Size on the calculator : " + std::to_string(text.size() + 135) + " bytes");
}

TEST(PictureTagReadTest, FieldsAsRead) {
  struct Case {
    std::string text;
    bool complete;
    std::string path;
    std::string size;
    std::string contrast;
    int length;
  };
  const Case cases[] = {
      {"<IMG:C:\\a.bmp:100%:384>", true, "C:\\a.bmp", "100", "384", 23},
      {"<IMG:a.bmp:50%x7>rest", true, "a.bmp", "50", "7", 17},
      {"<IMG:::::5%:6>", true, ":::", "5", "6", 14},
      {"<IMG:a.b:1%>>", true, "a.b", "1", "", 13},
      {"<IMG:a.b:1%>", false, "a.b", "", "", 0},
      {"<IMG:", false, "", "", "", 0},
  };
  for (const Case& c : cases) {
    const PictureTagFields tag = ReadPictureTag(c.text);
    EXPECT_EQ(tag.complete, c.complete) << c.text;
    EXPECT_EQ(tag.path, c.path) << c.text;
    if (!c.complete) continue;
    EXPECT_EQ(tag.size, c.size) << c.text;
    EXPECT_EQ(tag.contrast, c.contrast) << c.text;
    EXPECT_EQ(tag.length, c.length) << c.text;
  }
}

TEST(PictureTagReadTest, NumbersAsAtoiReadsThemSaturated) {
  const std::pair<std::string, int> cases[] = {{"384", 384},
                                               {"-5", -5},
                                               {"12abc", 12},
                                               {"  \t+7", 7},
                                               {"", 0},
                                               {"abc", 0},
                                               {"- 5", 0},
                                               {"99999999999", INT_MAX},
                                               {"-99999999999", INT_MIN},
                                               {"2147483647", INT_MAX},
                                               {"-2147483648", INT_MIN}};
  for (const auto& [field, value] : cases) EXPECT_EQ(ReadTagNumber(field), value) << field;
}

TEST(PictureTagWriteTest, WhatImageTagWritesReadsBackAsTheSameValues) {
  const PictureTagValues cases[] = {
      {"C:\\a.bmp", 100, 384},  // 23 characters, as written at a caret
      {"/home/ana/pictures/cat.png", 99, 382},
      {"/a:b.png", 0, 0},  // a colon within the first three characters
      {"C:/", 190, 765},
      {"/tmp/50%>x.png", 1, 1},
      {"/home/\xE9t\xE9.png", 5, -7},
      {"abc", INT_MAX, INT_MIN},
  };
  for (const PictureTagValues& values : cases) {
    const std::string tag = ImageTag(values);
    const std::string text = tag + "rest";
    const PictureTagFields read = ReadPictureTag(text);
    ASSERT_TRUE(read.complete) << tag;
    EXPECT_EQ(read.path, values.path) << tag;
    EXPECT_EQ(ReadTagNumber(read.size), values.sizePercent) << tag;
    EXPECT_EQ(ReadTagNumber(read.contrast), values.threshold) << tag;
    EXPECT_EQ(static_cast<std::size_t>(read.length), tag.size()) << tag;
  }
  EXPECT_EQ(ImageTag({"C:\\a.bmp", 100, 384}), "<IMG:C:\\a.bmp:100%:384>");
}

TEST(PictureTagWriteTest, TagPathKeepsOnlyPathsATagReadsBack) {
  using enum TagPathProblem;
  const struct {
    const char* path;  // UTF-8
    TagPathProblem problem;
    const char* written;  // Windows-1252
  } cases[] = {
      {"/home/ana/pictures/cat.png", None, "/home/ana/pictures/cat.png"},
      {"C:\\a.bmp", None, "C:\\a.bmp"},
      {"/a:b.png", None, "/a:b.png"},
      {"/ab", None, "/ab"},
      {"/home/\xC3\xA9t\xC3\xA9.png", None, "/home/\xE9t\xE9.png"},
      {"/tmp/a:b.png", ColonAfterPrefix, ""},
      {"/tmp/\xE6\x97\xA5.png", NotInCp1252, ""},
      {"/tmp/\xFF.png", NotInCp1252, ""},  // not UTF-8 at all
      {"/tmp/a\nb.png", ControlCharacter, ""},
      {"/tmp/a\x7F.png", ControlCharacter, ""},
      {"/a", TooShort, ""},
      {"", TooShort, ""},
  };
  for (const auto& c : cases) {
    const TagPathResult result = TagPath(c.path);
    EXPECT_EQ(result.problem, c.problem) << c.path;
    EXPECT_EQ(result.path, c.written) << c.path;
    if (!result) continue;
    const std::string tag = ImageTag({result.path, 100, 384});
    const PictureTagFields read = ReadPictureTag(tag);
    EXPECT_TRUE(read.complete) << c.path;
    EXPECT_EQ(read.path, result.path) << c.path;
  }
}

}  // namespace
}  // namespace orlix::convert
