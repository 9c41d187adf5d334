// SPDX-License-Identifier: GPL-3.0-or-later
#include "picture/dither.h"

#include <sys/mman.h>

#if defined(__x86_64__) && defined(__GNUC__)
#include <cpuid.h>
#include <immintrin.h>
#endif

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <thread>
#include <vector>

#include "picture/cpu_count.h"
#include "picture/pixels.h"

namespace orlix::picture {

namespace {

// The sRGB transfer function, exact for the 256 channel values.
const std::array<float, 256>& LinearTable() {
  // C++ lets one thread build a local static while others wait, so sampling threads may reach this
  // table at the same time. Channel 10 is 0.0392, on the straight part of the curve, and gives
  // 0.0030; channel 128 is 0.502 and gives about 0.216.
  static const std::array<float, 256> table = [] {
    std::array<float, 256> t{};
    for (int i = 0; i < 256; ++i) {
      const double c = i / 255.0;
      t[static_cast<std::size_t>(i)] =
          static_cast<float>(c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4));
    }
    return t;
  }();
  return table;
}

// Linear light back to sRGB, through a table fine enough for the contrast bias.
constexpr int SRGB_STEPS = 4096;
// Holds one entry more than there are steps, so that SrgbFromLinear can interpolate between an
// entry and the next one even in the last step.
const std::array<float, SRGB_STEPS + 1>& SrgbTable() {
  static const std::array<float, SRGB_STEPS + 1> table = [] {
    std::array<float, SRGB_STEPS + 1> t{};
    for (int i = 0; i <= SRGB_STEPS; ++i) {
      const double l = double(i) / SRGB_STEPS;
      t[static_cast<std::size_t>(i)] =
          static_cast<float>(l <= 0.0031308 ? l * 12.92 : 1.055 * std::pow(l, 1.0 / 2.4) - 0.055);
    }
    return t;
  }();
  return table;
}

// One pixel value to its linear level: the mean of its three linear channels.
class LevelReader {
 public:
  // Keeps a reference to the format, which must outlive the reader. For 1- and 2-byte pixels
  // getRgb is called right here, once for each possible value.
  LevelReader(const SDL_PixelFormat& format, GetRgbFunction getRgb)
      : format_(format), getRgb_(getRgb) {
    // That is 256 or 65,536 entries. For 3- and 4-byte pixels a table would be far too large, so
    // each pixel is worked out when it is read.
    if (format.BytesPerPixel <= 2) {
      // Every value of a 1- or 2-byte pixel, once.
      table_.resize(std::size_t{1} << (8 * format.BytesPerPixel));
      for (std::size_t v = 0; v < table_.size(); ++v)
        table_[v] = Slow(static_cast<std::uint32_t>(v));
    }
  }

  float operator()(std::uint32_t pixel) const {
    // A value beyond the table gives 0, which is black, instead of an access past its end.
    if (!table_.empty()) return pixel < table_.size() ? table_[pixel] : 0.0F;
    return Slow(pixel);
  }

 private:
  // The channels weigh the same: pure red, green and blue each give 1/3. The bytes must be made
  // linear before they are added, since sRGB values do not add up as light does.
  static float Mean(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    const auto& lin = LinearTable();
    return (lin[r] + lin[g] + lin[b]) / 3.0F;
  }

  float Slow(std::uint32_t pixel) const {
    Uint8 r = 0;
    Uint8 g = 0;
    Uint8 b = 0;
    getRgb_(pixel, &format_, &r, &g, &b);
    // Composited as the threshold's sampling composites it.
    const Uint8 a = PixelAlpha(pixel, format_);
    // Compositing is done on the sRGB bytes; only its result is made linear. LinearOverWhiteTable
    // keeps the same order, so the slow and the fast path agree.
    return Mean(OverWhite(r, a), OverWhite(g, a), OverWhite(b, a));
  }

