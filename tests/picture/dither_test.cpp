// SPDX-License-Identifier: GPL-3.0-or-later
#include "picture/dither.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include "picture/pixels.h"
#include "tests/support/test_support.h"

namespace orlix::picture {
namespace {

struct SurfaceDeleter {
  void operator()(SDL_Surface* surface) const { SDL_FreeSurface(surface); }
};
using Surface = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

// A picture whose grey at (x, y) is `grey(x, y)`.
Surface MakeGrey(int w, int h, const std::function<Uint8(int, int)>& grey,
                 Uint32 format = SDL_PIXELFORMAT_RGB888) {
  Surface surface(SDL_CreateRGBSurfaceWithFormat(0, w, h, 0, format));
  EXPECT_NE(surface, nullptr) << SDL_GetError();
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const Uint8 g = grey(x, y);
      PutPixel(*surface, x, y, SDL_MapRGB(surface->format, g, g, g));
    }
  return surface;
}

class GridTarget final : public SampleTarget {
 public:
  void Put(int x, int y, bool dark) override {
    if (y >= static_cast<int>(rows.size())) rows.resize(static_cast<std::size_t>(y) + 1);
    auto& row = rows[static_cast<std::size_t>(y)];
    if (x >= static_cast<int>(row.size())) row.resize(static_cast<std::size_t>(x) + 1);
    row[static_cast<std::size_t>(x)] = dark ? 1 : 0;
  }
  double DarkFraction() const {
    double dark = 0;
    double all = 0;
    for (const auto& row : rows) {
      dark += std::accumulate(row.begin(), row.end(), 0.0);
      all += static_cast<double>(row.size());
    }
    return all == 0 ? 0 : dark / all;
  }
  std::vector<std::vector<std::uint8_t>> rows;
};

GridTarget Reduce(const SDL_Surface& picture, PictureMethod method, int contrast = NEUTRAL_CONTRAST,
                  float ratio = -1) {
  if (ratio < 0) ratio = SizeRatioFromPercent(100, picture.w);
  GridTarget target;
  SampleWithMethod(picture, ratio, contrast, method, &SDL_GetRGB, target);
  return target;
}

constexpr std::array<PictureMethod, 3> DITHERING = {
    PictureMethod::Atkinson, PictureMethod::FloydSteinberg, PictureMethod::Bayer};

TEST(DitherTest, TagNamesAndCycleFollowTheMethodTable) {
  for (const MethodInfo& info : PICTURE_METHODS)
    EXPECT_EQ(MethodFromTagName(info.tagName), info.method) << info.tagName;
  for (const char* other : {"", "THR", "fs ", "atkinson", "0", "thr>"})
    EXPECT_FALSE(MethodFromTagName(other).has_value()) << other;
  PictureMethod method = PictureMethod::Threshold;
  for (std::size_t i = 0; i < PICTURE_METHODS.size(); ++i) {
    const PictureMethod next = NextMethod(method);
    EXPECT_EQ(NextMethod(next, true), method);
    method = next;
  }
  EXPECT_EQ(method, PictureMethod::Threshold);
}

TEST(DitherTest, SrgbConversionRoundTrips) {
  for (int c = 0; c < 256; ++c)
    EXPECT_NEAR(SrgbFromLinear(LinearFromSrgb(static_cast<std::uint8_t>(c))) * 255.0, c, 0.05) << c;
}

// A flat grey keeps its brightness in linear light: sRGB 188 is about half the light of
// white, sRGB 128 about a fifth.
TEST(DitherTest, FlatGreyKeepsItsLinearBrightness) {
  struct Case {
    Uint8 grey;
    double darkFraction;
  };
  for (const Case c : {Case{188, 0.5}, Case{128, 1.0 - 0.2158}, Case{230, 1.0 - 0.7913}}) {
    const Surface picture = MakeGrey(96, 96, [&](int, int) { return c.grey; });
    for (const PictureMethod method : DITHERING) {
      // Atkinson passes on only three quarters of the error: it keeps mid-greys, and
      // deliberately pushes the light and dark ends towards white and black.
      const double tolerance = method == PictureMethod::Atkinson && c.grey != 188 ? 0.1 : 0.03;
      EXPECT_NEAR(Reduce(*picture, method).DarkFraction(), c.darkFraction, tolerance)
          << InfoOf(method).fullName << " grey " << int(c.grey);
    }
  }
}

TEST(DitherTest, GradientDarknessFollowsItsBrightness) {
  // Left to right from black to white, in sRGB steps; compare per band of 16 columns.
  const Surface picture =
      MakeGrey(96, 96, [](int x, int) { return static_cast<Uint8>(x * 255 / 95); });
  for (const PictureMethod method : DITHERING) {
    const GridTarget result = Reduce(*picture, method);
    for (int band = 0; band < 6; ++band) {
      double dark = 0;
      double expected = 0;
      for (int y = 0; y < 96; ++y)
        for (int x = band * 16; x < band * 16 + 16; ++x) {
          dark += result.rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)];
          expected += 1.0 - LinearFromSrgb(static_cast<std::uint8_t>(x * 255 / 95));
        }
      const double tolerance = method == PictureMethod::Atkinson ? 0.1 : 0.06;
      EXPECT_NEAR(dark / (96 * 16), expected / (96 * 16), tolerance)
          << InfoOf(method).fullName << " band " << band;
    }
  }
}

