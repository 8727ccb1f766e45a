// The font files the fonts tests compare against: the built DOT, GNU
// Unifont's unifont.hex and GB2312 code conversion through iconv.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace fonts_test {

using Glyph = std::array<std::uint8_t, 32>;  // 16 x 16, two bytes a row, bit 7 leftmost

struct UnifontGlyph {
    int width = 0;                        // 8 or 16; 0 when the font has no glyph
    std::array<std::uint8_t, 32> bits{};  // 16 bytes for width 8
};

// The whole built DOT file (empty when it cannot be read).
const std::vector<std::uint8_t>& DotBytes();
// Record of the code (b1, b2) by the text drawing's formula, or all zero
// when the file is too short.
Glyph DotRecord(int b1, int b2);
// Record at a byte offset.
Glyph DotRecordAt(std::size_t offset);

// Unifont's glyph of a BMP character (read from unifont.hex once).
UnifontGlyph Unifont(char32_t code);
// A glyph of width 16 as a DOT record.
Glyph AsRecord(const UnifontGlyph& glyph);

// The Unicode character of a GB2312 code, or 0 when GB2312 leaves it empty.
char32_t GbToUnicode(int b1, int b2);

bool Ink(const Glyph& g, int x, int y);
bool IsBlank(const Glyph& g);
// Printable picture of a glyph for failure messages.
std::string Picture(const Glyph& g);

}  // namespace fonts_test
