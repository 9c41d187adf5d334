// SPDX-License-Identifier: GPL-3.0-or-later
#include "picture/decoder.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "picture/cpu_count.h"
#include "picture/dither.h"
#include "picture/header_size.h"
#include "picture/pixels.h"
#include "tests/picture/picture_fixtures.h"
#include "tests/support/named_case.h"
#include "tests/support/test_support.h"

namespace orlix::picture {
namespace {

using testing::PrintTo;
using namespace std::string_literals;

// One session for the tests that only load pictures, as a conversion has one.
PictureDecoder& Decoder() {
  static const std::unique_ptr<PictureDecoder> decoder = MakeDecoder();
  return *decoder;
}

using testing::BLACK;
using testing::MakePicture;
using testing::Rgb;
using testing::TempDir;
using testing::WHITE;

// The test picture is HalvesPicture(8, 4). Halves keeps columns 0 to 3 black at any size,
// for the few tests that want other pictures.
Rgb Halves(int x, int) {
  return x < 4 ? BLACK : WHITE;
}
std::vector<std::uint8_t> HalvesIndices(std::uint8_t dark, std::uint8_t light) {
  std::vector<std::uint8_t> indices;
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 8; ++x) indices.push_back(x < 4 ? dark : light);
  }
  return indices;
}
// Rows of 8 pixels for a PNG: `dark` and `light` are the bytes of one pixel.
std::vector<std::string> HalvesRows(const std::string& dark, const std::string& light) {
  std::string row;
  for (int x = 0; x < 8; ++x) row += x < 4 ? dark : light;
  return std::vector<std::string>(4, row);
}
std::vector<std::string> PackedRows(char byte) {
  return std::vector<std::string>(4, {byte});
}

struct FormatCase {
  const char* name;
  const char* extension;
  std::function<bool(const std::string& path)> write;
};

bool WriteFile(const std::string& path, const std::string& bytes) {
  testing::WriteBytes(path, bytes);
  return true;
}

std::vector<FormatCase> FormatCases() {
  const auto saved = [](bool (*save)(SDL_Surface&, const std::string&)) {
    return [save](const std::string& path) {
      auto picture = testing::HalvesPicture(8, 4);
      return picture && save(*picture, path);
    };
  };
  const auto bytes = [](const std::string& content) {
    return [content](const std::string& path) { return WriteFile(path, content); };
  };
  const std::vector<Rgb> palette{WHITE, BLACK, {255, 0, 0}, {0, 0, 255}};
  return {
      {"Bmp24", "bmp", saved(&testing::SaveBmp)},
      {"Png24", "png", saved(&testing::SavePng)},
      {"Jpeg", "jpg",
       [](const std::string& path) {
         auto picture = testing::HalvesPicture(8, 4);
         return picture && testing::SaveJpeg(*picture, path);
       }},
      {"Gif", "gif", bytes(testing::GifBytes(8, 4, palette, HalvesIndices(1, 0)))},
      {"Bmp1", "bmp", bytes(testing::PackedBmpBytes(8, 4, 1, {WHITE, BLACK}, HalvesIndices(1, 0)))},
      {"Bmp4", "bmp", bytes(testing::PackedBmpBytes(8, 4, 4, palette, HalvesIndices(1, 0)))},
      {"Bmp8", "bmp", bytes(testing::PackedBmpBytes(8, 4, 8, palette, HalvesIndices(1, 0)))},
      {"PngPalette8", "png",
       bytes(testing::PngBytes(8, 4, 8, 3, HalvesRows("\1", "\0"s), palette))},
      {"PngPalette1", "png", bytes(testing::PngBytes(8, 4, 1, 3, PackedRows('\xF0'), palette))},
      {"PngGrey1", "png", bytes(testing::PngBytes(8, 4, 1, 0, PackedRows('\x0F')))},
      {"PngGrey8", "png", bytes(testing::PngBytes(8, 4, 8, 0, HalvesRows("\0"s, "\xFF")))},
      {"PngGrey16", "png", bytes(testing::PngBytes(8, 4, 16, 0, HalvesRows("\0\0"s, "\xFF\xFF")))},
      {"PngGreyAlpha", "png",
       bytes(testing::PngBytes(8, 4, 8, 4, HalvesRows("\0\xFF"s, "\xFF\xFF")))},
      {"PngRgb16", "png",
       bytes(testing::PngBytes(8, 4, 16, 2,
                               HalvesRows(std::string(6, '\0'), std::string(6, '\xFF'))))},
      {"PngRgba", "png",
       bytes(testing::PngBytes(8, 4, 8, 6, HalvesRows("\0\0\0\xFF"s, "\xFF\xFF\xFF\xFF")))},
  };
}

class DecoderFormatTest : public ::testing::TestWithParam<FormatCase> {};

TEST_P(DecoderFormatTest, LoadsAndSamplesTheTwoHalves) {
  const FormatCase& c = GetParam();
  TempDir dir;
  const std::string path = dir.File(std::string("picture.") + c.extension);
  ASSERT_TRUE(c.write(path)) << SDL_GetError();
  LoadResult loaded = Decoder().Load(path);
  ASSERT_TRUE(loaded) << static_cast<int>(loaded.failure) << " " << loaded.detail;
  ASSERT_EQ(loaded.picture->w, 8);
  ASSERT_EQ(loaded.picture->h, 4);
  EXPECT_GE(loaded.picture->format->BitsPerPixel, 8);
  std::vector<std::uint8_t> buffer(8 * 4, 9);
  SamplePicture(*loaded.picture, SizeRatioFromPercent(100, 8), 384, Decoder().GetRgb(), buffer);
  std::vector<std::uint8_t> expected(32);
  for (std::size_t i = 0; i < expected.size(); ++i) expected[i] = i % 8 < 4 ? 1 : 0;
  EXPECT_EQ(buffer, expected);
}

