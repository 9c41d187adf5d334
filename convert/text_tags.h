// SPDX-License-Identifier: GPL-3.0-or-later
// The hex, centre and inverse tags (convert/tag_table.h lists every tag).
#pragma once

#include <cstdint>
#include <string_view>

#include "convert/run_state.h"

namespace orlix::convert {

inline constexpr std::string_view HEX_TAG_OPENING = "<0x";
inline constexpr std::string_view CENTER_TAG = "<center>";
inline constexpr std::string_view INVERSE_TAG = "<inverse>";

// The value of `text` read as hexadecimal digits, most significant first; -1 as soon as
// a character is not a hexadecimal digit.
std::int32_t ParseHex(std::string_view text);

// What the hex tag at `at` (a "<0x" of the run's padded text) comes to.
enum class HexTagKind {
  Converted,     // two hexadecimal digits and ">": one byte
  Invalid,       // two characters before ">", not both hexadecimal digits
  NotTwoDigits,  // no ">" 5 characters after the "<"
};
struct HexTagReading {
  HexTagKind kind = HexTagKind::NotTwoDigits;
  std::uint8_t value = 0;  // Converted only
};
HexTagReading ReadHexTag(const std::uint8_t* at);

// The warning entry of a hex tag that is not converted, for the tag at the position
// (writing pass), with the position of its "<"; after the line break that a run logs
// before it when `afterBreak`.
void LogHexTagWarning(const RunState& state, HexTagKind kind, bool afterBreak = false);

// Each handler runs at a position where its opening text matches.
void HandleHexTag(RunState& state);
void HandleCenterTag(RunState& state);
void HandleInverseTag(RunState& state);

}  // namespace orlix::convert
