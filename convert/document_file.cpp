// SPDX-License-Identifier: GPL-3.0-or-later
#include "convert/document_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "os/unique_fd.h"

namespace orlix::convert {

namespace {

constexpr std::size_t READ_CHUNK = std::size_t{1} << 16;
constexpr std::size_t SMALL_FILE = 4 * READ_CHUNK;

bool HasHighByte(std::string_view bytes) {
  return AsciiPrefixLength(bytes) < bytes.size();
}

bool IsUtf16(std::string_view fileBytes) {
  return fileBytes.starts_with(UTF16LE_BOM) || fileBytes.starts_with(UTF16BE_BOM);
}

// Where the first NUL of the file's bytes is, looking from `from`: a NUL byte, or in a
// UTF-16 file a NUL unit.
std::size_t FirstNul(std::string_view fileBytes, bool utf16, std::size_t from) {
  if (!utf16) return fileBytes.find('\0', from);
  for (std::size_t i = std::max<std::size_t>(from, 2) & ~std::size_t{1}; i + 1 < fileBytes.size();
       i += 2) {
    if (fileBytes[i] == '\0' && fileBytes[i + 1] == '\0') return i;
  }
  return std::string_view::npos;
}

// Windows-1252 text with every line break made CR LF: the runs between breaks copied
// whole.
std::string NormaliseLineBreaks(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  // The next CR and the next LF, each found with memchr (many bytes at a time), so that
  // the runs between line breaks are copied whole.
  const char* p = text.data();
  const char* const end = p + text.size();
  const auto next = [end](const char* from, char c) {
    const void* found = std::memchr(from, c, static_cast<std::size_t>(end - from));
    return found != nullptr ? static_cast<const char*>(found) : end;
  };
  const char* cr = next(p, '\r');
  const char* lf = next(p, '\n');
  while (p < end) {
    const char* const stop = std::min(cr, lf);
    out.append(p, static_cast<std::size_t>(stop - p));
    if (stop == end) break;
    out += "\r\n";
    p = stop + 1;
    if (*stop == '\r' && p < end && *p == '\n') ++p;
    if (cr < p) cr = next(p, '\r');
    if (lf < p) lf = next(p, '\n');
  }
  return out;
}

void AppendUtf16(std::string& out, char32_t c, bool little) {
  const auto unit = [&](char32_t u) {
    const char high = static_cast<char>(u >> 8);
    const char low = static_cast<char>(u & 0xFF);
    out.push_back(little ? low : high);
    out.push_back(little ? high : low);
  };
  if (c >= 0x10000) {
    c -= 0x10000;
    unit(0xD800 + (c >> 10));
    unit(0xDC00 + (c & 0x3FF));
  } else {
    unit(c);
  }
}

}  // namespace

DocumentBody DocumentBodyOf(std::string_view fileBytes) {
  const bool utf16 = IsUtf16(fileBytes);
  DocumentBody body;
  std::string_view bytes = fileBytes;
  if (const std::size_t nul = FirstNul(fileBytes, utf16, 0); nul != std::string_view::npos) {
    body.nulOffset = nul;
    bytes = fileBytes.substr(0, nul);
  }
  if (utf16) {
    body.encoding = bytes.starts_with(UTF16LE_BOM) ? TextEncoding::Utf16LeWithBom
                                                   : TextEncoding::Utf16BeWithBom;
    bytes.remove_prefix(2);
  } else if (bytes.starts_with(UTF8_BOM)) {
    body.encoding = TextEncoding::Utf8WithBom;
    bytes.remove_prefix(UTF8_BOM.size());
  } else if (HasHighByte(bytes) && IsValidUtf8(bytes)) {
    body.encoding = TextEncoding::Utf8;
  }
  body.bytes = bytes;
  return body;
}

// Every CR starts a break that is not a lone LF, and every LF without a CR before it is
// a lone LF.
LineBreakStyle LineBreakStyleOf(std::string_view text) {
  const bool allLoneLf =
      text.find('\r') == std::string_view::npos && text.find('\n') != std::string_view::npos;
  return allLoneLf ? LineBreakStyle::Lf : LineBreakStyle::CrLf;
}

LineBreakStyle LineBreakStyleOf(const DocumentBody& body) {
  if (body.encoding != TextEncoding::Utf16LeWithBom &&
      body.encoding != TextEncoding::Utf16BeWithBom) {
    return LineBreakStyleOf(body.bytes);
  }
  const std::size_t low = body.encoding == TextEncoding::Utf16LeWithBom ? 0 : 1;
  bool lf = false;
  for (std::size_t i = 0; i + 1 < body.bytes.size(); i += 2) {
    if (body.bytes[i + 1 - low] != '\0') continue;
    if (body.bytes[i + low] == '\r') return LineBreakStyle::CrLf;
    lf = lf || body.bytes[i + low] == '\n';
  }
  return lf ? LineBreakStyle::Lf : LineBreakStyle::CrLf;
}

namespace {

// A code point that Windows-1252 lacks, whose "?" ends the text so far: the calculator's
// own code where it has one, else a character lost on the calculator too.
void NoteMissing(DocumentText& document, char32_t c, std::int32_t line) {
  if (const std::optional<std::uint8_t> code = CalcSymbolCode(c)) {
    document.symbols.push_back({static_cast<std::int32_t>(document.text.size() - 1), *code});
    return;
  }
  if (document.lost.size() < LOST_CHARACTERS_KEPT) document.lost.push_back({c, line});
  ++document.lostCount;
}

// The UTF-8 body into document.text, with the codes placed and the characters lost. Lines
// are counted only when a character is missing, so plain text pays nothing for them.
void Utf8BodyInto(std::string_view bytes, DocumentText& document) {
  std::string& text = document.text;
  text.reserve(bytes.size() + bytes.size() / 16);
  std::size_t counted = 0;
  std::int32_t line = 1;
  const auto missing = [&](char32_t c) {
    line += static_cast<std::int32_t>(
        std::count(text.begin() + static_cast<std::ptrdiff_t>(counted), text.end(), '\n'));
    counted = text.size();
    text.push_back('?');
    NoteMissing(document, c, line);
  };
  const char* const begin = bytes.data();
  const char* const end = begin + bytes.size();
  const char* p = begin;
  while (p < end) {
    const char* const run = p;
    while (end - p >= 16 && (ByteStops(LoadWord(p)) | ByteStops(LoadWord(p + 8))) == 0) p += 16;
    while (p < end && IsPlainAscii(static_cast<unsigned char>(*p))) ++p;
    text.append(run, static_cast<std::size_t>(p - run));
    if (p == end) break;
    // A CR (and the LF right after it) or a lone LF is one break; anything else is one
    // character, or one byte that is not UTF-8.
    if (*p == '\r' || *p == '\n') {
      text += "\r\n";
      p += *p == '\r' && p + 1 < end && p[1] == '\n' ? 2 : 1;
      continue;
    }
    // Latin-1's letters and signs (U+00A0 to U+00FF, two bytes) are Windows-1252's own.
    const auto lead = static_cast<unsigned char>(*p);
    if ((lead == 0xC2 || lead == 0xC3) && p + 1 < end) {
      const auto next = static_cast<unsigned char>(p[1]);
      const unsigned value = (lead & 0x1Fu) << 6 | (next & 0x3Fu);
      if ((next & 0xC0u) == 0x80u && value >= 0xA0) {
        text.push_back(static_cast<char>(value));
        p += 2;
        continue;
      }
    }
    char32_t c = 0;
    const std::size_t length = DecodeUtf8(bytes, static_cast<std::size_t>(p - begin), c);
    bool exact = true;
    const char32_t decoded = length == 0 ? REPLACEMENT_CHARACTER : detail::Checked(c, exact);
    if (const std::optional<unsigned char> byte = UnicodeToCp1252(decoded)) {
      text.push_back(static_cast<char>(*byte));
    } else {
      missing(decoded);
    }
    p += length == 0 ? 1 : length;
  }
}

}  // namespace

std::string Utf8BodyToText(std::string_view bytes) {
  DocumentText document;
  Utf8BodyInto(bytes, document);
  return std::move(document.text);
}

DocumentText DecodeDocument(std::string_view bytes) {
  const DocumentBody body = DocumentBodyOf(bytes);
  DocumentText document;
  document.encoding = body.encoding;
  document.lineBreaks = LineBreakStyleOf(body);
  if (body.encoding == TextEncoding::Windows1252) {
    // The same as DecodeBody below, which gives each byte back, a run at a time.
    document.text = NormaliseLineBreaks(body.bytes);
    return document;
  }
  if (body.encoding == TextEncoding::Utf8 || body.encoding == TextEncoding::Utf8WithBom) {
    Utf8BodyInto(body.bytes, document);
    return document;
  }
  std::string& text = document.text;
  text.reserve(body.bytes.size() + body.bytes.size() / 16);
  std::int32_t line = 1;
  DecodeBody(body, [&](char32_t c) {
    if (c == U'\n') {
      text += "\r\n";
      ++line;
      return;
    }
    const std::optional<unsigned char> byte = UnicodeToCp1252(c);
    if (byte) {
      text.push_back(static_cast<char>(*byte));
      return;
    }
    text.push_back('?');
    NoteMissing(document, c, line);
  });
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
    case TextEncoding::Utf16LeWithBom:
    case TextEncoding::Utf16BeWithBom: {
      const bool little = encoding == TextEncoding::Utf16LeWithBom;
      std::string out(little ? UTF16LE_BOM : UTF16BE_BOM);
      out.reserve(2 + 2 * lines.size());
      for (char c : lines) AppendUtf16(out, Cp1252ToUnicode(static_cast<unsigned char>(c)), little);
      return out;
    }
  }
  return lines;
}

