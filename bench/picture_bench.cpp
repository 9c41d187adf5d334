// SPDX-License-Identifier: GPL-3.0-or-later
// A document with one 4000 x 3000 JPEG and one 4000 x 3000 PNG: the whole conversion
// against decoding the two files once with IMG_Load alone, side by side; and a document
// naming 1,000 small distinct pictures against decoding those alone (on one processor
// too: taskset -c 0). The pictures are made in a temporary folder
// when the benchmark starts.
#include <SDL.h>
#include <SDL_image.h>
#include <benchmark/benchmark.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "convert/run.h"
#include "picture/dither.h"
#include "picture/sizes.h"

namespace {

namespace fs = std::filesystem;

constexpr int WIDTH = 4000;
constexpr int HEIGHT = 3000;

// The temporary folder with big.jpg and big.png, made once and removed at exit.
class Pictures {
 public:
  Pictures() {
    folder_ = fs::temp_directory_path() / ("orlix-picture-bench-" + std::to_string(::getpid()));
    fs::create_directories(folder_);
    SDL_Surface* picture =
        SDL_CreateRGBSurfaceWithFormat(0, WIDTH, HEIGHT, 24, SDL_PIXELFORMAT_RGB24);
    if (picture == nullptr) return;
    // Smooth gradients with a little noise, like a photograph more than a drawing.
    std::uint32_t noise = 12345;
    for (int y = 0; y < HEIGHT; ++y) {
      auto* row = static_cast<std::uint8_t*>(picture->pixels) + std::ptrdiff_t{y} * picture->pitch;
      for (int x = 0; x < WIDTH; ++x) {
        noise = noise * 1664525U + 1013904223U;
        const auto n = static_cast<int>(noise >> 28);
        row[x * 3] = static_cast<std::uint8_t>((x * 255 / WIDTH + n) & 0xFF);
        row[x * 3 + 1] = static_cast<std::uint8_t>((y * 255 / HEIGHT + n) & 0xFF);
        row[x * 3 + 2] = static_cast<std::uint8_t>(((x + y) * 255 / (WIDTH + HEIGHT)) & 0xFF);
      }
    }
    ok_ = IMG_SaveJPG(picture, Jpeg().c_str(), 90) == 0 && IMG_SavePNG(picture, Png().c_str()) == 0;
    SDL_FreeSurface(picture);
  }
  ~Pictures() {
    std::error_code error;
    fs::remove_all(folder_, error);
  }
  bool Ok() const { return ok_; }
  std::string Folder() const { return folder_.string(); }
  std::string Jpeg() const { return (folder_ / "big.jpg").string(); }
  std::string Png() const { return (folder_ / "big.png").string(); }

 private:
  fs::path folder_;
  bool ok_ = false;
};

const Pictures& BigPictures() {
  static const Pictures pictures;
  return pictures;
}

void BM_ImgLoadBoth(benchmark::State& state) {
  const Pictures& pictures = BigPictures();
  if (!pictures.Ok()) {
    state.SkipWithError("the pictures could not be made");
    return;
  }
  for (auto _ : state) {
    for (const std::string& path : {pictures.Jpeg(), pictures.Png()}) {
      SDL_Surface* surface = IMG_Load(path.c_str());
      benchmark::DoNotOptimize(surface);
      SDL_FreeSurface(surface);
    }
  }
}

void BM_ConvertDocumentWithBoth(benchmark::State& state) {
  const Pictures& pictures = BigPictures();
  if (!pictures.Ok()) {
    state.SkipWithError("the pictures could not be made");
    return;
  }
  const std::string program = pictures.Folder() + "/BIG.8xp";
  const std::string text = "Two pictures\r\n<IMG:big.jpg:100%:384>\r\n<IMG:big.png:100%:384>\r\n";
  for (auto _ : state) {
    orlix::convert::NullSink sink;
    const auto outcome =
        orlix::convert::ConvertDocument({text, program, pictures.Folder(), nullptr}, sink);
    if (!outcome || outcome.warningCount != 0) {
      state.SkipWithError("the conversion did not convert both pictures");
      return;
    }
  }
}

// 1,000 distinct 40 x 30 pictures, a third each BMP, PNG and JPEG:
// what a document of icons or bullets asks.
class SmallPictures {
 public:
  static constexpr int COUNT = 1000;
  SmallPictures() {
    folder_ = fs::temp_directory_path() / ("orlix-small-bench-" + std::to_string(::getpid()));
    fs::create_directories(folder_);
    text_ = "Small pictures\r\n";
    for (int i = 0; i < COUNT; ++i) {
      SDL_Surface* picture = SDL_CreateRGBSurfaceWithFormat(0, 40, 30, 24, SDL_PIXELFORMAT_RGB24);
      if (picture == nullptr) return;
      for (int y = 0; y < 30; ++y) {
        auto* row =
            static_cast<std::uint8_t*>(picture->pixels) + std::ptrdiff_t{y} * picture->pitch;
        for (int x = 0; x < 40 * 3; ++x)
          row[x] = static_cast<std::uint8_t>((x * 7 + y * 13 + i) & 0xFF);
      }
      const std::string name = "p" + std::to_string(i) +
                               (i % 3 == 0   ? ".bmp"
                                : i % 3 == 1 ? ".png"
                                             : ".jpg");
      const std::string path = (folder_ / name).string();
      const int saved = i % 3 == 0   ? SDL_SaveBMP(picture, path.c_str())
                        : i % 3 == 1 ? IMG_SavePNG(picture, path.c_str())
                                     : IMG_SaveJPG(picture, path.c_str(), 90);
      SDL_FreeSurface(picture);
      if (saved != 0) return;
      // A tenth of the size: 1,000 blocks fit the calculator.
      text_ += "<IMG:" + name + ":10%:384>\r\n";
      paths_.push_back(path);
    }
    ok_ = true;
  }
  ~SmallPictures() {
    std::error_code error;
    fs::remove_all(folder_, error);
  }
  bool Ok() const { return ok_; }
  std::string Folder() const { return folder_.string(); }
  const std::string& Text() const { return text_; }
  const std::vector<std::string>& Paths() const { return paths_; }