  const SDL_PixelFormat& format_;
  GetRgbFunction getRgb_;
  std::vector<float> table_;  // every value of a 1- or 2-byte pixel; empty for others
};

// The first source index covered by output index i of n over a source of s.
int AreaStart(int i, int n, int s) {
  // The product needs 64 bits: 50,000 × 50,000 is already more than an int holds.
  return static_cast<int>(std::int64_t{i} * s / n);
}

// Source ranges [first, last) of each output index; every range holds at least one.
std::vector<std::pair<int, int>> AreaRanges(int n, int s) {
  // Shrinking 10 source pixels to 3 gives [0,3), [3,6) and [6,10), with no gap or overlap.
  // Enlarging 2 to 4 gives [0,1), [0,1), [1,2) and [1,2), so source pixels repeat.
  std::vector<std::pair<int, int>> ranges(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    int first = std::min(AreaStart(i, n, s), s - 1);
    // When enlarging, the next start can equal this one. Forcing last past first keeps the range
    // from being empty, and so the area AreaSample divides by from being zero.
    int last = std::max(first + 1, std::min(AreaStart(i + 1, n, s), s));
    ranges[static_cast<std::size_t>(i)] = {first, last};
  }
  return ranges;
}

// Linear light in fixed point, for summing many pixels fast.
constexpr std::uint32_t LINEAR_ONE = 65535;
// Full light is 65535, the largest value a 16-bit entry holds. Integer sums also carry no rounding
// error from one pixel to the next.
const std::array<std::uint16_t, 256>& LinearFixedTable() {
  static const std::array<std::uint16_t, 256> table = [] {
    std::array<std::uint16_t, 256> t{};
    for (std::size_t i = 0; i < 256; ++i)
      t[i] = static_cast<std::uint16_t>(std::lround(LinearTable()[i] * LINEAR_ONE));
    return t;
  }();
  return table;
}
// The same over white, by alpha and channel.
const std::vector<std::uint16_t>& LinearOverWhiteTable() {
  // Entry a × 256 + c holds channel c at alpha a, so AddRow finds the row for a pixel's alpha once
  // and uses it for all three channels. The vector keeps these 128 KB off the stack while they are
  // filled.
  static const std::vector<std::uint16_t> table = [] {
    std::vector<std::uint16_t> t(256 * 256);
    for (std::uint32_t a = 0; a < 256; ++a)
      for (std::uint32_t c = 0; c < 256; ++c)
        t[a * 256 + c] =
            LinearFixedTable()[OverWhite(static_cast<Uint8>(c), static_cast<Uint8>(a))];
    return t;
  }();
  return table;
}

// Area sampling shares a big picture's rows among at most this many threads (and no more
// than the processors this process may run on), each given at least this many source
// pixels; the running sums' columns, among the most. Reading 64 bytes at a time, more
// than four threads sample no faster: they wait on memory.
constexpr int MAX_SAMPLING_THREADS = 8;
constexpr int MAX_AREA_SAMPLING_THREADS = 4;
// A picture with fewer than twice this many pixels is read by the calling thread alone.
constexpr std::int64_t MIN_PIXELS_PER_THREAD = 1 << 20;

// Where the channels of a pixel with whole-byte channels lie, for reading bytes directly.
struct ByteLayout {
  int bytes;  // 3 or 4
  // The channel fields are byte offsets from the pixel's first byte in memory, not bit shifts.
  int r;
  int g;
  int b;
  int a;  // -1 without alpha
};

std::optional<ByteLayout> ByteLayoutOf(const SDL_PixelFormat& format) {
  if constexpr (std::endian::native != std::endian::little) return std::nullopt;
  if (format.palette != nullptr || format.BytesPerPixel < 3) return std::nullopt;
  const auto whole = [](Uint32 mask, Uint8 shift, Uint8 loss) {
    return loss == 0 && shift % 8 == 0 && mask == (0xFFU << shift);
  };
  if (!whole(format.Rmask, format.Rshift, format.Rloss) ||
      !whole(format.Gmask, format.Gshift, format.Gloss) ||
      !whole(format.Bmask, format.Bshift, format.Bloss))
    return std::nullopt;
  int alpha = -1;
  if (format.Amask != 0) {
    if (!whole(format.Amask, format.Ashift, format.Aloss)) return std::nullopt;
    alpha = format.Ashift / 8;
  }
  // Pixels are read least significant byte first, as GetPixel reads them.
  return ByteLayout{format.BytesPerPixel, format.Rshift / 8, format.Gshift / 8, format.Bshift / 8,
                    alpha};
}

#if defined(__x86_64__) && defined(__GNUC__)
// The same sums 64 bytes at a time on processors with AVX-512 VBMI, whose byte
// permutes look up all 256 entries of the table in registers: the low and the high
// bytes of each entry as two tables, each byte of the run looked up in both, and each
// half summed on its own (the light is the low sum plus 256 times the high one). For
// pixels of 3 or 4 bytes without alpha, the bytes that are no colour channel masked out.
class WideLight {
 public:
  static const WideLight* Get() {
    static const WideLight made;
    return made.usable_ ? &made : nullptr;
  }