TEST(DitherTest, BlackAndWhiteGivesTheSameBitsUnderEveryMethod) {
  // A checkerboard of 3 × 3 squares with odd sizes: natural size, one output pixel per
  // source pixel, so area sampling and nearest sampling agree.
  const Surface picture =
      MakeGrey(53, 29, [](int x, int y) { return ((x / 3 + y / 3) % 2) != 0 ? 255 : 0; });
  const GridTarget threshold = Reduce(*picture, PictureMethod::Threshold);
  ASSERT_EQ(threshold.rows.size(), 29U);
  for (const PictureMethod method : DITHERING)
    EXPECT_EQ(Reduce(*picture, method).rows, threshold.rows) << InfoOf(method).fullName;
}

TEST(DitherTest, OddShapesAreSampledWhole) {
  struct Case {
    int w;
    int h;
    int percent;
  };
  // One column; widths that aren't a multiple of 8; upscaling a small picture; a wide
  // picture cut to one row.
  for (const Case c : {Case{1, 40, 100}, Case{13, 7, 100}, Case{13, 7, 500}, Case{4000, 3, 100},
                       Case{97, 50, 37}}) {
    const Surface picture = MakeGrey(
        c.w, c.h, [](int x, int y) { return static_cast<Uint8>((x * 37 + y * 11) % 256); });
    const float ratio = SizeRatioFromPercent(c.percent, c.w);
    const SampledSize size = ComputeSampledSize(ratio, c.w, c.h);
    for (const PictureMethod method : DITHERING) {
      GridTarget target;
      EXPECT_EQ(SampleWithMethod(*picture, ratio, NEUTRAL_CONTRAST, method, &SDL_GetRGB, target),
                size);
      if (size.width <= 0 || size.height <= 0) continue;
      ASSERT_EQ(target.rows.size(), static_cast<std::size_t>(size.height));
      for (const auto& row : target.rows)
        EXPECT_EQ(row.size(), static_cast<std::size_t>(size.width));
    }
  }
}

TEST(DitherTest, AreaSamplingAveragesInLinearLight) {
  // Columns alternate black and white: at half the width each output pixel covers one
  // of each, which is half the light, whatever the phase of nearest sampling.
  const Surface picture = MakeGrey(96, 8, [](int x, int) { return x % 2 == 0 ? 0 : 255; });
  const SampledSize size{48, 4};
  std::vector<float> levels(48 * 4);
  AreaSample(*picture, size, &SDL_GetRGB, levels);
  for (const float level : levels) EXPECT_NEAR(level, 0.5F, 1e-5F);
}

// An output pixel covering a whole very wide row (a panorama at a small size) sums more
// light than 32 bits hold: a white row must stay white, however its bytes are read.
TEST(DitherTest, AreaSamplingOfAVeryWideRowKeepsItsLight) {
  for (const Uint32 format :
       {SDL_PIXELFORMAT_RGB24, SDL_PIXELFORMAT_BGR888, SDL_PIXELFORMAT_RGBA32}) {
    Surface picture(SDL_CreateRGBSurfaceWithFormat(0, 30000, 2, 0, format));
    ASSERT_NE(picture, nullptr) << SDL_GetError();
    SDL_FillRect(picture.get(), nullptr, SDL_MapRGBA(picture->format, 255, 255, 255, 255));
    std::vector<float> levels(1, -1.0F);
    AreaSample(*picture, SampledSize{1, 1}, &SDL_GetRGB, levels);
    EXPECT_EQ(levels[0], 1.0F) << SDL_GetPixelFormatName(format);
  }
}