 private:
  fs::path folder_;
  std::string text_;
  std::vector<std::string> paths_;
  bool ok_ = false;
};

const SmallPictures& ThousandSmall() {
  static const SmallPictures pictures;
  return pictures;
}

// The floor of the 1,000 small pictures: decoding each once with IMG_Load, in this process.
void BM_ImgLoadThousandSmall(benchmark::State& state) {
  const SmallPictures& pictures = ThousandSmall();
  if (!pictures.Ok()) {
    state.SkipWithError("the pictures could not be made");
    return;
  }
  for (auto _ : state) {
    for (const std::string& path : pictures.Paths()) {
      SDL_Surface* surface = IMG_Load(path.c_str());
      benchmark::DoNotOptimize(surface);
      SDL_FreeSurface(surface);
    }
  }
}

void BM_ConvertDocumentWithThousandSmall(benchmark::State& state) {
  const SmallPictures& pictures = ThousandSmall();
  if (!pictures.Ok()) {
    state.SkipWithError("the pictures could not be made");
    return;
  }
  const std::string program = pictures.Folder() + "/SMALL.8xp";
  for (auto _ : state) {
    orlix::convert::NullSink sink;
    const auto outcome = orlix::convert::ConvertDocument(
        {pictures.Text(), program, pictures.Folder(), nullptr}, sink);
    if (!outcome || outcome.warningCount != 0) {
      state.SkipWithError("the conversion did not convert every picture");
      return;
    }
  }
}

// Five repetitions each, interleaved at random (main turns that on), so that both see the
// same machine load.
BENCHMARK(BM_ImgLoadBoth)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_ConvertDocumentWithBoth)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

BENCHMARK(BM_ImgLoadThousandSmall)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_ConvertDocumentWithThousandSmall)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// The JPEG alone: decoding against converting it with Floyd–Steinberg, which samples
// the whole picture by area before dithering. The helper decodes a picture it samples
// into huge pages, so IMG_Load into huge pages is the floor beside plain IMG_Load.
void BM_ImgLoadJpeg(benchmark::State& state) {
  const Pictures& pictures = BigPictures();
  if (!pictures.Ok()) {
    state.SkipWithError("the pictures could not be made");
    return;
  }
  for (auto _ : state) {
    SDL_Surface* surface = IMG_Load(pictures.Jpeg().c_str());
    benchmark::DoNotOptimize(surface);
    SDL_FreeSurface(surface);
  }
}

// SDL's allocations of 256 KB and more (the picture's pixels) in huge pages where the
// system gives them, as the helper decodes a picture it samples: IMG_Load without the
// cost of faulting in 36 MB of fresh memory 4 KB at a time.
struct HugeAllocations {
  static constexpr std::size_t LARGE = 256 * 1024;
  static constexpr std::size_t HUGE_PAGE = std::size_t{2} << 20;
  SDL_malloc_func malloc = nullptr;
  SDL_calloc_func calloc = nullptr;
  SDL_realloc_func realloc = nullptr;
  SDL_free_func free = nullptr;
  std::map<void*, std::size_t> large;  // each large allocation and its bytes
};
HugeAllocations huge;

