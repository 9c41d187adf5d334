#include "shell/text_file.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>

#include "convert/file_replacement.h"
#include "shell/widget_text.h"

namespace orlix::shell {

namespace {

constexpr std::string_view UTF8_BOM = "\xEF\xBB\xBF";

std::string ErrorText() {
  return std::strerror(errno);
}

}  // namespace

LoadResult LoadTextFile(const std::string& path) {
  LoadResult result;
  convert::FileBytes file = convert::ReadRegularFile(path);
  if (!file) {
    result.error = std::move(file.error);
    return result;
  }
  const std::string& bytes = file.bytes;

  convert::DocumentText decoded = convert::DecodeDocument(bytes);
  EditorDocument& document = result.document;
  document.encoding = decoded.encoding;
  document.lineBreaks = decoded.lineBreaks;
  if (decoded.encoding == convert::TextEncoding::Windows1252) {
    document.text = DocumentToWidgetText(decoded.text);
  } else {
    std::string_view utf8 = bytes;
    utf8 = utf8.substr(0, utf8.find('\0'));
    if (utf8.starts_with(UTF8_BOM)) utf8.remove_prefix(UTF8_BOM.size());
    document.text = Utf8ToWidgetText(utf8);
  }
  return result;
}

SaveResult SaveFileAtomically(const std::string& path, std::string_view bytes) {
  SaveResult result;
  std::unique_ptr<convert::ProgramFile> file =
      convert::StartReplacement(path, {.durable = true, .writableOnly = true});
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  if (!file || !file->Write({data, bytes.size()}) || !file->Commit()) {
    result.error = ErrorText();
  }
  return result;
}

}  // namespace orlix::shell
