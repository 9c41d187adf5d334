// SPDX-License-Identifier: GPL-3.0-or-later
// The conversion log printed as the run reports it, with its CR LF breaks as LF.
#pragma once

#include <cstdio>
#include <memory>
#include <string_view>

#include "convert/sink.h"

namespace orlix::cli {

class LogPrinter final : public convert::ConversionSink {
 public:
  explicit LogPrinter(std::FILE* out);
  ~LogPrinter() override;
  LogPrinter(const LogPrinter&) = delete;
  LogPrinter& operator=(const LogPrinter&) = delete;

  void LogAppend(std::string_view piece) override;
  void SetPos(int) override {}

  // Ends the log with a line break and flushes it; false when the stream failed.
  bool Finish();

 private:
  void Put(char c);
  void Flush();

  std::FILE* out_;
  // The printed text waits here and goes out a block at a time.
  std::unique_ptr<char[]> block_;
  std::size_t used_ = 0;
  bool heldCarriageReturn_ = false;  // a CR that ended the last piece: LF may follow
  bool failed_ = false;              // a write to the stream's descriptor failed
};

}  // namespace orlix::cli