// Whole-byte formats are read byte by byte, others pixel by pixel through SDL_GetRGB:
// the same colours must give the same levels either way, alpha included.
TEST(DitherTest, EveryPixelFormatGivesTheSameLevels) {
  constexpr int W = 37;
  constexpr int H = 11;
  const auto colour = [](int x, int y) {
    return SDL_Color{static_cast<Uint8>(x * 7), static_cast<Uint8>(y * 23),
                     static_cast<Uint8>((x * y) % 256), static_cast<Uint8>((x * 40 + y) % 256)};
  };
  const SampledSize size{9, 4};
  std::vector<std::vector<float>> results;
  for (const Uint32 format : {SDL_PIXELFORMAT_RGBA32, SDL_PIXELFORMAT_ARGB8888,
                              SDL_PIXELFORMAT_BGRA8888, SDL_PIXELFORMAT_INDEX8}) {
    Surface picture(SDL_CreateRGBSurfaceWithFormat(0, W, H, 0, format));
    ASSERT_NE(picture, nullptr) << SDL_GetError();
    if (picture->format->palette != nullptr) {
      // One palette entry per pixel: W × H = 407 > 256, so use the first 256 pixels'
      // colours and repeat them.
      std::vector<SDL_Color> colours;
      colours.reserve(256);
      for (int i = 0; i < 256; ++i) colours.push_back(colour(i % W, (i / W) % H));
      SDL_SetPaletteColors(picture->format->palette, colours.data(), 0, 256);
    }
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        const int i = (y * W + x) % 256;
        const SDL_Color c = colour(i % W, (i / W) % H);
        PutPixel(*picture, x, y,
                 picture->format->palette != nullptr
                     ? static_cast<Uint32>(i)
                     : SDL_MapRGBA(picture->format, c.r, c.g, c.b, c.a));
      }
    std::vector<float> levels(9 * 4);
    AreaSample(*picture, size, &SDL_GetRGB, levels);
    results.push_back(levels);
  }
  for (std::size_t f = 1; f < results.size(); ++f)
    for (std::size_t i = 0; i < results[0].size(); ++i)
      EXPECT_NEAR(results[f][i], results[0][i], 1e-4F) << "format " << f << " pixel " << i;
}

// Noise in every channel (alpha too, where the format has it, with fully transparent
// and fully opaque pixels among the others); the unused byte of a 4-byte pixel without
// alpha is set too, so that light read from it would show.
Surface MakeNoise(int w, int h, Uint32 format) {
  Surface surface(SDL_CreateRGBSurfaceWithFormat(0, w, h, 0, format));
  EXPECT_NE(surface, nullptr) << SDL_GetError();
  std::uint32_t noise = 2027;
  const auto next = [&noise] {
    noise = noise * 1664525U + 1013904223U;
    return static_cast<Uint8>(noise >> 24);
  };
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const Uint8 r = next();
      const Uint8 g = next();
      const Uint8 b = next();
      const Uint8 pick = next();
      const Uint8 a = pick < 64 ? 0 : pick < 160 ? 255 : next();
      const SDL_PixelFormat& f = *surface->format;
      const Uint32 unused = f.BytesPerPixel == 4 ? ~(f.Rmask | f.Gmask | f.Bmask | f.Amask) : 0;
      PutPixel(*surface, x, y, SDL_MapRGBA(&f, r, g, b, a) | (unused & 0x5A5A5A5AU));
    }
  return surface;
}