INSTANTIATE_TEST_SUITE_P(Formats, DecoderFormatTest, ::testing::ValuesIn(FormatCases()),
                         testing::CaseName{});

// The helper hands pixels back three ways by their size: in its reply (up to 64 KB),
// moved into the shared memory (the library kept them in a small allocation of its
// own), or decoded straight into it (from 256 KB). Every way gives the whole picture.
TEST(DecoderTest, PicturesOfEverySizeComeBackWhole) {
  TempDir dir;
  const struct {
    const char* name;
    int width;
    int height;
    bool indexed;  // one byte a pixel (a GIF), else 24-bit (a PNG)
  } cases[] = {
      {"small.png", 100, 50, false},    //  15 KB: in the reply
      {"middle.png", 200, 150, false},  //  90 KB: moved into the shared memory
      {"middle.gif", 400, 300, true},   // 120 KB, one byte a pixel: moved
      {"large.png", 400, 300, false},   // 360 KB: decoded into it
  };
  for (const auto& c : cases) {
    const std::string path = dir.File(c.name);
    if (c.indexed) {
      std::vector<std::uint8_t> indices;
      for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x) indices.push_back(x < c.width / 2 ? 1 : 0);
      testing::WriteBytes(path, testing::GifBytes(c.width, c.height, {WHITE, BLACK}, indices));
    } else {
      ASSERT_TRUE(testing::SavePng(*testing::HalvesPicture(c.width, c.height), path));
    }
    LoadResult loaded = Decoder().Load(path);
    ASSERT_TRUE(loaded) << c.name << ": " << static_cast<int>(loaded.failure) << " "
                        << loaded.detail;
    ASSERT_EQ(loaded.picture->w, c.width) << c.name;
    ASSERT_EQ(loaded.picture->h, c.height) << c.name;
    // At the natural size the left half is dark, the right half light, to the last row.
    const float ratio = SizeRatioFromPercent(100, c.width);
    const SampledSize size = ComputeSampledSize(ratio, c.width, c.height);
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(size.width * size.height), 9);
    SamplePicture(*loaded.picture, ratio, 384, Decoder().GetRgb(), buffer);
    const std::size_t last = buffer.size() - static_cast<std::size_t>(size.width);
    EXPECT_EQ(buffer[last], 1) << c.name;
    EXPECT_EQ(buffer.back(), 0) << c.name;
  }
}

// A conversion's samples, taken in the helper, are the rows the converter takes from the
// whole picture: at every size (narrower and wider than the screen, through the threads
// a big picture is sampled on), with every method and contrast, and through
// transparency (alpha, and a GIF's colour key).
TEST(DecoderTest, SamplesTakenInTheHelperAreTheRowsOfTheWholePicture) {
  TempDir dir;
  // A photo-like pattern: gradients and a little noise, so that every method and
  // contrast gives rows of its own.
  const auto noisy = [](int x, int y) {
    const auto n = static_cast<std::uint8_t>((x * 7919 + y * 104729) % 61);
    return Rgb{static_cast<std::uint8_t>(x * 3 + n), static_cast<std::uint8_t>(y * 2 + n),
               static_cast<std::uint8_t>((x + y + n) & 0xFF)};
  };
  std::vector<std::string> alphaRows;
  for (int y = 0; y < 60; ++y) {
    std::string row;
    for (int x = 0; x < 150; ++x) {
      const Rgb c = noisy(x, y);
      row += {static_cast<char>(c.r), static_cast<char>(c.g), static_cast<char>(c.b),
              static_cast<char>((x * 5 + y * 11) & 0xFF)};
    }
    alphaRows.push_back(row);
  }
  std::vector<std::uint8_t> keyed;
  for (int y = 0; y < 70; ++y)
    for (int x = 0; x < 130; ++x) keyed.push_back(static_cast<std::uint8_t>((x / 3 + y / 5) % 4));
  const struct {
    const char* name;
    std::function<bool(const std::string&)> write;
  } pictures[] = {
      {"narrow.png",
       [&](const std::string& path) {
         return testing::SavePng(*MakePicture(40, 30, noisy), path);
       }},
      {"photo.jpg",
       [&](const std::string& path) {
         return testing::SaveJpeg(*MakePicture(331, 217, noisy), path, 90);
       }},
      {"photo.bmp",
       [&](const std::string& path) {
         return testing::SaveBmp(*MakePicture(97, 301, noisy), path);
       }},
      {"alpha.png",
       [&](const std::string& path) {
         return WriteFile(path, testing::PngBytes(150, 60, 8, 6, alphaRows));
       }},
      {"key.gif",
       [&](const std::string& path) {
         return WriteFile(
             path,
             testing::GifBytes(130, 70, {WHITE, BLACK, {90, 160, 40}, {200, 30, 90}}, keyed, 2));
       }},
      // Past two million pixels: the converter samples it on several threads.
      {"big.png",
       [&](const std::string& path) {
         return testing::SavePng(*MakePicture(1500, 1400, noisy), path);
       }},
  };
  const int percents[] = {1, 13, 50, 99, 100, 101, 250, 1000};
  const int contrasts[] = {150, 384, 700};
  for (const auto& picture : pictures) {
    const std::string path = dir.File(picture.name);
    ASSERT_TRUE(picture.write(path)) << picture.name << ": " << SDL_GetError();
    const LoadResult whole = Decoder().Load(path);
    ASSERT_TRUE(whole) << picture.name << ": " << whole.detail;
    for (const MethodInfo& method : PICTURE_METHODS) {
      for (const int percent : percents) {
        for (const int contrast : contrasts) {
          const std::string what = std::string(picture.name) + " " + std::string(method.tagName) +
                                   " " + std::to_string(percent) + "% " + std::to_string(contrast);
          const LoadResult sampled =
              Decoder().LoadSampled(path, {percent, contrast, method.method});
          ASSERT_TRUE(sampled.samples) << what << ": " << sampled.detail;
          EXPECT_EQ(sampled.picture, nullptr) << what;
          EXPECT_EQ(sampled.samples->width, whole.picture->w) << what;
          EXPECT_EQ(sampled.samples->height, whole.picture->h) << what;
          const float ratio = SizeRatioFromPercent(percent, whole.picture->w);
          ASSERT_EQ(sampled.samples->rows,
                    SampledRows(*whole.picture, ratio, contrast, method.method, Decoder().GetRgb()))
              << what;
        }
      }
    }
  }
}