  // The light of `count` pixels of `step` bytes from `p`, the channel bytes of a pixel
  // being those set in `channels` (bits 0 to step - 1); bytes up to `end` may be read.
  __attribute__((target("avx512f,avx512bw,avx512vbmi"))) std::uint64_t Sum(
      const std::uint8_t* p, std::size_t count, std::size_t step, unsigned channels,
      const std::uint8_t* end) const {
    const __m512i lowA = _mm512_loadu_si512(low_.data());
    const __m512i lowB = _mm512_loadu_si512(low_.data() + 64);
    const __m512i lowC = _mm512_loadu_si512(low_.data() + 128);
    const __m512i lowD = _mm512_loadu_si512(low_.data() + 192);
    const __m512i highA = _mm512_loadu_si512(high_.data());
    const __m512i highB = _mm512_loadu_si512(high_.data() + 64);
    const __m512i highC = _mm512_loadu_si512(high_.data() + 128);
    const __m512i highD = _mm512_loadu_si512(high_.data() + 192);
    // 64 is a whole number of 4-byte pixels, so one pattern serves every block; 3-byte
    // pixels have no byte to mask.
    __mmask64 pattern = ~__mmask64{0};
    if (step == 4) {
      pattern = 0;
      for (unsigned i = 0; i < 64; ++i)
        if ((channels >> (i % 4) & 1U) != 0) pattern |= __mmask64{1} << i;
    }
    __m512i lowSum = _mm512_setzero_si512();
    __m512i highSum = _mm512_setzero_si512();
    const __m512i zero = _mm512_setzero_si512();
    for (std::size_t left = count * step; left > 0;) {
      const std::size_t n = std::min<std::size_t>(left, 64);
      const __mmask64 mask = (n == 64 ? ~__mmask64{0} : (__mmask64{1} << n) - 1) & pattern;
      // A masked load is slow: whole blocks are read wherever the bytes are there.
      const __m512i bytes =
          end - p >= 64 ? _mm512_loadu_si512(p) : _mm512_maskz_loadu_epi8(mask, p);
      const __mmask64 upper = _mm512_movepi8_mask(bytes);
      const __m512i low = _mm512_maskz_mov_epi8(
          mask, _mm512_mask_blend_epi8(upper, _mm512_permutex2var_epi8(lowA, bytes, lowB),
                                       _mm512_permutex2var_epi8(lowC, bytes, lowD)));
      const __m512i high = _mm512_maskz_mov_epi8(
          mask, _mm512_mask_blend_epi8(upper, _mm512_permutex2var_epi8(highA, bytes, highB),
                                       _mm512_permutex2var_epi8(highC, bytes, highD)));
      lowSum = _mm512_add_epi64(lowSum, _mm512_sad_epu8(low, zero));
      highSum = _mm512_add_epi64(highSum, _mm512_sad_epu8(high, zero));
      p += n;
      left -= n;
    }
    alignas(64) std::uint64_t lows[8];
    alignas(64) std::uint64_t highs[8];
    _mm512_store_si512(lows, lowSum);
    _mm512_store_si512(highs, highSum);
    std::uint64_t light = 0;
    for (std::size_t i = 0; i < 8; ++i) light += lows[i] + (highs[i] << 8);
    return light;
  }

