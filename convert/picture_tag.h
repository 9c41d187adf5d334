// Picture tags as read: "<IMG:" path ":" N "%:" C ">". The run's pictures are in
// convert/run_pictures.h.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace orlix::convert {

inline constexpr std::string_view PICTURE_TAG_OPENING = "<IMG:";
// The size and contrast fields hold at most this many characters.
inline constexpr std::size_t PICTURE_FIELD_CAPACITY = 11;
// The first three characters of a path are taken whatever they are, so that a drive
// prefix such as "C:\" does not end it at its colon; its end is the first ":" after them.
inline constexpr std::size_t PICTURE_PATH_PREFIX = 3;

// A picture tag as read at a "<IMG:" (`text` runs from the "<" to the end of the text).
struct PictureTagFields {
  bool complete = false;      // the ":", "%" and ">" all came, the fields fit
  std::string_view path;      // as read: up to its ":" or the end of the text
  std::string_view size;      // complete tags only
  std::string_view contrast;  // complete tags only
  std::int32_t length = 0;    // characters of a complete tag, "<" to ">"
};
PictureTagFields ReadPictureTag(std::string_view text);

// Finds the delimiters of picture tags in a text, remembering the last answer for each:
// the tags of a pass are read front to back, so a text of many tags whose "%" or ">"
// never comes is searched once, not once per tag.
class TagDelimiters {
 public:
  explicit TagDelimiters(std::string_view text) : text_(text) {}
  std::string_view Text() const { return text_; }
  // The first `delimiter` (":", "%" or ">") at or after `from`, or npos.
  std::size_t Find(char delimiter, std::size_t from);

 private:
  struct Memo {
    std::size_t from = std::string_view::npos;
    std::size_t found = std::string_view::npos;
  };
  std::string_view text_;
  Memo memo_[3];
};

// The tag at `at` of the delimiters' text.
PictureTagFields ReadPictureTag(TagDelimiters& delimiters, std::size_t at);

// A field's value as the C library's atoi reads it (blanks, sign, digits), saturated to
// the int range instead of overflowing.
int ReadTagNumber(std::string_view field);

}  // namespace orlix::convert
