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
  void Flush();
  // Sends the block out; `last`: the end of the log.
  void Write(bool last);

  std::FILE* out_;
  // The text as it came waits here and goes out a block at a time.
  std::unique_ptr<char[]> block_;
  std::size_t used_ = 0;
  // A block as printed: its breaks as LF, and room for the log's closing LF.
  std::unique_ptr<char[]> printed_;
  bool failed_ = false;  // a write to the stream's descriptor failed
};

}  // namespace orlix::cli
