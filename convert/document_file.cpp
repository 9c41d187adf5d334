#include "convert/document_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "convert/cp1252.h"

namespace orlix::convert {

namespace {

bool HasHighByte(std::string_view bytes) {
  for (char c : bytes) {
    if (static_cast<unsigned char>(c) >= 0x80) return true;
  }
  return false;
}

// Rewrites every line break as CR LF.
std::string NormaliseLineBreaks(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r') {
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
      out += "\r\n";
    } else if (c == '\n') {
      out += "\r\n";
    } else {
      out.push_back(c);
    }
  }
  return out;
}

}  // namespace

DocumentBody DocumentBodyOf(std::string_view fileBytes) {
  std::string_view bytes = fileBytes.substr(0, fileBytes.find('\0'));
  if (bytes.starts_with(UTF8_BOM)) {
    bytes.remove_prefix(UTF8_BOM.size());
    return {bytes, TextEncoding::Utf8WithBom};
  }
  if (HasHighByte(bytes) && IsValidUtf8(bytes)) return {bytes, TextEncoding::Utf8};
  return {bytes, TextEncoding::Windows1252};
}

// Every CR starts a break that is not a lone LF, and every LF without a CR before it is
// a lone LF.
LineBreakStyle LineBreakStyleOf(std::string_view text) {
  const bool allLoneLf =
      text.find('\r') == std::string_view::npos && text.find('\n') != std::string_view::npos;
  return allLoneLf ? LineBreakStyle::Lf : LineBreakStyle::CrLf;
}

DocumentText DecodeDocument(std::string_view bytes) {
  const DocumentBody body = DocumentBodyOf(bytes);
  DocumentText document;
  document.encoding = body.encoding;
  // UTF-8 decoding keeps line breaks as they are: the style is the body's.
  document.lineBreaks = LineBreakStyleOf(body.bytes);
  document.text = body.encoding == TextEncoding::Windows1252
                      ? NormaliseLineBreaks(body.bytes)
                      : NormaliseLineBreaks(Utf8ToCp1252(body.bytes));
  return document;
}

std::string EncodeDocument(std::string_view text, TextEncoding encoding,
                           LineBreakStyle lineBreaks) {
  std::string lines;
  if (lineBreaks == LineBreakStyle::Lf) {
    lines.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
      lines.push_back(text[i]);
    }
  } else {
    lines.assign(text);
  }
  switch (encoding) {
    case TextEncoding::Windows1252:
      return lines;
    case TextEncoding::Utf8:
      return Cp1252ToUtf8(lines);
    case TextEncoding::Utf8WithBom:
      return std::string(UTF8_BOM) + Cp1252ToUtf8(lines);
  }
  return lines;
}

FileBytes ReadRegularFile(const std::string& path) {
  FileBytes result;
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    result.error = std::strerror(errno);
    return result;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    result.error = S_ISDIR(info.st_mode) ? "Is a directory" : "Not a regular file";
    ::close(fd);
    return result;
  }
  result.bytes.reserve(static_cast<std::size_t>(info.st_size));
  char chunk[1 << 16];
  for (;;) {
    const ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got < 0) {
      if (errno == EINTR) continue;
      result.error = std::strerror(errno);
      result.bytes.clear();
      break;
    }
    if (got == 0) break;
    result.bytes.append(chunk, static_cast<std::size_t>(got));
  }
  ::close(fd);
  return result;
}

ReadResult ReadDocumentFile(const std::string& path) {
  ReadResult result;
  FileBytes file = ReadRegularFile(path);
  if (!file) {
    result.error = std::move(file.error);
    return result;
  }
  result.document = DecodeDocument(file.bytes);
  return result;
}

}  // namespace orlix::convert