// What a conversion asks of a picture that can't be sampled: the reason the whole
// picture would fail for, or the size of one too tall for a block, without rows.
TEST(DecoderTest, SamplesAreRefusedAsThePictureWouldBe) {
  TempDir dir;
  const std::string tall = dir.File("tall.png");
  ASSERT_TRUE(testing::SavePng(*testing::HalvesPicture(10, 3000), tall));
  const LoadResult tooTall = Decoder().LoadSampled(tall, {100, 384, PictureMethod::Atkinson});
  ASSERT_TRUE(tooTall.samples) << tooTall.detail;
  EXPECT_EQ(tooTall.samples->width, 10);
  EXPECT_EQ(tooTall.samples->height, 3000);
  EXPECT_TRUE(tooTall.samples->rows.empty());

  const std::string text = dir.File("text.png");
  testing::WriteBytes(text, "not a picture at all");
  const LoadResult unsupported = Decoder().LoadSampled(text, {100, 384, PictureMethod::Threshold});
  EXPECT_FALSE(unsupported);
  EXPECT_EQ(unsupported.failure, LoadFailure::Unsupported);
  const LoadResult missing =
      Decoder().LoadSampled(dir.File("missing.png"), {100, 384, PictureMethod::Threshold});
  EXPECT_FALSE(missing);
  EXPECT_EQ(missing.failure, LoadFailure::NotFound);
}

TEST(DecoderTest, ColourKeyComesBackAsAlpha) {
  // A GIF's transparent colour: its pixels at alpha 0, the others opaque, colours kept.
  TempDir dir;
  const std::string path = dir.File("key.gif");
  ASSERT_TRUE(WriteFile(path, testing::GifBytes(3, 1, {WHITE, BLACK, {255, 0, 0}}, {0, 1, 2}, 1)));
  LoadResult loaded = SharedDecoder().Load(path);
  ASSERT_TRUE(loaded) << loaded.detail;
  const SDL_Surface& picture = *loaded.picture;
  // As alpha in the palette, or in a format with alpha.
  ASSERT_TRUE(picture.format->Amask != 0u || picture.format->palette != nullptr);
  const Uint8 expected[][4] = {{255, 255, 255, 255}, {0, 0, 0, 0}, {255, 0, 0, 255}};
  for (int x = 0; x < 3; ++x) {
    Uint8 rgba[4];
    SDL_GetRGBA(GetPixel(picture, x, 0), picture.format, &rgba[0], &rgba[1], &rgba[2], &rgba[3]);
    EXPECT_EQ(rgba[3], expected[x][3]) << x;
    EXPECT_EQ(PixelAlpha(GetPixel(picture, x, 0), *picture.format), expected[x][3]) << x;
    if (expected[x][3] == 0) continue;
    for (int c = 0; c < 3; ++c) EXPECT_EQ(rgba[c], expected[x][c]) << x;
  }
}

std::string JpegClaiming(int width, int height) {
  std::string jpeg = "\xFF\xD8\xFF\xE0"s + "\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00"s;
  jpeg += "\xFF\xC0\x00\x11\x08"s;
  jpeg.push_back(static_cast<char>(height >> 8));
  jpeg.push_back(static_cast<char>(height));
  jpeg.push_back(static_cast<char>(width >> 8));
  jpeg.push_back(static_cast<char>(width));
  jpeg += "\x03\x01\x22\x00\x02\x11\x01\x03\x11\x01"s;
  return jpeg;
}

// An uncompressed 24-bit TGA header, then a few pixels.
std::string TgaClaiming(int width, int height) {
  std::string tga = "\0\0\x02"s + std::string(9, '\0');
  for (const int v : {width, height}) {
    tga.push_back(static_cast<char>(v));
    tga.push_back(static_cast<char>(v >> 8));
  }
  tga += "\x18\0"s + std::string(100, '\0');
  return tga;
}

std::string GifClaimingFrame(int width, int height) {
  std::string gif = testing::GifBytes(2, 2, {WHITE, BLACK}, {0, 1, 1, 0});
  // The image descriptor follows the 13-byte header and the 12-byte palette.
  gif[25 + 5] = static_cast<char>(width);
  gif[25 + 6] = static_cast<char>(width >> 8);
  gif[25 + 7] = static_cast<char>(height);
  gif[25 + 8] = static_cast<char>(height >> 8);
  return gif;
}

