#include "shell/text_file.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>

#include "convert/file_replacement.h"
#include "shell/widget_text.h"

namespace orlix::shell {

namespace {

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
  // Decoded once, straight into the widget's text; both conversions take every
  // line-break form.
  const convert::DocumentBody body = convert::DocumentBodyOf(file.bytes);
  EditorDocument& document = result.document;
  document.encoding = body.encoding;
  document.lineBreaks = convert::LineBreakStyleOf(body.bytes);
  document.text = body.encoding == convert::TextEncoding::Windows1252
                      ? DocumentToWidgetText(body.bytes)
                      : Utf8ToWidgetText(body.bytes);
  return result;
}

SaveResult SaveFileAtomically(const std::string& path, std::string_view bytes) {
  SaveResult result;
  std::unique_ptr<convert::ProgramFile> file = convert::StartReplacement(path, {.durable = true});
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  if (!file || !file->Write({data, bytes.size()}) || !file->Commit()) {
    result.error = ErrorText();
  }
  return result;
}

}  // namespace orlix::shell
