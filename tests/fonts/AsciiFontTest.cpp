/*
 * Compares glyphs of AsciiFont with those of a console font file and checks the table for blanks
 * and repeats. ConsoleFont unpacks the file into a map keyed by Unicode and Glyph cuts one cell
 * out of the table; both deliver a Cell, so glyphs compare with ==. Only the first test needs the
 * font file.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "screen/AsciiFont.h"

namespace {

using Cell = std::array<std::uint8_t, 16>;

// Unicode -> glyph of the console font (PSF1 with a Unicode table) the
// table was made from.
std::map<char32_t, Cell> ConsoleFont() {
    std::vector<std::uint8_t> data;
    gzFile f = gzopen(MARKET_CONSOLE_FONT, "rb");
    if (f == nullptr) return {};
    std::uint8_t buffer[4096];
    for (int n; (n = gzread(f, buffer, sizeof buffer)) > 0;)
        data.insert(data.end(), buffer, buffer + n);
    gzclose(f);
    std::map<char32_t, Cell> font;
    // Height must be 16 because a Cell holds 16 one-byte rows. Any other header yields an empty
    // map, which the test reports as a failure.
    if (data.size() < 4 || data[0] != 0x36 || data[1] != 0x04 || data[3] != 16 || !(data[2] & 2))
        return font;
    const std::size_t count = data[2] & 1 ? 512 : 256;
    // The Unicode table follows the 4-byte header and the glyphs: with 256 glyphs it starts at 4 +
    // 4096 = 4100.
    std::size_t pos = 4 + count * 16;
    for (std::size_t index = 0; index < count && pos + 1 < data.size();) {
        const unsigned u = data[pos] | data[pos + 1] << 8;
        pos += 2;
        // 0xFFFF closes the current glyph's list, so index advances only here. When two glyphs
        // claim one character, the first keeps it.
        if (u == 0xFFFF) {
            ++index;
        } else if (u != 0xFFFE && !font.count(u)) {
            Cell c;
            std::copy(data.begin() + 4 + index * 16, data.begin() + 4 + index * 16 + 16, c.begin());
            font[u] = c;
        }
    }
    return font;
}

Cell Glyph(int code) {
    Cell c;
    std::copy(AsciiFont + code * 16, AsciiFont + code * 16 + 16, c.begin());
    return c;
}

TEST(AsciiFont, HoldsTheConsoleFontsGlyphsOfCodePage437) {
    const auto font = ConsoleFont();
    ASSERT_FALSE(font.empty()) << MARKET_CONSOLE_FONT;
    const std::pair<int, char32_t> cases[] = {
        {'A', 0x41},
        {'g', 0x67},
        {'0', 0x30},
        {'~', 0x7E},
        {'|', 0x7C},
        {1, 0x263A},
        {3, 0x2665},
        {13, 0x266A},
        {24, 0x2191},
        {30, 0x25B2},
        {127, 0x2302},
        // The console font files the PC's pointers 16 and 17 under these.
        {16, 0x25B6},
        {17, 0x25C0},
    };
    for (const auto& [code, unicode] : cases) {
        ASSERT_TRUE(font.count(unicode)) << std::hex << static_cast<unsigned>(unicode);
        EXPECT_EQ(Glyph(code), font.at(unicode)) << "code " << code;
    }
}

TEST(AsciiFont, OnlyNulAndSpaceAreBlankAndNoTwoGlyphsAreAlike) {
    std::set<Cell> seen;
    for (int code = 0; code < 128; ++code) {
        const Cell c = Glyph(code);
        const bool blank = c == Cell{};
        EXPECT_EQ(blank, code == 0 || code == ' ') << code;
        // Code 0 and the space share the blank cell, which would count as a repeat if it entered
        // the set.
        if (!blank) {
            EXPECT_TRUE(seen.insert(c).second) << "code " << code << " repeats a glyph";
        }
    }
}

}  // namespace
