// SPDX-License-Identifier: GPL-3.0-or-later
// The page's entry to the engine: a conversion with the command line's options, its log,
// progress and notes handed to the page as they come, and the Insert image preview
// (the desktop preview's values and keys, drawn into an RGBA screen for a canvas).
#include <emscripten.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/convert_command.h"
#include "cli/options.h"
#include "convert/calc_symbols.h"
#include "convert/document_file.h"
#include "convert/picture_tag.h"
#include "convert/run.h"
#include "convert/text_tags.h"
#include "picture/decoder.h"
#include "picture/dither.h"
#include "picture/header_size.h"
#include "picture/sampling.h"
#include "preview/preview_state.h"
#include "resources/dialogs.h"
#include "resources/menu.h"
#include "resources/messages.h"
#include "resources/string_table.h"

namespace {

using namespace orlix;

// What the page is told, each as it comes. The log as UTF-8 bytes, which the page decodes.
EM_JS(void, PageLog, (const char* piece, int length),
      { Module["onLog"](HEAPU8.slice(piece, piece + length)); });
EM_JS(void, PagePosition, (int position), { Module["onPosition"](position); });
EM_JS(void, PageNote, (const char* text), { Module["onNote"](UTF8ToString(text)); });
EM_JS(void, PageFile, (const char* path), { Module["onFile"](UTF8ToString(path)); });
// How long the conversion run itself took, for the benchmark.
EM_JS(void, PageRunTime, (double milliseconds), { Module["onRunTime"](milliseconds); });

// The log goes to the page in pieces at most a tenth of a second apart, and whole before
// each new position and at the end: a log of thousands of entries costs the page a few
// messages, not one each (each message is a copy out of the module and a post to the
// page). The clock is read once for every few kilobytes held.
class PageSink final : public convert::ConversionSink {
 public:
  PageSink() : lastFlush_(emscripten_get_now()) {}
  PageSink(const PageSink&) = delete;
  PageSink& operator=(const PageSink&) = delete;
  ~PageSink() override { Flush(); }

  void LogAppend(std::string_view piece) override {
    held_ += piece;
    if (held_.size() < nextLook_) return;
    if (held_.size() >= HELD_MOST || emscripten_get_now() - lastFlush_ >= FLUSH_EVERY_MS) {
      Flush();
    } else {
      nextLook_ = held_.size() + LOOK_EVERY_BYTES;
    }
  }
  void SetPos(int position) override {
    Flush();
    PagePosition(position);
  }
  void Flush() {
    lastFlush_ = emscripten_get_now();
    nextLook_ = LOOK_EVERY_BYTES;
    if (held_.empty()) return;
    PageLog(held_.data(), static_cast<int>(held_.size()));
    held_.clear();
  }

 private:
  static constexpr double FLUSH_EVERY_MS = 100;
  static constexpr std::size_t LOOK_EVERY_BYTES = 4096;
  static constexpr std::size_t HELD_MOST = std::size_t{4} << 20;
  std::string held_;
  std::size_t nextLook_ = LOOK_EVERY_BYTES;
  double lastFlush_;
};

void ShowNote(std::string_view text) {
  if (!text.empty()) PageNote(std::string(text).c_str());
}

// The conversion's messages and notes as the page's notes, the bundle's line below the
// log, and the files written for the page to give.
class PageFront final : public cli::ConversionFront {
 public:
  convert::ConversionSink& Log() override { return sink_; }
  void RunStarts() override { runStart_ = emscripten_get_now(); }
  bool FinishLog() override {
    sink_.Flush();
    PageRunTime(emscripten_get_now() - runStart_);
    return true;
  }
  void Message(std::string_view text) override { ShowNote(text); }
  void Note(std::string_view text) override { ShowNote(text); }
  void BundleLine(std::string_view line) override {
    const std::string below = "\n" + std::string(line);
    PageLog(below.data(), static_cast<int>(below.size()));
  }
  void Written(const std::string& path) override { PageFile(path.c_str()); }

