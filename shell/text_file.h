// Reading a document file into the editor's Unicode text, and saving it atomically.
#pragma once

#include <string>

#include "convert/document_file.h"

namespace orlix::shell {

struct EditorDocument {
  std::u16string text;  // the widget's text, LF line breaks
  convert::TextEncoding encoding = convert::TextEncoding::Windows1252;
  convert::LineBreakStyle lineBreaks = convert::LineBreakStyle::CrLf;
};

struct LoadResult {
  EditorDocument document;
  std::string error;  // empty on success
  explicit operator bool() const { return error.empty(); }
};

// Reads a text file: the bytes up to the first NUL, its encoding and line-break style
// told as the converter tells them. A UTF-8 file keeps every character, also those
// that Windows-1252 lacks.
LoadResult LoadTextFile(const std::string& path);

struct SaveResult {
  std::string error;  // empty on success
  explicit operator bool() const { return error.empty(); }
};

// Replaces the file at `path` with `bytes` so that it is either the old file or the
// complete new one: a temporary file in the same folder, written, flushed to disk and
// renamed over the target. An existing file keeps its permissions, and one the user may
// not write is not replaced; a symbolic link stays a link and its target is replaced.
SaveResult SaveFileAtomically(const std::string& path, std::string_view bytes);

}  // namespace orlix::shell