// The running sums give the levels of area sampling bit for bit, at every size the
// preview's keys reach (and beyond, where the clamps act), for each whole-byte layout.
// Area sampling reads a row's bytes in blocks (64 at a time where the processor can):
// long rows give runs of every length across and within blocks. Both ways of reading
// are held to the sums, whichever the processor would take.
TEST(AreaSumsTest, LevelsAreBitIdenticalToAreaSamplingAtEverySize) {
  const struct {
    const char* name;
    int w;
    int h;
    Uint32 format;
  } cases[] = {
      {"Rgb24Wide", 317, 211, SDL_PIXELFORMAT_RGB24},
      {"Bgr24Tall", 97, 389, SDL_PIXELFORMAT_BGR24},
      {"Rgba32", 150, 101, SDL_PIXELFORMAT_RGBA32},
      {"Argb8888Narrow", 13, 300, SDL_PIXELFORMAT_ARGB8888},
      {"Rgb888Small", 5, 3, SDL_PIXELFORMAT_RGB888},
      {"Rgb24Long", 1500, 23, SDL_PIXELFORMAT_RGB24},
      {"Bgr888LongWithItsUnusedByteSet", 1300, 17, SDL_PIXELFORMAT_BGR888},
      {"Rgbx8888Long", 999, 9, SDL_PIXELFORMAT_RGBX8888},
  };
  // Put back however the test ends.
  const struct Restore {
    ~Restore() { AllowWideSampling(true); }
  } restore;
  for (const bool wide : {true, false}) {
    AllowWideSampling(wide);
    for (const auto& c : cases) {
      const Surface picture = MakeNoise(c.w, c.h, c.format);
      const std::optional<AreaSums> sums = AreaSums::Of(*picture);
      ASSERT_TRUE(sums) << c.name;
      for (int percent = 1; percent <= 150; ++percent) {
        const SampledSize size = ComputeSampledSize(SizeRatioFromPercent(percent, c.w), c.w, c.h);
        if (size.width <= 0 || size.height <= 0) continue;
        const auto count =
            static_cast<std::size_t>(size.width) * static_cast<std::size_t>(size.height);
        std::vector<float> direct(count, -1.0F);
        std::vector<float> summed(count, -2.0F);
        AreaSample(*picture, size, &SDL_GetRGB, direct);
        sums->Sample(size, summed);
        ASSERT_EQ(std::memcmp(direct.data(), summed.data(), count * sizeof(float)), 0)
            << c.name << (wide ? "" : " a pixel at a time") << " at " << percent
            << "%: " << size.width << " x " << size.height;
      }
    }
  }
}

// Pictures the sums don't serve keep the direct sampling: palettes, and pixels of
// fewer bytes.
TEST(AreaSumsTest, AreNotMadeForPalettesOrSmallPixels) {
  for (const Uint32 format : {SDL_PIXELFORMAT_INDEX8, SDL_PIXELFORMAT_RGB565}) {
    Surface picture(SDL_CreateRGBSurfaceWithFormat(0, 20, 10, 0, format));
    ASSERT_NE(picture, nullptr) << SDL_GetError();
    EXPECT_FALSE(AreaSums::Of(*picture)) << SDL_GetPixelFormatName(format);
  }
}

// The preview's sampler, whose second size onwards reads the sums: every size in turn,
// up and down as the keys go, gives what sampling that size afresh gives.
TEST(AreaSumsTest, PreviewSamplerAgreesWithSamplingAfreshAsTheSizeChanges) {
  const Surface picture = MakeNoise(240, 160, SDL_PIXELFORMAT_RGB24);
  MethodSampler sampler;
  for (const int percent : {100, 99, 98, 50, 51, 7, 100, 3}) {
    const float ratio = SizeRatioFromPercent(percent, picture->w);
    GridTarget kept;
    sampler.Sample(*picture, ratio, 400, PictureMethod::FloydSteinberg, &SDL_GetRGB, kept);
    EXPECT_EQ(kept.rows, Reduce(*picture, PictureMethod::FloydSteinberg, 400, ratio).rows)
        << percent << "%";
  }
}

TEST(DitherTest, TransparentPixelsAreWhite) {
  Surface picture(SDL_CreateRGBSurfaceWithFormat(0, 16, 16, 32, SDL_PIXELFORMAT_RGBA32));
  ASSERT_NE(picture, nullptr);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x)
      PutPixel(*picture, x, y, SDL_MapRGBA(picture->format, 0, 0, 0, x < 8 ? 0 : 255));
  for (const PictureMethod method : DITHERING) {
    const GridTarget result = Reduce(*picture, method);
    for (const auto& row : result.rows)
      for (int x = 0; x < 16; ++x)
        EXPECT_EQ(row[static_cast<std::size_t>(x)], x < 8 ? 0 : 1) << InfoOf(method).fullName;
  }
}

