#include "picture/decoder.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <mutex>

#include "picture/header_size.h"

namespace orlix::picture {

namespace {

constexpr const char* SDL_LIBRARY = "libSDL2-2.0.so.0";
constexpr const char* IMAGE_LIBRARY = "libSDL2_image-2.0.so.0";
constexpr int IMG_INIT_JPG_FLAG = 0x00000001;
constexpr int IMG_INIT_PNG_FLAG = 0x00000002;

// SDL allocates every decoded surface. Its allocations are capped at what the largest
// picture allowed needs, so that a format whose header is not read here (a TGA or PNM
// claiming a huge size, say) fails to decode instead of taking gigabytes.
constexpr std::size_t MAX_SDL_ALLOCATION =
    static_cast<std::size_t>(MAX_PICTURE_PIXELS) * 4 + (std::size_t{16} << 20);

struct Allocator {
  SDL_malloc_func malloc = nullptr;
  SDL_calloc_func calloc = nullptr;
  SDL_realloc_func realloc = nullptr;
  SDL_free_func free = nullptr;
};
Allocator previous;
// Set on the thread whose allocation was refused, so that its load reports the size.
thread_local bool allocationRefused = false;

void* CappedMalloc(std::size_t size) {
  if (size > MAX_SDL_ALLOCATION) {
    allocationRefused = true;
    return nullptr;
  }
  return previous.malloc(size);
}
void* CappedCalloc(std::size_t count, std::size_t size) {
  if (size != 0 && count > MAX_SDL_ALLOCATION / size) {
    allocationRefused = true;
    return nullptr;
  }
  return previous.calloc(count, size);
}
void* CappedRealloc(void* memory, std::size_t size) {
  if (size > MAX_SDL_ALLOCATION) {
    allocationRefused = true;
    return nullptr;
  }
  return previous.realloc(memory, size);
}
// Memory allocated before the cap came is freed the same way as the rest.
void CappedFree(void* memory) {
  previous.free(memory);
}

// The functions used of both libraries, found with dlsym.
struct Functions {
  FreeSurfaceFunction freeSurface = nullptr;
  GetRgbFunction getRgb = nullptr;
  SDL_RWops* (*rwFromFp)(FILE*, SDL_bool) = nullptr;
  SDL_Surface* (*convertSurfaceFormat)(SDL_Surface*, Uint32, Uint32) = nullptr;
  SDL_bool (*hasColorKey)(SDL_Surface*) = nullptr;
  const char* (*getError)() = nullptr;
  void (*getMemoryFunctions)(SDL_malloc_func*, SDL_calloc_func*, SDL_realloc_func*,
                             SDL_free_func*) = nullptr;
  int (*setMemoryFunctions)(SDL_malloc_func, SDL_calloc_func, SDL_realloc_func,
                            SDL_free_func) = nullptr;
  int (*imgInit)(int) = nullptr;
  SDL_Surface* (*imgLoadTypedRw)(SDL_RWops*, int, const char*) = nullptr;
};

template <typename F>
bool Find(void* library, const char* name, F& into, std::string& error) {
  void* symbol = dlsym(library, name);
  if (symbol == nullptr) {
    error = std::string("missing ") + name;
    return false;
  }
  into = reinterpret_cast<F>(symbol);
  return true;
}

class DynamicDecoder final : public PictureDecoder {
 public:
  DynamicDecoder(std::string sdlLibrary, std::string imageLibrary)
      : sdlLibrary_(std::move(sdlLibrary)), imageLibrary_(std::move(imageLibrary)) {}

  LoadResult Load(const std::string& path) override;
  GetRgbFunction GetRgb() override { return Open() ? functions_.getRgb : nullptr; }

 private:
  bool Open() {
    std::call_once(opened_, [this] { ready_ = OpenLibraries(); });
    return ready_;
  }
  bool OpenLibraries();
  LoadResult Decode(int fd, const std::string& path);
  // No picture, so no deleter: safe before the libraries are open, on any thread.
  static LoadResult Failure(LoadFailure failure, std::string detail = {}) {
    return {Picture(), failure, std::move(detail)};
  }