struct BadFileCase {
  const char* name;
  const char* extension;
  std::string bytes;
  LoadFailure failure;
};

class DecoderBadFileTest : public ::testing::TestWithParam<BadFileCase> {};

TEST_P(DecoderBadFileTest, IsRefusedWithItsReason) {
  const BadFileCase& c = GetParam();
  TempDir dir;
  const std::string path = dir.File(std::string("bad.") + c.extension);
  testing::WriteBytes(path, c.bytes);
  const LoadResult loaded = Decoder().Load(path);
  EXPECT_FALSE(loaded);
  EXPECT_EQ(loaded.failure, c.failure);
}

std::string Bomb(std::string bytes, std::size_t offset, const std::string& replacement) {
  bytes.replace(offset, replacement.size(), replacement);
  return bytes;
}

INSTANTIATE_TEST_SUITE_P(
    BadFiles, DecoderBadFileTest,
    ::testing::Values(
        BadFileCase{"TextNamedPng", "png", "just some text\r\n", LoadFailure::Unsupported},
        BadFileCase{"Empty", "png", "", LoadFailure::Unsupported},
        BadFileCase{"PngSignatureOnly", "png", "\x89PNG\r\n\x1A\n", LoadFailure::Unsupported},
        // 60000 x 60000 in the IHDR chunk: refused before the decoder sees it.
        BadFileCase{
            "PngBomb", "png",
            Bomb(testing::PngBytes(1, 1, 8, 0, {"\0"s}), 16, "\x00\x00\xEA\x60\x00\x00\xEA\x60"s),
            LoadFailure::TooLarge},
        // 4294967295 x 4294967295: a product that overflows 64 bits.
        BadFileCase{"PngOverflowingBomb", "png",
                    Bomb(testing::PngBytes(1, 1, 8, 0, {"\0"s}), 16, std::string(8, '\xFF')),
                    LoadFailure::TooLarge},
        BadFileCase{"PngJustOverTheLimit", "png",
                    Bomb(testing::PngBytes(1, 1, 8, 0, {"\0"s}), 16,
                         "\x00\x00\x1F\x40\x00\x00\x1F\x41"s),  // 8000 x 8001
                    LoadFailure::TooLarge},
        BadFileCase{"GifFrameBomb", "gif", GifClaimingFrame(60000, 60000), LoadFailure::TooLarge},
        // The header check stops at a stray byte before the frame; SDL2_image skips it
        // and decodes a 9000 x 9000 frame: refused on its decoded size.
        BadFileCase{"GifFrameBehindAStrayByte", "gif",
                    "GIF89a\x02\0\x02\0\x80\0\0\0\0\0\xFF\xFF\xFFx,\0\0\0\0\x28\x23\x28\x23\0"s
                    "\x02\x01\x44\0;"s,
                    LoadFailure::TooLarge},
        BadFileCase{"BmpBomb", "bmp",
                    Bomb(testing::PackedBmpBytes(1, 1, 8, {WHITE}, {0}), 18,
                         "\x60\xEA\x00\x00\xA0\x15\xFF\xFF"s),  // 60000 x -60000
                    LoadFailure::TooLarge},
        BadFileCase{"JpegBomb", "jpg", JpegClaiming(60000, 60000), LoadFailure::TooLarge},
        // Other formats are not decoded at all, whatever they claim.
        BadFileCase{"TgaBomb", "tga", TgaClaiming(20000, 20000), LoadFailure::Unsupported},
        BadFileCase{"PpmBomb", "ppm", "P6\n60000 60000\n255\n" + std::string(50, '\0'),
                    LoadFailure::Unsupported}),
    testing::CaseName{});

TEST(DecoderDamageTest, CutAndDamagedFilesLoadOrFailButNeverCrash) {
  TempDir dir;
  for (const FormatCase& c : FormatCases()) {
    const std::string good = dir.File(std::string("good.") + c.extension);
    ASSERT_TRUE(c.write(good));
    const testing::Bytes bytes = testing::ReadBytes(good);
    const std::string original(bytes.begin(), bytes.end());
    std::vector<std::string> variants;
    for (std::size_t cut : {std::size_t{1}, std::size_t{8}, std::size_t{20}, original.size() / 2,
                            original.size() - 1}) {
      variants.push_back(original.substr(0, std::min(cut, original.size())));
    }
    for (std::size_t at = 0; at < original.size(); at += 7) {
      std::string damaged = original;
      damaged[at] = static_cast<char>(damaged[at] ^ 0x5A);
      variants.push_back(damaged);
    }
    const std::string path = dir.File(std::string("damaged.") + c.extension);
    for (const std::string& variant : variants) {
      testing::WriteBytes(path, variant);
      LoadResult loaded = Decoder().Load(path);
      if (!loaded) continue;
      ASSERT_GT(loaded.picture->w, 0) << c.name;
      ASSERT_GT(loaded.picture->h, 0) << c.name;
      const SampledSize size = ComputeSampledSize(1.0F, loaded.picture->w, loaded.picture->h);
      std::vector<std::uint8_t> buffer(static_cast<std::size_t>(size.width * size.height));
      SamplePicture(*loaded.picture, 1.0F, 384, Decoder().GetRgb(), buffer);
    }
  }
}

