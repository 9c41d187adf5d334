// SPDX-License-Identifier: GPL-3.0-or-later
// Reducing a picture to black and white by dithering: Atkinson, Floyd–Steinberg
// (serpentine) and ordered Bayer 8 × 8, beside the plain threshold of sampling.h.
//
// The dithering methods work in linear light: each output pixel is the mean of the
// source pixels it covers (area sampling), each channel taken from sRGB to linear
// before averaging, so that a photo's detail and a mid-grey's brightness survive the
// reduction. The contrast keeps its meaning as the dark/light balance: 384 is neutral,
// a higher value darkens, a lower one lightens.
#pragma once

#include <SDL_surface.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "picture/sampling.h"
#include "picture/sizes.h"

namespace orlix::picture {

enum class PictureMethod : std::uint8_t { Threshold, Atkinson, FloydSteinberg, Bayer };

struct MethodInfo {
  PictureMethod method;
  std::string_view tagName;   // the picture tag's fourth field
  std::string_view fullName;  // what the preview shows
};

// In the order the preview's D key cycles them; Threshold first, the default.
inline constexpr std::array<MethodInfo, 4> PICTURE_METHODS = {{
    {PictureMethod::Threshold, "thr", "Threshold"},
    {PictureMethod::Atkinson, "atk", "Atkinson"},
    {PictureMethod::FloydSteinberg, "fs", "Floyd-Steinberg"},
    {PictureMethod::Bayer, "bayer", "Bayer 8 x 8"},
}};

const MethodInfo& InfoOf(PictureMethod method);
// The method whose tag name is exactly `name`; nothing for any other text.
std::optional<PictureMethod> MethodFromTagName(std::string_view name);
// The next (or, backwards, the previous) method in PICTURE_METHODS, wrapping round.
PictureMethod NextMethod(PictureMethod method, bool backwards = false);

// The contrast at which the dithering methods keep every level as it is.
inline constexpr int NEUTRAL_CONTRAST = 384;

// sRGB channel (0–255) to linear light (0–1), and back.
float LinearFromSrgb(std::uint8_t channel);
float SrgbFromLinear(float linear);
// An sRGB value from 0 to 1 to linear light.
float LinearFromSrgbValue(float srgb);

// Area sampling: `levels` (row-major, size.width × size.height) receives for each output
// pixel the mean linear light of the source pixels it covers, reading every source pixel
// once. Colours are split with `getRgb` in the picture's own format; a pixel with alpha
// is first composited over white, as the threshold's sampling does. Does nothing when `levels`
// is smaller than the size asks for or the size is empty.
void AreaSample(const SDL_Surface& picture, SampledSize size, GetRgbFunction getRgb,
                std::span<float> levels);
// Area sampling reads 64 bytes at a time where the processor can; false makes it read a
// pixel at a time everywhere, with the same levels (for holding the two ways to each other).
void AllowWideSampling(bool allowed);

// Per-column running sums of a picture's linear light (the fixed point area sampling
// sums exactly), built once and read for each size asked: an output pixel reads two
// sums per source column it covers instead of every source pixel, with levels bit for
// bit those of AreaSample. Made only for pictures of whole-byte 3- or 4-byte pixels,
// at most SUMMED_PIXELS_LIMIT pixels and short enough that a column's sum fits 32 bits.
class AreaSums {
 public:
  static constexpr std::int64_t SUMMED_PIXELS_LIMIT = std::int64_t{16} << 20;
  // Nothing for a picture the sums don't serve (or memory that can't be had).
  static std::optional<AreaSums> Of(const SDL_Surface& picture);
  // As AreaSample(picture, size, ..., levels) for the picture the sums were made of.
  void Sample(SampledSize size, std::span<float> levels) const;

 private:
  AreaSums() = default;
  int width_ = 0;
  int height_ = 0;
  struct Free {
    void operator()(std::uint32_t* sums) const;
  };
  // (height_ + 1) rows of width_: the light above each row, column by column.
  std::unique_ptr<std::uint32_t[], Free> sums_;
};

// Reduces linear levels to dark (1) and light (0) pixels with a dithering method. A
// Threshold method here compares each level with the neutral level. `dark` and `levels`
// hold width × height values; nothing happens when either is smaller.
void DitherLevels(PictureMethod method, std::span<const float> levels, int width, int height,
                  int contrast, std::span<std::uint8_t> dark);

// Samples and reduces `picture` as `method` asks: the threshold method with today's
// nearest-neighbour sampling, the others with area sampling and dithering. Hands every
// pixel to `target`, row by row, and returns the sampled size.
SampledSize SampleWithMethod(const SDL_Surface& picture, float sizeRatio, int contrast,
                             PictureMethod method, GetRgbFunction getRgb, SampleTarget& target);

// The same into a buffer (row-major, 1 for dark), as the buffer mode of SamplePicture:
// samples nothing when the buffer is smaller than the sampled size asks for.
SampledSize SampleWithMethod(const SDL_Surface& picture, float sizeRatio, int contrast,
                             PictureMethod method, GetRgbFunction getRgb,
                             std::span<std::uint8_t> buffer);

// A picture tag's image rows: SampleWithMethod into a buffer, packed 8 samples to a
// byte with the leftmost in the most significant bit, RowBytes(width) bytes a row, top
// to bottom. Empty when the sampled size is. The conversion and the picture helper
// both take a tag's rows from here.
std::vector<std::uint8_t> SampledRows(const SDL_Surface& picture, float sizeRatio, int contrast,
                                      PictureMethod method, GetRgbFunction getRgb);

// SampleWithMethod for a picture redrawn again and again (the preview): keeps the area
// sampling of the last size, so that a new contrast or method only dithers again.
class MethodSampler {
 public:
  SampledSize Sample(const SDL_Surface& picture, float sizeRatio, int contrast,
                     PictureMethod method, GetRgbFunction getRgb, SampleTarget& target);

 private:
  const SDL_Surface* picture_ = nullptr;
  const void* pixels_ = nullptr;
  SampledSize size_;
  // Made at the picture's second size: the size keys then read only the sums.
  std::optional<AreaSums> sums_;
  bool sumsTried_ = false;
  std::vector<float> levels_;
  std::vector<std::uint8_t> dark_;
};

}  // namespace orlix::picture
