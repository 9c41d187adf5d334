#include "convert/log_entries.h"

#include <string>

#include "resources/string_table.h"

namespace orlix::convert {

namespace ids = resources::ids;
using resources::LoadString;

namespace {
constexpr std::string_view CRLF = "\r\n";
constexpr std::string_view COLON = " : ";
}  // namespace

void LogStart(ConversionSink& sink) {
  sink.LogAppend(LoadString(ids::PROGRAM_VERSION));
  sink.LogAppend(LoadString(ids::CONVERSION_STARTED));
}

void LogFileCreated(ConversionSink& sink, std::string_view programPath) {
  sink.LogAppend(CRLF);
  sink.LogAppend(CRLF);
  sink.LogAppend(LoadString(ids::INFO));
  sink.LogAppend(COLON);
  sink.LogAppend(LoadString(ids::FILE_CREATION));
  sink.LogAppend(" ");
  sink.LogAppend(programPath);
}

void LogFileError(ConversionSink& sink, std::string_view programPath, int reasonId) {
  sink.LogAppend(CRLF);
  sink.LogAppend(CRLF);
  sink.LogAppend(LoadString(ids::ERROR));
  sink.LogAppend(COLON);
  sink.LogAppend(programPath);
  sink.LogAppend(CRLF);
  sink.LogAppend(LoadString(ids::REASON));
  sink.LogAppend(COLON);
  sink.LogAppend(LoadString(reasonId));
}

void LogSize(ConversionSink& sink, std::int32_t shownSize) {
  sink.LogAppend(CRLF);
  sink.LogAppend(LoadString(ids::INFO));
  sink.LogAppend(COLON);
  sink.LogAppend(LoadString(ids::SIZE_ON_CALCULATOR));
  sink.LogAppend(" ");
  sink.LogAppend(std::to_string(shownSize));
  sink.LogAppend(" ");
  sink.LogAppend(LoadString(ids::BYTES));
}

void LogSummary(ConversionSink& sink, std::int32_t errorCount, std::int32_t warningCount) {
  sink.LogAppend(CRLF);
  sink.LogAppend(CRLF);
  sink.LogAppend(LoadString(ids::CONVERSION_DONE));
  sink.LogAppend(" ");
  sink.LogAppend(std::to_string(errorCount));
  sink.LogAppend(" ");
  sink.LogAppend(LoadString(ids::ERRORS));
  sink.LogAppend(", ");
  sink.LogAppend(std::to_string(warningCount));
  sink.LogAppend(" ");
  sink.LogAppend(LoadString(ids::WARNINGS));
}

void LogHexConverted(const RunState& state, std::string_view tag) {
  state.Log(CRLF);
  state.Log(LoadString(ids::INFO));
  state.Log(COLON);
  state.LogText(tag);
  state.Log(LoadString(ids::CHAIN_CONVERTED));
}

namespace {
void LogHexWarning(const RunState& state, std::string_view text, int reasonId) {
  state.Log(CRLF);
  state.Log(LoadString(ids::WARNING));
  state.Log(COLON);
  state.LogText(text);
  state.Log(CRLF);
  state.Log(LoadString(ids::REASON));
  state.Log(COLON);
  state.Log(LoadString(reasonId));
}
}  // namespace

void LogHexInvalid(const RunState& state, std::string_view tag) {
  LogHexWarning(state, tag, ids::HEX_INVALID);
}

void LogHexNotTwoDigits(const RunState& state, std::string_view excerpt) {
  LogHexWarning(state, excerpt, ids::HEX_NOT_TWO_DIGITS);
}

void LogPictureConversion(const RunState& state, std::string_view path) {
  state.Log(CRLF);
  state.Log(CRLF);
  state.Log(LoadString(ids::INFO));
  state.Log(COLON);
  state.Log(LoadString(ids::PICTURE_CONVERSION));
  state.Log(" ");
  state.Log(path);
}

void LogPictureSize(const RunState& state, std::int32_t blockSize) {
  state.Log(CRLF);
  state.Log(LoadString(ids::INFO));
  state.Log(COLON);
  state.Log(LoadString(ids::PICTURE_SIZE));
  state.Log(" ");
  state.LogNumber(blockSize);
  state.Log(" ");
  state.Log(LoadString(ids::BYTES));
}

void LogPictureConverted(const RunState& state) {
  state.Log(CRLF);
  state.Log(LoadString(ids::INFO));
  state.Log(COLON);
  state.Log(LoadString(ids::PICTURE_CONVERTED));
}

void LogPictureNotLoaded(const RunState& state, std::string_view path, int reasonId) {
  state.Log(CRLF);
  state.Log(CRLF);
  state.Log(LoadString(ids::WARNING));
  state.Log(COLON);
  state.Log(path);
  state.Log(CRLF);
  state.Log(LoadString(ids::REASON));
  state.Log(COLON);
  state.Log(LoadString(reasonId));
}

}  // namespace orlix::convert
