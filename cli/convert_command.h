// SPDX-License-Identifier: GPL-3.0-or-later
// orlix-convert's conversion, the steps that the command line and the page share: the
// document read, the request made of the options, the run (or its screens), the messages
// and notes on what it made, and the bundle. Each front decides only where they go.
#pragma once

#include <atomic>
#include <string>
#include <string_view>
#include <vector>

#include "cli/options.h"
#include "convert/run.h"
#include "convert/sink.h"

namespace orlix::cli {

// Where a conversion's results go: orlix-convert prints the log and the bundle's line on
// stdout and the rest on stderr, the page shows them.
class ConversionFront {
 public:
  ConversionFront() = default;
  ConversionFront(const ConversionFront&) = delete;
  ConversionFront& operator=(const ConversionFront&) = delete;
  virtual ~ConversionFront() = default;

  // The run's log and progress.
  virtual convert::ConversionSink& Log() = 0;
  // The run is about to start, the document read and the request made.
  virtual void RunStarts() {}
  // The run has ended and its log is complete; false when it could not all be given.
  virtual bool FinishLog() = 0;
  // What went wrong, or what was done to the user's files: "cannot read DOCUMENT: ...".
  // orlix-convert prefixes its name.
  virtual void Message(std::string_view text) = 0;
  // What the calculator will make of the program; none when quiet or cancelled.
  virtual void Note(std::string_view text) = 0;
  // The bundle's line, below the log.
  virtual void BundleLine(std::string_view line) = 0;
  // A program file (each part of a split set) or the bundle, written whole.
  virtual void Written(const std::string& path) { static_cast<void>(path); }
};

struct ConversionEnd {
  int status = 0;          // orlix-convert's: 0 converted, 1 an error, 2 unreadable or no memory
  bool cancelled = false;  // stopped through the request's cancel flag
  std::vector<std::string> written;  // the program files (the parts, when split)
};

// Converts as `options` ask (--screens included), the run stopped when `cancel` is set.
// Running out of memory anywhere here ends with a message and status 2, the program
// file untouched.
ConversionEnd RunConversion(const Options& options, ConversionFront& front,
                            const std::atomic<bool>* cancel = nullptr);

// "not enough memory to convert DOCUMENT".
std::string OutOfMemoryMessage(std::string_view document);

}  // namespace orlix::cli
