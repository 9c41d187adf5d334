// The messages between a picture decoder and its helper process. They travel over a
// SOCK_SEQPACKET socketpair, one message each way per picture.
//
// The decoder sends a Request with two descriptors: the picture file, opened and checked
// by the decoder, and the pixel memory, a memfd of PIXEL_MEMORY_BYTES sealed against
// shrinking and growing. The helper decodes the file, writes the picture into the pixel
// memory as rows of R, G, B, A bytes (width x 4 bytes a row, no padding), closes both
// descriptors and sends a Reply. Before its first reply the helper sends one with
// status Ready, once it runs with all its limits.
#pragma once

#include <cstdint>

#include "picture/header_size.h"

namespace orlix::picture::helper {

// The helper's end of the socketpair.
inline constexpr int SOCKET_FD = 3;
// The helper's arguments: the CPU seconds each picture may take, then the bytes of
// address space the helper may use.
inline constexpr int ARGUMENT_COUNT = 3;
// The helper's exit status when memory ran out under its address-space limit.
inline constexpr int OUT_OF_MEMORY_STATUS = 99;

inline constexpr int PIXEL_BYTES = 4;
inline constexpr std::int64_t PIXEL_MEMORY_BYTES = MAX_PICTURE_PIXELS * PIXEL_BYTES;

inline constexpr std::uint32_t REQUEST_MAGIC = 0x4F524931;  // "ORI1"
inline constexpr int REQUEST_DESCRIPTORS = 2;

struct Request {
  std::uint32_t magic = REQUEST_MAGIC;
};
static_assert(sizeof(Request) == 4);

enum class Status : std::uint32_t {
  Decoded = 1,
  Unsupported = 2,  // not a picture the helper reads, or the library could not decode it
  TooLarge = 3,     // claims or decodes to more than MAX_PICTURE_PIXELS
  Malformed = 4,    // the request itself was wrong
  Ready = 5,        // sent once, unasked, when the helper runs with its limits
};

inline constexpr std::size_t DETAIL_CAPACITY = 240;

struct Reply {
  Status status = Status::Malformed;
  std::int32_t width = 0;
  std::int32_t height = 0;
  char detail[DETAIL_CAPACITY] = {};  // the library's error text, NUL-terminated
};
static_assert(sizeof(Reply) == 12 + DETAIL_CAPACITY);

}  // namespace orlix::picture::helper