// Anything but a regular file is refused before it is opened: opening a FIFO would wake
// (and then break) its writer.
TEST(DecoderPathTest, OnlyRegularFilesAreOpened) {
  TempDir dir;
  const std::string fifo = dir.File("pipe.png");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::filesystem::create_symlink(dir.File("gone.png"), dir.File("dangling.png"));
  struct Case {
    std::string path;
    LoadFailure failure;
  };
  const Case cases[] = {{dir.File("missing.png"), LoadFailure::NotFound},
                        {dir.File("missing/deeper.png"), LoadFailure::NotFound},
                        {dir.File("dangling.png"), LoadFailure::NotFound},
                        {dir.Path().string(), LoadFailure::NotRegularFile},
                        {fifo, LoadFailure::NotRegularFile},
                        {"/dev/zero", LoadFailure::NotRegularFile}};
  const int watch = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  ASSERT_GE(watch, 0);
  ASSERT_GE(inotify_add_watch(watch, fifo.c_str(), IN_OPEN), 0);
  for (const Case& c : cases) {
    const LoadResult loaded = Decoder().Load(c.path);
    EXPECT_FALSE(loaded) << c.path;
    EXPECT_EQ(loaded.failure, c.failure) << c.path;
  }
  char event[4096];
  EXPECT_LT(read(watch, event, sizeof event), 0) << "the FIFO was opened";
  close(watch);
  EXPECT_FALSE(PathExists(dir.File("missing.png")));
  EXPECT_TRUE(PathExists(fifo));
}

TEST(DecoderPathTest, FileWithoutReadPermissionIsNotReadable) {
  TempDir dir;
  const std::string path = dir.File("locked.bmp");
  auto picture = testing::MakePicture(2, 2, Halves);
  ASSERT_TRUE(testing::SaveBmp(*picture, path));
  ASSERT_EQ(chmod(path.c_str(), 0), 0);
  // Root reads every file: the load is tried as an ordinary user.
  ASSERT_EQ(chmod(dir.Path().c_str(), 0755), 0);
  EXPECT_TRUE(testing::HoldsForAnOrdinaryUser(
      [&] { return Decoder().Load(path).failure == LoadFailure::NotReadable; }));
}

TEST(DecoderSessionTest, ThreadsShareOneSessionFromItsFirstLoad) {
  TempDir dir;
  const std::string path = dir.File("a.png");
  auto picture = testing::HalvesPicture(8, 4);
  ASSERT_TRUE(testing::SavePng(*picture, path));
  // A fresh session, so that the threads race to start its helper.
  const auto decoder = MakeDecoder();
  std::atomic<int> loaded{0};
  std::vector<std::thread> threads;
  threads.reserve(4);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 10; ++i) {
        const LoadResult result = decoder->Load(i % 2 == 0 ? path : dir.File("none.png"));
        if (result && result.picture->w == 8) ++loaded;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(loaded.load(), 4 * 5);
  EXPECT_NE(decoder->GetRgb(), nullptr);
}

// On one processor neither process looks for the other's message before sleeping: the
// helper started there still answers every picture, in the reply and in the shared
// memory, one after the other.
TEST(DecoderSessionTest, OnOneProcessorEveryPictureIsAnswered) {
  TempDir dir;
  const std::string small = dir.File("small.png");
  const std::string large = dir.File("large.png");
  ASSERT_TRUE(testing::SavePng(*testing::HalvesPicture(8, 4), small));
  ASSERT_TRUE(testing::SavePng(*testing::HalvesPicture(400, 300), large));
  int cpus = 0;
  int loaded = 0;
  // The helper inherits the mask of the thread that starts it.
  std::thread pinned([&] {
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(sched_getcpu(), &one);
    if (sched_setaffinity(0, sizeof one, &one) != 0) return;
    cpus = UsableCpuCount();
    // Limits of their own, so that no helper parked by another test is taken.
    DecoderOptions options;
    options.limits.cpuSeconds = 7;
    const auto decoder = MakeDecoder(options);
    for (int i = 0; i < 20; ++i) {
      const LoadResult result = decoder->Load(i % 2 == 0 ? small : large);
      if (result && result.picture->w == (i % 2 == 0 ? 8 : 400)) ++loaded;
    }
  });
  pinned.join();
  EXPECT_EQ(cpus, 1);
  EXPECT_EQ(loaded, 20);
}

// What a load gives, to compare two ways of loading the same file.
struct LoadFacts {
  LoadFailure failure = LoadFailure::None;
  std::string detail;
  int width = -1;
  int height = -1;
  std::vector<std::uint8_t> rows;
  bool operator==(const LoadFacts&) const = default;
};
LoadFacts FactsOf(const LoadResult& result) {
  LoadFacts facts{result.failure, result.detail, -1, -1, {}};
  if (result.samples) {
    facts.width = result.samples->width;
    facts.height = result.samples->height;
    facts.rows = result.samples->rows;
  } else if (result.picture) {
    facts.width = result.picture->w;
    facts.height = result.picture->h;
  }
  return facts;
}
void PrintTo(const LoadFacts& facts, std::ostream* out) {
  *out << "failure " << static_cast<int>(facts.failure) << " \"" << facts.detail << "\" "
       << facts.width << " x " << facts.height << ", " << facts.rows.size() << " bytes of rows";
}

// A conversion's way: every picture expected first, then each asked for in turn.
std::vector<LoadFacts> LoadAllAhead(PictureDecoder& decoder, const std::vector<std::string>& paths,
                                    const SampleRequest& request) {
  for (const std::string& path : paths) decoder.Expect(path, request);
  std::vector<LoadFacts> facts;
  facts.reserve(paths.size());
  for (const std::string& path : paths)
    facts.push_back(FactsOf(decoder.LoadSampled(path, request)));
  return facts;
}

