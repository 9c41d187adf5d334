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
#if defined(__SSE2__)
// Bytes copied at a time: the block keeps room for a whole chunk before a copy.
constexpr std::size_t CHUNK = 16;
#endif
}  // namespace

LogPrinter::LogPrinter(std::FILE* out) : out_(out), block_(new char[BLOCK_SIZE]) {}

LogPrinter::~LogPrinter() {
  Flush();
}

// A piece is copied into the block a run at a time, from CR to CR, leaving out each CR
// that an LF follows. A CR that ends a piece waits for the next one. Where the processor
// has SSE2 (every x86-64 one), sixteen bytes at a time: the log comes as thousands of
// short entries, each with a few line breaks.
void LogPrinter::LogAppend(std::string_view piece) {
  if (piece.empty()) return;
  if (heldCarriageReturn_) {
    heldCarriageReturn_ = false;
    if (piece.front() != '\n') Put('\r');
  }
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8('\r');
  const char* p = piece.data();
  const char* const end = p + piece.size();
  // Kept in locals: the block's bytes could alias the members for the compiler.
  char* const block = block_.get();
  std::size_t used = used_;
  bool held = false;
  while (p < end) {
    if (BLOCK_SIZE - used < CHUNK) {
      used_ = used;
      Flush();
      used = 0;
    }
    const auto left = static_cast<std::size_t>(end - p);
    __m128i chunk;
    if (left >= CHUNK) {
      chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    } else {
      // The piece's last bytes, without reading past it: its last sixteen moved down, or
      // a short piece copied.
      alignas(16) char tail[2 * CHUNK];
      _mm_store_si128(reinterpret_cast<__m128i*>(tail + CHUNK), _mm_setzero_si128());
      if (piece.size() >= CHUNK) {
        _mm_store_si128(reinterpret_cast<__m128i*>(tail),
                        _mm_loadu_si128(reinterpret_cast<const __m128i*>(end - CHUNK)));
      } else {
        std::memcpy(tail + CHUNK - left, p, left);
      }
      chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(tail + CHUNK - left));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(block + used), chunk);
    const std::size_t taken = std::min(left, CHUNK);
    const auto crs =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, cr))) & ((1U << taken) - 1);
    if (crs == 0) {
      used += taken;
      p += taken;
      continue;
    }
    // At a CR: dropped before an LF, held at the end of the piece, else kept.
    const auto run = static_cast<std::size_t>(std::countr_zero(crs));
    used += run;
    p += run + 1;
    if (p == end) {
      held = true;
    } else if (*p != '\n') {
      block[used++] = '\r';
    }
  }
  used_ = used;
  heldCarriageReturn_ = held;
#else
  while (!piece.empty()) {
    if (used_ == BLOCK_SIZE) Flush();
    const std::size_t room = std::min(piece.size(), BLOCK_SIZE - used_);
    const void* found = std::memchr(piece.data(), '\r', room);
    const std::size_t run =
        found != nullptr ? static_cast<std::size_t>(static_cast<const char*>(found) - piece.data())
                         : room;
    std::memcpy(block_.get() + used_, piece.data(), run);
    used_ += run;
    piece.remove_prefix(run);
    if (found == nullptr) continue;
    if (piece.size() == 1) {
      heldCarriageReturn_ = true;
    } else if (piece[1] != '\n') {
      Put('\r');
    }
    piece.remove_prefix(1);
  }
#endif
}

bool LogPrinter::Finish() {
  if (heldCarriageReturn_) {
    heldCarriageReturn_ = false;
    Put('\r');
  }
  Put('\n');
  Flush();
  return !failed_ && std::fflush(out_) == 0 && std::ferror(out_) == 0;
}

void LogPrinter::Put(char c) {
  if (used_ == BLOCK_SIZE) Flush();
  block_[used_++] = c;
}

// A block goes to the stream's descriptor in one write (through the stream, a block
// is cut into two writes), after whatever the stream holds; a stream without one (in
// memory) takes it through the stream.
void LogPrinter::Flush() {
  if (used_ == 0) return;
  const int fd = ::fileno(out_);
  if (fd < 0 || std::fflush(out_) != 0) {
    std::fwrite(block_.get(), 1, used_, out_);
    used_ = 0;
    return;
  }
  const char* p = block_.get();
  std::size_t left = used_;
  used_ = 0;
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
