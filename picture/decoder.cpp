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

// The functions used of both libraries, found with dlsym.
struct Functions {
  FreeSurfaceFunction freeSurface = nullptr;
  GetRgbFunction getRgb = nullptr;
  SDL_RWops* (*rwFromFp)(FILE*, SDL_bool) = nullptr;
  SDL_RWops* (*rwFromFile)(const char*, const char*) = nullptr;
  SDL_Surface* (*convertSurfaceFormat)(SDL_Surface*, Uint32, Uint32) = nullptr;
  const char* (*getError)() = nullptr;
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
  LoadResult Failure(LoadFailure failure, std::string detail = {}) const {
    return {Picture(nullptr, PictureDeleter(functions_.freeSurface)), failure, std::move(detail)};
  }

  std::string sdlLibrary_;
  std::string imageLibrary_;
  std::once_flag opened_;
  bool ready_ = false;
  std::string openError_;
  Functions functions_;
};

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
                     Find(sdl, "SDL_RWFromFile", f.rwFromFile, openError_) &&
                     Find(sdl, "SDL_ConvertSurfaceFormat", f.convertSurfaceFormat, openError_) &&
                     Find(sdl, "SDL_GetError", f.getError, openError_) &&
                     Find(image, "IMG_Init", f.imgInit, openError_) &&
                     Find(image, "IMG_LoadTyped_RW", f.imgLoadTypedRw, openError_);
  if (!found) return false;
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
    if (source == nullptr) {
      std::fclose(file);
      source = f.rwFromFile(path.c_str(), "rb");
    }
  } else {
    close(fd);
  }
  if (source == nullptr) return Failure(LoadFailure::NotReadable, f.getError());

  // As IMG_Load does: the file's extension is a hint for formats without a signature.
  const std::size_t dot = path.find_last_of("./");
  const char* extension =
      dot != std::string::npos && path[dot] == '.' ? path.c_str() + dot + 1 : nullptr;
  Picture picture(f.imgLoadTypedRw(source, 1, extension), PictureDeleter(f.freeSurface));
  if (!picture) return Failure(LoadFailure::Unsupported, f.getError());
  if (picture->w <= 0 || picture->h <= 0 || picture->format == nullptr) {
    return Failure(LoadFailure::Unsupported);
  }
  if (std::int64_t{picture->w} * picture->h > MAX_PICTURE_PIXELS) {
    return Failure(LoadFailure::TooLarge);
  }
  const int bytes = picture->format->BytesPerPixel;
  if (picture->format->BitsPerPixel < 8 || bytes < 1 || bytes > 4) {
    // Packed pixels: read them through a 32-bit copy, colours unchanged.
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
  return stat(path.c_str(), &info) == 0 || lstat(path.c_str(), &info) == 0;
}

}  // namespace orlix::picture