// Pictures decoded ahead of their call come back as each call alone would give them:
// good pictures of many sizes, and among them files that can't be read, each with its
// reason, all in the order asked.
TEST(DecoderAheadTest, ExpectedPicturesComeBackAsEachCallAloneGivesThem) {
  TempDir dir;
  ASSERT_EQ(mkdir(dir.File("folder").c_str(), 0755), 0);
  testing::WriteBytes(dir.File("notes.txt"), "not a picture");
  testing::WriteBytes(dir.File("damaged.png"), "\x89PNG\r\n\x1a\n and then nothing of the kind");
  std::vector<std::string> paths;
  for (int i = 0; i < 40; ++i) {
    const std::string path = dir.File("p" + std::to_string(i) + (i % 2 == 0 ? ".png" : ".bmp"));
    auto picture = testing::HalvesPicture(8 + i * 3, 4 + i % 7);
    ASSERT_TRUE(i % 2 == 0 ? testing::SavePng(*picture, path) : testing::SaveBmp(*picture, path));
    paths.push_back(path);
    if (i == 5) paths.push_back(dir.File("missing.png"));
    if (i == 9) paths.push_back(dir.File("folder"));
    if (i == 17) paths.push_back(dir.File("notes.txt"));
    if (i == 25) paths.push_back(dir.File("damaged.png"));
  }
  const SampleRequest request{50, 384, PictureMethod::Atkinson};
  std::vector<LoadFacts> oneByOne;
  oneByOne.reserve(paths.size());
  for (const std::string& path : paths)
    oneByOne.push_back(FactsOf(Decoder().LoadSampled(path, request)));
  const auto decoder = MakeDecoder();
  const std::vector<LoadFacts> ahead = LoadAllAhead(*decoder, paths, request);
  ASSERT_EQ(ahead.size(), paths.size());
  for (std::size_t i = 0; i < paths.size(); ++i) EXPECT_EQ(ahead[i], oneByOne[i]) << paths[i];
  EXPECT_EQ(ahead[6].failure, LoadFailure::NotFound);
  EXPECT_EQ(ahead[11].failure, LoadFailure::NotRegularFile);
  EXPECT_EQ(ahead[20].failure, LoadFailure::Unsupported);
  EXPECT_EQ(ahead[0].width, 8);
  EXPECT_EQ(testing::OpenFilesIn(dir.Path().string()), 0);
}

// A small window of files is open ahead, never all the document's; and none once the
// pictures are taken or forgotten.
TEST(DecoderAheadTest, OnlyAWindowOfFilesIsOpenAhead) {
  TempDir dir;
  std::vector<std::string> paths;
  for (int i = 0; i < 60; ++i) {
    paths.push_back(dir.File("p" + std::to_string(i) + ".bmp"));
    ASSERT_TRUE(testing::SaveBmp(*testing::HalvesPicture(8, 4), paths.back()));
  }
  const SampleRequest request{100, 384, PictureMethod::Threshold};
  const auto decoder = MakeDecoder();
  for (const std::string& path : paths) decoder->Expect(path, request);
  EXPECT_EQ(testing::OpenFilesIn(dir.Path().string()), 0);
  ASSERT_TRUE(decoder->LoadSampled(paths[0], request).samples);
  const int open = testing::OpenFilesIn(dir.Path().string());
  EXPECT_GT(open, 0);
  EXPECT_LE(open, 16);
  for (std::size_t i = 1; i < 30; ++i) {
    ASSERT_TRUE(decoder->LoadSampled(paths[i], request).samples) << i;
    EXPECT_LE(testing::OpenFilesIn(dir.Path().string()), 16) << i;
  }
  decoder->ForgetExpected();
  EXPECT_EQ(testing::OpenFilesIn(dir.Path().string()), 0);
  // Forgotten, the rest load as any picture.
  EXPECT_EQ(decoder->LoadSampled(paths[40], request).samples->width, 8);
}

// Opened ahead, a file is used only while its path still names it: a picture put in its
// place meanwhile is the one the call gets, whether the decoder or its caller looks.
TEST(DecoderAheadTest, APathThatNowNamesAnotherFileGetsThatFile) {
  struct Case {
    const char* name;
    bool callerLooks;
  };
  for (const Case c : {Case{"TheDecoderLooks", false}, Case{"TheCallerLooks", true}}) {
    TempDir dir;
    const std::string first = dir.File("first.png");
    const std::string second = dir.File("second.png");
    ASSERT_TRUE(testing::SavePng(*testing::HalvesPicture(8, 4), first));
    ASSERT_TRUE(testing::SavePng(*testing::HalvesPicture(16, 4), second));
    ASSERT_TRUE(testing::SavePng(*testing::HalvesPicture(24, 4), dir.File("new.png")));
    SampleRequest request{100, 384, PictureMethod::Threshold};
    const auto decoder = MakeDecoder();
    decoder->Expect(first, request);
    decoder->Expect(second, request);
    // The first call sends both.
    ASSERT_EQ(decoder->LoadSampled(first, request).samples->width, 8) << c.name;
    ASSERT_EQ(std::rename(dir.File("new.png").c_str(), second.c_str()), 0);
    if (c.callerLooks) {
      struct stat info {};
      ASSERT_EQ(stat(second.c_str(), &info), 0);
      request.file = FileStamp{static_cast<std::uint64_t>(info.st_dev),
                               static_cast<std::uint64_t>(info.st_ino), info.st_size,
                               info.st_mtim.tv_sec, info.st_mtim.tv_nsec};
    }
    const LoadResult loaded = decoder->LoadSampled(second, request);
    ASSERT_TRUE(loaded.samples) << c.name;
    EXPECT_EQ(loaded.samples->width, 24) << c.name;
    EXPECT_EQ(testing::OpenFilesIn(dir.Path().string()), 0) << c.name;
  }
}