 private:
  PageSink sink_;
  double runStart_ = emscripten_get_now();
};

// The arguments, one a line.
std::vector<std::string> SplitLines(std::string_view joined) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start <= joined.size()) {
    const std::size_t end = std::min(joined.find('\n', start), joined.size());
    lines.emplace_back(joined.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// A JSON string of UTF-8 text.
void AppendJsonString(std::string& out, std::string_view text) {
  out += '"';
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (static_cast<unsigned char>(c) < 0x20) {
      static constexpr char HEX[] = "0123456789abcdef";
      out += "\\u00";
      out += HEX[(c >> 4) & 0xF];
      out += HEX[c & 0xF];
    } else {
      out += c;
    }
  }
  out += '"';
}

void AppendJsonField(std::string& out, std::string_view key, std::string_view text) {
  if (out.size() > 1) out += ',';
  AppendJsonString(out, key);
  out += ':';
  AppendJsonString(out, text);
}

// A code point of the Basic Multilingual Plane as UTF-8.
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Text in the document's Windows-1252 as UTF-8, for the page.
std::string Utf8OfCp1252(std::string_view text) {
  std::string out;
  convert::DocumentBody body{text, convert::TextEncoding::Windows1252, std::nullopt};
  convert::DecodeBody(body, [&](char32_t c) { AppendUtf8(out, c); });
  return out;
}

// The character a calculator code placed in a document stands for (the first of the
// table's for a code that two share).
char32_t CodePointOfCalcCode(std::uint8_t code) {
  for (const convert::CalcSymbol& symbol : convert::CALC_SYMBOLS) {
    if (symbol.code == code) return symbol.codePoint;
  }
  return U'?';
}

// The menus' texts, found by what they hold rather than where they stand, so that a menu
// or an item added to the desktop's bar moves none of the page's labels.
std::string_view MenuTitleOf(std::span<const resources::MenuEntry> entries) {
  for (const resources::Menu& menu : resources::MAIN_MENU) {
    if (menu.entries.data() == entries.data()) return menu.title;
  }
  return {};
}

std::string_view SubmenuTitleOf(std::span<const resources::MenuItem> items) {
  for (const resources::Menu& menu : resources::MAIN_MENU) {
    for (const resources::MenuEntry& entry : menu.entries) {
      if (entry.submenu.data() == items.data()) return entry.text;
    }
  }
  return {};
}

std::string_view CommandText(int command) {
  for (const resources::Menu& menu : resources::MAIN_MENU) {
    for (const resources::MenuEntry& entry : menu.entries) {
      if (entry.command == command) return entry.text;
      for (const resources::MenuItem& item : entry.submenu) {
        if (item.command == command) return item.text;
      }
    }
  }
  return {};
}

// The picture open in the preview, and its state.
struct Preview {
  picture::Picture picture;
  picture::GetRgbFunction getRgb = nullptr;
  preview::PreviewState state;
  picture::MethodSampler sampler;
  std::string tagPath;               // Windows-1252
  std::vector<std::uint8_t> screen;  // RGBA, PREVIEW_WIDTH wide
  int screenHeight = 0;
  std::string lines;  // the last drawing's text lines, as JSON
};
std::unique_ptr<Preview> openPreview;

// Screen mode of the sampling, into the RGBA screen.
class ScreenTarget final : public picture::SampleTarget {
 public:
  ScreenTarget(std::vector<std::uint8_t>& screen, int height) : screen_(screen), height_(height) {}
  void Put(int x, int y, bool dark) override {
    SetPixel(screen_, height_, preview::BOX_X + x, preview::BOX_Y + y,
             dark ? preview::LCD_DARK : preview::LCD_LIGHT);
  }
  static void SetPixel(std::vector<std::uint8_t>& screen, int height, int x, int y,
                       preview::Rgb colour) {
    if (x < 0 || y < 0 || x >= preview::PREVIEW_WIDTH || y >= height) return;
    std::uint8_t* p = &screen[(static_cast<std::size_t>(y) * preview::PREVIEW_WIDTH + x) * 4];
    p[0] = colour.r;
    p[1] = colour.g;
    p[2] = colour.b;
    p[3] = 255;
  }

 private:
  std::vector<std::uint8_t>& screen_;
  int height_;
};

// Source coordinates of the natural-size drawing, as the desktop preview takes them.
std::vector<int> NaturalCoordinates(int size, float pictureScale, int count) {
  std::vector<int> coordinates;
  const double limit = size * double{pictureScale};
  for (int i = 0; i < limit && i < count; ++i) {
    const int source = picture::RoundHalfUp(static_cast<float>(i / double{pictureScale}));
    coordinates.push_back(std::clamp(source, 0, size - 1));
  }
  return coordinates;
}

void DrawPreview(Preview& shown) {
  const SDL_Surface& picture = *shown.picture;
  const int height = shown.screenHeight;
  std::fill(shown.screen.begin(), shown.screen.end(), std::uint8_t{255});
  const int boxHeight = std::min(picture::BoxHeight(picture.w, picture.h), height);
  for (int y = 0; y < boxHeight; ++y) {
    for (int x = 0; x < picture::SCREEN_WIDTH; ++x) {
      ScreenTarget::SetPixel(shown.screen, height, preview::BOX_X + x, preview::BOX_Y + y,
                             preview::LCD_LIGHT);
    }
  }
  ScreenTarget target(shown.screen, height);
  const picture::SampledSize sampled =
      shown.sampler.Sample(picture, preview::TagSizeRatio(shown.state), shown.state.threshold,
                           shown.state.method, shown.getRgb, target);
  const float scale = picture::PictureScale(picture.w);
  const std::vector<int> columns =
      NaturalCoordinates(picture.w, scale, preview::PREVIEW_WIDTH - preview::NATURAL_X);
  const std::vector<int> rows = NaturalCoordinates(picture.h, scale, height - preview::NATURAL_Y);
  for (std::size_t y = 0; y < rows.size(); ++y) {
    for (std::size_t x = 0; x < columns.size(); ++x) {
      preview::Rgb colour;
      picture::ReadOverWhite(picture, columns[x], rows[y], shown.getRgb, &colour.r, &colour.g,
                             &colour.b);
      ScreenTarget::SetPixel(shown.screen, height, preview::NATURAL_X + static_cast<int>(x),
                             preview::NATURAL_Y + static_cast<int>(y), colour);
    }
  }
  shown.lines = "[";
  for (const preview::PreviewLine& line : preview::PreviewLines(shown.state, sampled)) {
    if (shown.lines.size() > 1) shown.lines += ',';
    shown.lines += "{\"x\":" + std::to_string(line.x) + ",\"y\":" + std::to_string(line.y) +
                   ",\"rgb\":[" + std::to_string(line.colour.r) + ',' +
                   std::to_string(line.colour.g) + ',' + std::to_string(line.colour.b) +
                   "],\"text\":";
    AppendJsonString(shown.lines, Utf8OfCp1252(line.text));
    shown.lines += '}';
  }
  shown.lines += ']';
}

}  // namespace