  std::string sdlLibrary_;
  std::string imageLibrary_;
  std::once_flag opened_;
  bool ready_ = false;
  std::string openError_;
  Functions functions_;
};

// Once per process, whichever decoder opens SDL first.
void InstallAllocationCap(const Functions& f) {
  static std::once_flag installed;
  std::call_once(installed, [&f] {
    Allocator current;
    f.getMemoryFunctions(&current.malloc, &current.calloc, &current.realloc, &current.free);
    if (current.malloc == nullptr || current.calloc == nullptr || current.realloc == nullptr ||
        current.free == nullptr) {
      return;
    }
    previous = current;
    f.setMemoryFunctions(CappedMalloc, CappedCalloc, CappedRealloc, CappedFree);
  });
}

bool DynamicDecoder::OpenLibraries() {
  // The handles stay open for the life of the process.
  void* sdl = dlopen(sdlLibrary_.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (sdl == nullptr) {
    openError_ = dlerror();
    return false;
  }
  void* image = dlopen(imageLibrary_.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (image == nullptr) {
    openError_ = dlerror();
    return false;
  }
  Functions f;
  const bool found = Find(sdl, "SDL_FreeSurface", f.freeSurface, openError_) &&
                     Find(sdl, "SDL_GetRGB", f.getRgb, openError_) &&
                     Find(sdl, "SDL_RWFromFP", f.rwFromFp, openError_) &&
                     Find(sdl, "SDL_ConvertSurfaceFormat", f.convertSurfaceFormat, openError_) &&
                     Find(sdl, "SDL_HasColorKey", f.hasColorKey, openError_) &&
                     Find(sdl, "SDL_GetError", f.getError, openError_) &&
                     Find(sdl, "SDL_GetMemoryFunctions", f.getMemoryFunctions, openError_) &&
                     Find(sdl, "SDL_SetMemoryFunctions", f.setMemoryFunctions, openError_) &&
                     Find(image, "IMG_Init", f.imgInit, openError_) &&
                     Find(image, "IMG_LoadTyped_RW", f.imgLoadTypedRw, openError_);
  if (!found) return false;
  InstallAllocationCap(f);
  f.imgInit(IMG_INIT_JPG_FLAG | IMG_INIT_PNG_FLAG);
  functions_ = f;
  return true;
}

LoadResult DynamicDecoder::Load(const std::string& path) {
  // Non-blocking, so that opening a FIFO without a writer returns at once.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    return Failure(PathExists(path) ? LoadFailure::NotReadable : LoadFailure::NotFound);
  }
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    return Failure(LoadFailure::NotReadable);
  }
  const std::optional<HeaderSize> claimed = ReadHeaderSize(fd);
  if (claimed && claimed->Pixels() > MAX_PICTURE_PIXELS) {
    close(fd);
    return Failure(LoadFailure::TooLarge);
  }
  if (!Open()) {
    close(fd);
    return Failure(LoadFailure::LibraryMissing, openError_);
  }
  return Decode(fd, path);
}

LoadResult DynamicDecoder::Decode(int fd, const std::string& path) {
  const Functions& f = functions_;
  // Decode from the file already opened and checked, not from the path again.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  SDL_RWops* source = nullptr;
  if (FILE* file = fdopen(fd, "rb")) {
    source = f.rwFromFp(file, SDL_TRUE);
    if (source == nullptr) std::fclose(file);
  } else {
    close(fd);
  }
  if (source == nullptr) return Failure(LoadFailure::NotReadable, f.getError());

  // As IMG_Load does: the file's extension is a hint for formats without a signature.
  const std::size_t dot = path.find_last_of("./");
  const char* extension =
      dot != std::string::npos && path[dot] == '.' ? path.c_str() + dot + 1 : nullptr;
  allocationRefused = false;
  Picture picture(f.imgLoadTypedRw(source, 1, extension), PictureDeleter(f.freeSurface));
  if (!picture) {
    if (allocationRefused) return Failure(LoadFailure::TooLarge);
    return Failure(LoadFailure::Unsupported, f.getError());
  }
  if (picture->w <= 0 || picture->h <= 0 || picture->format == nullptr) {
    return Failure(LoadFailure::Unsupported);
  }
  if (std::int64_t{picture->w} * picture->h > MAX_PICTURE_PIXELS) {
    return Failure(LoadFailure::TooLarge);
  }
  const int bytes = picture->format->BytesPerPixel;
  // SDL_HasColorKey, unlike SDL_GetColorKey, sets no error text: that would take a
  // thread-local buffer in every decoding thread.
  const bool keyed = f.hasColorKey(picture.get()) == SDL_TRUE;
  if (keyed || picture->format->BitsPerPixel < 8 || bytes < 1 || bytes > 4) {
    // Packed pixels: read them through a 32-bit copy, colours unchanged. A colour key
    // (a GIF's transparent colour) becomes alpha 0 in that copy, so that sampling sees
    // every kind of transparency as alpha.
    Picture wide(f.convertSurfaceFormat(picture.get(), SDL_PIXELFORMAT_ARGB8888, 0),
                 PictureDeleter(f.freeSurface));
    if (!wide) return Failure(LoadFailure::Unsupported, f.getError());
    picture = std::move(wide);
  }
  return {std::move(picture), LoadFailure::None, {}};
}

}  // namespace

PictureDecoder& SharedDecoder() {
  static DynamicDecoder decoder(SDL_LIBRARY, IMAGE_LIBRARY);
  return decoder;
}

std::unique_ptr<PictureDecoder> MakeDecoder(std::string sdlLibrary, std::string imageLibrary) {
  return std::make_unique<DynamicDecoder>(std::move(sdlLibrary), std::move(imageLibrary));
}

bool PathExists(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) == 0 || lstat(path.c_str(), &info) == 0) return true;
  // A path that can't be looked at (a folder without search permission) may well exist.
  return errno != ENOENT && errno != ENOTDIR;
}

}  // namespace orlix::picture
