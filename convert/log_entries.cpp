// SPDX-License-Identifier: GPL-3.0-or-later
#include "convert/log_entries.h"

#include <charconv>
#include <cstring>
#include <initializer_list>
#include <string>

#include "convert/cp1252.h"
#include "resources/string_table.h"

namespace orlix::convert {

namespace ids = resources::ids;
using resources::LoadString;

namespace {
constexpr std::string_view CRLF = "\r\n";
constexpr std::string_view COLON = " : ";

// The entries a document can hold thousands of (its tags') go to the sink as one piece
// each, gathered here from their pieces: one call and one append of the sink's per
// entry. An entry is gathered on the stack; a longer one (a long path) in a string.
class Entry {
 public:
  Entry() = default;
  Entry(const Entry&) = delete;
  Entry& operator=(const Entry&) = delete;

  Entry& operator<<(std::string_view piece) {
    if (spilled_.empty() && used_ + piece.size() <= CAPACITY) {
      std::memcpy(buffer_ + used_, piece.data(), piece.size());
      used_ += piece.size();
    } else {
      if (spilled_.empty()) spilled_.assign(buffer_, used_);
      spilled_.append(piece);
    }
    return *this;
  }
  // Document text (Windows-1252), shown as UTF-8.
  Entry& Text(std::string_view cp1252) {
    const std::size_t ascii = AsciiPrefixLength(cp1252);
    *this << cp1252.substr(0, ascii);
    if (ascii < cp1252.size()) *this << Cp1252ToUtf8(cp1252.substr(ascii));
    return *this;
  }
  Entry& Number(std::int64_t value) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    return *this << std::string_view(digits, static_cast<std::size_t>(end - digits));
  }
  void SendTo(const RunState& state) const {
    state.Log(spilled_.empty() ? std::string_view(buffer_, used_) : std::string_view(spilled_));
  }