TEST(DitherTest, ContrastBalancesDarkAndLight) {
  const Surface picture =
      MakeGrey(96, 64, [](int x, int y) { return static_cast<Uint8>(60 + (x * 7 + y * 3) % 140); });
  for (const PictureMethod method : DITHERING) {
    const double light = Reduce(*picture, method, 200).DarkFraction();
    const double neutral = Reduce(*picture, method, NEUTRAL_CONTRAST).DarkFraction();
    const double darker = Reduce(*picture, method, 560).DarkFraction();
    EXPECT_LT(light, neutral) << InfoOf(method).fullName;
    EXPECT_LT(neutral, darker) << InfoOf(method).fullName;
    EXPECT_EQ(Reduce(*picture, method, 765 + 400).DarkFraction(), 1.0);
    EXPECT_EQ(Reduce(*picture, method, -400).DarkFraction(), 0.0);
  }
}

// netpbm's pamditherbw works in linear light too: on the same area-sampled grey image
// the diffusion methods must give about the same darkness and mostly the same pixels
// (it starts from random errors, so exact equality is not expected).
TEST(DitherTest, AgreesWithNetpbmOnTheSameGreyImage) {
  if (std::system("command -v pamditherbw >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "pamditherbw (Debian's netpbm) is not installed";
  const int w = 96;
  const int h = 72;
  const Surface picture = MakeGrey(384, 288, [](int x, int y) {
    const double d = std::hypot(x - 190.0, y - 140.0);
    return static_cast<Uint8>(127.5 + 127.5 * std::cos(d / 18.0) * (1.0 - x / 500.0));
  });
  std::vector<float> levels(static_cast<std::size_t>(w * h));
  AreaSample(*picture, SampledSize{w, h}, &SDL_GetRGB, levels);
  const orlix::testing::TempDir dir;
  const std::filesystem::path grey = dir.Path() / "grey.pgm";
  {
    std::ofstream out(grey, std::ios::binary);
    out << "P5\n" << w << ' ' << h << "\n65535\n";
    for (const float level : levels) {
      // netpbm reads grey levels through the BT.709 transfer function: encode ours so
      // that it sees exactly the linear levels we dither.
      const double l = level;
      const double encoded = l < 0.018 ? 4.5 * l : 1.099 * std::pow(l, 0.45) - 0.099;
      const auto v = static_cast<unsigned>(std::lround(std::clamp(encoded, 0.0, 1.0) * 65535.0));
      out.put(static_cast<char>(v >> 8)).put(static_cast<char>(v & 0xFF));
    }
  }
  struct Case {
    PictureMethod method;
    const char* option;
  };
  for (const Case c : {Case{PictureMethod::FloydSteinberg, "-floyd"},
                       Case{PictureMethod::Atkinson, "-atkinson"}}) {
    const std::filesystem::path bw = dir.Path() / "bw.pam";
    const std::string command = std::string("pamditherbw -quiet -randomseed=1 ") + c.option + " '" +
                                grey.string() + "' | pamtopnm -plain > '" + bw.string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    std::ifstream in(bw);
    std::string magic;
    int rw = 0;
    int rh = 0;
    in >> magic >> rw >> rh;
    ASSERT_EQ(magic, "P1");
    ASSERT_EQ(rw, w);
    ASSERT_EQ(rh, h);
    std::vector<std::uint8_t> theirs;
    char bit = 0;
    while (in >> bit) theirs.push_back(bit == '1' ? 1 : 0);
    ASSERT_EQ(theirs.size(), levels.size());
    std::vector<std::uint8_t> ours(levels.size());
    DitherLevels(c.method, levels, w, h, NEUTRAL_CONTRAST, ours);
    const double ourDark = std::accumulate(ours.begin(), ours.end(), 0.0) / double(ours.size());
    const double theirDark =
        std::accumulate(theirs.begin(), theirs.end(), 0.0) / double(theirs.size());
    std::size_t same = 0;
    for (std::size_t i = 0; i < ours.size(); ++i) same += ours[i] == theirs[i] ? 1 : 0;
    const double agreement = double(same) / double(ours.size());
    std::printf("%s: dark %.4f (netpbm %.4f), %.1f %% of pixels equal\n", c.option, ourDark,
                theirDark, 100.0 * agreement);
    EXPECT_NEAR(ourDark, theirDark, 0.02) << c.option;
    EXPECT_GT(agreement, 0.5) << c.option;
  }
}

}  // namespace
}  // namespace orlix::picture
