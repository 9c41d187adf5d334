// Reading document files into the converter's text model (Windows-1252, CR LF),
// and turning that text back into the bytes of a file.
#pragma once

#include <string>
#include <string_view>

namespace orlix::convert {

enum class TextEncoding { Windows1252, Utf8, Utf8WithBom };
enum class LineBreakStyle { CrLf, Lf };

inline constexpr std::string_view UTF8_BOM = "\xEF\xBB\xBF";

// The text of a document file's bytes, not yet decoded: the bytes up to the first NUL,
// without a UTF-8 BOM, and their encoding. A BOM means UTF-8; valid UTF-8 holding a
// byte of 0x80 or more is UTF-8; anything else is Windows-1252.
struct DocumentBody {
  std::string_view bytes;
  TextEncoding encoding = TextEncoding::Windows1252;
};
DocumentBody DocumentBodyOf(std::string_view fileBytes);

// LF when the text has line breaks and every one is a lone LF, else CR LF.
LineBreakStyle LineBreakStyleOf(std::string_view text);

struct DocumentText {
  std::string text;  // Windows-1252, every line break CR LF
  TextEncoding encoding = TextEncoding::Windows1252;
  LineBreakStyle lineBreaks = LineBreakStyle::CrLf;
};

// Decodes the bytes of a document file: its body as above, in Windows-1252, with CR LF,
// a lone CR and a lone LF each made CR LF, and the line-break style it had.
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