void* HugeMalloc(std::size_t size) {
  if (size < HugeAllocations::LARGE) return huge.malloc(size);
  const std::size_t bytes = (size + HugeAllocations::HUGE_PAGE - 1) / HugeAllocations::HUGE_PAGE *
                            HugeAllocations::HUGE_PAGE;
  void* memory = std::aligned_alloc(HugeAllocations::HUGE_PAGE, bytes);
  if (memory == nullptr) return nullptr;
  madvise(memory, bytes, MADV_HUGEPAGE);
  huge.large[memory] = size;
  return memory;
}
void* HugeCalloc(std::size_t count, std::size_t size) {
  if (count * size < HugeAllocations::LARGE) return huge.calloc(count, size);
  void* memory = HugeMalloc(count * size);
  if (memory != nullptr) std::memset(memory, 0, count * size);
  return memory;
}
void HugeFree(void* memory) {
  const auto found = huge.large.find(memory);
  if (found == huge.large.end()) return huge.free(memory);
  huge.large.erase(found);
  std::free(memory);
}
void* HugeRealloc(void* memory, std::size_t size) {
  const auto found = huge.large.find(memory);
  if (found == huge.large.end() && size < HugeAllocations::LARGE) return huge.realloc(memory, size);
  void* moved = HugeMalloc(size);
  if (moved == nullptr || memory == nullptr) return moved;
  const std::size_t old = found != huge.large.end() ? found->second : size;
  std::memcpy(moved, memory, std::min(old, size));
  HugeFree(memory);
  return moved;
}

void BM_ImgLoadJpegIntoHugePages(benchmark::State& state) {
  const Pictures& pictures = BigPictures();
  if (!pictures.Ok()) {
    state.SkipWithError("the pictures could not be made");
    return;
  }
  SDL_GetMemoryFunctions(&huge.malloc, &huge.calloc, &huge.realloc, &huge.free);
  if (SDL_SetMemoryFunctions(HugeMalloc, HugeCalloc, HugeRealloc, HugeFree) != 0) {
    state.SkipWithError("SDL's allocator could not be replaced");
    return;
  }
  for (auto _ : state) {
    SDL_Surface* surface = IMG_Load(pictures.Jpeg().c_str());
    benchmark::DoNotOptimize(surface);
    SDL_FreeSurface(surface);
  }
  SDL_SetMemoryFunctions(huge.malloc, huge.calloc, huge.realloc, huge.free);
}

void BM_ConvertJpegWithMethod(benchmark::State& state, const char* contrast) {
  const Pictures& pictures = BigPictures();
  if (!pictures.Ok()) {
    state.SkipWithError("the pictures could not be made");
    return;
  }
  const std::string program = pictures.Folder() + "/JPEG.8xp";
  const std::string text = std::string("A photo\r\n<IMG:big.jpg:100%:") + contrast + ">\r\n";
  for (auto _ : state) {
    orlix::convert::NullSink sink;
    const auto outcome =
        orlix::convert::ConvertDocument({text, program, pictures.Folder(), nullptr}, sink);
    if (!outcome || outcome.warningCount != 0) {
      state.SkipWithError("the conversion did not convert the picture");
      return;
    }
  }
}

BENCHMARK(BM_ImgLoadJpeg)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_ImgLoadJpegIntoHugePages)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(BM_ConvertJpegWithMethod, threshold, "384")
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(BM_ConvertJpegWithMethod, floyd_steinberg, "384:fs")
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// The sampling alone, in process, of the decoded JPEG at the tag's 100%: what each
// method adds to the helper's decode, on as many threads as this process may use.
void BM_SampledRowsOfJpeg(benchmark::State& state, orlix::picture::PictureMethod method) {
  const Pictures& pictures = BigPictures();
  SDL_Surface* surface = pictures.Ok() ? IMG_Load(pictures.Jpeg().c_str()) : nullptr;
  if (surface == nullptr) {
    state.SkipWithError("the picture could not be made");
    return;
  }
  const float ratio = orlix::picture::SizeRatioFromPercent(100, surface->w);
  for (auto _ : state)
    benchmark::DoNotOptimize(
        orlix::picture::SampledRows(*surface, ratio, 384, method, &SDL_GetRGB));
  SDL_FreeSurface(surface);
}

BENCHMARK_CAPTURE(BM_SampledRowsOfJpeg, threshold, orlix::picture::PictureMethod::Threshold)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SampledRowsOfJpeg, floyd_steinberg,
                  orlix::picture::PictureMethod::FloydSteinberg)
    ->Unit(benchmark::kMillisecond);

}  // namespace

// As benchmark_main, with the repetitions interleaved unless the command line says
// otherwise (a later --benchmark_enable_random_interleaving wins).
int main(int argc, char** argv) {
  std::vector<char*> args(argv, argv + argc);
  static char interleave[] = "--benchmark_enable_random_interleaving=true";
  args.insert(args.begin() + 1, interleave);
  int count = static_cast<int>(args.size());
  args.push_back(nullptr);
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
