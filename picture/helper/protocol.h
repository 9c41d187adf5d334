// SPDX-License-Identifier: GPL-3.0-or-later
// The messages between a picture decoder and its helper process. They travel over a
// SOCK_SEQPACKET socketpair: the helper answers each Request with one Reply, in the order
// the requests came, and the decoder may send several requests before it reads their
// replies (a conversion's next pictures), which wait in the socket meanwhile.
//
// A Request for the whole picture (the preview) comes with two descriptors: the picture
// file, opened and checked by the decoder, and the pixel memory, a memfd of
// PIXEL_MEMORY_BYTES sealed against shrinking and growing. The helper decodes the file and
// sends a Reply: the picture's size, pixel format and palette, and its pixels either right
// after the Reply in the same message (pictures of at most INLINE_PIXEL_BYTES) or in the
// pixel memory at `offset`, written where the library decoded them, so that a big picture
// is never copied. Pixel formats have 8-bit channels (a palette of 8-bit colours, or masks
// of 8 bits); a colour key comes as alpha 0 (in the palette, or in an RGBA copy). The
// helper closes the descriptors before it replies. Before its first reply it sends one
// with status Ready, once it runs with all its limits. Every reply says how much CPU time
// the helper has used so far, so that the decoder can tell whether it has a picture's left.
//
// A Request that asks for samples (a conversion) comes with the picture file alone and
// names a tag's size, contrast and method: the helper decodes into its own memory,
// samples the picture as the conversion would, and replies Sampled with the picture's
// size and the packed rows right after the Reply (PackSampleRows: at most 96 pixels
// wide, so they always fit inline). A picture too tall for a block, or sampled to
// nothing, comes with no rows.
#pragma once

#include <cstdint>

#include "picture/header_size.h"

namespace orlix::picture::helper {

// The helper's end of the socketpair.
inline constexpr int SOCKET_FD = 3;
// The helper's arguments: the CPU seconds each picture may take, then the bytes of
// address space the helper may use.
inline constexpr int ARGUMENT_COUNT = 3;
// The helper limits its whole CPU time to a picture's and these seconds more, once; the
// decoder replaces a helper that has used them, so that each picture has its own.
inline constexpr int CPU_SECONDS_SPARE = 1;
// The helper's exit status when memory ran out under its address-space limit.
inline constexpr int OUT_OF_MEMORY_STATUS = 99;

// The largest picture in any format: 4 bytes a pixel, rows padded to 4 bytes, and the
// alignment SDL gives pixel memory.
inline constexpr std::int64_t PIXEL_MEMORY_BYTES =
    MAX_PICTURE_PIXELS * 4 + std::int64_t{4} * 65536 + 4096;
inline constexpr std::uint32_t INLINE_PIXEL_BYTES = 64 * 1024;

inline constexpr std::uint32_t REQUEST_MAGIC = 0x4F524934;  // "ORI4"
// The most descriptors a Request comes with.
inline constexpr int REQUEST_DESCRIPTORS = 2;

enum class Want : std::uint32_t {
  Pixels = 0,   // the whole picture (the preview)
  Samples = 1,  // the tag's samples only (a conversion)
};

struct Request {
  std::uint32_t magic = REQUEST_MAGIC;
  Want want = Want::Pixels;
  // Samples: the tag's size in percent, its contrast, and its method (a PictureMethod).
  std::int32_t percent = 0;
  std::int32_t contrast = 0;
  std::uint32_t method = 0;
};
static_assert(sizeof(Request) == 20);

// The descriptors a request comes with: the picture file, then for the whole picture
// the pixel memory.
constexpr int DescriptorsOf(Want want) {
  return want == Want::Pixels ? 2 : 1;
}
static_assert(DescriptorsOf(Want::Pixels) == REQUEST_DESCRIPTORS);

enum class Status : std::uint32_t {
  Decoded = 1,
  Unsupported = 2,  // not a picture the helper reads, or the library could not decode it
  TooLarge = 3,     // claims or decodes to more than MAX_PICTURE_PIXELS
  Malformed = 4,    // the request itself was wrong
  Ready = 5,        // sent once, unasked, when the helper runs with its limits
};

enum class Placement : std::uint32_t {
  Inline = 1,   // the pixels follow the Reply
  Shared = 2,   // the pixels are in the pixel memory at `offset`
  Sampled = 3,  // the packed sample rows follow the Reply; width and height are the picture's
};

inline constexpr std::size_t DETAIL_CAPACITY = 240;
inline constexpr int PALETTE_CAPACITY = 256;

struct Reply {
  Status status = Status::Malformed;
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::int32_t pitch = 0;  // bytes from one row to the next
  Placement placement = Placement::Inline;
  std::uint32_t bytesPerPixel = 0;  // 1 (with a palette), 3 or 4
  std::uint32_t format = 0;         // the SDL_PixelFormatEnum the library gave
  std::uint32_t masks[4] = {};      // R, G, B, A of a pixel read as GetPixel reads it
  std::uint32_t paletteSize = 0;
  std::uint64_t offset = 0;                        // of the first row in the pixel memory
  std::uint64_t cpuMicroseconds = 0;               // the helper's CPU time so far
  std::uint8_t palette[PALETTE_CAPACITY][4] = {};  // R, G, B, A
  char detail[DETAIL_CAPACITY] = {};               // the library's error text
};
static_assert(sizeof(Reply) == 64 + PALETTE_CAPACITY * 4 + DETAIL_CAPACITY);

}  // namespace orlix::picture::helper
