// The width and height a picture file claims in its header, read before decoding so
// that a file declaring a huge picture is refused before any memory is given to it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace orlix::picture {

// A picture may have at most this many pixels (width x height).
inline constexpr std::int64_t MAX_PICTURE_PIXELS = 64'000'000;

struct HeaderSize {
  std::int64_t width = 0;
  std::int64_t height = 0;
  std::int64_t Pixels() const { return width * height; }
};

// Reads `buffer.size()` bytes at `offset`, or fewer at the end of the file; returns how
// many it read.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual std::size_t ReadAt(std::int64_t offset, std::span<std::uint8_t> buffer) = 0;
};

// The size claimed by a PNG, GIF, BMP or JPEG header; nothing for other formats or a
// header too damaged to read (the decoder then decides).
std::optional<HeaderSize> ReadHeaderSize(ByteSource& source);

// The same for an open file descriptor, read with pread.
std::optional<HeaderSize> ReadHeaderSize(int fd);

}  // namespace orlix::picture
