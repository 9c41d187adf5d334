// Reading document files into the converter's text model (Windows-1252, CR LF),
// and turning that text back into the bytes of a file.
#pragma once

#include <string>
#include <string_view>

namespace orlix::convert {

enum class TextEncoding { Windows1252, Utf8, Utf8WithBom };
enum class LineBreakStyle { CrLf, Lf };

struct DocumentText {
  std::string text;  // Windows-1252, every line break CR LF
  TextEncoding encoding = TextEncoding::Windows1252;
  LineBreakStyle lineBreaks = LineBreakStyle::CrLf;
};

// Decodes the bytes of a document file: the bytes up to the first NUL; a UTF-8 BOM
// means UTF-8 (and is dropped); valid UTF-8 holding a byte of 0x80 or more is UTF-8;
// anything else is Windows-1252. CR LF, a lone CR and a lone LF each become CR LF.
// The style is LF when the file had line breaks and every one was a lone LF.
DocumentText DecodeDocument(std::string_view bytes);

// The bytes of a file holding `text` (Windows-1252, CR LF) in the given encoding and
// line-break style. Code points reach UTF-8 through the Windows-1252 table.
std::string EncodeDocument(std::string_view text, TextEncoding encoding, LineBreakStyle lineBreaks);

struct FileBytes {
  std::string bytes;
  std::string error;  // empty on success
  explicit operator bool() const { return error.empty(); }
};

// The whole of a regular file. Directories, FIFOs and devices are refused without
// blocking on them.
FileBytes ReadRegularFile(const std::string& path);

struct ReadResult {
  DocumentText document;
  std::string error;  // empty on success
  explicit operator bool() const { return error.empty(); }
};

// Reads a whole regular file and decodes it. Directories, FIFOs and devices are refused.
ReadResult ReadDocumentFile(const std::string& path);

}  // namespace orlix::convert
