#include "convert/picture_tag.h"

#include "convert/char_map.h"

namespace orlix::convert {

PictureTags::PictureTags() = default;
PictureTags::~PictureTags() = default;

void PictureTags::Handle(RunState& state) {
  // Pictures are not read yet: the "<" stays a character.
  state.Emit(MapCharToCalc('<'));
  state.position += 1;
}

}  // namespace orlix::convert