extern "C" {

// Converts as orlix-convert does with `arguments` (its options and the document, one a
// line), into the engine's file system; returns orlix-convert's exit status. The files
// written, the notes and the messages go to the page as they come.
EMSCRIPTEN_KEEPALIVE int orlix_convert(const char* arguments) {
  const cli::ParseResult parsed = cli::ParseOptions(SplitLines(arguments));
  if (!parsed) {
    ShowNote(parsed.error);
    return 2;
  }
  PageFront front;
  return cli::RunConversion(parsed.options, front).status;
}

// The desktop's texts that the page shows, as one JSON object.
EMSCRIPTEN_KEEPALIVE const char* orlix_texts() {
  static std::string json;
  if (!json.empty()) return json.c_str();
  namespace ids = resources::ids;
  namespace messages = resources::messages;
  json = "{";
  for (const resources::StringEntry& entry : resources::STRING_TABLE) {
    AppendJsonField(json, std::to_string(entry.id), Utf8OfCp1252(entry.text));
  }
  const auto menu = [&](std::string_view key, std::string_view text) {
    std::string plain;
    for (const char c : text) {
      if (c != '&') plain += c;
    }
    AppendJsonField(json, key, plain);
  };
  namespace commands = resources::commands;
  menu("menuFile", MenuTitleOf(resources::FILE_MENU));
  menu("menuFunctions", MenuTitleOf(resources::FUNCTIONS_MENU));
  menu("menuConvert", MenuTitleOf(resources::CONVERT_MENU));
  menu("center", CommandText(commands::CENTER));
  menu("inverse", CommandText(commands::INVERSE));
  menu("insertImage", CommandText(commands::INSERT_IMAGE));
  menu("neverCutWords", CommandText(commands::NEVER_CUT_WORDS));
  menu("option", SubmenuTitleOf(resources::OPTION_SUBMENU));
  menu("convert", CommandText(commands::CONVERT));
  AppendJsonField(json, "openDocument", messages::OPEN_DOCUMENT);
  AppendJsonField(json, "centerTag", convert::CENTER_TAG);
  AppendJsonField(json, "inverseTag", convert::INVERSE_TAG);
  AppendJsonField(json, "loadFailed", "Erreur de chargement");
  AppendJsonField(json, "title", resources::main_window::TITLE);
  AppendJsonField(json, "dialogCaption", resources::conversion_dialog::CAPTION);
  AppendJsonField(json, "close", resources::conversion_dialog::CLOSE_TEXT);
  AppendJsonField(json, "errorCaption", messages::ERROR_CAPTION);
  AppendJsonField(json, "openFailed", messages::OPEN_FAILED);
  AppendJsonField(json, "stopConversion", messages::STOP_CONVERSION);
  AppendJsonField(json, "allFiles", messages::ALL_FILES_LABEL);
  AppendJsonField(json, "pictureFilter",
                  std::string(resources::LoadString(ids::PICTURES_FILTER)) +
                      std::string(messages::PICTURE_FILTER_SUFFIX));
  AppendJsonField(json, "textFilter",
                  std::string(resources::LoadString(ids::TEXT_FILTER)) +
                      std::string(messages::TEXT_FILTER_SUFFIX));
  json += '}';
  return json.c_str();
}

// The document file at `path` as the converter reads it, for the page's editor: "0" and
// the reason when it can't be read, else "1" and the text in UTF-8 with LF line breaks.
EMSCRIPTEN_KEEPALIVE const char* orlix_read_document(const char* path) {
  static std::string answer;
  const convert::DocumentRead read = convert::ReadDocumentFile(path);
  if (!read) {
    answer = "0" + read.reason;
    return answer.c_str();
  }
  answer = "1";
  const std::string& text = read.document.text;
  // The maths signs stand where the text holds "?" for them: the editor shows them, and
  // its text, converted, places them again.
  const convert::PlacedCodes& symbols = read.document.symbols;
  auto symbol = symbols.begin();
  std::string run;
  run.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (symbol != symbols.end() && static_cast<std::size_t>(symbol->position) == i) {
      answer += Utf8OfCp1252(run);
      run.clear();
      AppendUtf8(answer, CodePointOfCalcCode(symbol->code));
      ++symbol;
      continue;
    }
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    run += text[i];
  }
  answer += Utf8OfCp1252(run);
  return answer.c_str();
}

