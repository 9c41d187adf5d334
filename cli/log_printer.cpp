#include "cli/log_printer.h"

#include <algorithm>
#include <cstring>

namespace orlix::cli {

namespace {
constexpr std::size_t BLOCK_SIZE = 64 * 1024;
}  // namespace

LogPrinter::LogPrinter(std::FILE* out) : out_(out), block_(new char[BLOCK_SIZE]) {}

LogPrinter::~LogPrinter() {
  Flush();
}

void LogPrinter::LogAppend(std::string_view piece) {
  // Most pieces are a few bytes: a copy, and the conversion waits for the block's end.
  while (!piece.empty()) {
    if (used_ == BLOCK_SIZE) Flush();
    const std::size_t taken = std::min(piece.size(), BLOCK_SIZE - used_);
    std::memcpy(block_.get() + used_, piece.data(), taken);
    used_ += taken;
    piece.remove_prefix(taken);
  }
}

bool LogPrinter::Finish() {
  Flush();
  if (heldCarriageReturn_) {
    heldCarriageReturn_ = false;
    std::fputc('\r', out_);
  }
  std::fputc('\n', out_);
  return std::fflush(out_) == 0 && std::ferror(out_) == 0;
}

// Writes the block with every CR LF as LF, in place. A CR that ends the block waits for
// the next one, which tells whether an LF follows it.
void LogPrinter::Flush() {
  if (used_ == 0) return;
  char* const begin = block_.get();
  const char* const end = begin + used_;
  used_ = 0;
  if (heldCarriageReturn_) {
    heldCarriageReturn_ = false;
    if (*begin != '\n') std::fputc('\r', out_);
  }
  char* out = begin;
  const char* in = begin;
  while (in < end) {
    const void* found = std::memchr(in, '\r', static_cast<std::size_t>(end - in));
    const char* stop = found ? static_cast<const char*>(found) : end;
    if (out != in) std::memmove(out, in, static_cast<std::size_t>(stop - in));
    out += stop - in;
    if (stop == end) break;
    if (stop + 1 == end) {
      heldCarriageReturn_ = true;
    } else if (stop[1] != '\n') {
      *out++ = '\r';  // a CR that ends no line stays
    }
    in = stop + 1;
  }
  std::fwrite(begin, 1, static_cast<std::size_t>(out - begin), out_);
}

}  // namespace orlix::cli
