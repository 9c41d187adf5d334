// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/log_printer.h"

#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace orlix::cli {

namespace {
constexpr std::size_t BLOCK_SIZE = 64 * 1024;

// Copies `n` bytes of `in` to `out` leaving out each CR that an LF follows, and gives
// the bytes written. A CR that ends `in` is left out too when `holdLast` is set (`held`
// then tells): the next block says whether an LF follows it. Where the processor has
// SSE2 (every x86-64 one), sixteen bytes at a time: the log's line breaks are a few per
// hundred bytes.
std::size_t CopyWithoutCarriageReturns(const char* in, std::size_t n, char* out, bool holdLast,
                                       bool& held) {
  std::size_t src = 0;
  std::size_t dst = 0;
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  // Each chunk is looked at with the byte after it.
  while (src + 17 <= n) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + src));
    const __m128i after = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + src + 1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + dst), chunk);
    const auto breaks = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(chunk, cr), _mm_cmpeq_epi8(after, lf))));
    if (breaks == 0) {
      src += 16;
      dst += 16;
      continue;
    }
    const auto run = static_cast<std::size_t>(std::countr_zero(breaks));
    dst += run;
    src += run + 1;
  }
#endif
  held = false;
  for (; src < n; ++src) {
    if (in[src] == '\r') {
      if (src + 1 < n) {
        if (in[src + 1] == '\n') continue;
      } else if (holdLast) {
        held = true;
        break;
      }
    }
    out[dst++] = in[src];
  }
  return dst;
}
}  // namespace

LogPrinter::LogPrinter(std::FILE* out)
    : out_(out), block_(new char[BLOCK_SIZE]), printed_(new char[BLOCK_SIZE + 1]) {}

LogPrinter::~LogPrinter() {
  Flush();
}

// Pieces are gathered as they come (thousands of short entries); their CR LF breaks
// become LF a block at a time, as the block goes out.
void LogPrinter::LogAppend(std::string_view piece) {
  while (!piece.empty()) {
    if (used_ == BLOCK_SIZE) Write(false);
    const std::size_t room = std::min(piece.size(), BLOCK_SIZE - used_);
    std::memcpy(block_.get() + used_, piece.data(), room);
    used_ += room;
    piece.remove_prefix(room);
  }
}

bool LogPrinter::Finish() {
  Write(true);
  return !failed_ && std::fflush(out_) == 0 && std::ferror(out_) == 0;
}

void LogPrinter::Flush() {
  Write(false);
}

// The block goes out with its breaks as LF: to the stream's descriptor in one write
// (through the stream, a block is cut into two writes), after whatever the stream holds;
// a stream without one (in memory) takes it through the stream. A CR that ends the block
// waits at the start of the next one, unless this is the end of the log, which then
// gets its closing LF.
void LogPrinter::Write(bool last) {
  bool held = false;
  std::size_t size = CopyWithoutCarriageReturns(block_.get(), used_, printed_.get(), !last, held);
  used_ = 0;
  if (held) block_[used_++] = '\r';
  if (last) printed_[size++] = '\n';
  if (size == 0) return;
  const int fd = ::fileno(out_);
  if (fd < 0 || std::fflush(out_) != 0) {
    std::fwrite(printed_.get(), 1, size, out_);
    return;
  }
  const char* p = printed_.get();
  std::size_t left = size;
  while (left > 0 && !failed_) {
    const ssize_t wrote = ::write(fd, p, left);
    if (wrote < 0) {
      if (errno == EINTR) continue;
      failed_ = true;
      break;
    }
    p += wrote;
    left -= static_cast<std::size_t>(wrote);
  }
}

}  // namespace orlix::cli