 private:
  WideLight() {
    usable_ = ProcessorHasIt();
    const auto& lin = LinearFixedTable();
    for (std::size_t i = 0; i < 256; ++i) {
      low_[i] = static_cast<std::uint8_t>(lin[i] & 0xFF);
      high_[i] = static_cast<std::uint8_t>(lin[i] >> 8);
    }
  }
  // AVX-512 F, BW and VBMI, with the system saving their registers. Asked with cpuid
  // here, at the first picture, rather than through __builtin_cpu_supports, whose
  // library constructor questions the processor at every program's start (slow under a
  // hypervisor, which traps each cpuid).
  static bool ProcessorHasIt() {
    unsigned a = 0;
    unsigned b = 0;
    unsigned c = 0;
    unsigned d = 0;
    if (__get_cpuid(1, &a, &b, &c, &d) == 0 || (c & bit_OSXSAVE) == 0) return false;
    unsigned low = 0;
    unsigned high = 0;
    __asm__("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    // SSE, AVX, the opmask and both halves of the ZMM registers.
    constexpr unsigned SAVED = 0x2 | 0x4 | 0x20 | 0x40 | 0x80;
    if ((low & SAVED) != SAVED) return false;
    if (__get_cpuid_count(7, 0, &a, &b, &c, &d) == 0) return false;
    return (b & bit_AVX512F) != 0 && (b & bit_AVX512BW) != 0 && (c & bit_AVX512VBMI) != 0;
  }

  bool usable_ = false;
  std::array<std::uint8_t, 256> low_{};
  std::array<std::uint8_t, 256> high_{};
};
#endif

std::atomic<bool> wideSamplingAllowed{true};

// Adds the linear light of one source row to the sums of the output columns, each
// output column summing its own run of source pixels.
void AddRow(const ByteLayout& layout, const std::uint8_t* row,
            const std::vector<std::pair<int, int>>& columns, std::vector<std::uint64_t>& sums) {
#if defined(__x86_64__) && defined(__GNUC__)
  if (layout.a < 0 && wideSamplingAllowed.load(std::memory_order_relaxed)) {
    if (const WideLight* wide = WideLight::Get()) {
      const auto step = static_cast<std::size_t>(layout.bytes);
      const unsigned channels = (1U << layout.r) | (1U << layout.g) | (1U << layout.b);
      const std::uint8_t* end =
          columns.empty() ? row : row + static_cast<std::size_t>(columns.back().second) * step;
      for (std::size_t x = 0; x < columns.size(); ++x)
        sums[x] += wide->Sum(row + static_cast<std::size_t>(columns[x].first) * step,
                             static_cast<std::size_t>(columns[x].second - columns[x].first), step,
                             channels, end);
      return;
    }
  }
#endif
  const auto& lin = LinearFixedTable();
  const std::uint16_t* over = LinearOverWhiteTable().data();
  const auto step = static_cast<std::size_t>(layout.bytes);
  const auto r = static_cast<std::size_t>(layout.r);
  const auto g = static_cast<std::size_t>(layout.g);
  const auto b = static_cast<std::size_t>(layout.b);
  for (std::size_t x = 0; x < columns.size(); ++x) {
    const std::uint8_t* p = row + static_cast<std::size_t>(columns[x].first) * step;
    const std::uint8_t* end = row + static_cast<std::size_t>(columns[x].second) * step;
    // 64 bits: a run of more than 21,845 pixels holds more light than 32 bits do.
    std::uint64_t light = 0;
    if (layout.a < 0) {
      for (; p != end; p += step) light += std::uint32_t{lin[p[r]]} + lin[p[g]] + lin[p[b]];
    } else {
      const auto a = static_cast<std::size_t>(layout.a);
      for (; p != end; p += step) {
        if (p[a] == 255) {
          light += std::uint32_t{lin[p[r]]} + lin[p[g]] + lin[p[b]];
        } else {
          const std::uint16_t* byAlpha = over + std::size_t{p[a]} * 256;
          light += std::uint32_t{byAlpha[p[r]]} + byAlpha[p[g]] + byAlpha[p[b]];
        }
      }
    }
    sums[x] += light;
  }
}

// The fixed point linear light of one pixel, as AddRow sums it.
std::uint32_t PixelLight(const ByteLayout& layout, const std::uint8_t* p) {
  const auto& lin = LinearFixedTable();
  if (layout.a < 0 || p[layout.a] == 255)
    return std::uint32_t{lin[p[layout.r]]} + lin[p[layout.g]] + lin[p[layout.b]];
  const std::uint16_t* byAlpha = LinearOverWhiteTable().data() + std::size_t{p[layout.a]} * 256;
  return std::uint32_t{byAlpha[p[layout.r]]} + byAlpha[p[layout.g]] + byAlpha[p[layout.b]];
}

// The 8 × 8 Bayer matrix, values 0 to 63.
constexpr std::array<std::array<std::uint8_t, 8>, 8> BAYER = {{
    {0, 32, 8, 40, 2, 34, 10, 42},
    {48, 16, 56, 24, 50, 18, 58, 26},
    {12, 44, 4, 36, 14, 46, 6, 38},
    {60, 28, 52, 20, 62, 30, 54, 22},
    {3, 35, 11, 43, 1, 33, 9, 41},
    {51, 19, 59, 27, 49, 17, 57, 25},
    {15, 47, 7, 39, 13, 45, 5, 37},
    {63, 31, 55, 23, 61, 29, 53, 21},
}};

// A diffusion step: the share of the error that goes to the pixel at (dx, dy), dx
// forward in the row's direction of travel.
struct Share {
  // Diffuse flips the sign of dx on rows it walks right to left, so a positive dx is always a
  // pixel not yet decided.
  int dx;
  // Zero or more: error goes to the current row or those below, never back up.
  int dy;
  float weight;
};
// The weights add up to 16/16, so apart from what falls off the edges the whole error is passed on
// and the average brightness is kept.
constexpr std::array<Share, 4> FLOYD_STEINBERG = {
    {{1, 0, 7.0F / 16}, {-1, 1, 3.0F / 16}, {0, 1, 5.0F / 16}, {1, 1, 1.0F / 16}}};
// Atkinson passes on six eighths of the error and drops the rest.
constexpr std::array<Share, 6> ATKINSON = {{{1, 0, 1.0F / 8},
                                            {2, 0, 1.0F / 8},
                                            {-1, 1, 1.0F / 8},
                                            {0, 1, 1.0F / 8},
                                            {1, 1, 1.0F / 8},
                                            {0, 2, 1.0F / 8}}};

// Quantises to black or white at 0.5 and passes the error on; Floyd–Steinberg runs
// serpentine (right to left on odd rows), Atkinson left to right.
template <std::size_t N>
void Diffuse(const std::array<Share, N>& shares, bool serpentine, std::vector<float>& work,
             int width, int height, std::span<std::uint8_t> dark) {
  const auto at = [width](int x, int y) {
    return static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
           static_cast<std::size_t>(x);
  };
  for (int y = 0; y < height; ++y) {
    const bool backwards = serpentine && (y % 2 == 1);
    const int step = backwards ? -1 : 1;
    for (int i = 0; i < width; ++i) {
      const int x = backwards ? width - 1 - i : i;
      // This is the pixel's level plus all error received so far. It may lie below 0 or above 1
      // and is not clamped, since clamping would lose error.
      const float value = work[at(x, y)];
      const bool isDark = value <= 0.5F;
      dark[at(x, y)] = isDark ? 1 : 0;
      // A value of 0.6 turns light and leaves an error of -0.4. Floyd–Steinberg passes -0.4 × 7/16
      // = -0.175 to the next pixel; Atkinson passes -0.05 to each of six, -0.3 in all.
      const float error = value - (isDark ? 0.0F : 1.0F);
      for (const Share& share : shares) {
        const int nx = x + share.dx * step;
        const int ny = y + share.dy;
        // Shares that fall outside the picture are dropped. There is no test for ny below 0
        // because no share has a negative dy.
        if (nx < 0 || nx >= width || ny >= height) continue;
        work[at(nx, ny)] += error * share.weight;
      }
    }
  }
}

// The level after the contrast's bias: shifted by (NEUTRAL − contrast) / 765 in sRGB.
float Biased(float level, float shift) {
  // Leaving early keeps the levels exact at neutral contrast, where the trip through the
  // interpolated table would alter them slightly.
  if (shift == 0.0F) return level;
  // The shift is applied in sRGB, where equal steps look more alike than in linear light. At
  // contrast 460 it is -76/765, about -0.099: mid-grey 0.216 becomes 0.502 in sRGB, then 0.403,
  // and returns as about 0.135, darker.
  return std::clamp(LinearFromSrgbValue(std::clamp(SrgbFromLinear(level) + shift, 0.0F, 1.0F)),
                    0.0F, 1.0F);
}

}  // namespace

// Computes the curve directly, for values that fall between the 256 channel steps, such as shifted
// levels. Negative input takes the straight part, so pow never gets a negative base.
float LinearFromSrgbValue(float srgb) {
  const double c = srgb;
  return static_cast<float>(c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4));
}

