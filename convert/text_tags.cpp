// SPDX-License-Identifier: GPL-3.0-or-later
#include "convert/text_tags.h"

#include <array>
#include <cstring>

#include "convert/char_map.h"
#include "convert/log_entries.h"

namespace orlix::convert {

namespace {

constexpr std::size_t HEX_TAG_LENGTH = 6;
constexpr std::size_t EXCERPT_LIMIT = 15;

// The value of each hexadecimal digit character, -1 for every other byte.
constexpr std::array<std::int8_t, 256> HEX_DIGITS = [] {
  std::array<std::int8_t, 256> table{};
  table.fill(-1);
  for (int c = '0'; c <= '9'; ++c)
    table[static_cast<std::size_t>(c)] = static_cast<std::int8_t>(c - '0');
  for (int c = 'A'; c <= 'F'; ++c)
    table[static_cast<std::size_t>(c)] = static_cast<std::int8_t>(c - 'A' + 10);
  for (int c = 'a'; c <= 'f'; ++c)
    table[static_cast<std::size_t>(c)] = static_cast<std::int8_t>(c - 'a' + 10);
  return table;
}();

int HexDigit(char c) {
  return HEX_DIGITS[static_cast<unsigned char>(c)];
}

// The start of a hex tag that is not two digits long, as the log shows it: up to its
// first ">" within EXCERPT_LIMIT characters, else that many and "..." (`cut`).
struct HexExcerpt {
  std::string_view text;
  bool cut = false;
};
HexExcerpt HexExcerptOf(std::string_view rest) {
  const std::size_t available = std::min(rest.size(), EXCERPT_LIMIT);
  const void* close = std::memchr(rest.data(), '>', available);
  if (close != nullptr) {
    return {rest.substr(
        0, static_cast<std::size_t>(static_cast<const char*>(close) - rest.data()) + 1)};
  }
  return {rest.substr(0, available), available == EXCERPT_LIMIT};
}

void EmitLessThan(RunState& state) {
  state.Emit(MapCharToCalc('<'));
  state.position += 1;
}

}  // namespace

std::int32_t ParseHex(std::string_view text) {
  std::int32_t value = 0;
  for (char c : text) {
    const int digit = HexDigit(c);
    if (digit < 0) return -1;
    value = value * 16 + digit;
  }
  return value;
}

HexTagReading ReadHexTag(const std::uint8_t* at) {
  if (at[5] != '>') return {HexTagKind::NotTwoDigits};
  const std::string_view digits(reinterpret_cast<const char*>(at) + 3, 2);
  const std::int32_t value = ParseHex(digits);
  if (value < 0) return {HexTagKind::Invalid};
  return {HexTagKind::Converted, static_cast<std::uint8_t>(value)};
}

void LogHexTagWarning(const RunState& state, HexTagKind kind, bool afterBreak) {
  state.sink->WarningAt(state.position);
  if (kind == HexTagKind::NotTwoDigits) {
    const HexExcerpt excerpt = HexExcerptOf(state.Rest());
    LogHexNotTwoDigits(state, excerpt.text, excerpt.cut, afterBreak);
  } else {
    LogHexInvalid(state, state.Rest().substr(0, HEX_TAG_LENGTH), afterBreak);
  }
}

void HandleHexTag(RunState& state) {
  const HexTagReading reading = ReadHexTag(state.text + state.position);
  if (reading.kind != HexTagKind::Converted) {
    // The rest of the tag is read as plain text. The warning's entry comes after the line
    // break that every hex tag logs.
    if (state.Writing()) LogHexTagWarning(state, reading.kind, true);
    EmitLessThan(state);
    return;
  }
  state.Emit(reading.value);
  // With the line break that every hex tag logs, in one piece.
  if (state.Writing()) LogHexConverted(state, state.Rest().substr(0, HEX_TAG_LENGTH));
  state.position += static_cast<std::int32_t>(HEX_TAG_LENGTH);
}

void HandleCenterTag(RunState& state) {
  if (state.lastByte == MARK_NEWLINE || state.position == 0) {
    state.Emit(MARK_CENTER);
    state.position += static_cast<std::int32_t>(CENTER_TAG.size());
    return;
  }
  state.Emit(MARK_NEWLINE);
  state.Emit(MARK_CENTER);
  const std::uint8_t* after = state.text + state.position + CENTER_TAG.size();
  const bool takesLineEnd = after[0] == '\r' && after[1] == '\n';
  state.position += static_cast<std::int32_t>(CENTER_TAG.size() + (takesLineEnd ? 2 : 0));
}

void HandleInverseTag(RunState& state) {
  if (state.Writing()) state.inverseOn = !state.inverseOn;
  state.Emit(MARK_INVERSE);
  state.position += static_cast<std::int32_t>(INVERSE_TAG.size());
}

}  // namespace orlix::convert
