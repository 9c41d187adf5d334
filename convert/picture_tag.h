// Picture tags: "<IMG:" path ":" N "%:" C ">" becomes an image block.
#pragma once

#include <string_view>

#include "convert/run_state.h"

namespace orlix::convert {

inline constexpr std::string_view PICTURE_TAG_OPENING = "<IMG:";

// The pictures of one run. Each tag is decided once, by the sizing pass; the writing
// pass writes what was decided.
class PictureTags {
 public:
  PictureTags();
  ~PictureTags();
  PictureTags(const PictureTags&) = delete;
  PictureTags& operator=(const PictureTags&) = delete;

  // Runs at a position where PICTURE_TAG_OPENING matches: emits the image block, or a
  // plain "<" when the tag is not valid.
  void Handle(RunState& state);
};

}  // namespace orlix::convert
