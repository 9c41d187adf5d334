// The picture preview's values and layout, apart from any window: the threshold and
// size the keys tune, the window size, and the text lines.
#pragma once

#include <SDL_keycode.h>

#include <array>
#include <cstdint>
#include <string>

#include "picture/dither.h"
#include "picture/sizes.h"

namespace orlix::preview {

// The preview shows the picture engine's sizes.
using picture::SampledSize;

inline constexpr int PREVIEW_WIDTH = 320;
// Room above the box (help lines) and below it (three value lines).
inline constexpr int PREVIEW_EXTRA_HEIGHT = 156;
inline constexpr int BOX_X = 150;
inline constexpr int BOX_Y = 80;
inline constexpr int NATURAL_X = 10;
inline constexpr int NATURAL_Y = 80;
inline constexpr int LINE_HEIGHT = 16;
inline constexpr int VALUE_LINES_GAP = 100;

inline constexpr int START_THRESHOLD = 384;
inline constexpr int MIN_THRESHOLD = 0;
inline constexpr int MAX_THRESHOLD = picture::MAX_RGB_SUM;
// The size keys step the ratio in single precision, within these bounds.
inline constexpr float SIZE_STEP = 0.01F;
inline constexpr float SIZE_UP_LIMIT = 0.99F;
inline constexpr float SIZE_DOWN_LIMIT = 0.01F;

struct Rgb {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
  bool operator==(const Rgb&) const = default;
};

inline constexpr Rgb WHITE{255, 255, 255};
inline constexpr Rgb LCD_LIGHT{208, 228, 208};
inline constexpr Rgb LCD_DARK{0, 0, 0};
inline constexpr Rgb HELP_COLOUR{255, 0, 0};
inline constexpr Rgb VALUE_COLOUR{0, 0, 255};

struct PreviewState {
  int width = 0;   // of the picture
  int height = 0;  // of the picture
  float sizeRatio = 0.0F;
  int threshold = START_THRESHOLD;
  picture::PictureMethod method = picture::PictureMethod::Threshold;
};

// Threshold 384 and the natural size: SizeRatio = w x PictureScale / 96.
PreviewState StartPreview(int width, int height);

// ceil(PictureScale x h / SizeRatio) + 140 at the starting ratio: BoxHeight + 140, one
// more where single-precision rounding adds a pixel. 0 for an empty picture.
std::int64_t PreviewWindowHeight(int width, int height);

enum class KeyAction {
  Ignored,   // a key without effect, or one at its bound: no redraw
  Redraw,    // a value changed
  Cancel,    // Esc
  Validate,  // Enter or keypad Enter
};

// D cycles the reduction method, Shift+D backwards.
KeyAction HandlePreviewKey(PreviewState& state, SDL_Keycode key, bool shift = false);

// The N of the tag, as the size line shows it.
int SizePercent(const PreviewState& state);

// The size ratio the conversion will use for that N. The box is sampled at this ratio
// rather than at SizeRatio itself: the two can give sizes a pixel apart (a 256 x 100
// picture at SizeRatio 0.84000015 samples 81 x 32, its tag's 84 % gives 81 x 31), and
// the box must show what the program file will hold.
float TagSizeRatio(const PreviewState& state);

struct PreviewLine {
  std::string text;
  int x = 0;
  int y = 0;
  Rgb colour;
};

// The five help lines (red) then the three value lines (blue), with their top left
// corners.
std::array<PreviewLine, 8> PreviewLines(const PreviewState& state, SampledSize sampled);

// "Contrast : 384 (50%)".
std::string ContrastLine(int threshold);
// "Method : Atkinson".
std::string MethodLine(picture::PictureMethod method);
// "Size : 100% (96 x 48)".
std::string SizeLine(int sizePercent, SampledSize sampled);
// The top of the first value line: h x 96 / w + 100, in integer division.
std::int64_t ValueLineY(int width, int height);

}  // namespace orlix::preview