// Why `name` can't be a calculator name, as the command line's --name says it; empty
// when it can.
EMSCRIPTEN_KEEPALIVE const char* orlix_check_name(const char* name) {
  static std::string reason;
  const convert::NameCheck check = convert::ParseCalcName(name);
  reason = check ? std::string() : check.Reason();
  return reason.c_str();
}

// Whether the picture file at `path` may be decoded, as its header tells: 0 not a BMP,
// GIF, JPEG or PNG file (or unreadable), 1 yes, 2 larger than the pictures allowed.
EMSCRIPTEN_KEEPALIVE int orlix_picture_admissible(const char* path) {
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  const picture::PictureHeader header = picture::ReadPictureHeader(fd);
  close(fd);
  if (header.type == picture::PictureType::Unknown) return 0;
  // The browser draws a GIF on its whole screen.
  return header.AdmissibleWithScreen() ? 1 : 2;
}

// The SDL key codes that the preview's keys table reads, by the names the page gives
// them, as JSON.
EMSCRIPTEN_KEEPALIVE const char* orlix_preview_key_codes() {
  static const std::string json =
      "{\"up\":" + std::to_string(SDLK_UP) + ",\"down\":" + std::to_string(SDLK_DOWN) +
      ",\"kpPlus\":" + std::to_string(SDLK_KP_PLUS) +
      ",\"kpMinus\":" + std::to_string(SDLK_KP_MINUS) + ",\"plus\":" + std::to_string(SDLK_PLUS) +
      ",\"equals\":" + std::to_string(SDLK_EQUALS) + ",\"minus\":" + std::to_string(SDLK_MINUS) +
      ",\"d\":" + std::to_string(SDLK_d) + ",\"enter\":" + std::to_string(SDLK_RETURN) +
      ",\"kpEnter\":" + std::to_string(SDLK_KP_ENTER) +
      ",\"escape\":" + std::to_string(SDLK_ESCAPE) + "}";
  return json.c_str();
}