// A value that is not in the table gets the first entry, Threshold, so the reference is valid for
// any input.
const MethodInfo& InfoOf(PictureMethod method) {
  for (const MethodInfo& info : PICTURE_METHODS)
    if (info.method == method) return info;
  return PICTURE_METHODS[0];
}

// Upper and lower case differ, and an empty name matches nothing because no entry has an empty tag
// name.
std::optional<PictureMethod> MethodFromTagName(std::string_view name) {
  for (const MethodInfo& info : PICTURE_METHODS)
    if (info.tagName == name) return info.method;
  return std::nullopt;
}

PictureMethod NextMethod(PictureMethod method, bool backwards) {
  const auto count = static_cast<int>(PICTURE_METHODS.size());
  int index = 0;
  for (int i = 0; i < count; ++i)
    if (PICTURE_METHODS[static_cast<std::size_t>(i)].method == method) index = i;
  // Going back adds count - 1 instead of subtracting 1, which keeps the left side of % from
  // turning negative: from index 0 of 4, (0 + 3) % 4 gives 3, the last method.
  index = (index + (backwards ? count - 1 : 1)) % count;
  return PICTURE_METHODS[static_cast<std::size_t>(index)].method;
}

float LinearFromSrgb(std::uint8_t channel) {
  return LinearTable()[channel];
}

float SrgbFromLinear(float linear) {
  const float clamped = std::clamp(linear, 0.0F, 1.0F);
  const float position = clamped * SRGB_STEPS;
  // Input 1.0 gives position 4096; the cap makes that index 4095 with fraction 1, which still
  // yields the last entry without reading past it.
  const int index = std::min(static_cast<int>(position), SRGB_STEPS - 1);
  const float fraction = position - static_cast<float>(index);
  const auto& table = SrgbTable();
  return table[static_cast<std::size_t>(index)] +
         (table[static_cast<std::size_t>(index) + 1] - table[static_cast<std::size_t>(index)]) *
             fraction;
}

void AllowWideSampling(bool allowed) {
  wideSamplingAllowed.store(allowed, std::memory_order_relaxed);
}

