// The IBM VGA 8 x 16 glyphs of codes 0..127: glyph c at byte c * 16, one byte
// a pixel row from the top, bit 7 the leftmost pixel.
#pragma once

#include <cstdint>

extern const std::uint8_t AsciiFont[2048];
