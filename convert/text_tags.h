// The hex, centre and inverse tags.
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

// Each handler runs at a position where its opening text matches.
void HandleHexTag(RunState& state);
void HandleCenterTag(RunState& state);
void HandleInverseTag(RunState& state);

}  // namespace orlix::convert
