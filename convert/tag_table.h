// SPDX-License-Identifier: GPL-3.0-or-later
// The document's tags, one row each: what opens it, what handles it in both passes, the
// marker it leaves in the stream and what that does to the reader's state. Read by the
// scan of a conversion, the editor's tag scan, the splitter and the highlighter; a new
// tag is a new TagOpening and a new row, and every switch over TagOpening then names it.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>

#include "convert/picture_tag.h"
#include "convert/run_state.h"
#include "convert/stream_codes.h"
#include "convert/text_tags.h"

namespace orlix::convert {

// The tag a "<" opens; None: a plain "<". The tags come first, so that a kind indexes
// the table and arrays of TAG_COUNT entries.
enum class TagOpening : std::uint8_t { Hex, Center, Inverse, Picture, None };
inline constexpr std::size_t TAG_COUNT = static_cast<std::size_t>(TagOpening::None);

// What a tag's stream byte does to the reader's state: the passages it is inside.
enum class ReaderEffect : std::uint8_t {
  None,           // nothing (a picture's block)
  ToggleCentred,  // its marker opens or closes a centred passage
  ToggleInverse,  // its marker opens or closes an inverse passage
  ByteAsMarker,   // the byte it gives counts as the marker it equals (a hex tag)
};

void HandlePictureTag(RunState& state);

struct TagRow {
  TagOpening kind = TagOpening::None;
  std::string_view opening;  // recognised by these characters at a "<"
  void (*handle)(RunState&) = nullptr;
  // Characters from the "<" that reading it may look at before its rest is read.
  std::size_t reach = 0;
  std::uint8_t marker = 0;  // the stream byte it ends with; 0: none of its own
  ReaderEffect effect = ReaderEffect::None;
};

// Tried in this order at each "<".
inline constexpr std::array<TagRow, TAG_COUNT> TAG_TABLE{{
    // "<0x" and two digits and ">".
    {TagOpening::Hex, HEX_TAG_OPENING, HandleHexTag, 6, 0, ReaderEffect::ByteAsMarker},
    // The CR LF after a centre tag may be taken with it.
    {TagOpening::Center, CENTER_TAG, HandleCenterTag, CENTER_TAG.size() + 2, MARK_CENTER,
     ReaderEffect::ToggleCentred},
    {TagOpening::Inverse, INVERSE_TAG, HandleInverseTag, INVERSE_TAG.size(), MARK_INVERSE,
     ReaderEffect::ToggleInverse},
    // The path and the fields after the opening are read from the text as far as it goes.
    {TagOpening::Picture, PICTURE_TAG_OPENING, HandlePictureTag, PICTURE_TAG_OPENING.size(),
     MARK_IMAGE_END, ReaderEffect::None},
}};

constexpr const TagRow& TagRowOf(TagOpening kind) {
  return TAG_TABLE[static_cast<std::size_t>(kind)];
}

// The farthest that any tag's reading looks from its "<".
inline constexpr std::size_t TAG_REACH = [] {
  std::size_t reach = 0;
  for (const TagRow& row : TAG_TABLE) reach = std::max({reach, row.reach, row.opening.size()});
  return reach;
}();

static_assert(
    [] {
      for (std::size_t k = 0; k < TAG_COUNT; ++k) {
        if (TAG_TABLE[k].kind != static_cast<TagOpening>(k)) return false;
      }
      return true;
    }(),
    "each tag's row stands at its kind");
static_assert(TEXT_PADDING >= TAG_REACH, "tag openings are compared at any position of the text");

// The tag that the "<" at `at` (of a padded text) opens. Each row's opening is compared
// with its own constant length, as a scan does at every "<".
template <std::size_t... K>
inline TagOpening MatchOpeningOf(const std::uint8_t* at, std::index_sequence<K...>) {
  TagOpening found = TagOpening::None;
  static_cast<void>(
      ((MatchText(at, TAG_TABLE[K].opening) ? (found = TAG_TABLE[K].kind, true) : false) || ...));
  return found;
}
inline TagOpening MatchOpening(const std::uint8_t* at) {
  return MatchOpeningOf(at, std::make_index_sequence<TAG_COUNT>{});
}

// Whether the "<" at `at` (of a padded text) opens the tag `kind`: its opening compared
// at its constant length, as the splitter does at every tag that switches a passage.
template <std::size_t... K>
inline bool OpensOf(const std::uint8_t* at, TagOpening kind, std::index_sequence<K...>) {
  return ((kind == TAG_TABLE[K].kind && MatchText(at, TAG_TABLE[K].opening)) || ...);
}
inline bool Opens(const std::uint8_t* at, TagOpening kind) {
  return OpensOf(at, kind, std::make_index_sequence<TAG_COUNT>{});
}

// Runs the handler of the tag that the "<" at the state's position opens; false when it
// opens none. Each handler is called directly, as the scan does at every "<".
template <std::size_t... K>
inline bool HandleTagOf(RunState& state, const std::uint8_t* at, std::index_sequence<K...>) {
  return ((MatchText(at, TAG_TABLE[K].opening) && (TAG_TABLE[K].handle(state), true)) || ...);
}
inline bool HandleTag(RunState& state, const std::uint8_t* at) {
  return HandleTagOf(state, at, std::make_index_sequence<TAG_COUNT>{});
}

// For each stream byte, the tag whose marker switches a state of the reader: None for a
// byte that switches nothing.
inline constexpr std::array<TagOpening, 256> MARKER_TAGS = [] {
  std::array<TagOpening, 256> tags{};
  tags.fill(TagOpening::None);
  for (const TagRow& row : TAG_TABLE) {
    if (row.marker != 0 && row.effect != ReaderEffect::None &&
        row.effect != ReaderEffect::ByteAsMarker) {
      tags[row.marker] = row.kind;
    }
  }
  return tags;
}();

// The tag whose byte counts as the marker it equals (the hex tag).
inline constexpr TagOpening BYTE_TAG = [] {
  for (const TagRow& row : TAG_TABLE) {
    if (row.effect == ReaderEffect::ByteAsMarker) return row.kind;
  }
  return TagOpening::None;
}();
static_assert(BYTE_TAG != TagOpening::None);

}  // namespace orlix::convert
