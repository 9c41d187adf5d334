#include "convert/char_map.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace orlix::convert {
namespace {

struct MapCase {
  int input;
  std::uint8_t expected;
};

class MapCharToCalcTest : public ::testing::TestWithParam<MapCase> {};

TEST_P(MapCharToCalcTest, MapsByteToCalculatorCode) {
  EXPECT_EQ(MapCharToCalc(GetParam().input), GetParam().expected)
      << "input 0x" << std::hex << GetParam().input;
}

INSTANTIATE_TEST_SUITE_P(
    Examples, MapCharToCalcTest,
    ::testing::Values(
        MapCase{0x00, 0x00}, MapCase{0xFF, 0xFF}, MapCase{'\t', 0x06}, MapCase{'\n', 0x00},
        MapCase{'[', 0xC1}, MapCase{']', 0x5D}, MapCase{'\\', 0x5C}, MapCase{'~', 0x7E},
        MapCase{0xE9, 0x96} /* é */, MapCase{0xC9, 0x92} /* É */, MapCase{0xE7, 0xB3} /* ç */,
        MapCase{0xE0, 0x8F} /* à */, MapCase{0xF9, 0xAF} /* ù */, MapCase{0xF4, 0xA8} /* ô */,
        MapCase{0xD4, 0xA4} /* Ô */, MapCase{0xF6, 0xA9} /* ö */, MapCase{0x9A, 0x55} /* š */,
        MapCase{0x8A, 0x53} /* Š */, MapCase{0x80, 0x44} /* € */, MapCase{0xF7, 0x25} /* ÷ */,
        MapCase{0x9F, 0x59} /* Ÿ */, MapCase{0xC0, 0x8B} /* À */, MapCase{0xEF, 0xA1} /* ï */,
        MapCase{0xDC, 0xAD} /* Ü */, MapCase{0xD8, 0x5B} /* Ø */, MapCase{0xDF, 0xBC} /* ß */,
        MapCase{0xA0, 0x20} /* nbsp */, MapCase{0xB2, 0x12} /* ² */, MapCase{0x85, 0x2E} /* … */,
        MapCase{-23, 0x96} /* é as a signed char */,
        MapCase{0x100 + 'A', 'A'} /* only the low 8 bits count */));

TEST(CalcCharTable, MissingGlyphsAndMarkers) {
  const auto missing = std::count(CalcCharTable.begin(), CalcCharTable.end(), MISSING_GLYPH);
  EXPECT_EQ(missing, 49);
  for (int c : {0x01, 0x08, 0x0E, 0x1F, 0x7F, 0x81, 0x8D, 0x8F, 0x90, 0x9D}) {
    EXPECT_EQ(MapCharToCalc(c), MISSING_GLYPH) << c;
  }
  for (int c = 0; c < 256; ++c) {
    const std::uint8_t code = MapCharToCalc(c);
    EXPECT_FALSE(code >= 0xFB && code <= 0xFE) << c;
    if (c != 0xFF) {
      EXPECT_NE(code, 0xFF) << c;
    }
  }
  for (int c = 0x20; c <= 0x7E; ++c) {
    if (c != '[') {
      EXPECT_EQ(MapCharToCalc(c), c);
    }
  }
}

}  // namespace
}  // namespace orlix::convert