// A call for a later picture passes over those expected before it; they still load when
// asked for afterwards, and a whole picture asked for between expected ones comes whole,
// the expected ones after it as well.
TEST(DecoderAheadTest, CallsOutOfTheExpectedOrderGetTheirPictures) {
  TempDir dir;
  std::vector<std::string> paths;
  for (int i = 0; i < 6; ++i) {
    paths.push_back(dir.File("p" + std::to_string(i) + ".png"));
    ASSERT_TRUE(testing::SavePng(*testing::HalvesPicture(8 + i, 4), paths.back()));
  }
  const std::string big = dir.File("big.png");
  ASSERT_TRUE(testing::SavePng(*testing::HalvesPicture(400, 300), big));
  const SampleRequest request{100, 384, PictureMethod::FloydSteinberg};
  const auto decoder = MakeDecoder();
  for (const std::string& path : paths) decoder->Expect(path, request);
  EXPECT_EQ(decoder->LoadSampled(paths[2], request).samples->width, 10);
  EXPECT_EQ(decoder->LoadSampled(paths[0], request).samples->width, 8);
  const LoadResult whole = decoder->Load(big);
  ASSERT_TRUE(whole.picture) << whole.detail;
  EXPECT_EQ(whole.picture->w, 400);
  // Asked with other samples than expected: decoded for what is asked.
  const SampleRequest half{50, 384, PictureMethod::Threshold};
  EXPECT_EQ(FactsOf(decoder->LoadSampled(paths[3], half)),
            FactsOf(Decoder().LoadSampled(paths[3], half)));
  for (std::size_t i = 3; i < paths.size(); ++i) {
    EXPECT_EQ(decoder->LoadSampled(paths[i], request).samples->width, static_cast<int>(8 + i));
  }
  EXPECT_EQ(testing::OpenFilesIn(dir.Path().string()), 0);
}

// One thread converts with its pictures expected ahead while another loads whole
// pictures through the same session: the calls take turns, each gets its own.
TEST(DecoderAheadTest, AnotherThreadsLoadsTakeTurnsWithPicturesAhead) {
  TempDir dir;
  std::vector<std::string> paths;
  for (int i = 0; i < 50; ++i) {
    paths.push_back(dir.File("p" + std::to_string(i) + ".bmp"));
    ASSERT_TRUE(testing::SaveBmp(*testing::HalvesPicture(8 + i, 4), paths.back()));
  }
  const std::string whole = dir.File("whole.png");
  ASSERT_TRUE(testing::SavePng(*testing::HalvesPicture(300, 200), whole));
  const auto decoder = MakeDecoder();
  std::vector<LoadFacts> ahead;
  int wholeLoads = 0;
  std::thread converting([&] {
    ahead = LoadAllAhead(*decoder, paths, {100, 384, PictureMethod::Bayer});
  });
  std::thread previewing([&] {
    for (int i = 0; i < 20; ++i) {
      const LoadResult loaded = decoder->Load(whole);
      if (loaded.picture && loaded.picture->w == 300) ++wholeLoads;
    }
  });
  converting.join();
  previewing.join();
  EXPECT_EQ(wholeLoads, 20);
  ASSERT_EQ(ahead.size(), paths.size());
  for (std::size_t i = 0; i < paths.size(); ++i) {
    EXPECT_EQ(ahead[i].width, static_cast<int>(8 + i)) << i;
    EXPECT_EQ(ahead[i].failure, LoadFailure::None) << i;
  }
}

class StringSource final : public ByteSource {
 public:
  explicit StringSource(std::string bytes) : bytes_(std::move(bytes)) {}
  std::size_t ReadAt(std::int64_t offset, std::span<std::uint8_t> buffer) override {
    if (offset >= static_cast<std::int64_t>(bytes_.size())) return 0;
    const std::size_t n = std::min(buffer.size(), bytes_.size() - static_cast<std::size_t>(offset));
    std::memcpy(buffer.data(), bytes_.data() + offset, n);
    return n;
  }

 private:
  std::string bytes_;
};