void AreaSample(const SDL_Surface& picture, SampledSize size, GetRgbFunction getRgb,
                std::span<float> levels) {
  if (size.width <= 0 || size.height <= 0 || picture.w <= 0 || picture.h <= 0) return;
  if (picture.format == nullptr || picture.pixels == nullptr) return;
  const auto count = static_cast<std::size_t>(size.width) * static_cast<std::size_t>(size.height);
  if (levels.size() < count) return;
  const int bytes = picture.format->BytesPerPixel;
  if (bytes < 1 || bytes > 4 || std::int64_t{picture.w} * bytes > picture.pitch) {
    std::fill_n(levels.begin(), count, LevelReader(*picture.format, getRgb)(0));
    return;
  }
  const auto columns = AreaRanges(size.width, picture.w);
  const auto rows = AreaRanges(size.height, picture.h);
  // Pictures with whole-byte channels are read byte by byte in fixed point; any other
  // format pixel by pixel through its own colour split.
  const std::optional<ByteLayout> layout = ByteLayoutOf(*picture.format);
  // A big picture is read in bands of output rows on a few threads.
  const auto sampleRows = [&](int firstY, int lastY) {
    std::vector<double> sums(static_cast<std::size_t>(size.width));
    std::vector<float> rowLevels(layout ? 0 : static_cast<std::size_t>(picture.w));
    std::vector<std::uint64_t> fastSums(layout ? sums.size() : 0);
    const LevelReader level(*picture.format, getRgb);
    for (int y = firstY; y < lastY; ++y) {
      const auto [firstRow, lastRow] = rows[static_cast<std::size_t>(y)];
      if (layout) {
        std::fill(fastSums.begin(), fastSums.end(), 0);
        for (int sy = firstRow; sy < lastRow; ++sy)
          AddRow(
              *layout,
              static_cast<const std::uint8_t*>(picture.pixels) + std::int64_t{sy} * picture.pitch,
              columns, fastSums);
        for (std::size_t x = 0; x < sums.size(); ++x)
          sums[x] = double(fastSums[x]) / (3.0 * LINEAR_ONE);
      } else {
        std::fill(sums.begin(), sums.end(), 0.0);
        for (int sy = firstRow; sy < lastRow; ++sy) {
          const auto* row =
              static_cast<const std::uint8_t*>(picture.pixels) + std::int64_t{sy} * picture.pitch;
          for (int sx = 0; sx < picture.w; ++sx)
            rowLevels[static_cast<std::size_t>(sx)] =
                level(PixelValueAt(row + std::int64_t{sx} * bytes, bytes));
          for (int x = 0; x < size.width; ++x) {
            const auto [firstColumn, lastColumn] = columns[static_cast<std::size_t>(x)];
            double rowSum = 0.0;
            for (int sx = firstColumn; sx < lastColumn; ++sx)
              rowSum += rowLevels[static_cast<std::size_t>(sx)];
            sums[static_cast<std::size_t>(x)] += rowSum;
          }
        }
      }
      const int rowCount = lastRow - firstRow;
      for (int x = 0; x < size.width; ++x) {
        const auto [firstColumn, lastColumn] = columns[static_cast<std::size_t>(x)];
        const double area = double(rowCount) * (lastColumn - firstColumn);
        levels[static_cast<std::size_t>(y) * static_cast<std::size_t>(size.width) +
               static_cast<std::size_t>(x)] =
            static_cast<float>(sums[static_cast<std::size_t>(x)] / area);
      }
    }
  };
  const std::int64_t pixels = std::int64_t{picture.w} * picture.h;
  const int threads =
      pixels < MIN_PIXELS_PER_THREAD * 2
          ? 1
          : static_cast<int>(std::clamp<std::int64_t>(
                std::min<std::int64_t>(pixels / MIN_PIXELS_PER_THREAD, UsableCpuCount()), 1,
                std::min(MAX_AREA_SAMPLING_THREADS, size.height)));
  std::vector<std::thread> helpers;
  try {
    for (int t = 1; t < threads; ++t)
      helpers.emplace_back(sampleRows, size.height * t / threads, size.height * (t + 1) / threads);
  } catch (const std::system_error&) {
    // No thread to be had: the rows it would have read are read below.
  }
  const int ownRows = size.height * 1 / threads;
  sampleRows(0, ownRows);
  for (std::thread& helper : helpers) helper.join();
  for (auto t = static_cast<int>(helpers.size()) + 1; t < threads; ++t)
    sampleRows(size.height * t / threads, size.height * (t + 1) / threads);
}

void AreaSums::Free::operator()(std::uint32_t* sums) const {
  std::free(sums);
}

std::optional<AreaSums> AreaSums::Of(const SDL_Surface& picture) {
  if (picture.w <= 0 || picture.h <= 0 || picture.format == nullptr || picture.pixels == nullptr)
    return std::nullopt;
  const std::optional<ByteLayout> layout = ByteLayoutOf(*picture.format);
  if (!layout || std::int64_t{picture.w} * layout->bytes > picture.pitch) return std::nullopt;
  // A whole column's light must fit 32 bits: at most 3 × LINEAR_ONE a pixel.
  constexpr std::int64_t TALLEST = std::int64_t{UINT32_MAX} / (3 * LINEAR_ONE);
  if (std::int64_t{picture.w} * picture.h > SUMMED_PIXELS_LIMIT || picture.h > TALLEST)
    return std::nullopt;
  AreaSums made;
  made.width_ = picture.w;
  made.height_ = picture.h;
  const auto width = static_cast<std::size_t>(picture.w);
  const std::size_t count = width * (static_cast<std::size_t>(picture.h) + 1);
  // Not zero-filled (every sum is written below), and in huge pages where the system
  // gives them: tens of megabytes touched once would otherwise cost more in page faults
  // than in sums.
  constexpr std::size_t HUGE_PAGE = std::size_t{2} << 20;
  const std::size_t bytes = (count * sizeof(std::uint32_t) + HUGE_PAGE - 1) / HUGE_PAGE * HUGE_PAGE;
  made.sums_.reset(static_cast<std::uint32_t*>(std::aligned_alloc(HUGE_PAGE, bytes)));
  if (!made.sums_) return std::nullopt;
  madvise(made.sums_.get(), bytes, MADV_HUGEPAGE);
  std::fill_n(made.sums_.get(), width, 0U);
  // Strips of columns on a few threads, for a big picture: each strip runs down all rows.
  const auto sumColumns = [&](std::size_t first, std::size_t last) {
    const auto step = static_cast<std::size_t>(layout->bytes);
    for (int sy = 0; sy < picture.h; ++sy) {
      const auto* row =
          static_cast<const std::uint8_t*>(picture.pixels) + std::int64_t{sy} * picture.pitch;
      const std::uint32_t* above = made.sums_.get() + static_cast<std::size_t>(sy) * width;
      std::uint32_t* below = made.sums_.get() + (static_cast<std::size_t>(sy) + 1) * width;
      for (std::size_t sx = first; sx < last; ++sx)
        below[sx] = above[sx] + PixelLight(*layout, row + sx * step);
    }
  };
  const std::int64_t pixels = std::int64_t{picture.w} * picture.h;
  const int threads = static_cast<int>(std::clamp<std::int64_t>(
      std::min<std::int64_t>(pixels / MIN_PIXELS_PER_THREAD, UsableCpuCount()), 1,
      std::min<std::int64_t>(MAX_SAMPLING_THREADS, picture.w / 64 + 1)));
  std::vector<std::thread> helpers;
  const auto strip = [&](int t) {
    return width * static_cast<std::size_t>(t) / static_cast<std::size_t>(threads);
  };
  try {
    for (int t = 1; t < threads; ++t) helpers.emplace_back(sumColumns, strip(t), strip(t + 1));
  } catch (const std::system_error&) {
    // No thread to be had: its strip is summed below.
  }
  sumColumns(0, strip(1));
  for (std::thread& helper : helpers) helper.join();
  for (auto t = static_cast<int>(helpers.size()) + 1; t < threads; ++t)
    sumColumns(strip(t), strip(t + 1));
  return made;
}

