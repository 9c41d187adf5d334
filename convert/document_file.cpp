#include "convert/document_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "convert/cp1252.h"

namespace orlix::convert {

namespace {

constexpr std::string_view UTF8_BOM = "\xEF\xBB\xBF";

bool HasHighByte(std::string_view bytes) {
  for (char c : bytes) {
    if (static_cast<unsigned char>(c) >= 0x80) return true;
  }
  return false;
}

// Rewrites every line break as CR LF; tells whether all of them were lone LFs.
std::string NormaliseLineBreaks(std::string_view text, bool& allLoneLf) {
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  std::size_t breaks = 0;
  std::size_t loneLf = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r') {
      ++breaks;
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
      out += "\r\n";
    } else if (c == '\n') {
      ++breaks;
      ++loneLf;
      out += "\r\n";
    } else {
      out.push_back(c);
    }
  }
  allLoneLf = breaks > 0 && breaks == loneLf;
  return out;
}

}  // namespace

DocumentText DecodeDocument(std::string_view bytes) {
  const std::size_t nul = bytes.find('\0');
  if (nul != std::string_view::npos) bytes = bytes.substr(0, nul);

  DocumentText document;
  std::string text;
  if (bytes.starts_with(UTF8_BOM)) {
    document.encoding = TextEncoding::Utf8WithBom;
    text = Utf8ToCp1252(bytes.substr(UTF8_BOM.size()));
  } else if (HasHighByte(bytes) && IsValidUtf8(bytes)) {
    document.encoding = TextEncoding::Utf8;
    text = Utf8ToCp1252(bytes);
  } else {
    document.encoding = TextEncoding::Windows1252;
    text.assign(bytes);
  }
  bool allLoneLf = false;
  document.text = NormaliseLineBreaks(text, allLoneLf);
  document.lineBreaks = allLoneLf ? LineBreakStyle::Lf : LineBreakStyle::CrLf;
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