std::string ReadBytesOf(const std::string& path) {
  const testing::Bytes bytes = testing::ReadBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

TEST(HeaderSizeTest, ReadsTheTypeAndClaimedSizeOfEachFormat) {
  TempDir dir;
  auto picture = testing::MakePicture(200, 100, Halves);
  struct Case {
    const char* name;
    std::function<bool(SDL_Surface&, const std::string&)> save;
    PictureType type;
  };
  const Case cases[] = {
      {"a.bmp", testing::SaveBmp, PictureType::Bmp},
      {"a.png", testing::SavePng, PictureType::Png},
      {"a.jpg", [](SDL_Surface& s, const std::string& p) { return testing::SaveJpeg(s, p); },
       PictureType::Jpeg}};
  for (const Case& c : cases) {
    ASSERT_TRUE(c.save(*picture, dir.File(c.name)));
    StringSource source(ReadBytesOf(dir.File(c.name)));
    const PictureHeader header = ReadPictureHeader(source);
    EXPECT_EQ(header.type, c.type) << c.name;
    ASSERT_TRUE(header.size) << c.name;
    EXPECT_EQ(header.size->width, 200) << c.name;
    EXPECT_EQ(header.size->height, 100) << c.name;
    EXPECT_TRUE(header.Admissible()) << c.name;
  }
  StringSource gif(testing::GifBytes(3, 5, {WHITE}, std::vector<std::uint8_t>(15, 0)));
  const PictureHeader gifHeader = ReadPictureHeader(gif);
  EXPECT_EQ(gifHeader.type, PictureType::Gif);
  ASSERT_TRUE(gifHeader.size);
  EXPECT_EQ(gifHeader.size->width, 3);
  StringSource text("hello");
  EXPECT_EQ(ReadPictureHeader(text).type, PictureType::Unknown);
  EXPECT_FALSE(ReadPictureHeader(text).Admissible());
  // Cut before its frame header: the decoder decides.
  StringSource cutJpeg("\xFF\xD8\xFF\xE0\x00\x10JF"s);
  EXPECT_FALSE(ReadPictureHeader(cutJpeg).size);
  EXPECT_TRUE(ReadPictureHeader(cutJpeg).Admissible());
}

// A GIF's screen may claim far more than its frame: SDL2_image allocates and decodes the
// frame alone, so the frame's size is the one checked. A browser, which draws on the
// whole screen, checks both.
TEST(HeaderSizeTest, AGifIsCheckedOnItsFirstFramesSize) {
  const std::string screenBomb =
      Bomb(testing::GifBytes(2, 2, {WHITE, BLACK}, {0, 1, 1, 0}), 6, "\x60\xEA\x60\xEA"s);
  const struct {
    const char* name;
    std::string bytes;
    bool admissible;
    bool admissibleWithScreen;
  } cases[] = {{"ScreenBombAroundASmallFrame", screenBomb, true, false},
               {"FrameBombOnASmallScreen", GifClaimingFrame(60000, 60000), false, false},
               {"FrameAndScreenSmall", GifClaimingFrame(2, 2), true, true}};
  for (const auto& c : cases) {
    StringSource source(c.bytes);
    const PictureHeader header = ReadPictureHeader(source);
    EXPECT_EQ(header.Admissible(), c.admissible) << c.name;
    EXPECT_EQ(header.AdmissibleWithScreen(), c.admissibleWithScreen) << c.name;
  }
  TempDir dir;
  testing::WriteBytes(dir.File("screen.gif"), screenBomb);
  const LoadResult loaded = Decoder().Load(dir.File("screen.gif"));
  ASSERT_TRUE(loaded) << loaded.detail;
  EXPECT_EQ(loaded.picture->w, 2);
  EXPECT_EQ(loaded.picture->h, 2);
}

// A JPEG's frame header may follow any number of comments, each up to 64 KB: the
// header check must find it or refuse the file, never let it pass unread.
constexpr std::size_t APP0_END = 20;  // in JpegClaiming's bytes
std::string JpegAfterComments(int comments, int width, int height) {
  std::string jpeg = "\xFF\xD8"s;
  for (int i = 0; i < comments; ++i) jpeg += "\xFF\xFE\x00\x04hi"s;
  return jpeg + JpegClaiming(width, height).substr(2);
}

TEST(HeaderSizeTest, AJpegFrameHeaderBehindManySegmentsIsFoundOrRefused) {
  struct Case {
    const char* name;
    std::string bytes;
    bool admissible;
  };
  const Case cases[] = {
      {"FewCommentsSmall", JpegAfterComments(100, 200, 100), true},
      {"FewCommentsHuge", JpegAfterComments(100, 9400, 9400), false},
      // 88 megapixels behind 5,000 comments.
      {"ManyCommentsHuge", JpegAfterComments(5000, 9400, 9400), false},
      // Thousands of tiny segments before a small frame: found, so admitted.
      {"ManyCommentsSmall", JpegAfterComments(5000, 200, 100), true},
      {"ManyMoreCommentsSmall", JpegAfterComments(200000, 200, 100), true},
      // libjpeg skips stray bytes between segments: so does the check.
      {"StrayBytesHuge", JpegClaiming(9400, 9400).insert(APP0_END, "junk"), false},
      {"StrayBytesSmall", JpegClaiming(200, 100).insert(APP0_END, "junk"), true},
  };
  for (const Case& c : cases) {
    StringSource source(c.bytes);
    EXPECT_EQ(ReadPictureHeader(source).Admissible(), c.admissible) << c.name;
  }
}

TEST(HeaderSizeTest, AJpegWithCommentsBeforeItsFrameStillDecodes) {
  TempDir dir;
  ASSERT_TRUE(testing::SaveJpeg(*testing::HalvesPicture(8, 4), dir.File("plain.jpg")));
  std::string jpeg = ReadBytesOf(dir.File("plain.jpg"));
  std::string comments;
  // Past 4,096 segments, which once hid its size.
  for (int i = 0; i < 5000; ++i) comments += "\xFF\xFE\x00\x04hi"s;
  jpeg.insert(2, comments);
  testing::WriteBytes(dir.File("commented.jpg"), jpeg);
  const LoadResult loaded = Decoder().Load(dir.File("commented.jpg"));
  ASSERT_TRUE(loaded) << static_cast<int>(loaded.failure);
  EXPECT_EQ(loaded.picture->w, 8);
}

}  // namespace
}  // namespace orlix::picture
