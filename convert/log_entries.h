// SPDX-License-Identifier: GPL-3.0-or-later
// The entries of the conversion log, piece by piece as the user sees them.
#pragma once

#include <cstdint>
#include <string_view>

#include "convert/run_state.h"

namespace orlix::convert {

void LogStart(ConversionSink& sink);
void LogFileCreated(ConversionSink& sink, std::string_view programPath);
// The ERROR entry naming the program file, with the reason of string `reasonId`.
void LogFileError(ConversionSink& sink, std::string_view programPath, int reasonId);
void LogSize(ConversionSink& sink, std::int32_t shownSize);
void LogSummary(ConversionSink& sink, std::int32_t errorCount, std::int32_t warningCount);

// The entries of tags go to the sink as one piece each. `excerpt` and `tag` are
// document text (Windows-1252). A converted hex tag's entry begins with the line break
// that every hex tag logs; a warning's begins with it when `afterBreak`. An excerpt that
// was `cut` is shown with "..." after it.
void LogHexConverted(const RunState& state, std::string_view tag);
void LogHexInvalid(const RunState& state, std::string_view tag, bool afterBreak);
void LogHexNotTwoDigits(const RunState& state, std::string_view excerpt, bool cut, bool afterBreak);

// Picture entries; paths are UTF-8.
void LogPictureConversion(const RunState& state, std::string_view path);
void LogPictureSize(const RunState& state, std::int32_t blockSize);
void LogPictureConverted(const RunState& state);
void LogPictureNotLoaded(const RunState& state, std::string_view path, int reasonId);

}  // namespace orlix::convert
