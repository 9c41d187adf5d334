#include "cli/log_printer.h"

#include <algorithm>

namespace orlix::cli {

namespace {
constexpr std::size_t BLOCK_SIZE = 64 * 1024;
}  // namespace

LogPrinter::LogPrinter(std::FILE* out) : out_(out), block_(new char[BLOCK_SIZE]) {}

LogPrinter::~LogPrinter() {
  Flush();
}

// Pieces are a few bytes each, most of them: copied a byte at a time into the block,
// leaving out each CR that an LF follows. A CR that ends a piece waits for the next one.
void LogPrinter::LogAppend(std::string_view piece) {
  if (piece.empty()) return;
  if (heldCarriageReturn_) {
    heldCarriageReturn_ = false;
    if (piece.front() != '\n') Put('\r');
  }
  while (!piece.empty()) {
    if (used_ == BLOCK_SIZE) Flush();
    const std::size_t n = std::min(piece.size(), BLOCK_SIZE - used_);
    char* out = block_.get() + used_;
    for (std::size_t i = 0; i < n; ++i) {
      const char c = piece[i];
      if (c == '\r') {
        if (i + 1 == piece.size()) {
          heldCarriageReturn_ = true;
          continue;
        }
        if (piece[i + 1] == '\n') continue;
      }
      *out++ = c;
    }
    used_ = static_cast<std::size_t>(out - block_.get());
    piece.remove_prefix(n);
  }
}

bool LogPrinter::Finish() {
  if (heldCarriageReturn_) {
    heldCarriageReturn_ = false;
    Put('\r');
  }
  Put('\n');
  Flush();
  return std::fflush(out_) == 0 && std::ferror(out_) == 0;
}

void LogPrinter::Put(char c) {
  if (used_ == BLOCK_SIZE) Flush();
  block_[used_++] = c;
}

void LogPrinter::Flush() {
  if (used_ == 0) return;
  std::fwrite(block_.get(), 1, used_, out_);
  used_ = 0;
}

}  // namespace orlix::cli
