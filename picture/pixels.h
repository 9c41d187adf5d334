// Reading and writing one pixel of an SDL surface in the surface's own format.
#pragma once

#include <SDL_surface.h>

#include <cstdint>

namespace orlix::picture {

// The pixel value at column x, row y: 1 to 4 bytes per pixel, a 3-byte pixel's first
// byte being its least significant. Returns 0 outside the surface or for any other
// pixel size, so a bad coordinate never reads outside the pixel memory.
std::uint32_t GetPixel(const SDL_Surface& surface, int x, int y);

// Stores a pixel value the same way; does nothing outside the surface.
void PutPixel(SDL_Surface& surface, int x, int y, std::uint32_t pixel);

}  // namespace orlix::picture