DocumentBytes ReadDocumentBytes(const std::string& path, std::size_t limit) {
  DocumentBytes result;
  const os::UniqueFd fd{::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
  if (!fd) {
    static_cast<FileResult&>(result) = FileResult::FromErrno(errno);
    return result;
  }
  struct stat info {};
  if (::fstat(fd.Get(), &info) != 0) {
    static_cast<FileResult&>(result) = FileResult::FromErrno(errno);
    return result;
  }
  if (!S_ISREG(info.st_mode)) {
    static_cast<FileResult&>(result) =
        S_ISDIR(info.st_mode)
            ? FileResult::FromErrno(EISDIR)
            : FileResult::Failure(FileStatus::NotRegularFile, "Not a regular file");
    return result;
  }
  result.identity = {info.st_dev, info.st_ino};

  std::string& bytes = result.bytes;
  std::size_t scanned = 0;
  // A small file (as most documents are) is read at the length it says it has, then a
  // byte more finds its end: its buffer is zeroed once and never moved. Larger ones go
  // a chunk at a time, so that a NUL near the start of a huge file stops the reading.
  const auto told = static_cast<std::size_t>(info.st_size);
  const bool small = told <= SMALL_FILE;
  for (;;) {
    const std::size_t before = bytes.size();
    const std::size_t chunk = !small                    ? READ_CHUNK
                              : before == 0 && told > 0 ? told + 1
                              : before == told          ? 1
                                                        : READ_CHUNK;
    bytes.resize(before + chunk);
    const ssize_t got = ::read(fd.Get(), bytes.data() + before, chunk);
    if (got < 0) {
      bytes.resize(before);
      if (errno == EINTR) continue;
      static_cast<FileResult&>(result) = FileResult::FromErrno(errno);
      bytes.clear();
      return result;
    }
    bytes.resize(before + static_cast<std::size_t>(got));
    const bool end = got == 0;
    // The byte-order mark decides how a NUL looks; the first two bytes tell it.
    if (bytes.size() >= 2 || end) {
      const std::size_t nul = FirstNul(bytes, IsUtf16(bytes), scanned);
      if (nul != std::string::npos) {
        bytes.resize(nul);
        result.nulOffset = nul;
      }
      scanned = bytes.size() - (bytes.size() % 2);
    }
    if (bytes.size() > limit) {
      static_cast<FileResult&>(result) =
          FileResult::Failure(FileStatus::TooLarge, std::string(DOCUMENT_TOO_LARGE));
      bytes.clear();
      bytes.shrink_to_fit();
      return result;
    }
    if (end || result.nulOffset) return result;
    // A file that says how long it is gets its buffer at once, up to the limit.
    if (before == 0 && static_cast<std::size_t>(info.st_size) > bytes.size()) {
      bytes.reserve(std::min(static_cast<std::size_t>(info.st_size), limit) + READ_CHUNK);
    }
  }
}

DocumentRead ReadDocumentFile(const std::string& path) {
  DocumentRead result;
  DocumentBytes file = ReadDocumentBytes(path);
  static_cast<FileResult&>(result) = static_cast<const FileResult&>(file);
  if (!file) return result;
  result.document = DecodeDocument(file.bytes);
  result.nulOffset = file.nulOffset;
  result.identity = file.identity;
  return result;
}

std::string ProgramPathBeside(const std::string& document) {
  const std::size_t slash = document.rfind('/');
  const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  const std::size_t dot = document.rfind('.');
  if (dot != std::string::npos && dot > nameStart) return document.substr(0, dot) + ".8xp";
  return document + ".8xp";
}

}  // namespace orlix::convert
