// SPDX-License-Identifier: GPL-3.0-or-later
// A document too large to run as one program, written as several: NAME1, NAME2, ...,
// each a complete program with its own launcher and option byte, small enough to run.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "convert/budget.h"
#include "convert/calc_name.h"
#include "convert/run.h"

namespace orlix::convert {

// The part sizes that splitting takes, as sizes in RAM: room for the program's own bytes
// and a little content at least, and no more than the file's 16-bit fields hold in
// either container form.
inline constexpr std::int32_t MIN_SPLIT_SIZE = 256;
inline constexpr std::int32_t MAX_SPLIT_SIZE = MAX_DATA_LENGTH - 6;

class RunFrame;
struct RunState;

// The split run of ConvertDocument, for a text that the frame has taken.
ConversionOutcome RunInParts(RunFrame& frame);

// The largest part that a request's `split` asks for: its size, or by default the
// largest program that runs on a freshly reset calculator.
std::int32_t LargestPartSize(const std::optional<std::int32_t>& split);

// The content sizes of the programs that a split run into parts of at most `largest`
// bytes in RAM writes, in order, from its sizing pass over `state` (padded text, sizing
// settings; its steps observer is taken): one size when the document fits in one
// program.
std::vector<std::int64_t> SplitPartSizes(RunState& state, std::int32_t largest);

// The part names for `count` parts of a program named `base`: the base cut so that it and
// the number fit 8 characters.
std::vector<CalcName> PartNames(const CalcName& base, std::size_t count);

}  // namespace orlix::convert
