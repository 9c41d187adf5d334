// Center and Inverse: wrap the selection in "<center>" or "<inverse>" tags.
#pragma once

#include <string_view>

#include "shell/text_edit.h"

namespace orlix::shell {

inline constexpr std::string_view CENTER_TAG = "<center>";
inline constexpr std::string_view INVERSE_TAG = "<inverse>";

// The centre tags around the selection, each on a line of its own: a line break goes
// before the opening tag when the selection starts in mid-line and after the closing
// tag when it ends in mid-line. The wrapped text is selected again.
TextEdit CenterEdit(std::string_view text, Selection selection);

// The inverse tags around the selection, no line breaks added; afterwards the caret
// stands right behind the opening tag and nothing is selected.
TextEdit InverseEdit(std::string_view text, Selection selection);

}  // namespace orlix::shell
