// SPDX-License-Identifier: GPL-3.0-or-later
// Decoding picture files, in a helper process.
//
// Pictures are untrusted: a damaged file can crash a decoding library, loop in it or
// ask it for gigabytes. So no picture is decoded in the process that holds a document.
// A decoder is one session of orlix-picture-helper (picture/helper/): started at the
// first picture that needs decoding, reused for the next ones, started again after it
// failed, ended with the decoder. The decoder opens and checks each file, sends the
// helper its descriptor, and maps the pixels the helper hands back in shared memory.
// This process loads neither SDL nor SDL2_image for it.
#pragma once

#include <SDL_surface.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "picture/dither.h"
#include "picture/sampling.h"

namespace orlix::picture {

enum class LoadFailure {
  None,
  NotFound,        // the path does not exist
  NotRegularFile,  // a folder, a FIFO, a device, a socket: never opened
  NotReadable,     // a regular file that can't be opened (the detail says why)
  Unsupported,     // not a BMP, GIF, JPEG or PNG file, or one the library can't decode
  TooLarge,        // more than MAX_PICTURE_PIXELS, claimed or decoded
  LibraryMissing,  // the helper could not be started (the detail says why)
  DecodeFailed,    // the helper crashed, hit one of its limits or took too long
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

// A file as stat tells it apart: its device and inode, its size and modification time.
struct FileStamp {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t size = 0;
  std::int64_t modifiedSeconds = 0;
  std::int64_t modifiedNanoseconds = 0;
  auto operator<=>(const FileStamp&) const = default;
};

// What a conversion asks of one picture: the samples of a tag's size, contrast and method.
struct SampleRequest {
  int percent = 0;
  int contrast = 0;
  PictureMethod method = PictureMethod::Threshold;
  // The file the caller found at the path just before it asked, if it looked: a picture
  // opened ahead (Expect) is taken only if it is that file. Without it the decoder looks
  // at the path again.
  std::optional<FileStamp> file = std::nullopt;
  // The same samples, whatever file each names.
  bool SameSamples(const SampleRequest& other) const {
    return percent == other.percent && contrast == other.contrast && method == other.method;
  }
};

// A picture sampled where it was decoded: its size, and the tag's image rows as
// SampledRows gives them (none when the picture is too tall for a block).
struct Samples {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::vector<std::uint8_t> rows;
};

struct LoadResult {
  Picture picture;  // null on failure, and when the picture came sampled
  LoadFailure failure = LoadFailure::None;
  std::string detail;              // the library's error text, when it gave one
  std::optional<Samples> samples;  // LoadSampled's, when the decoder sampled
  explicit operator bool() const { return picture != nullptr || samples.has_value(); }
};

class PictureDecoder {
 public:
  virtual ~PictureDecoder() = default;
  // Loads the picture file at `path` (UTF-8). Only regular BMP, GIF, JPEG and PNG files
  // are read, each with its own loader as its first bytes show it; a file whose header
  // claims more than MAX_PICTURE_PIXELS is refused before decoding. Transparency comes
  // as alpha (see MakeDecoder).
  virtual LoadResult Load(const std::string& path) = 0;
  // As Load, for a conversion that needs only `request`'s samples of the picture: a
  // decoder may sample where it decodes and hand back only the samples (`samples`, no
  // picture), sparing the whole picture's transfer. One that does not loads the picture.
  virtual LoadResult LoadSampled(const std::string& path, const SampleRequest& request) {
    (void)request;
    return Load(path);
  }
  // A conversion's next LoadSampled calls, one at a time in the order they will come, as
  // far ahead as it knows them: a decoder may open those files and decode them while the
  // conversion goes on, so that the calls find their samples ready. A call finds its
  // expected picture only if the path still names the file that was opened; calls come
  // as ever otherwise. One for an expected picture passes over those expected before it:
  // they are dropped. Nothing when the decoder can't work ahead.
  virtual void Expect(const std::string& path, const SampleRequest& request) {
    (void)path;
    (void)request;
  }
  // Drops whatever was expected and not yet asked for, ending its decoding at once: for
  // a conversion that ends (or stops) with pictures still expected.
  virtual void ForgetExpected() {}
  // SDL_GetRGB's work for the pictures this decoder loads; null when it can't load any.
  virtual GetRgbFunction GetRgb() = 0;
  // From any thread: ends the decode under way at once (its Load fails with
  // DecodeFailed), so that a cancelled run does not wait for a slow picture. Whoever
  // asked for that decode; nothing when none is under way. What was expected is
  // dropped with it.
  virtual void Abort() {}
};

// What a helper may use for one picture.
struct HelperLimits {
  int cpuSeconds = 5;
  // Enough for the largest picture allowed, decoded in any of the four formats: the
  // pixel memory (256 MB), a progressive JPEG's coefficients (up to 384 MB) or an RGBA
  // copy of 16-bit pixels (256 MB), and the libraries.
  std::int64_t addressSpaceBytes = std::int64_t{1024} << 20;
  // The time one picture may take, however little CPU it uses.
  int timeoutMilliseconds = 15'000;
};

struct DecoderOptions {
  std::string helperPath;  // empty: HelperPath()
  HelperLimits limits;
};

// A decoder session. The pictures it loads are SDL_Surface-shaped: their fields, format
// and pixels are as SDL2_image decoded them (8-bit channels: a palette or masks; other
// formats as RGBA; a colour key as alpha 0), in memory that this process maps read
// only. Read them; change nothing in them and pass them to no SDL call. They stay valid
// after the decoder is gone. Load may be called from several threads; the calls take
// turns.
std::unique_ptr<PictureDecoder> MakeDecoder(DecoderOptions options = {});

// A session for the whole process, for callers that have none of their own. Its helper
// lives as long as the process.
PictureDecoder& SharedDecoder();

// The helper program that decoders start: the one in ../libexec/orlix-maker/ from this
// program's own folder, where it is installed and where the build tree links the one
// built there; without /proc, the one where the package puts it.
std::string HelperPath();

// True if `path` exists, whatever it is.
bool PathExists(const std::string& path);

}  // namespace orlix::picture