void AreaSums::Sample(SampledSize size, std::span<float> levels) const {
  if (size.width <= 0 || size.height <= 0) return;
  const auto count = static_cast<std::size_t>(size.width) * static_cast<std::size_t>(size.height);
  if (levels.size() < count) return;
  const auto columns = AreaRanges(size.width, width_);
  const auto rows = AreaRanges(size.height, height_);
  const auto width = static_cast<std::size_t>(width_);
  for (int y = 0; y < size.height; ++y) {
    const auto [firstRow, lastRow] = rows[static_cast<std::size_t>(y)];
    const std::uint32_t* top = sums_.get() + static_cast<std::size_t>(firstRow) * width;
    const std::uint32_t* bottom = sums_.get() + static_cast<std::size_t>(lastRow) * width;
    const int rowCount = lastRow - firstRow;
    for (int x = 0; x < size.width; ++x) {
      const auto [firstColumn, lastColumn] = columns[static_cast<std::size_t>(x)];
      std::uint64_t light = 0;
      for (auto sx = static_cast<std::size_t>(firstColumn);
           sx < static_cast<std::size_t>(lastColumn); ++sx)
        light += bottom[sx] - top[sx];
      // The same divisions as AreaSample's, in the same order.
      const double sum = double(light) / (3.0 * LINEAR_ONE);
      const double area = double(rowCount) * (lastColumn - firstColumn);
      levels[static_cast<std::size_t>(y) * static_cast<std::size_t>(size.width) +
             static_cast<std::size_t>(x)] = static_cast<float>(sum / area);
    }
  }
}

void DitherLevels(PictureMethod method, std::span<const float> levels, int width, int height,
                  int contrast, std::span<std::uint8_t> dark) {
  if (width <= 0 || height <= 0) return;
  const auto count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  if (levels.size() < count || dark.size() < count) return;
  const float shift = static_cast<float>(NEUTRAL_CONTRAST - contrast) / MAX_RGB_SUM;
  // Diffusion overwrites its input, so it gets this copy and the caller's levels stay fit for
  // another pass.
  std::vector<float> work(count);
  for (std::size_t i = 0; i < count; ++i) work[i] = Biased(levels[i], shift);
  switch (method) {
    case PictureMethod::Threshold: {
      // 384/765 is about 0.502 in sRGB and 0.216 in linear light. The levels are linear, so the
      // limit must be too.
      const float neutral = LinearFromSrgbValue(float(NEUTRAL_CONTRAST) / MAX_RGB_SUM);
      for (std::size_t i = 0; i < count; ++i) dark[i] = work[i] <= neutral ? 1 : 0;
      return;
    }
    case PictureMethod::Bayer:
      for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
          const std::size_t i = static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                                static_cast<std::size_t>(x);
          // The half step puts the limits between 0.008 and 0.992, so full black is dark and full
          // white light in every cell. A level of 0.25 is light where the matrix value is 15 or
          // less, 16 cells of 64, which is the same share of light.
          const float limit =
              (BAYER[static_cast<std::size_t>(y % 8)][static_cast<std::size_t>(x % 8)] + 0.5F) /
              64.0F;
          dark[i] = work[i] <= limit ? 1 : 0;
        }
      return;
    case PictureMethod::FloydSteinberg:
      Diffuse(FLOYD_STEINBERG, true, work, width, height, dark);
      return;
    case PictureMethod::Atkinson:
      Diffuse(ATKINSON, false, work, width, height, dark);
      return;
  }
}

