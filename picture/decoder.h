// Decoding picture files into SDL surfaces with SDL2_image.
//
// SDL2 and SDL2_image are opened with dlopen the first time a picture is decoded, so a
// program that never meets a picture never loads them. A library that can't be opened
// makes every load fail with a reason; it never ends the process.
#pragma once

#include <SDL_surface.h>

#include <memory>
#include <string>

#include "picture/sampling.h"

namespace orlix::picture {

enum class LoadFailure {
  None,
  NotFound,        // the path does not exist
  NotReadable,     // it exists but is no regular file, or can't be opened
  Unsupported,     // a regular file the decoder can't read
  TooLarge,        // more than MAX_PICTURE_PIXELS
  LibraryMissing,  // SDL2 or SDL2_image could not be loaded
};

using FreeSurfaceFunction = void (*)(SDL_Surface*);

class PictureDeleter {
 public:
  PictureDeleter() = default;
  explicit PictureDeleter(FreeSurfaceFunction free) : free_(free) {}
  void operator()(SDL_Surface* surface) const {
    if (surface != nullptr && free_ != nullptr) free_(surface);
  }

 private:
  FreeSurfaceFunction free_ = nullptr;
};
using Picture = std::unique_ptr<SDL_Surface, PictureDeleter>;

struct LoadResult {
  Picture picture;  // null on failure
  LoadFailure failure = LoadFailure::None;
  std::string detail;  // the library's error text, when it gave one
  explicit operator bool() const { return picture != nullptr; }
};

class PictureDecoder {
 public:
  virtual ~PictureDecoder() = default;
  // Loads the picture file at `path` (UTF-8). Only regular files are read; a file whose
  // header claims more than MAX_PICTURE_PIXELS is refused before decoding. The
  // picture returned has 1 to 4 bytes per pixel (pictures with fewer than 8 bits per
  // pixel are converted to 32 bits, colours unchanged). Transparency comes as alpha:
  // a picture with a colour key is converted to 32 bits with alpha, the key's pixels
  // at alpha 0.
  virtual LoadResult Load(const std::string& path) = 0;
  // SDL_GetRGB, for sampling the pictures this decoder loads; null while the library is
  // missing.
  virtual GetRgbFunction GetRgb() = 0;
};

// The process's decoder over libSDL2-2.0.so.0 and libSDL2_image-2.0.so.0. Safe to use
// from several threads; the libraries are opened and IMG_Init runs once, at the first
// load.
PictureDecoder& SharedDecoder();

// A decoder over the given library files, for tests of a missing library.
std::unique_ptr<PictureDecoder> MakeDecoder(std::string sdlLibrary, std::string imageLibrary);

// True if `path` exists, whatever it is.
bool PathExists(const std::string& path);

}  // namespace orlix::picture