 private:
  static constexpr std::size_t CAPACITY = 512;
  char buffer_[CAPACITY];
  std::size_t used_ = 0;
  std::string spilled_;
};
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

namespace {
// Constant log text joined at compile time, so that a tag's entry is a few copies of
// fixed lengths.
struct Fixed {
  static constexpr std::size_t CAPACITY = 96;
  char bytes[CAPACITY] = {};
  std::size_t size = 0;
  constexpr std::string_view View() const { return {bytes, size}; }
};
constexpr Fixed Join(std::initializer_list<std::string_view> parts) {
  Fixed fixed;
  for (const std::string_view part : parts) {
    for (const char c : part) fixed.bytes[fixed.size++] = c;
  }
  return fixed;
}

constexpr Fixed HEX_CONVERTED_HEAD = Join({CRLF, CRLF, LoadString(ids::INFO), COLON});
constexpr Fixed HEX_CONVERTED_TAIL = Join({LoadString(ids::CHAIN_CONVERTED)});
// With and without the line break that every hex tag logs before its entry.
constexpr Fixed HEX_WARNING_HEAD = Join({CRLF, LoadString(ids::WARNING), COLON});
constexpr Fixed HEX_WARNING_HEAD_AFTER_BREAK = Join({CRLF, CRLF, LoadString(ids::WARNING), COLON});
constexpr Fixed HEX_INVALID_TAIL =
    Join({CRLF, LoadString(ids::REASON), COLON, LoadString(ids::HEX_INVALID)});
constexpr Fixed HEX_NOT_TWO_DIGITS_TAIL =
    Join({CRLF, LoadString(ids::REASON), COLON, LoadString(ids::HEX_NOT_TWO_DIGITS)});
constexpr Fixed HEX_CUT_TAIL = Join({"...", HEX_NOT_TWO_DIGITS_TAIL.View()});

// The longest document text a tag's entry holds: a hex tag's excerpt.
constexpr std::size_t TAG_TEXT_LIMIT = 16;

// `HEAD`, the document text `cp1252` and `TAIL` as one piece. Text in ASCII (as a hex
// tag's nearly always is) is copied as it is, in copies of constant lengths where the
// text's is (`TEXT_SIZE`, else 0); other text through Entry.
template <const Fixed& HEAD, const Fixed& TAIL, std::size_t TEXT_SIZE = 0>
void SendTagEntry(const RunState& state, std::string_view cp1252) {
  const std::size_t size = TEXT_SIZE != 0 ? TEXT_SIZE : cp1252.size();
  bool ascii = size == cp1252.size() && size <= TAG_TEXT_LIMIT;
  if (ascii) {
    unsigned char high = 0;
    for (std::size_t i = 0; i < size; ++i) high |= static_cast<unsigned char>(cp1252[i]);
    ascii = high < 0x80;
  }
  if (ascii) [[likely]] {
    char piece[HEAD.size + TAG_TEXT_LIMIT + TAIL.size];
    std::memcpy(piece, HEAD.bytes, HEAD.size);
    std::memcpy(piece + HEAD.size, cp1252.data(), size);
    std::memcpy(piece + HEAD.size + size, TAIL.bytes, TAIL.size);
    state.Log({piece, HEAD.size + size + TAIL.size});
    return;
  }
  Entry entry;
  entry << HEAD.View();
  entry.Text(cp1252) << TAIL.View();
  entry.SendTo(state);
}

constexpr std::size_t HEX_TAG_SIZE = 6;  // "<0x", two characters, ">"
}  // namespace

void LogHexConverted(const RunState& state, std::string_view tag) {
  SendTagEntry<HEX_CONVERTED_HEAD, HEX_CONVERTED_TAIL, HEX_TAG_SIZE>(state, tag);
}

void LogHexInvalid(const RunState& state, std::string_view tag, bool afterBreak) {
  if (afterBreak) {
    SendTagEntry<HEX_WARNING_HEAD_AFTER_BREAK, HEX_INVALID_TAIL, HEX_TAG_SIZE>(state, tag);
  } else {
    SendTagEntry<HEX_WARNING_HEAD, HEX_INVALID_TAIL, HEX_TAG_SIZE>(state, tag);
  }
}

void LogHexNotTwoDigits(const RunState& state, std::string_view excerpt, bool cut,
                        bool afterBreak) {
  if (afterBreak) {
    if (cut) {
      SendTagEntry<HEX_WARNING_HEAD_AFTER_BREAK, HEX_CUT_TAIL>(state, excerpt);
    } else {
      SendTagEntry<HEX_WARNING_HEAD_AFTER_BREAK, HEX_NOT_TWO_DIGITS_TAIL>(state, excerpt);
    }
  } else if (cut) {
    SendTagEntry<HEX_WARNING_HEAD, HEX_CUT_TAIL>(state, excerpt);
  } else {
    SendTagEntry<HEX_WARNING_HEAD, HEX_NOT_TWO_DIGITS_TAIL>(state, excerpt);
  }
}

void LogPictureConversion(const RunState& state, std::string_view path) {
  Entry entry;
  entry << CRLF << CRLF << LoadString(ids::INFO) << COLON << LoadString(ids::PICTURE_CONVERSION)
        << " " << path;
  entry.SendTo(state);
}

void LogPictureSize(const RunState& state, std::int32_t blockSize) {
  Entry entry;
  entry << CRLF << LoadString(ids::INFO) << COLON << LoadString(ids::PICTURE_SIZE) << " ";
  entry.Number(blockSize) << " " << LoadString(ids::BYTES);
  entry.SendTo(state);
}

void LogPictureConverted(const RunState& state) {
  Entry entry;
  entry << CRLF << LoadString(ids::INFO) << COLON << LoadString(ids::PICTURE_CONVERTED);
  entry.SendTo(state);
}

void LogPictureNotLoaded(const RunState& state, std::string_view path, int reasonId) {
  Entry entry;
  entry << CRLF << CRLF << LoadString(ids::WARNING) << COLON << path << CRLF
        << LoadString(ids::REASON) << COLON << LoadString(reasonId);
  entry.SendTo(state);
}

}  // namespace orlix::convert