SampledSize SampleWithMethod(const SDL_Surface& picture, float sizeRatio, int contrast,
                             PictureMethod method, GetRgbFunction getRgb, SampleTarget& target) {
  if (method == PictureMethod::Threshold)
    return SamplePicture(picture, sizeRatio, contrast, getRgb, target);
  const SampledSize size = ComputeSampledSize(sizeRatio, picture.w, picture.h);
  if (size.width <= 0 || size.height <= 0) return size;
  const auto width = static_cast<std::size_t>(size.width);
  // Diffusion changes pixels further on, so the result is collected here before any of it goes to
  // the target. The buffer has exactly the size that the overload called below computes again from
  // the same input.
  std::vector<std::uint8_t> dark(width * static_cast<std::size_t>(size.height));
  SampleWithMethod(picture, sizeRatio, contrast, method, getRgb, dark);
  for (int y = 0; y < size.height; ++y)
    for (int x = 0; x < size.width; ++x)
      target.Put(x, y,
                 dark[static_cast<std::size_t>(y) * width + static_cast<std::size_t>(x)] != 0);
  return size;
}

SampledSize SampleWithMethod(const SDL_Surface& picture, float sizeRatio, int contrast,
                             PictureMethod method, GetRgbFunction getRgb,
                             std::span<std::uint8_t> buffer) {
  if (method == PictureMethod::Threshold)
    return SamplePicture(picture, sizeRatio, contrast, getRgb, buffer);
  const SampledSize size = ComputeSampledSize(sizeRatio, picture.w, picture.h);
  if (size.width <= 0 || size.height <= 0) return size;
  const auto count = static_cast<std::size_t>(size.width) * static_cast<std::size_t>(size.height);
  // The size is returned even though nothing was written, so the caller must compare it with its
  // buffer to know whether the pixels are there.
  if (buffer.size() < count) return size;
  std::vector<float> levels(count);
  AreaSample(picture, size, getRgb, levels);
  DitherLevels(method, levels, size.width, size.height, contrast, buffer);
  return size;
}

std::vector<std::uint8_t> SampledRows(const SDL_Surface& picture, float sizeRatio, int contrast,
                                      PictureMethod method, GetRgbFunction getRgb) {
  const SampledSize size = ComputeSampledSize(sizeRatio, picture.w, picture.h);
  if (size.width <= 0 || size.height <= 0) return {};
  const auto width = static_cast<std::size_t>(size.width);
  const auto rowBytes = static_cast<std::size_t>(RowBytes(size.width));
  std::vector<std::uint8_t> samples(width * static_cast<std::size_t>(size.height));
  SampleWithMethod(picture, sizeRatio, contrast, method, getRgb, samples);
  std::vector<std::uint8_t> rows(rowBytes * static_cast<std::size_t>(size.height), 0);
  for (std::size_t y = 0; y < static_cast<std::size_t>(size.height); ++y) {
    const std::uint8_t* in = samples.data() + y * width;
    std::uint8_t* out = rows.data() + y * rowBytes;
    for (std::size_t x = 0; x < width; ++x)
      if (in[x] != 0) out[x / 8] = static_cast<std::uint8_t>(out[x / 8] | 0x80U >> (x % 8));
  }
  return rows;
}

SampledSize MethodSampler::Sample(const SDL_Surface& picture, float sizeRatio, int contrast,
                                  PictureMethod method, GetRgbFunction getRgb,
                                  SampleTarget& target) {
  if (method == PictureMethod::Threshold)
    return SamplePicture(picture, sizeRatio, contrast, getRgb, target);
  const SampledSize size = ComputeSampledSize(sizeRatio, picture.w, picture.h);
  if (size.width <= 0 || size.height <= 0) return size;
  const auto width = static_cast<std::size_t>(size.width);
  const std::size_t count = width * static_cast<std::size_t>(size.height);
  // Another picture (or one whose pixels moved) starts afresh.
  if (picture_ != &picture || pixels_ != picture.pixels) {
    picture_ = nullptr;
    sums_.reset();
    sumsTried_ = false;
  }
  if (picture_ != &picture || !(size_ == size) || levels_.size() != count) {
    levels_.assign(count, 0.0F);
    if (picture_ == &picture && !sumsTried_) {
      sums_ = AreaSums::Of(picture);
      sumsTried_ = true;
    }
    if (sums_) {
      sums_->Sample(size, levels_);
    } else {
      AreaSample(picture, size, getRgb, levels_);
    }
    picture_ = &picture;
    pixels_ = picture.pixels;
    size_ = size;
  }
  dark_.assign(count, 0);
  DitherLevels(method, levels_, size.width, size.height, contrast, dark_);
  for (int y = 0; y < size.height; ++y)
    for (int x = 0; x < size.width; ++x)
      target.Put(x, y,
                 dark_[static_cast<std::size_t>(y) * width + static_cast<std::size_t>(x)] != 0);
  return size;
}

}  // namespace orlix::picture