// Opens the picture at `path` (in the engine's file system, its pixels handed over) in the
// preview; `tagPath` is the path the tag will name. Returns the screen's height, or 0
// when the picture could not be loaded ("Erreur de chargement").
EMSCRIPTEN_KEEPALIVE int orlix_preview_open(const char* path, const char* tagPath) {
  openPreview.reset();
  picture::PictureDecoder& decoder = picture::SharedDecoder();
  picture::LoadResult loaded = decoder.Load(path);
  const convert::TagPathResult tag = convert::TagPath(tagPath);
  if (!loaded || !tag) return 0;
  auto shown = std::make_unique<Preview>();
  shown->getRgb = decoder.GetRgb();
  shown->state = preview::StartPreview(loaded.picture->w, loaded.picture->h);
  const std::int64_t height = preview::PreviewWindowHeight(loaded.picture->w, loaded.picture->h);
  if (height <= 0 || height > 4096) return 0;
  shown->picture = std::move(loaded.picture);
  shown->tagPath = tag.path;
  shown->screenHeight = static_cast<int>(height);
  shown->screen.assign(static_cast<std::size_t>(height) * preview::PREVIEW_WIDTH * 4, 0);
  DrawPreview(*shown);
  openPreview = std::move(shown);
  return static_cast<int>(height);
}

// A key in the open preview, by SDL key code; returns the KeyAction as a number
// (0 ignored, 1 redrawn, 2 cancelled, 3 validated).
EMSCRIPTEN_KEEPALIVE int orlix_preview_key(int key, int shift) {
  if (!openPreview) return 2;
  const preview::KeyAction action =
      preview::HandlePreviewKey(openPreview->state, static_cast<SDL_Keycode>(key), shift != 0);
  if (action == preview::KeyAction::Redraw) DrawPreview(*openPreview);
  return static_cast<int>(action);
}

// The open preview's RGBA screen, PREVIEW_WIDTH wide.
EMSCRIPTEN_KEEPALIVE const std::uint8_t* orlix_preview_screen() {
  return openPreview ? openPreview->screen.data() : nullptr;
}

// Its text lines: [{x, y, rgb, text}, ...].
EMSCRIPTEN_KEEPALIVE const char* orlix_preview_lines() {
  return openPreview ? openPreview->lines.c_str() : "[]";
}

// The tag Enter writes, in UTF-8 for the page's editor.
EMSCRIPTEN_KEEPALIVE const char* orlix_preview_tag() {
  static std::string tag;
  if (!openPreview) return "";
  const preview::PreviewState& state = openPreview->state;
  tag = Utf8OfCp1252(convert::ImageTag(
      {openPreview->tagPath, preview::SizePercent(state), state.threshold, state.method}));
  return tag.c_str();
}

EMSCRIPTEN_KEEPALIVE void orlix_preview_close() {
  openPreview.reset();
}

}  // extern "C"
